// The generator's line editor, key by key: what the line keeps and what the
// terminal is told to show.

#include "console/cfg_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct edited {
  std::string line, echo;
  cfg_edit_result last = cfg_edit_result::typing;
};

edited feed(const std::vector<int>& keys) {
  edited e;
  for (int key : keys) {
    e.last = cfg_console_edit(e.line, key, e.echo);
    if (e.last != cfg_edit_result::typing) break;
  }
  return e;
}

std::vector<int> keys_of(std::string_view text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

TEST(CfgConsoleEditTest, KeysEditTheLine) {
  struct row {
    const char* name;
    std::vector<int> keys;
    std::string line, echo;
  };
  const std::string rub = "\b \b";
  const row rows[] = {
      {"printable echoed", keys_of("Ab 9~"), "Ab 9~", "Ab 9~"},
      {"backspace erases one", {'a', 'b', 8}, "a", "ab" + rub},
      {"delete is backspace", {'a', 'b', 127}, "a", "ab" + rub},
      {"backspace on nothing", {8, 'x'}, "x", "x"},
      {"esc erases the line", {'a', 'b', 'c', cfg_console_key_esc, 'd'}, "d", "abc" + rub + rub + rub + "d"},
      {"control keys ignored", {1, 'a', 9, 0, 26, 4, 'b', 19, 17}, "ab", "ab"},
      // Kept as code page 437, shown on the terminal as UTF-8.
      {"code-page characters taken", {0x82, 0xdb}, "\x82\xdb", "\xC3\xA9\xE2\x96\x88"},
      // A terminal that sends CR LF for Enter: the LF is no second Enter.
      {"line feed ignored", {'a', 10, 'b'}, "ab", "ab"},
  };
  for (const row& r : rows) {
    edited e = feed(r.keys);
    EXPECT_EQ(e.line, r.line) << r.name;
    EXPECT_EQ(e.echo, r.echo) << r.name;
    EXPECT_EQ(e.last, cfg_edit_result::typing) << r.name;
  }
}

TEST(CfgConsoleEditTest, LineHoldsAtMost126) {
  edited e = feed(std::vector<int>(130, 'x'));
  EXPECT_EQ(e.line, std::string(126, 'x'));
  EXPECT_EQ(e.echo, std::string(126, 'x'));
  // Room made by Backspace can be typed into again.
  std::string echo;
  cfg_console_edit(e.line, 8, echo);
  cfg_console_edit(e.line, 'y', echo);
  EXPECT_EQ(e.line, std::string(125, 'x') + "y");
}

// A field shorter than a line takes no key past its end, so nothing is
// echoed that would not be kept; Backspace makes room again.
TEST(CfgConsoleEditTest, ShortFieldStopsTheEchoAtItsEnd) {
  std::string line, echo;
  for (char c : std::string_view("WINNERS.TXT")) cfg_console_edit(line, static_cast<unsigned char>(c), echo, 8);
  EXPECT_EQ(line, "WINNERS.");
  EXPECT_EQ(echo, "WINNERS.");
  cfg_console_edit(line, 8, echo, 8);
  cfg_console_edit(line, 'X', echo, 8);
  EXPECT_EQ(line, "WINNERSX");
  line.clear();
  cfg_console_edit(line, 'a', echo, 1000);
  EXPECT_EQ(line, "a") << "a limit past a line is a line";
}

TEST(CfgConsoleEditTest, EnterEndsAndCtrlCInterrupts) {
  edited e = feed({'o', 'k', 13, 'z'});
  EXPECT_EQ(e.last, cfg_edit_result::done);
  EXPECT_EQ(e.line, "ok");
  EXPECT_EQ(e.echo, "ok\r\n");
  e = feed({'o', 3});
  EXPECT_EQ(e.last, cfg_edit_result::interrupted);
  EXPECT_EQ(e.echo, "o^C\r\n");
}

}  // namespace
