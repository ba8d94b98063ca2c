/*
 * Checks how colours and screen positions become ANSI escape sequences, from four-character @X
 * codes, numbered colour words or raw parameters. The colour builders return the sequence and also
 * record it in color_codes.current_color, so most cases check both. The global
 * pcbsys.graphics_mode switches colour off but leaves cursor and clearing sequences alone. Because
 * both globals outlive a test, the fixture resets them before each case; one test outside it looks
 * at the bytes that reach the caller instead.
 */
#include "output/color_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "state/pcbsys_state.h"
#include "tests/support/output_fixture.h"

namespace {

const std::string esc = "\x1b";

class ColorCodes : public ::testing::Test {
 protected:
  // Graphics must be on here, since with it off every colour result is empty and the valid codes
  // could not be told from the invalid ones.
  void SetUp() override {
    color_codes = {};
    pcbsys = {};
    pcbsys.graphics_mode = true;
  }
};

// The arguments are column then row, but the sequence puts the row first: column 36, row 1 gives
// "[1;36f". Neither value is range-checked, so 0 and 255 go through as they are.
TEST_F(ColorCodes, ScreenControlBytes) {
  struct Row {
    const char* name;
    int column, row;
    std::string expected;
  } rows[] = {
      {"top of the panel", 36, 1, esc + "[1;36f"},
      {"last row", 1, 24, esc + "[24;1f"},
      {"zero", 0, 0, esc + "[0;0f"},
      {"largest bytes", 255, 255, esc + "[255;255f"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(position_sequence(static_cast<uint8_t>(r.column), static_cast<uint8_t>(r.row)),
              r.expected)
        << r.name;
  EXPECT_EQ(clear_screen_sequence, esc + "[2J");
  EXPECT_EQ(clear_eol_sequence, esc + "[K");
}

// The first digit is the background, the second the foreground, and the foreground is written
// first. For @X9E, E is bright yellow, ";1;33", and 9 is blink on blue, ";5;44", after the leading
// 0 that resets.
TEST_F(ColorCodes, CodeExamples) {
  struct Row {
    const char* code;
    std::string expected;
  } rows[] = {
      {"@X0C", esc + "[0;1;31m"},
      {"@X1F", esc + "[0;1;44m"},
      {"@X07", esc + "[0m"},
      {"@X8E", esc + "[0;1;33;5m"},
      {"@X9E", esc + "[0;1;33;5;44m"},
      {"@X9Erest of the text", esc + "[0;1;33;5;44m"},  // only four count
  };
  for (const Row& r : rows) {
    EXPECT_EQ(at_x_sequence(r.code), r.expected) << r.code;
    EXPECT_EQ(color_codes.current_color, r.expected) << r.code;
  }
  // ESC and "[" are 2, "0;1;33;5;44" is 11 and "m" is 1.
  EXPECT_EQ(at_x_sequence("@X9E").size(), 14u);
}

// Every digit on its own, against the PC attribute's colours: the other
// digit is the one that adds no parameter (7 for the foreground, 0 for the
// background).
TEST_F(ColorCodes, EveryDigit) {
  const char* digits = "0123456789ABCDEF";
  // PC attributes count blue as 1 and red as 4 where ANSI has them the other way round, so digit 1
  // gives 34 and digit 4 gives 31. Digits 8 to F repeat the row with bold; F is bold alone because
  // 7 adds nothing.
  const char* foreground[16] = {";30",   ";34",   ";32",   ";36",   ";31",   ";35",
                                ";33",   "",      ";1;30", ";1;34", ";1;32", ";1;36",
                                ";1;31", ";1;35", ";1;33", ";1"};
  // Bit 8 of the background digit is blink, so 8 is blink over black, which needs no colour
  // parameter.
  const char* background[16] = {"",      ";44",   ";42",   ";46",   ";41",   ";45",
                                ";43",   ";47",   ";5",    ";5;44", ";5;42", ";5;46",
                                ";5;41", ";5;45", ";5;43", ";5;47"};
  for (int i = 0; i < 16; ++i) {
    std::string fg_code = std::string("@X0") + digits[i];
    std::string bg_code = std::string("@X") + digits[i] + "7";
    EXPECT_EQ(at_x_sequence(fg_code), esc + "[0" + foreground[i] + "m") << fg_code;
    EXPECT_EQ(at_x_sequence(bg_code), esc + "[0" + background[i] + "m") << bg_code;
  }
}

TEST_F(ColorCodes, InvalidCodeIsEmptyAndKeepsCurrentColor) {
  // Covers lower case, characters next to the valid ranges, codes cut short at each length, and
  // bytes above 127, which are negative where char is signed.
  const char* rows[] = {"@X0c", "@XG0", "@X0G", "@X/7", "@X0", "@X", "@", "",
                        "@X\xff" "7", "@X7\x80"};
  for (const char* code : rows) {
    color_codes.current_color = "kept";
    EXPECT_EQ(at_x_sequence(code), "") << code;
    EXPECT_EQ(color_codes.current_color, "kept") << code;
  }
}

// Characters above "9" move down by seven before the range test, so the
// punctuation from ":" to "@" reads as 3 to 9; nothing else outside 0-9 and
// A-F is a digit, whatever the byte.
TEST_F(ColorCodes, DigitRangeOverEveryByte) {
  // ":" is 58, and 58 - 7 = 51 is "3"; "@" is 64, and 64 - 7 = 57 is "9".
  EXPECT_EQ(at_x_sequence("@X:7"), at_x_sequence("@X37"));
  EXPECT_EQ(at_x_sequence("@X0@"), at_x_sequence("@X09"));
  int valid_background = 0, valid_foreground = 0;
  for (int b = 0; b < 256; ++b) {
    std::string bg = "@X";
    bg += static_cast<char>(b);
    bg += '7';
    std::string fg = "@X0";
    fg += static_cast<char>(b);
    // A valid digit gives at least ESC "[0m", so an empty result means the digit was refused.
    valid_background += at_x_sequence(bg).empty() ? 0 : 1;
    valid_foreground += at_x_sequence(fg).empty() ? 0 : 1;
  }
  EXPECT_EQ(valid_background, 23);  // 0-9, the seven from ":" to "@", A-F
  EXPECT_EQ(valid_foreground, 23);
}

// With graphics off a valid code clears the current colour, whereas an invalid code with graphics
// on leaves it as it was.
TEST_F(ColorCodes, GraphicsOffEmptiesColourButNotScreenControl) {
  color_codes.current_color = esc + "[1;31m";
  pcbsys.graphics_mode = false;
  EXPECT_EQ(at_x_sequence("@X0C"), "");
  EXPECT_EQ(color_codes.current_color, "");
  color_codes.current_color = "x";
  EXPECT_EQ(color_word(1), "");
  EXPECT_EQ(color_codes.current_color, "");
  EXPECT_EQ(position_sequence(1, 24), esc + "[24;1f");
}

// What goes out to the caller: screen control always, colour only with
// graphics on.
TEST(ColorCodesSent, ScreenControlIsSentWithGraphicsOnOrOff) {
  for (bool graphics : {true, false}) {
    output_fixture f;
    // Set after the fixture is built, so nothing its construction does to the global can undo the
    // loop's choice.
    pcbsys.graphics_mode = graphics;
    position(36, 1);
    clear_screen();
    clear_eol();
    default_color();
    const std::string colour = graphics ? esc + "[0m" : "";
    EXPECT_EQ(f.caller(), esc + "[1;36f" + esc + "[2J" + esc + "[K" + colour) << graphics;
  }
}

TEST_F(ColorCodes, ColourWordsAndTheDefault) {
  const char* words[] = {"0", "1;31", "1;32", "1;33", "1;34", "1;35", "1;36", "1;37", "0"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(color_word(i), esc + "[" + words[i] + "m") << i;
    EXPECT_EQ(color_codes.current_color, esc + "[" + words[i] + "m") << i;
  }

  // The first 12 characters are "0;1;44;33;ex"; the "m" is added after the cut. Only word 0
  // follows this setting.
  set_default_color("0;1;44;33;extra-long");  // kept to 12 characters
  EXPECT_EQ(color_word(0), esc + "[0;1;44;33;exm");
  EXPECT_EQ(color_word(8), esc + "[0m");  // $GRAY$ stays the reset

  color_codes.current_color = "kept";
  // Numbers outside 0 to 8 are refused like an invalid code: nothing is returned and the current
  // colour stays.
  EXPECT_EQ(color_word(9), "");
  EXPECT_EQ(color_word(-1), "");
  EXPECT_EQ(color_codes.current_color, "kept");
}

TEST_F(ColorCodes, SequenceKeepsTwentyParameterCharacters) {
  std::string parameters(30, '1');
  std::string result = color_sequence(parameters);
  EXPECT_EQ(result, esc + "[" + std::string(20, '1') + "m");
  // The limit is on the parameters and not on the finished string, so the closing "m" survives: 2
  // + 20 + 1 = 23 characters, which current_color_max must equal.
  EXPECT_EQ(result.size(), current_color_max);
  EXPECT_EQ(color_codes.current_color, result);
}

}  // namespace
