// Field access for the fixed-layout byte images that PCBoard's files are
// made of (PCBOARD.SYS, a USERS record): blank-padded texts with no length
// byte, little-endian 16-bit numbers and the two-character "-1"/" 0" flags.
// Plain inline helpers over a byte span; they own no state and do no I/O.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The field's characters exactly as stored, blanks included.
inline std::string image_text(std::span<const uint8_t> image, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(image.data()) + offset, width);
}

// Fills the field with blanks and copies at most `width` characters into it.
inline void image_set_text(std::span<uint8_t> image, size_t offset, size_t width,
                           std::string_view text) {
  std::fill_n(image.begin() + offset, width, uint8_t{' '});
  std::copy_n(text.begin(), std::min(width, text.size()), image.begin() + offset);
}

inline uint16_t image_u16(std::span<const uint8_t> image, size_t offset) {
  return static_cast<uint16_t>(image[offset] | (image[offset + 1] << 8));
}

inline int16_t image_s16(std::span<const uint8_t> image, size_t offset) {
  return static_cast<int16_t>(image_u16(image, offset));
}

// Stores the low 16 bits of `value`, little-endian.
inline void image_set_u16(std::span<uint8_t> image, size_t offset, int32_t value) {
  image[offset] = static_cast<uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A flag is on when its first character is "-".
inline bool image_flag(std::span<const uint8_t> image, size_t offset) {
  return image[offset] == '-';
}

inline void image_set_flag(std::span<uint8_t> image, size_t offset, bool on) {
  image[offset] = on ? '-' : ' ';
  image[offset + 1] = on ? '1' : '0';
}
