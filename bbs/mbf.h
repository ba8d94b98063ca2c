// The Microsoft Binary Format reals of PCBoard's files: the 4-byte single
// and the 8-byte double, exponent last and the sign in the top bit of the
// byte before it. Pure conversions with no state; the byte counts of the
// user record are read through them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr size_t mbf_single_size = 4;
inline constexpr size_t mbf_double_size = 8;

// 0 when the exponent byte is 0.
[[nodiscard]] double single_to_real(std::span<const uint8_t, mbf_single_size> bytes);
// Only the 39 top mantissa bits are kept (bytes 0 and 1 are dropped), so
// whole numbers below 2^39 convert exactly.
[[nodiscard]] double double_to_real(std::span<const uint8_t, mbf_double_size> bytes);

// The whole part, toward zero; 0 outside -2147483646 .. 2147483647.
[[nodiscard]] int32_t single_to_long(std::span<const uint8_t, mbf_single_size> bytes);
[[nodiscard]] int32_t double_to_long(std::span<const uint8_t, mbf_double_size> bytes);

// The value rounded to a whole number, in decimal, cut to 10 characters.
[[nodiscard]] std::string single_to_text(std::span<const uint8_t, mbf_single_size> bytes);

// A byte count shown in kilobytes: double_to_long / 1024 (whole division)
// followed by "k", as on the status line and in the byte-count macros.
[[nodiscard]] std::string double_kilobytes_text(std::span<const uint8_t, mbf_double_size> bytes);
