// The generator's key reader, byte by byte: what comes out of typed text,
// UTF-8, escape sequences of any length and a lone Esc.

#include "console/cfg_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds each burst whole; between bursts, and after the last, the reader's
// pause passes.
std::string decode(const std::vector<std::string>& bursts) {
  cfg_key_decoder d;
  std::string keys;
  for (const std::string& burst : bursts) {
    for (char c : burst) cfg_keys_feed(d, static_cast<uint8_t>(c), keys);
    // The pause is passed on only while something is held, so a burst that ends in a finished key
    // runs straight into the next one. For the bursts "12", Esc, "3" the Esc is still open when
    // its burst ends, and this call makes it a key before the 3 arrives.
    if (cfg_keys_waiting(d)) cfg_keys_pause(d, keys);
  }
  // Whatever the bursts were, the last pause must leave nothing held. A row that kept half a
  // sequence back fails here even if its keys match.
  EXPECT_FALSE(cfg_keys_waiting(d));
  return keys;
}

// Each key is one byte of the result, in code page 437: the two bytes C3 A9 come out as the single
// byte 82. Bytes that form no key leave no trace in the string.
TEST(CfgKeysTest, BytesToKeys) {
  struct row {
    const char* name;
    std::vector<std::string> bursts;
    std::string keys;
  };
  // A std::string, so that the rows can join it with + to a following character. Written inside
  // one literal, a hex digit after \x1b would be read as part of the escape.
  const std::string esc = "\x1b";
  const row rows[] = {
      {"plain text and control keys", {"ab\r\x7f\x08\n\x03"}, "ab\r\x7f\x08\n\x03"},
      {"UTF-8 to code page 437", {"Caf\xC3\xA9 \xE2\x96\x88\xC2\xBD"}, "Caf\x82 \xDB\xAB"},
      {"no glyph in the code page", {"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c"}, "abc"},
      {"stray and broken UTF-8", {"a\x80\xFF" "b\xC3" "c\xE2\x96"}, "abc"},
      {"over-long form", {"\xC0\xAF\xE0\x80\xAF" "x"}, "x"},
      {"half a character, then a pause", {"\xC3", "\xA9"}, ""},
      {"long CSI dropped whole", {"A\x1b[99999999999999999;1HB"}, "AB"},
      {"cursor and function keys", {"1\x1b[D" "2\x1bOP" "3\x1b[15;2~" "4\x1bO2Q" "5"}, "12345"},
      {"Linux console F1", {"a\x1b[[Ab"}, "ab"},
      {"OSC title ended by BEL", {"\x1b]0;t\x07"}, ""},
      {"OSC ended by ST", {"x\x1b]2;a title\x1b\\y"}, "xy"},
      {"DCS string", {"\x1bPq#0;2;0;0;0\x1b\\z"}, "z"},
      {"lone Esc", {"12", esc, "3"}, "12" + esc + "3"},
      {"Esc and Enter together", {"12\x1b\r"}, "12" + esc + "\r"},
      {"Esc and a letter together", {"\x1bx"}, esc + "x"},
      {"Esc Esc", {"\x1b\x1b[A"}, esc},
      {"Enter breaks off a sequence", {"\x1b[12\r" "a"}, "\ra"},
      {"Enter ends an unended string", {"\x1b]0;title\r" "a"}, "\ra"},
      {"Esc inside a sequence begins another", {"\x1b[1\x1b[A" "q"}, "q"},
      {"pause ends a sequence", {"\x1b[12", "x"}, "x"},
      {"pause ends a string", {"\x1b]0;t", "x"}, "x"},
      {"Esc [ alone after a pause", {"\x1b["}, ""},
  };
  for (const row& r : rows) EXPECT_EQ(decode(r.bursts), r.keys) << r.name;
}

TEST(CfgKeysTest, OnlyAnUnfinishedSequenceWaits) {
  struct row {
    const char* name;
    std::string bytes;
    bool waiting;
  };
  const row rows[] = {
      {"nothing", "", false},          {"a letter", "a", false},      {"Esc", "\x1b", true},
      {"CSI begun", "\x1b[1;", true},  {"CSI ended", "\x1b[1;2H", false},
      {"half a character", "\xC3", true}, {"string begun", "\x1b]0;", true},
  };
  for (const row& r : rows) {
    // A new decoder for each row and no pause afterwards, so the answer depends on the row's bytes
    // alone.
    cfg_key_decoder d;
    std::string keys;
    for (char c : r.bytes) cfg_keys_feed(d, static_cast<uint8_t>(c), keys);
    EXPECT_EQ(cfg_keys_waiting(d), r.waiting) << r.name;
  }
}

// The way back from BytesToKeys: there C3 A9 is read as 0x82, here 0x82 is shown as C3 A9.
TEST(CfgKeysTest, GlyphsAsTheTerminalShowsThem) {
  EXPECT_EQ(cfg_keys_glyph('A'), "A");
  EXPECT_EQ(cfg_keys_glyph(0x82), "\xC3\xA9");      // é
  EXPECT_EQ(cfg_keys_glyph(0xDB), "\xE2\x96\x88");  // full block
  EXPECT_EQ(cfg_keys_glyph(0xFF), "\xC2\xA0");      // no-break space
}

}  // namespace
