// What the sysop can do to a caller from the local keyboard: leave for the
// command processor and come back, lock the caller out of the board, throw
// the caller off, feed keys from a text file; and the translation of the
// caller's first answer word through a table file. Owns the sysop's input
// file; its open flag is sysop_status.input_file_open. The key reader takes
// the file's keys, the prompt asks for the translation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "files/text_file.h"

inline constexpr size_t xlat_line_max = 129;
inline constexpr size_t xlat_table_name_max = 50;
inline constexpr int run_time_path_not_found = 3;

struct sysop_actions_state {
  text_file input_file;  // open for reading while sysop_status.input_file_open
  // The name the sysop gave Alt-I last, when no such file was there (for
  // the key's notice once the screens are back); empty otherwise.
  std::string missing_input_file;
};

inline sysop_actions_state sysop_actions;

// F5: the command processor on the sysop's terminal until it ends; the
// caller stays connected and is sent nothing meanwhile. A door that cannot
// find its own directory again ends through the run-time error report.
void drop_to_dos();
// F2: the caller on the line gets security 0 in his record and is dropped.
// Nothing for a caller at the BBS's own keyboard.
void lock_out();
// F8: ends the caller's run (any caller), logged but not shown.
void dump_caller();
// Alt-I: asks for a file whose keys the key reader then takes as typed;
// while one is being read, closes it instead.
void input_from_file();
// The input file's next key for the key reader; nothing (the file closed,
// the flag cleared) at its end, after a failed read, or once the caller is
// being dropped. A 227 in the file is no drop: it comes as 255.
[[nodiscard]] std::optional<uint8_t> input_file_key();

// Replaces the first word of input_line by its translation from the table
// `table_name` (or its variant for the caller's language); a "DISP-"
// translation shows a display file first. No table, no word or no match
// leaves the answer as it was.
void xlat(std::string_view table_name);
