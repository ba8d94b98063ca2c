// PCBoard's caller log: one 62-character line per event, written among the
// BBS's own lines (and printed when PCBOARD.SYS asks for it). The path is the
// runtime's (state/file_names.h); the log file is open only for the time of
// one line, so that PCBoard and other nodes write between ours. Nothing here
// ends the run: a line that cannot be written is left out whole (never torn)
// and reported once in words (call/write_failure.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t log_entry_max = 128;  // of make_log_entry's text
inline constexpr size_t log_line_max = 255;
inline constexpr size_t log_line_width = 62;  // then CR LF
inline constexpr std::string_view log_entry_indent = "      ";

// Writes "      " + text (at most 128 used) to the log; with show set,
// "$WHITE$" + text is first shown on both screens.
void make_log_entry(std::string_view text, bool show);
// One line, macros expanded, with no indentation added (at most 255): to
// the printer when the PCBOARD.SYS printer flag is on, then to the log
// filled with blanks and cut to 62 characters. No file while the log path
// is empty.
void log_line(std::string_view text);
// The same two for a text that holds data a caller chose (a name) and
// whose own macros the caller has expanded already: nothing in it is read
// as a macro or a colour code, so that a caller named "$SYSOP$" is logged
// as that.
void make_log_entry_literal(std::string_view text, bool show);
void log_line_literal(std::string_view text);

// The line as it stands in the file: the text filled with at least one
// blank, then cut to 62, and CR LF.
[[nodiscard]] std::string log_file_line(std::string_view text);
