// The output channel: every text the caller sees goes through emit, which
// sends it to the caller's line, the debug capture, the printer copy and the
// sysop's screen, and on the way runs the sysop's keys. Around it: macro
// expansion, line ends, single characters, clearing a line, cancelling,
// and the screen-control and colour sequences sent as they are built.
// State: output in state/output_state.h (line_count, current_line, the
// capture file); the screens, the line and the printer belong to others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>


inline constexpr size_t output_text_max = 240;
inline constexpr size_t current_line_max = 255;

void emit(std::string_view text);        // cut to 240; no macro expansion
void disp(std::string_view text);        // macros and colour codes expanded
void displn(std::string_view text);      // disp, then newline
void disp_raw(std::string_view text);    // cut to 240, no expansion
void displn_raw(std::string_view text);  // disp_raw, then newline
// CR LF; line_count + 1, except that counting stops at 999: only a No at
// "More:" makes a listing stopped.
void newline();
void disp_char(char c);
void beep();                             // BEL
void disp_spaces(int count);             // 0..255 spaces as one text
void clear_line(int extra);              // blanks the current line
// Drops pending output and typed-ahead keys and marks the output cancelled:
// the next emit shows "^K" on a line of its own first.
void cancel_output();
// Drops the type-ahead and makes the next line edit redraw its prompt;
// for whoever has written over the caller's screen.
void request_redisplay();

// Bytes for the caller alone, of any length, and for the capture, which
// keeps all the caller is sent: nothing locally, nothing printed, no sysop
// keys taken on the way.
void emit_to_caller(std::string_view text);

// Screen control, sent whether graphics are on or not.
void position(uint8_t column, uint8_t row);
void clear_screen();
void clear_eol();
// Sends color_word(0).
void default_color();

// Appends to the capture file named at start-up; door_run.debug_capture
// tells whether that worked.
void open_debug_capture();
void close_debug_capture();  // errors are ignored
// One line straight into the capture file (not shown anywhere); nothing
// while the capture is off.
void debug_capture_write_line(std::string_view text);
