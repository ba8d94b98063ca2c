// What every fuzz target shares: a scratch directory on a memory file
// system to hold the file a reader is given, a standing test clock (so that
// reports and pauses never wait), a silent sysop's screen, and a way out of
// the runtime's fatal paths that keeps the fuzzing process alive. Fatal
// ends are expected outcomes for bad input; only a crash or a sanitizer
// report is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbs/drop_file.h"

// Once per process: the scratch directory becomes the current one.
void fuzz_setup_once();

// Writes `data` as the whole of file `name` in the scratch directory.
void fuzz_write_file(std::string_view name, const uint8_t* data, size_t size);

// A fresh door run for the readers that write to the caller: a silent
// console, every state record reset, a caller with display and graphics on,
// no time limit and no pauses, and a keyboard time-out of a minute of the
// standing test clock (so a key wait ends: no key ever comes).
void fuzz_fresh_call();

// Runs `step`; a fatal end of the runtime (an exit) comes back here instead
// of ending the process. True when the step ran to its end.
bool fuzz_run(void (*step)());

// One input as a drop file of `kind`: parsed as it stands (and as WWIV's
// seconds too), then written as `file_name` and found and read as a start
// does, which chooses the caller's line from it. COMDEV is set beforehand,
// so that the line chosen never reaches the process's own descriptors.
void fuzz_drop_file(drop_file_kind kind, std::string_view file_name, const uint8_t* data,
                    size_t size);
