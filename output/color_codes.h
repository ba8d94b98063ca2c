// The ANSI sequences the door sends the caller, built here and sent by the
// output channel: cursor positioning, clearing the screen and the line, and
// the colour (SGR) sequences behind the colour words ("$RED$") and
// PCBoard's colour codes ("@X0C"). Owns `current_color`, the last colour
// built, and the colour table, whose default entry start-up sets from
// PCBOARD.DAT. Whether the caller takes colour is pcbsys.graphics_mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t color_table_size = 9;
inline constexpr size_t color_entry_max = 12;       // one table entry
inline constexpr size_t color_parameters_max = 20;  // what color_sequence takes
inline constexpr size_t current_color_max = 23;     // ESC "[" 20 "m"

// Entry 0 is the default colour (start-up may replace it); 1 to 8 are the
// colour words $RED$ to $GRAY$, in that order.
inline constexpr std::array<std::string_view, color_table_size>
    color_table_defaults = {"0",    "1;31", "1;32", "1;33", "1;34",
                            "1;35", "1;36", "1;37", "0"};

// The table as the program starts: a copy of the defaults.
std::array<std::string, color_table_size> color_table_start();

struct color_codes_state {
  // The last sequence color_sequence built; empty when graphics were off.
  std::string current_color;
  std::array<std::string, color_table_size> color_table = color_table_start();
};

inline color_codes_state color_codes;

inline constexpr std::string_view clear_screen_sequence = "\x1b[2J";
inline constexpr std::string_view clear_eol_sequence = "\x1b[K";

// ESC "[" row ";" column "f", numbers without leading zeros.
[[nodiscard]] std::string position_sequence(uint8_t column, uint8_t row);

// ESC "[" parameters "m" with graphics on, empty text with them off; either
// way the result becomes current_color. Parameters beyond 20 characters are
// cut. Nothing is sent.
std::string color_sequence(std::string_view parameters);
// color_sequence of table entry `index`; for an index outside 0..8 the
// result is empty and current_color is left alone.
std::string color_word(int index);
// One colour code: "@X", background digit, foreground digit (only the third
// and fourth characters are looked at). A missing or invalid digit gives
// empty text and leaves current_color as it was.
std::string at_x_sequence(std::string_view code);

// Start-up: the default colour's parameters, cut to 12 characters.
void set_default_color(std::string_view parameters);
