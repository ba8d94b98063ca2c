// Word-at-a-time scans for the per-byte loops of the output path: eight
// bytes are looked at in a few instructions while none of them is one the
// loop stops at, and only the word that holds one is looked at byte by byte.
#pragma once

#include <bit>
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

// The high bit of each byte of w that is not zero, and of no other (exact,
// no borrow crosses between bytes).
constexpr uint64_t nonzero_bytes(uint64_t w) {
  constexpr uint64_t lows = ~byte_highs;
  return (((w & lows) + lows) | w) & byte_highs;
}

// The place (0..7) in memory order of the first byte whose high bit is set
// in `marks`, which must not be 0.
constexpr size_t first_marked(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(marks)) / 8;
  }
}

// How many of the n bytes at p lie in the block of 32 values from `base`
// (a multiple of 32) before the first that does not.
inline size_t block_run(const uint8_t* p, size_t n, uint8_t base) {
  constexpr uint64_t block_bits = byte_ones * 0xe0;
  size_t k = 0;
  while (k + 8 <= n) {
    const uint64_t others = nonzero_bytes((load_word(p + k) & block_bits) ^ (byte_ones * base));
    if (others != 0) return k + first_marked(others);
    k += 8;
  }
  while (k < n && (p[k] & 0xe0) == base) ++k;
  return k;
}
