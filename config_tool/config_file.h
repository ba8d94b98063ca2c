// The game's configuration file as the generator writes it: ten lines, one
// answer each, ended by CR LF; the last-winner line is the game's to add.
// Owns no state; replaces the file whole through the host layer by DOS name
// and leaves the report of a failure to its caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config_tool/dialogue.h"

// The code for a disk that took fewer bytes than it was given.
inline constexpr uint16_t config_file_disk_write_error = 101;

// The file's text: answers [1]..[10] in order, each ended by CR LF.
std::string config_file_text(const std::array<std::string, dialogue_question_count>& answers);

// Creates (or replaces) the file `name` with `text`. 0 on success, else the
// I/O error number: the DOS error of the step that failed, or
// config_file_disk_write_error when the disk took less than it was given.
// On failure an existing file is left as it was.
[[nodiscard]] uint16_t config_file_save(std::string_view name, std::string_view text);
