// The fatal reports, through which every unrecoverable error leaves with
// exit code 99 ("$door.err", the caller log, both screens, the sysop's
// pause), and the record reads and writes that end the run when a file
// cannot be used. Stands above the file layer and the text-file driver.
// State: the installed hooks and the guard against a report within a report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/text_file.h"

// Record I/O for files opened around every record (USERS, PCBOARD.SYS).
// Index counts from 0. Both end the run on any failure: a missing file
// (codes 9999 read, 9998 write), a record beyond the end, a short transfer.
// write_record with index equal to the record count appends.
void read_record(std::string_view name, uint16_t index, void* buffer,
                 uint16_t size);
void write_record(std::string_view name, uint16_t index, const void* buffer,
                  uint16_t size);
// dos_open, or cant_open(code) when it gives -1.
int open_or_abort(std::string_view name, int mode, uint16_t code);

// ---- Fatal reports -----------------------------------------------------------
// "[$5W$] Can't open: $3$" with the current file name and the code.
[[noreturn]] void cant_open(uint16_t code);
// "Line N of NAME is over 65536 characters", for a text file whose
// reader stopped at a line past the budget (f.overlong).
[[noreturn]] void line_too_long(const text_file& f);
// BEL BEL on the local screen, then fatal_error("Error: " + text), cut to 128.
[[noreturn]] void error_abort(std::string_view text);
// Writes "$door.err", the caller log and the sysop's screen, tells a
// caller on the line one line of his own (that the door could not start,
// or once the game has begun a plain goodbye; never the report), waits for
// a sysop who has a screen, and ends the program with exit code 99. A
// fatal error raised while one is being reported ends at once with 99.
[[noreturn]] void fatal_error(std::string_view text);

// The first line of a report in "$door.err": date, time, node, caller,
// program and version.
[[nodiscard]] std::string fatal_report_header();

// A line the next fatal report shows beside its text, as it stands (no
// macros), on the local screen and in "$door.err": for a report whose
// format is fixed but whose cause wants a word more. Empty: none.
void set_fatal_note(std::string_view note);

// The collaborators of fatal_error live in higher floors; start-up installs
// them. Any hook left null does the least that is still honest: texts go
// unexpanded to the local screen, nothing is logged, the connection counts
// as local (no caller line to tell), nothing is released, no delay.
struct fatal_hooks {
  std::string (*expand_macros)(std::string_view text) = nullptr;
  std::string (*program_name)() = nullptr;   // default "Ostrel"
  std::string (*version_text)() = nullptr;   // default "3.2 of 05-14-90"
  void (*newline)() = nullptr;               // end the line on both screens
  // The caller log entry (indented), shown on neither screen: the report
  // is the sysop's, and it goes to his screen alone.
  void (*log_entry)(std::string_view text) = nullptr;
  bool (*connection_local)() = nullptr;
  // The game has begun on the caller's line: he is told goodbye, not that
  // the door could not start. Null: not begun.
  bool (*game_begun)() = nullptr;
  // A line on both screens, without macro expansion.
  void (*displn_raw)(std::string_view text) = nullptr;
  // At the first report of a start that stops: the caller's line opened
  // when it is known but not yet open; true when it was. Then the caller
  // is told in one line, through tell_caller.
  bool (*open_caller_line)() = nullptr;
  void (*tell_caller)(std::string_view text) = nullptr;
  void (*release_serial_port)() = nullptr;
  // The status rows taken off the sysop's screen, the report left as it is.
  void (*clear_status_rows)() = nullptr;
  void (*close_debug_capture)() = nullptr;
  void (*sysop_delay_prompt)() = nullptr;    // the 15-second local wait
  // The report's lines on standard error as well, for a BBS that keeps it
  // in its log, where that is neither the caller's line nor the screen
  // the sysop reads the report on.
  void (*standard_error_line)(std::string_view text) = nullptr;
};
void set_fatal_hooks(const fatal_hooks& hooks);
