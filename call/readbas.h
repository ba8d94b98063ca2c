// READBAS, the reader of PCBoard's line-per-setting files (PCBOARD.DAT, the
// file-security list): one file at a time, read line by line as raw texts,
// values with comments removed, flags, numbers, or comma-separated fields.
// State: the open file, its name and its read buffer (a memory block held
// while the file is open), and the comment character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/text_file.h"

inline constexpr uint16_t readbas_buffer_size = 8704;
// What every read past the last line gives: Ctrl-Z alone.
inline constexpr std::string_view readbas_eof_value = "\x1A";

struct readbas_state {
  text_file file;
  std::string name;  // whole, as opened
  uint8_t* buffer = nullptr;  // held while a file is open
  char comment_char = '#';    // ";" once the translation table was read
};

inline readbas_state readbas;

// Opens `name` (whole, never cut) for reading; false when the name is
// empty or the file cannot be opened (the file layer reports what it
// reports; a missing file silently). A file still open is logged, then
// closed, before the new one is opened.
[[nodiscard]] bool openfile(std::string_view name);
void closefile();  // gives the buffer back; nothing when no file is open
[[nodiscard]] bool readbas_eof();

// Each of these reads exactly one line (consumed whole). A line longer than
// text_line_budget ends the run with line_too_long.
// The line's first size-1 characters as written, or the end-of-file value.
[[nodiscard]] std::string readbas_line(int size);
// The raw text with leading codes <= 32 removed, and from the comment
// character on cut away together with the codes <= 32 before it.
[[nodiscard]] std::string readbas_value(int size);
// True when the line starts with "-" or a capital "Y".
[[nodiscard]] bool readbas_flag();
// The first 9 characters as a signed 16-bit decimal (leading blanks
// allowed); 0 when they are not such a number.
[[nodiscard]] int16_t readbas_number();
void readbas_text(std::string& text);  // the first 254 characters
// Reads `count` lines, each as a value of size 255 into answer_word.
void readbas_skip(int count);

// The next comma-separated field, at most `max` characters (further ones
// keep replacing the last); leading blanks and comment lines skipped. A
// field ends at ",", at the line's end or at the end of the file.
[[nodiscard]] std::string readbas_field(int max);
// A field up to the longest host path, upper-cased, with one trailing "\" removed.
[[nodiscard]] std::string readbas_dir_field();
// The digits of a field of at most 10 characters as a number.
[[nodiscard]] int16_t readbas_number_field();
