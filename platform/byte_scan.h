// Word-at-a-time scans for the per-byte loops of the output path: eight
// bytes are looked at in a few instructions while none of them is one the
// loop stops at, and only the word that holds one is looked at byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint64_t byte_ones = 0x0101010101010101ull;
inline constexpr uint64_t byte_highs = 0x8080808080808080ull;

// Nonzero when some byte of w is below n (n at most 128). A byte of n or
// more never sets a high bit here, so the answer is exact.
constexpr uint64_t word_has_below(uint64_t w, uint8_t n) {
  return (w - byte_ones * n) & ~w & byte_highs;
}

// Nonzero when some byte of w is b.
constexpr uint64_t word_has(uint64_t w, uint8_t b) { return word_has_below(w ^ (byte_ones * b), 1); }

inline uint64_t load_word(const uint8_t* p) {
  uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}
