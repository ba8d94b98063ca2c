// The calls the terminal layer makes upwards: the sysop's extended keys
// (from the output writer and the key reader), the check at every line end
// (the carrier), the pause of "@MORE@", and the sysop's part of line input
// (chat requests, the input file, the answer translation). The modules that answer them
// stand above the terminal; start-up installs them here, beside the fatal
// hooks, so that no include runs back up. State: the installed table only;
// the re-entry guards stay with the operations they guard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Any entry left null does nothing.
struct terminal_hooks {
  // The second code (scan code) of an extended local key.
  void (*extended_key)(uint8_t code) = nullptr;
  void (*line_end_check)() = nullptr;  // before every CR LF
  void (*more_pause)() = nullptr;      // "@MORE@" in a text
  void (*chat_request_check)() = nullptr;  // at the start of every line of input
  // The next key of the sysop's input file; none when the file has ended.
  std::optional<uint8_t> (*input_file_key)() = nullptr;
  // Translates the answer's first word through the named table.
  void (*answer_translation)(std::string_view table_name) = nullptr;
};
void set_terminal_hooks(const terminal_hooks& hooks);

void hook_extended_key(uint8_t code);
void hook_line_end_check();
void hook_more_pause();
void hook_chat_request_check();
[[nodiscard]] std::optional<uint8_t> hook_input_file_key();
void hook_answer_translation(std::string_view table_name);
