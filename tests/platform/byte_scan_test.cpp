// The word-at-a-time scans against the byte-by-byte look they stand for:
// every byte value in every place of a word, among bytes that are never
// looked for, and beside bytes just above the bound (where a borrow from
// a lower byte would make a wrong scan see one that is not there).
#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

uint64_t word_of(const std::array<uint8_t, 8>& bytes) { return load_word(bytes.data()); }

TEST(ByteScan, WordLooksAgreeWithTheBytes) {
  struct bound_case {
    uint8_t below;  // word_has_below's bound
    uint8_t b;      // word_has's byte
  };
  const bound_case cases[] = {{1, 0}, {27, '@'}, {32, ' '}, {32, 27}, {128, 0xff}};
  for (const bound_case& c : cases) {
    for (const uint8_t filler : {uint8_t{0x7f}, uint8_t{0xff}, c.below, static_cast<uint8_t>(c.below + 1)}) {
      for (int place = 0; place < 8; ++place) {
        for (int value = 0; value < 256; ++value) {
          std::array<uint8_t, 8> bytes;
          bytes.fill(filler);
          bytes[static_cast<size_t>(place)] = static_cast<uint8_t>(value);
          bool below = false;
          bool has = false;
          for (const uint8_t x : bytes) {
            below = below || x < c.below;
            has = has || x == c.b;
          }
          const uint64_t w = word_of(bytes);
          EXPECT_EQ(word_has_below(w, c.below) != 0, below)
              << "bound " << int{c.below} << " filler " << int{filler} << " value " << value << " at " << place;
          EXPECT_EQ(word_has(w, c.b) != 0, has)
              << "byte " << int{c.b} << " filler " << int{filler} << " value " << value << " at " << place;
        }
      }
    }
  }
}

// Runs of every length at every alignment, ended by a byte just outside
// the block, just inside it, or by the end of the bytes.
TEST(ByteScan, BlockRunsAgreeWithTheBytes) {
  std::mt19937 random(30);
  for (const uint8_t base : {uint8_t{0}, uint8_t{0x20}, uint8_t{0x40}, uint8_t{0xe0}}) {
    for (int round = 0; round < 2000; ++round) {
      const size_t size = static_cast<size_t>(random() % 40);
      std::vector<uint8_t> bytes(size + 3);
      const size_t offset = static_cast<size_t>(random() % 3);
      for (uint8_t& b : bytes) {
        // Mostly in the block, sometimes at its edges or anywhere.
        const uint32_t pick = random() % 8;
        b = pick < 5   ? static_cast<uint8_t>(base + random() % 32)
            : pick == 5 ? static_cast<uint8_t>(base - 1)
            : pick == 6 ? static_cast<uint8_t>(base + 32)
                        : static_cast<uint8_t>(random());
      }
      const uint8_t* p = bytes.data() + offset;
      size_t in = 0;
      while (in < size && (p[in] & 0xe0) == base) ++in;
      EXPECT_EQ(block_run(p, size, base), in) << "base " << int{base} << " round " << round;
    }
  }
}

}  // namespace
