// Small routines every layer uses: numbers as texts and back, in-place text
// edits, environment switches, and the run-time error report that low
// floors stop through. The date, path, heap-text and waiting helpers have
// headers of their own. State: the run-time error hook only. The report
// itself (its screen, log and exit) belongs to the door's start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Numbers as texts -------------------------------------------------------
std::string int_text(int16_t n);    // "-32768" .. "32767", at most 8 characters
std::string long_text(int32_t n);   // like int_text, cut to 8 characters
std::string word_text(uint16_t n);  // "0" .. "65535"
// Fixed notation, right-aligned and blank-padded to `width`; at most 20
// characters. A value that needs more than `width` is shown in full.
std::string real_text(double value, int width, int decimals);
std::string hex_word(uint16_t n);   // four upper-case digits, "0000" .. "FFFF"
std::string two_digits(int32_t n);  // last two decimal digits, "00" .. "99"

// ---- Texts as numbers -------------------------------------------------------
// Every non-digit is dropped and the digits read as one number; 0 when there
// are none or the number needs more than 31 bits; the result is its lowest
// 16 bits (70000 gives 4464). Only the first 128 characters are looked at.
[[nodiscard]] int16_t digits_value(std::string_view text);
[[nodiscard]] uint16_t digits_word(std::string_view text);
[[nodiscard]] bool bits_set(uint8_t a, uint8_t b);  // a bit in common
// Pascal's Val on an Integer: leading blanks, an optional sign, digits and
// nothing else, within -32768..32767. False (value untouched) otherwise.
[[nodiscard]] bool parse_int16(std::string_view text, int16_t& value);

// ---- Text edits -----------------------------------------------------------
// The first `max` characters (all of a shorter text).
[[nodiscard]] std::string_view cut_text(std::string_view text, size_t max);
void upcase_text(std::string& text);  // a-z only; CP437 letters unchanged
void trim_right(std::string& text);   // drops trailing codes 0..32
void trim_left(std::string& text);    // drops leading codes 0..32
// Every control character (codes 0..31 and 127) becomes a space: a name
// read from a BBS file is then one line of plain text wherever it goes, in
// a file of one line per entry or on the caller's screen.
void blank_controls(std::string& text);
// The text with its control characters blanked and trailing blanks dropped.
[[nodiscard]] std::string plain_text(std::string text);
// Pads with at least one space, then cuts to `width` (both text and width
// cut to 80): shorter texts are padded, longer ones cut.
std::string pad_text(std::string_view text, int width);
// Replaces the first `find` by `replacement` up to 10 times, searching from
// the start each time (a replacement holding `find` is replaced again). The
// result is cut to 255; an empty `find` changes nothing.
void replace_text(std::string& text, std::string_view find,
                  std::string_view replacement);

// True when the environment variable's value (cut to 20, upper-cased) is "ON".
[[nodiscard]] bool env_switch_on(std::string_view name);

// ---- Run-time error report ------------------------------------------------
// Codes: 203 heap overflow, 204 invalid pointer operation, and the others of
// the classic DOS list. The door installs its report at start-up; until then
// "Runtime error <code>" goes to the local screen and the program ends with
// exit code 99. A handler that returns is followed by that same default.
using run_time_error_handler = void (*)(int code);
void set_run_time_error_handler(run_time_error_handler handler);
[[noreturn]] void run_time_error(int code);
