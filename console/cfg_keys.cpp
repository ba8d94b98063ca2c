// Terminal bytes to the generator's keys, one byte at a time.
#include "console/cfg_keys.h"

#include "console/cp437.h"

namespace {

constexpr uint8_t bel = 7;
constexpr uint8_t esc = 27;

bool is_parameter(uint8_t b) { return b >= 0x20 && b <= 0x3f; }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7e; }
bool is_continuation(uint8_t b) { return (b & 0xc0) == 0x80; }

// Bytes after Esc that open a string sequence: OSC, DCS, SOS, PM, APC.
bool opens_string(uint8_t b) { return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

std::size_t utf8_length(uint8_t lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

void finish_utf8(cfg_key_decoder& d, std::string& keys) {
  const std::size_t n = d.utf8_need;
  char32_t cp = d.utf8[0] & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (d.utf8[i] & 0x3f);
  d.utf8_have = 0;
  // An over-long form of an ASCII character is no character at all.
  const int ch = cp >= 0x80 ? cp437_of_unicode(cp) : -1;
  if (ch >= 0) keys += static_cast<char>(ch);
}

// One step of the decoder; true when the byte ended what was pending
// without belonging to it and must be taken again from the new mode.
bool step(cfg_key_decoder& d, uint8_t b, std::string& keys) {
  if (d.utf8_have > 0) {
    if (!is_continuation(b)) {
      d.utf8_have = 0;  // a character broken off is dropped
      return true;
    }
    d.utf8[d.utf8_have++] = b;
    if (d.utf8_have == d.utf8_need) finish_utf8(d, keys);
    return false;
  }
  switch (d.mode) {
    case cfg_keys_mode::ground:
      if (b == esc) {
        d.mode = cfg_keys_mode::escape;
      } else if (b < 0x80) {
        keys += static_cast<char>(b);
      } else if (std::size_t n = utf8_length(b); n > 0) {
        d.utf8[0] = b;
        d.utf8_have = 1;
        d.utf8_need = n;
      }  // a byte that begins no character is dropped
      return false;
    case cfg_keys_mode::escape:
      if (b == esc) {
        keys += static_cast<char>(esc);  // the first one was typed alone
        return false;
      }
      if (b == '[') {
        d.mode = cfg_keys_mode::csi_start;
      } else if (b == 'O') {
        d.mode = cfg_keys_mode::control_sequence;
      } else if (opens_string(b)) {
        d.mode = cfg_keys_mode::string;
      } else {
        // Esc that begins no sequence: a key of its own, and the byte after
        // it is typed, not swallowed.
        keys += static_cast<char>(esc);
        d.mode = cfg_keys_mode::ground;
        return true;
      }
      return false;
    case cfg_keys_mode::csi_start:
      if (b == '[') {
        d.mode = cfg_keys_mode::linux_function;
        return false;
      }
      d.mode = cfg_keys_mode::control_sequence;
      return true;
    case cfg_keys_mode::control_sequence:
      if (is_parameter(b)) return false;
      d.mode = cfg_keys_mode::ground;
      // A byte that belongs to no sequence breaks it off and is a key.
      return !is_final(b);
    case cfg_keys_mode::linux_function:
      d.mode = cfg_keys_mode::ground;
      return !(is_parameter(b) || is_final(b));
    case cfg_keys_mode::string:
      if (b == bel) {
        d.mode = cfg_keys_mode::ground;
      } else if (b == esc) {
        d.mode = cfg_keys_mode::string_escape;
      } else if (b < 0x20) {
        // Not part of a string: Enter or Backspace must not be lost in one
        // that was never ended.
        d.mode = cfg_keys_mode::ground;
        return true;
      }
      return false;
    case cfg_keys_mode::string_escape:
      if (b == '\\') {
        d.mode = cfg_keys_mode::ground;
        return false;
      }
      d.mode = cfg_keys_mode::escape;  // the Esc begins something new
      return true;
  }
  return false;
}

}  // namespace

void cfg_keys_feed(cfg_key_decoder& d, uint8_t byte, std::string& keys) {
  // A byte is taken again at most twice: every retry lands in a mode that
  // consumes it.
  for (int tries = 0; tries < 3 && step(d, byte, keys); ++tries) {
  }
}

bool cfg_keys_waiting(const cfg_key_decoder& d) {
  return d.mode != cfg_keys_mode::ground || d.utf8_have > 0;
}

void cfg_keys_pause(cfg_key_decoder& d, std::string& keys) {
  if (d.mode == cfg_keys_mode::escape) keys += static_cast<char>(esc);
  d.mode = cfg_keys_mode::ground;
  d.utf8_have = 0;
}

std::string cfg_keys_glyph(uint8_t ch) {
  std::string out;
  cp437_append_utf8(out, ch);
  return out;
}
