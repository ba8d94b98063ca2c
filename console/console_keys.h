// The decoder of the sysop's keyboard: bytes from the terminal in, PC keys
// out (a character code, or 0 and a scan code for an extended key), queued
// as the BIOS keyboard buffer holds them. It knows the forms of xterm (and
// tmux and screen, which send xterm's), VT220, the Linux console and
// PuTTY's keyboard modes, and any sequences the terminal's description adds;
// it owns the partial sequence and the key queue. Time is passed in, so that
// the pause that tells a lone Esc from a sequence needs no real waiting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How long a partial sequence waits for its next byte before it counts as
// typed keys (a lone Esc, or Esc and a letter).
inline constexpr int64_t keys_pause_ms = 100;
inline constexpr size_t keys_queue_size = 64;
// Longest sequence kept; a longer one is consumed and dropped.
inline constexpr size_t keys_max_sequence = 24;

// Extended keys the door acts on, by PC scan code.
inline constexpr uint8_t scan_f1 = 59;         // F1..F10: 59..68
inline constexpr uint8_t scan_shift_f1 = 84;   // Shift-F1..Shift-F10: 84..93
inline constexpr uint8_t scan_f11 = 133;
inline constexpr uint8_t scan_f12 = 134;
inline constexpr uint8_t scan_shift_f11 = 135;
inline constexpr uint8_t scan_shift_f12 = 136;
inline constexpr uint8_t scan_home = 71;
inline constexpr uint8_t scan_up = 72;
inline constexpr uint8_t scan_page_up = 73;
inline constexpr uint8_t scan_left = 75;
inline constexpr uint8_t scan_right = 77;
inline constexpr uint8_t scan_end = 79;
inline constexpr uint8_t scan_down = 80;
inline constexpr uint8_t scan_page_down = 81;
inline constexpr uint8_t scan_insert = 82;
inline constexpr uint8_t scan_delete = 83;

struct console_key {
  uint8_t ch = 0;    // 0 for an extended key
  uint8_t scan = 0;  // the scan code of an extended key; 0 otherwise
  bool operator==(const console_key&) const = default;
};

struct key_decoder {
  std::array<uint8_t, keys_max_sequence> pending{};
  size_t pending_length = 0;
  bool discarding = false;     // inside an over-long sequence, until its end
  int64_t last_byte_ms = 0;    // when the pending bytes last grew
  std::array<console_key, keys_queue_size> queue{};
  size_t queue_head = 0;
  size_t queue_count = 0;
  // Sequences from the terminal's own description, tried before the
  // built-in table.
  std::vector<std::pair<std::string, uint8_t>> terminal_keys;
};

// Adds a sequence of the sysop's terminal (its terminfo key strings); an
// empty one or one not starting with Esc is ignored.
void keys_add_terminal_sequence(key_decoder& d, std::string_view bytes, uint8_t scan);

// Decodes bytes read from the terminal at time now_ms. A key split across
// calls is completed by the next call.
void keys_feed(key_decoder& d, std::string_view bytes, int64_t now_ms);
// Settles a partial sequence that has waited keys_pause_ms: Esc alone is 27,
// Esc and a letter the Alt key of that letter, anything else is dropped.
void keys_settle(key_decoder& d, int64_t now_ms);
// When keys_settle would next act on a partial sequence (keys_pause_ms after
// its last byte), so that a wait can end then; INT64_MAX when none is held.
[[nodiscard]] int64_t keys_settle_due(const key_decoder& d);

// True when the queue holds a key (a pending partial sequence is not one).
bool keys_available(const key_decoder& d);
// The oldest key, removed; {0, 0} when the queue is empty.
console_key keys_take(key_decoder& d);
// The PC scan code of Alt and the letter (either case), or 0 for a non-letter.
uint8_t keys_alt_scan(uint8_t letter);
