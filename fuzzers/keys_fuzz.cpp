// The sysop's key decoder: bytes from the terminal in pieces, with time
// passing between them (some pieces wait past the lone-Esc pause), and a
// few sequences of the terminal's own description.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  key_decoder d;
  keys_add_terminal_sequence(d, "\x1bOP", 59);
  keys_add_terminal_sequence(d, "\x1b[1;2P", 84);
  int64_t now = 1000;
  size_t at = 0;
  while (at < size) {
    // A control byte: how long the piece is and how much time passes.
    const uint8_t control = data[at++];
    const size_t length = control & 0x0F;
    now += (control >> 4) * 15;
    std::string_view piece(reinterpret_cast<const char*>(data + at),
                           at + length <= size ? length : size - at);
    at += piece.size();
    keys_settle(d, now);
    keys_feed(d, piece, now);
    while (keys_available(d)) (void)keys_take(d);
  }
  keys_settle(d, now + keys_pause_ms + 1);
  while (keys_available(d)) (void)keys_take(d);
  return 0;
}
