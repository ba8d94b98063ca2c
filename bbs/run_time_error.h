// The run-time error report: a run-time error of the program (a game file
// that cannot be read or written, a number that is not one) or a fault of
// the program itself ends the run like every other fatal error, with
// "Runtime error: N PC=XXXX:XXXX" in "$door.err", the caller log and on
// the screens, and exit code 99. No state of its own: the report is a hook
// of the helpers and of the host layer's fault catching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t run_time_error_text_max = 128;

// Puts the report in place of the defaults, for both kinds of error.
void install_run_time_error_report();
// The previous handling back: "Runtime error N" on the local screen (a
// fault: on standard error) and exit code 99, with nothing written.
void remove_run_time_error_report();

// "Runtime error: " + code + " PC=" + the place as four upper-case hex
// digits, ":", four more (high and low half of the place); cut to 128.
[[nodiscard]] std::string run_time_error_text(int code, uint32_t place);
// Puts the previous handling back and ends the run through fatal_error.
[[noreturn]] void run_time_error_report(int code, uint32_t place);
