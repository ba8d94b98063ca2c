#include "output/color_codes.h"

#include "state/pcbsys_state.h"

namespace {

// SGR parameters of a colour-code digit, by its value. The digits follow the
// PC screen attribute: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright
// (foreground) or blink (background). Light grey on black needs nothing,
// since every code sequence starts with the reset "0".
constexpr std::array<std::string_view, 16> at_x_foreground = {
    ";30",   ";34",   ";32",   ";36",   ";31",   ";35",   ";33",   "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
constexpr std::array<std::string_view, 16> at_x_background = {
    "",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

// The value 0..15 of a colour-code digit, or -1. Characters above "9" move
// down by 7, so "A".."F" give 10..15; whatever then lies in "0".."?" is a
// digit (the punctuation ":" to "@" included, as PCBoard reads it).
int at_x_digit(char c) {
  int code = static_cast<unsigned char>(c);
  if (code > '9') code -= 7;
  if (code < '0' || code > '?') return -1;
  return code - '0';
}

}  // namespace

std::array<std::string, color_table_size> color_table_start() {
  std::array<std::string, color_table_size> table;
  for (size_t i = 0; i < color_table_size; ++i) table[i] = color_table_defaults[i];
  return table;
}

std::string position_sequence(uint8_t column, uint8_t row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

std::string color_sequence(std::string_view parameters) {
  std::string result;
  if (pcbsys.graphics_mode) {
    result = "\x1b[";
    result += parameters.substr(0, color_parameters_max);
    result += 'm';
  }
  color_codes.current_color = result;
  return result;
}

std::string color_word(int index) {
  if (index < 0 || index >= static_cast<int>(color_table_size)) return {};
  return color_sequence(color_codes.color_table[static_cast<size_t>(index)]);
}

std::string at_x_sequence(std::string_view code) {
  if (code.size() < 4) return {};
  int background = at_x_digit(code[2]);
  int foreground = at_x_digit(code[3]);
  if (background < 0 || foreground < 0) return {};
  std::string parameters = "0";
  parameters += at_x_foreground[static_cast<size_t>(foreground)];
  parameters += at_x_background[static_cast<size_t>(background)];
  return color_sequence(parameters);
}

void set_default_color(std::string_view parameters) {
  color_codes.color_table[0] = std::string(parameters.substr(0, color_entry_max));
}
