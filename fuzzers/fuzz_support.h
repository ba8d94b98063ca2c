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

// Once per process: the scratch directory becomes the current one.
void fuzz_setup_once();

// Writes `data` as the whole of file `name` in the scratch directory.
void fuzz_write_file(std::string_view name, const uint8_t* data, size_t size);

// Runs `step`; a fatal end of the runtime (an exit) comes back here instead
// of ending the process. True when the step ran to its end.
bool fuzz_run(void (*step)());
