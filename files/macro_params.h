// The message parameter slots: values that a message names as "$2$" to
// "$8S$". Any code fills them just before it shows or logs such a message;
// the macro expander reads them. Plain data, so that the lowest floors (the
// file layer's reports) can fill them without reaching upwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct macro_params_state {
  std::string macro_param2;  // texts of at most 128 characters
  std::string macro_param3;
  std::string macro_param4;
  uint16_t macro_param5 = 0;  // shown unsigned
  uint16_t macro_param6 = 0;
  int32_t macro_param7 = 0;   // shown signed
  std::array<uint8_t, 4> macro_param8{};  // an MBF single
};

inline macro_params_state macro_params;
