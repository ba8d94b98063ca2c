// The report of a write that failed while the door runs (a full disk, a
// read-only file, a device or a link that is refused): one line naming the
// file and the cause in words, "TMBLER.DAT: no space left on the device",
// in the caller log (or, when that cannot take it, on the sysop's screen,
// which is standard error when the door has none), in "$door.err", and on
// standard error where that is the sysop's (neither the caller's line nor
// the screen the sysop reads the door on). The run goes on with what could
// be written. State: the files reported so far, so that each is named once
// a run.
#pragma once

#include <string>
#include <string_view>

// Reports a failed write of `name` (the file's DOS name as the door uses
// it) with the cause of the host layer's last failure.
void report_write_failure(std::string_view name);
// The same with a cause given in words.
void report_write_failure(std::string_view name, std::string_view cause);
// The line as it is reported: the file as the sysop finds it, ": ", cause.
[[nodiscard]] std::string write_failure_text(std::string_view name, std::string_view cause);
// Appends one finished line (CR LF included) to the caller log: true when
// it is there; a line that fails is cut back out, never left torn.
[[nodiscard]] bool write_log_file_line(std::string_view line);
// Forgets the files reported (tests; a new run).
void write_failure_reset();
