/*
 * Checks the conversions of Microsoft Binary Format numbers, held as little-endian bytes with the
 * exponent last, to reals, 32-bit integers and text. Singles are written out as bytes, while most
 * doubles come from mbf_double_bytes by way of double_of, so those rows test both directions at
 * once. The limits matter most: values out of range give 0, and a double loses its lowest bits.
 */
#include "bbs/mbf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tests/support/bbs_fixture.h"

namespace {

using single = std::array<uint8_t, 4>;
using mbf_double = std::array<uint8_t, 8>;

mbf_double double_of(int64_t value) {
  std::string bytes = mbf_double_bytes(value);
  mbf_double d{};
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(bytes[i]);
  return d;
}

TEST(MbfTest, SingleConversions) {
  struct row {
    const char* name;
    single bytes;
    double real;
    int32_t whole;
    const char* text;
  };
  // Ten is exponent 0x84 and mantissa byte 0x20: 1.25 * 2^(132 - 129). Setting the top bit of that
  // byte, 0xA0, makes it negative. Text and integer differ on halves: -2.5 gives "-3" but -2.
  const row rows[] = {
      {"zero", {0x00, 0x00, 0x00, 0x00}, 0.0, 0, "0"},
      {"exponent 0 hides the mantissa", {0x12, 0x34, 0x56, 0x00}, 0.0, 0, "0"},
      {"one", {0x00, 0x00, 0x00, 0x81}, 1.0, 1, "1"},
      {"ten", {0x00, 0x00, 0x20, 0x84}, 10.0, 10, "10"},
      {"minus ten", {0x00, 0x00, 0xA0, 0x84}, -10.0, -10, "-10"},
      {"one half rounds away from zero", {0x00, 0x00, 0x00, 0x80}, 0.5, 0, "1"},
      {"minus 2.5", {0x00, 0x00, 0xA0, 0x82}, -2.5, -2, "-3"},
      {"minus 0.25 shows no sign", {0x00, 0x00, 0x80, 0x7F}, -0.25, 0, "0"},
      {"2^31 is out of range", {0x00, 0x00, 0x00, 0xA0}, 2147483648.0, 0, "2147483648"},
      {"huge value cut to 10", {0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(16777215.0, 103), 0, "1701411733"},
  };
  for (const row& r : rows) {
    EXPECT_DOUBLE_EQ(single_to_real(r.bytes), r.real) << r.name;
    EXPECT_EQ(single_to_long(r.bytes), r.whole) << r.name;
    EXPECT_EQ(single_to_text(r.bytes), r.text) << r.name;
  }
}

TEST(MbfTest, SingleToLongBounds) {
  // The lower bound is -2147483646, so even -2^31 gives 0.
  single minus_2_31 = {0x00, 0x00, 0x80, 0xA0};
  EXPECT_EQ(single_to_long(minus_2_31), 0);
  single just_inside = {0xFF, 0xFF, 0xFF, 0x9F};  // -(2^24 - 1) * 128
  EXPECT_EQ(single_to_long(just_inside), -2147483520);
}

TEST(MbfTest, DoubleConversions) {
  struct row {
    const char* name;
    int64_t value;
    int32_t whole;
    const char* kilobytes;
  };
  // Kilobytes are cut, not rounded: 150000 / 1024 = 146.48 gives 146k. A value too big for the
  // integer shows as 0k.
  const row rows[] = {
      {"zero", 0, 0, "0k"},
      {"one", 1, 1, "0k"},
      {"ten kilobytes", 10240, 10240, "10k"},
      {"a day's downloads", 150000, 150000, "146k"},
      {"largest long", 2147483647, 2147483647, "2097151k"},
      {"three thousand million is out of range", 3000000000, 0, "0k"},
  };
  for (const row& r : rows) {
    mbf_double d = double_of(r.value);
    EXPECT_EQ(double_to_long(d), r.whole) << r.name;
    EXPECT_EQ(double_kilobytes_text(d), r.kilobytes) << r.name;
  }
}

TEST(MbfTest, DoubleKeepsOnlyTheTop39MantissaBits) {
  mbf_double ten = {0, 0, 0, 0, 0, 0x00, 0x20, 0x84};  // the single's last three bytes
  EXPECT_DOUBLE_EQ(double_to_real(ten), 10.0);
  mbf_double minus_ten = {0, 0, 0, 0, 0, 0x00, 0xA0, 0x84};
  EXPECT_DOUBLE_EQ(double_to_real(minus_ten), -10.0);
  // 2^40 + 1 needs mantissa bit 15, which lies in the dropped bytes.
  EXPECT_DOUBLE_EQ(double_to_real(double_of((int64_t{1} << 40) + 1)), static_cast<double>(int64_t{1} << 40));
  // 39 one bits, the first implied and 38 stored, so nothing falls into the two dropped bytes and
  // the value survives exactly.
  int64_t exact = (int64_t{1} << 39) - 1;
  EXPECT_DOUBLE_EQ(double_to_real(double_of(exact)), static_cast<double>(exact));
}

}  // namespace
