// The calls the terminal layer makes upwards: the sysop's extended keys
// (from the output writer and the key reader), the check at every line end
// (the carrier), and the pause of "@MORE@". The modules that answer them
// stand above the terminal; start-up installs them here, beside the fatal
// hooks, so that no include runs back up. State: the installed table only;
// the re-entry guards stay with the operations they guard.
#pragma once

#include <cstdint>

// Any entry left null does nothing.
struct terminal_hooks {
  // The second code (scan code) of an extended local key.
  void (*extended_key)(uint8_t code) = nullptr;
  void (*line_end_check)() = nullptr;  // before every CR LF
  void (*more_pause)() = nullptr;      // "@MORE@" in a text
};
void set_terminal_hooks(const terminal_hooks& hooks);

void hook_extended_key(uint8_t code);
void hook_line_end_check();
void hook_more_pause();
