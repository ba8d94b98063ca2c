// Conversions of the MBF single and double reals.
#include "bbs/mbf.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// 2^e for e within the normal range of a double, from its bits: the door
// needs nothing else of the maths library, which it then need not load.
double power_of_two(int e) {
  return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
}

// (2^hidden_bit + mantissa) * 2^(exponent - bias), signed; 0 for exponent 0.
// The scaling is exact (the results stay far inside the normal range).
double mbf_value(uint64_t mantissa, bool negative, uint8_t exponent, int hidden_bit, int bias) {
  if (exponent == 0) return 0.0;
  double magnitude = static_cast<double>((uint64_t{1} << hidden_bit) | mantissa) *
                     power_of_two(exponent - bias);
  return negative ? -magnitude : magnitude;
}

// To the nearest whole number, halves away from zero (as std::round).
double rounded_whole(double value) {
  if (!(std::fabs(value) < 4503599627370496.0)) return value;  // 2^52 on: whole already
  double whole = static_cast<double>(static_cast<int64_t>(value));
  const double fraction = value - whole;  // exact
  if (fraction >= 0.5) whole += 1.0;
  if (fraction <= -0.5) whole -= 1.0;
  return whole;
}

int32_t whole_part_in_range(double value) {
  double whole = std::trunc(value);
  // Tested before the cast, since converting an out-of-range double to int32_t is undefined.
  if (whole < -2147483646.0 || whole > 2147483647.0) return 0;
  return static_cast<int32_t>(whole);
}

}  // namespace

double single_to_real(std::span<const uint8_t, mbf_single_size> bytes) {
  uint64_t mantissa = bytes[0] | (bytes[1] << 8) | ((bytes[2] & 0x7F) << 16);
  return mbf_value(mantissa, (bytes[2] & 0x80) != 0, bytes[3], 23, 152);
}

double double_to_real(std::span<const uint8_t, mbf_double_size> bytes) {
  uint64_t mantissa = 0;
  // The lowest byte is stored first, so the loop runs downward; byte 6 ends in bits 32 to 39.
  for (int i = 6; i >= 2; --i) mantissa = (mantissa << 8) | bytes[i];
  mantissa &= ~(uint64_t{0x80} << 32);  // the sign bit of byte 6
  // The shift puts the 39 kept bits just under hidden bit 55.
  mantissa <<= 16;                      // bytes 0 and 1 are dropped
  return mbf_value(mantissa, (bytes[6] & 0x80) != 0, bytes[7], 55, 184);
}

int32_t single_to_long(std::span<const uint8_t, mbf_single_size> bytes) {
  return whole_part_in_range(single_to_real(bytes));
}

int32_t double_to_long(std::span<const uint8_t, mbf_double_size> bytes) {
  return whole_part_in_range(double_to_real(bytes));
}

std::string single_to_text(std::span<const uint8_t, mbf_single_size> bytes) {
  double rounded = rounded_whole(single_to_real(bytes));
  if (rounded == 0.0) return "0";  // never "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return std::string(text).substr(0, 10);
}

std::string double_kilobytes_text(std::span<const uint8_t, mbf_double_size> bytes) {
  // 1536 bytes give "1k"; a count past 2147483647 has already become 0 and gives "0k".
  return std::to_string(double_to_long(bytes) / 1024) + "k";
}
