// The configuration generator's key reader: bytes from the sysop's terminal
// in, keys out. Typed UTF-8 becomes code page 437, the character set of the
// files it writes; escape sequences of any length (cursor and function keys,
// CSI, SS3, OSC and the other string sequences) are dropped whole, since no
// such key does anything in an answer; an Esc that begins none is the Esc key,
// and the byte after it counts as typed. Owns only the unfinished character
// or sequence; the pause that tells a lone Esc from a sequence is measured by
// its caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A key sequence arrives in one burst; this long a pause ends one.
inline constexpr int cfg_keys_pause_ms = 40;

enum class cfg_keys_mode : uint8_t {
  ground,
  escape,            // after Esc
  csi_start,         // after Esc [
  control_sequence,  // parameters of a CSI or SS3 sequence, up to its final byte
  linux_function,    // Esc [ [ and one letter: the Linux console's F1..F5
  string,            // OSC, DCS, SOS, PM or APC, up to BEL or ST
  string_escape,     // an Esc inside a string: ST when "\" follows
};

struct cfg_key_decoder {
  cfg_keys_mode mode = cfg_keys_mode::ground;
  std::array<uint8_t, 4> utf8{};  // a character begun, not yet whole
  std::size_t utf8_have = 0;
  std::size_t utf8_need = 0;
};

// Decodes one byte and appends the keys it completes to `keys`, one byte
// each: code-page 437 characters, control keys as their codes, the Esc key
// as 27. A character with no code-page 437 glyph gives nothing.
void cfg_keys_feed(cfg_key_decoder& d, uint8_t byte, std::string& keys);

// True while a character or sequence is unfinished: the caller then waits
// at most cfg_keys_pause_ms for the next byte before calling cfg_keys_pause.
bool cfg_keys_waiting(const cfg_key_decoder& d);

// No byte followed within the pause: an Esc alone is the Esc key; the rest
// of an unfinished sequence or character is dropped.
void cfg_keys_pause(cfg_key_decoder& d, std::string& keys);

// A code-page 437 character as UTF-8, the way the terminal shows it.
std::string cfg_keys_glyph(uint8_t ch);
