// The installed upward calls, each doing nothing while it is empty.
#include "state/terminal_hooks.h"

namespace {
// Every entry starts null, so hooks called before start-up installs a table are harmless.
terminal_hooks hooks;
}

// Replaces the whole table: an entry left null in the new one switches off a function installed
// earlier.
void set_terminal_hooks(const terminal_hooks& installed) { hooks = installed; }

void hook_extended_key(uint8_t code) {
  if (hooks.extended_key != nullptr) hooks.extended_key(code);
}

void hook_line_end_check() {
  if (hooks.line_end_check != nullptr) hooks.line_end_check();
}

void hook_more_pause() {
  if (hooks.more_pause != nullptr) hooks.more_pause();
}

void hook_chat_request_check() {
  if (hooks.chat_request_check != nullptr) hooks.chat_request_check();
}

std::optional<uint8_t> hook_input_file_key() {
  // Without a reader the answer is the same as at the file's end; a key of 0 would still count as
  // a key.
  if (hooks.input_file_key == nullptr) return std::nullopt;
  return hooks.input_file_key();
}

void hook_answer_translation(std::string_view table_name) {
  if (hooks.answer_translation != nullptr) hooks.answer_translation(table_name);
}
