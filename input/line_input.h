// Reading from the people at both ends: get_key waits for one key from the
// type-ahead, the sysop's input file, the local keyboard or the caller's
// line, and keeps the keyboard time-out, the carrier and the time limit
// while it waits; edit_line is the line editor with echo and redraw; the
// word routines take an answer apart. Owns remote_key; the answer line and
// the type-ahead are state/input_state.h, line_count is the output's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint8_t key_drop = 227;     // the caller must be dropped
inline constexpr uint8_t key_none = 255;     // no key: a sysop key was handled
inline constexpr uint8_t key_redraw = 11;    // Ctrl-K, or redraw the prompt
inline constexpr size_t answer_max = 255;    // input_line, a buffer, answer_word
inline constexpr size_t word_max = 128;      // one word of an answer

struct line_input_state {
  // The key get_key returned last came from the caller's line (or it gave
  // up waiting on the line); a key from the type-ahead leaves it alone.
  bool remote_key = false;
  // A byte of the caller's that came after a lone Esc and is his next key;
  // -1 when none.
  int16_t pushed_back = -1;
};

inline line_input_state line_input;

// One key, 0..254, or 227 when the caller must be dropped (the carrier is
// gone, the keyboard time-out expired, dump_user is set), 255 after a sysop
// function key, 11 when the prompt must be redrawn. Never returns a
// received 227 as a key.
[[nodiscard]] uint8_t get_key();

// Edits `buffer` in place (at most 255 characters, and at most max_length):
// shows it, then takes keys until CR. echo false shows "." for each key.
// On a drop the buffer becomes the one character 227.
void edit_line(std::string& buffer, uint16_t max_length, bool echo);
// Empties the buffer, then edits it with echo.
void get_input(std::string& buffer, uint16_t max_length);

// 0 for a key the line input does not take (unless PCBOARD.DAT says to
// keep all characters); the key itself otherwise.
[[nodiscard]] uint8_t filter_key(uint8_t key);

// Takes the first word (at most 128 characters) off `text`, with the one
// separator after it; leading and trailing blanks and control codes go too.
[[nodiscard]] std::string split_word(std::string& text);
// answer_word := the first word of input_line; answer_value := its digits.
void next_word();
// Puts answer_word back in front of input_line.
void unget_word();

// Ends the line, logs "Keyboard Time Expired!" (shown) and drops the caller.
void keyboard_expired();
