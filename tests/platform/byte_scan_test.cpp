// The word-at-a-time scans against the byte-by-byte look they stand for:
// every byte value in every place of a word, among bytes that are never
// looked for, and beside bytes just above the bound (where a borrow from
// a lower byte would make a wrong scan see one that is not there).
#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <array>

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

}  // namespace
