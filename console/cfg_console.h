// The console of the configuration generator: colours as ANSI foreground
// sequences (the background is never touched), clearing the screen, and the
// line reader. On a terminal the reader edits a raw line itself; otherwise
// it reads plain lines, so that the generator can be scripted. It owns the
// terminal's mode while a line is read and gives it back before returning;
// it knows nothing of the questions asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest line the reader takes; further keys are ignored.
inline constexpr std::size_t cfg_console_line_max = 126;

// The key the reader hands to the editor for an Esc that began no sequence.
inline constexpr int cfg_console_key_esc = 27;

// True when standard input is a terminal (the raw line reader is used).
bool cfg_console_input_is_terminal();

// Screen control; both write nothing when standard output is no terminal,
// so that a scripted run leaves a plain transcript.
void cfg_console_clear_screen();
void cfg_console_set_color(uint8_t pc_color);  // PC colours 0..15
void cfg_console_reset_color();                // the terminal's own foreground

void cfg_console_write(std::string_view text);
// A note for whoever runs the program, on standard error.
void cfg_console_note(std::string_view text);

enum class cfg_read_status { line, end_of_input, interrupted };
struct cfg_read_result {
  cfg_read_status status = cfg_read_status::line;
  std::string line;  // at most cfg_console_line_max characters
};

// Reads one line of at most `max` characters (keys past it are ignored, so
// the echo stops where the field ends), echoing it and ending the screen
// line. On a terminal, Ctrl-C gives `interrupted`; end of input before a
// line ends gives `end_of_input` (a last line without a line end is still a
// line).
cfg_read_result cfg_console_read_line(std::size_t max = cfg_console_line_max);

// Ends the program as an interrupt does, after giving the terminal back.
[[noreturn]] void cfg_console_interrupt_exit();

// ---- Line editing, apart from the terminal ---------------------------------
enum class cfg_edit_result { typing, done, interrupted };

// Applies one key to the line being typed and appends to `echo` what the
// terminal must show for it. Printable characters (32..126, and code-page
// 437 characters 128..255, echoed as UTF-8) are taken up to `max`
// (cfg_console_line_max at most); Backspace (8 or 127) erases the last one, Esc the
// whole line; Enter (13) ends the line; Ctrl-C interrupts; every other
// control key is ignored, LF too, so that a terminal sending CR LF for
// Enter answers one question with it.
cfg_edit_result cfg_console_edit(std::string& line, int key, std::string& echo,
                                 std::size_t max = cfg_console_line_max);
