// Numbers as texts and back, text edits, environment switches and the
// default run-time error report.
#include "files/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks the small helpers that turn numbers into texts and back, edit texts in place, read an
// environment switch and end the program on a run-time error. Most cases sit in tables whose row
// name is printed on failure, so one bad row does not hide the others. The tables mainly pin down
// limits: where a text is cut, which digits count and how a value wraps to 16 bits. The run-time
// error cases end the process, so they run as death tests.
TEST(NumberTexts, Conversions) {
  struct row { const char* name; std::string got; const char* expected; };
  const row rows[] = {
      {"int zero", int_text(0), "0"},
      {"int lowest", int_text(-32768), "-32768"},
      {"int highest", int_text(32767), "32767"},
      {"long cut to eight", long_text(123456789), "12345678"},
      {"long negative cut", long_text(-1234567890), "-1234567"},
      {"long short", long_text(-42), "-42"},
      {"word highest", word_text(65535), "65535"},
      {"hex 4660", hex_word(4660), "1234"},
      {"hex highest", hex_word(65535), "FFFF"},
      {"hex zero", hex_word(0), "0000"},
      {"hex letters", hex_word(0xABCD), "ABCD"},
      {"two digits one", two_digits(7), "07"},
      {"two digits last two", two_digits(1990), "90"},
      {"two digits century", two_digits(100), "00"},
      {"two digits negative", two_digits(-5), "05"},
      {"real padded", real_text(3.14159, 8, 2), "    3.14"},
      {"real no decimals", real_text(2.5, 0, 0), "2"},
      {"real wider than width", real_text(12345.5, 3, 1), "12345.5"},
      {"real cut to twenty", real_text(1.0, 30, 2), "                1.00"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected) << r.name;
}

TEST(DigitsValue, ReadsOnlyTheDigits) {
  struct row { const char* name; std::string text; int16_t value; uint16_t word; };
  // The digits are joined into one number, and its lowest 16 bits are returned: 70000 - 65536 =
  // 4464, and 40000 is -25536 when signed. A number above 2147483647 gives 0 instead of wrapping;
  // 123456789012 shows this, since its lowest 16 bits would be 6676. Only the first 128 characters
  // are looked at, so in the last row the 5 counts and the 6 does not.
  const row rows[] = {
      {"mixed", "a1b2", 12, 12},
      {"empty", "", 0, 0},
      {"no digits", "abc -", 0, 0},
      {"sign is dropped", "-5", 5, 5},
      {"lowest 16 bits", "70000", 4464, 4464},
      {"negative in 16 bits", "40000", -25536, 40000},
      {"twelve digits", "123456789012", 0, 0},
      {"largest 31-bit", "2147483647", -1, 65535},
      {"just past 31 bits", "2147483648", 0, 0},
      {"leading zeros still fit", "000000000000042", 42, 42},
      {"digits past 128 ignored", std::string(128, 'x') + "5", 0, 0},
      {"digit at 128 read", std::string(127, 'x') + "56", 5, 5},
  };
  for (const row& r : rows) {
    EXPECT_EQ(digits_value(r.text), r.value) << r.name;
    EXPECT_EQ(digits_word(r.text), r.word) << r.name;
  }
}

TEST(BitsSet, NeedsACommonBit) {
  EXPECT_TRUE(bits_set(0x81, 0x01));
  EXPECT_FALSE(bits_set(0xF0, 0x0F));
  // A zero mask has no bit in common with anything; a test written as (a & b) == b would wrongly
  // say true here.
  EXPECT_FALSE(bits_set(0, 0));
}

TEST(TextEdits, InPlace) {
  std::string text = "abz AZ 09 \x84\x94";
  upcase_text(text);
  EXPECT_EQ(text, "ABZ AZ 09 \x84\x94");  // CP437 letters stay as they are

  // The length is explicit because the text holds a NUL, which would otherwise end it early. The
  // thirteenth character is the literal's own terminator, and it is trimmed with the rest.
  text = std::string("\t \x01 x y \x20\x00\r\n", 13);
  trim_right(text);
  EXPECT_EQ(text, "\t \x01 x y");
  trim_left(text);
  EXPECT_EQ(text, "x y");

  text = "    ";
  trim_right(text);
  EXPECT_EQ(text, "");
  text = "\x21!";
  trim_left(text);
  EXPECT_EQ(text, "!!");  // code 33 is kept

  // Codes 0..31 and 127 become spaces; space itself, 128..255 and the
  // printable bytes stay.
  text = std::string("EVIL\r\nX\x1aY\x1b[2J\x00\x7f \x80\xff~", 19);
  // Each control code is replaced by one space, so the length stays 19. Without its escape code,
  // "[2J" is left as plain text.
  blank_controls(text);
  EXPECT_EQ(text, "EVIL  X Y [2J   \x80\xff~");
}

TEST(PadText, PadsOrCuts) {
  struct row { const char* name; std::string text; int width; std::string expected; };
  const std::string t35(35, 'q');
  // Width and text are both limited to 80: width 200 gives one letter and 79 spaces, and 100
  // letters at width 90 come back as 80. A negative width counts as 0.
  const row rows[] = {
      {"shorter is padded", "abc", 5, "abc  "},
      {"longer is cut", "abcdef", 3, "abc"},
      {"equal is unchanged", t35, 35, t35},
      {"width zero", "abc", 0, ""},
      {"negative width", "abc", -4, ""},
      {"width cut to 80", "a", 200, "a" + std::string(79, ' ')},
      {"text cut to 80", std::string(100, 'z'), 90, std::string(80, 'z')},
  };
  for (const row& r : rows) EXPECT_EQ(pad_text(r.text, r.width), r.expected) << r.name;
}

TEST(ReplaceText, RestartsFromTheStart) {
  struct row { const char* name; std::string text, find, with, expected; };
  // Each search begins again at the start, so a replacement that holds the searched text is found
  // again. With "a" to "aa", every pass adds one letter, and the limit of ten stops it at 1 + 10 =
  // 11. In the last row 250 + 10 characters are cut to 255, which keeps only "01234".
  const row rows[] = {
      {"replacement holding find, ten times", "xay", "a", "aa", "x" + std::string(11, 'a') + "y"},
      {"each place once", "a-a-a", "a", "b", "b-b-b"},
      {"at most ten", std::string(12, 'a'), "a", "b", std::string(10, 'b') + "aa"},
      {"not found", "hello", "z", "y", "hello"},
      {"empty find", "hello", "", "y", "hello"},
      {"removal", "@X0Chi@X0C", "@X0C", "", "hi"},
      {"result cut to 255", std::string(250, 'b') + "a", "a", "0123456789",
       std::string(250, 'b') + "01234"},
  };
  for (const row& r : rows) {
    // The rows are const and replace_text edits its argument, so each row works on a copy.
    std::string text = r.text;
    replace_text(text, r.find, r.with);
    EXPECT_EQ(text, r.expected) << r.name;
  }
}

TEST(EnvSwitchOn, OnlyOnInAnyCase) {
  struct row { const char* name; const char* value; bool expected; };
  const row rows[] = {
      {"lower case", "on", true},  {"upper case", "ON", true},
      {"mixed", "oN", true},       {"padded", "ON ", false},
      {"off", "OFF", false},       {"empty", "", false},
  };
  for (const row& r : rows) {
    // The final 1 lets setenv overwrite the value left by the row before.
    setenv("OST_TEST_SWITCH", r.value, 1);
    EXPECT_EQ(env_switch_on("OST_TEST_SWITCH"), r.expected) << r.name;
  }
  unsetenv("OST_TEST_SWITCH");
  EXPECT_FALSE(env_switch_on("OST_TEST_SWITCH"));
}

void returning_handler(int) {}

TEST(RunTimeErrorDeathTest, DefaultReportEndsWith99) {
  EXPECT_EXIT(run_time_error(204), ::testing::ExitedWithCode(99), "Runtime error 204");
}

TEST(RunTimeErrorDeathTest, HandlerThatReturnsStillEnds) {
  EXPECT_EXIT(
      {
        set_run_time_error_handler(returning_handler);
        run_time_error(203);
      },
      ::testing::ExitedWithCode(99), "Runtime error 203");
}

}  // namespace
