// The console on a real pseudo-terminal: what the sysop's terminal shows,
// read back through libvterm, and keys typed on it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace {

// Palette numbers of xterm for the PC colours the demo uses.
constexpr int xterm_black = 0;
constexpr int xterm_red = 1;
constexpr int xterm_blue = 4;
constexpr int xterm_grey = 7;
constexpr int xterm_bright_yellow = 11;

class ConsoleE2E : public ::testing::Test {
 protected:
  void start(int rows, std::vector<std::string> extra_env = {}) {
    pty_options o;
    o.program = OST_CONSOLE_DEMO;
    o.environment = pty_default_environment();
    o.environment.insert(o.environment.end(), extra_env.begin(), extra_env.end());
    o.rows = rows;
    ASSERT_TRUE(pty.start(o)) << pty.error();
  }
  void start_ready(int rows, std::vector<std::string> extra_env = {}) {
    ASSERT_NO_FATAL_FAILURE(start(rows, std::move(extra_env)));
    ASSERT_TRUE(pty.wait_for_text("READY")) << pty.screen_text();
  }
  // Types the keys and waits until the key line shows `codes`.
  void expect_keys(std::string_view keys, const std::string& codes) {
    pty.send(keys);
    EXPECT_TRUE(pty.wait_for_text("KEYS: " + codes)) << pty.row_text(9);
  }

  pty_terminal pty;
};

TEST_F(ConsoleE2E, ShowsColoursPositionsAndCp437Glyphs) {
  ASSERT_NO_FATAL_FAILURE(start_ready(25));
  EXPECT_EQ(pty.row_text(0).substr(0, 20), "Yellow on blue plain");
  const pty_cell yellow = pty.cell(0, 0);
  EXPECT_EQ(yellow.foreground, xterm_bright_yellow);
  EXPECT_EQ(yellow.background, xterm_blue);
  const pty_cell plain = pty.cell(0, 15);
  EXPECT_EQ(plain.foreground, xterm_grey);
  EXPECT_EQ(plain.background, xterm_black);
  EXPECT_EQ(pty.row_text(2).substr(9, 18), "At row 3 column 10");
  const std::string glyphs = "╔═╗ ░▒▓█ ☺ ♫";
  EXPECT_EQ(pty.row_text(4).substr(0, glyphs.size()), glyphs);
  const pty_cell blinking = pty.cell(5, 0);
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.foreground, xterm_red);
  EXPECT_EQ(pty.row_text(6).substr(0, 20), "rows=25 text_rows=23");
  // The status row in the reverse attribute: black on light grey.
  EXPECT_EQ(pty.row_text(23).substr(0, 12), " status row ");
  EXPECT_EQ(pty.cell(23, 1).foreground, xterm_black);
  EXPECT_EQ(pty.cell(23, 1).background, xterm_grey);
  EXPECT_EQ(pty.cursor_row(), 8);
  EXPECT_EQ(pty.cursor_column(), 5);
}

// What the shell left on the terminal is no part of the model and must go,
// also where the terminal cannot clear in colour (screen has no back-colour
// erase), so that curses blanks the rows itself, from where it thinks the
// cursor is.
TEST_F(ConsoleE2E, WhatTheShellLeftIsClearedAndTheRowsMatchTheModel) {
  for (const char* term : {"xterm-256color", "screen"}) {
    pty_terminal fresh;
    pty_options o;
    o.program = "/bin/sh";
    o.arguments = {"-c", "i=0; while [ $i -lt 30 ]; do echo $i ........................ left by the shell; "
                         "i=$((i+1)); done; exec \"$0\" \"$@\""};
    for (const std::string& word : emulated_argv({OST_CONSOLE_DEMO})) o.arguments.push_back(word);
    for (const std::string& e : pty_default_environment()) {
      if (e.rfind("TERM=", 0) != 0) o.environment.push_back(e);
    }
    o.environment.push_back(std::string("TERM=") + term);
    ASSERT_TRUE(fresh.start(o)) << fresh.error();
    ASSERT_TRUE(fresh.wait_for_text("READY")) << term << "\n" << fresh.screen_text();
    EXPECT_EQ(fresh.row_text(0).substr(0, 20), "Yellow on blue plain") << term << "\n" << fresh.screen_text();
    const std::string shown = fresh.screen_text();
    EXPECT_EQ(shown.find("left by the shell"), std::string::npos) << term << "\n" << shown;
    fresh.send("q");
    EXPECT_EQ(fresh.wait_exit(), 0) << term;
  }
}

TEST_F(ConsoleE2E, KeysArriveAsPcCodes) {
  ASSERT_NO_FATAL_FAILURE(start_ready(25));
  expect_keys("\x1bOP", "0 59");
  expect_keys("\x1b[[B", "0 59 0 60");              // Linux console F2
  expect_keys("\x1b[1;2P", "0 59 0 60 0 84");       // Shift-F1
  expect_keys("\x03\x1a", "0 59 0 60 0 84 3 26");   // Ctrl-C and Ctrl-Z are keys
  expect_keys("\x1b", "0 59 0 60 0 84 3 26 27");    // a lone Esc, after the pause
  expect_keys("\x1bx\r", "0 59 0 60 0 84 3 26 27 0 45 13");
}

TEST_F(ConsoleE2E, TerminalIsRawWhileItRunsAndGivenBackAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(start_ready(25));
  EXPECT_FALSE(pty.echoes());
  EXPECT_FALSE(pty.canonical());
  pty.send("q");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_TRUE(pty.echoes());
  EXPECT_TRUE(pty.canonical());
}

TEST_F(ConsoleE2E, LastPictureStaysAfterTheEnd) {
  ASSERT_NO_FATAL_FAILURE(start_ready(25));
  pty.send("q");
  EXPECT_EQ(pty.wait_exit(), 0);
  // No alternate screen: what was shown is still there, the status line on
  // the last row included, with the last words.
  EXPECT_EQ(pty.row_text(0).substr(0, 14), "Yellow on blue");
  EXPECT_EQ(pty.row_text(24).substr(0, 19), " second status row ");
  EXPECT_EQ(pty.row_text(10).substr(0, 3), "BYE");
  EXPECT_EQ(pty.cursor_row(), 11);
  EXPECT_EQ(pty.cursor_column(), 0);
}

TEST_F(ConsoleE2E, HeightFollowsTheTerminal) {
  struct row {
    const char* name;
    int terminal_rows;
    std::vector<std::string> env;
    const char* shown;
  } rows[] = {
      {"30 rows", 30, {}, "rows=30 text_rows=28"},
      {"more than 50", 60, {}, "rows=50 text_rows=48"},
      {"OVCRT", 40, {"OVCRT=1"}, "rows=25 text_rows=23"},
      {"fewer than 25: the top part shows", 24, {}, "rows=25 text_rows=23"},
  };
  for (const row& r : rows) {
    pty_terminal fresh;
    pty_options o;
    o.program = OST_CONSOLE_DEMO;
    o.environment = pty_default_environment();
    o.environment.insert(o.environment.end(), r.env.begin(), r.env.end());
    o.rows = r.terminal_rows;
    ASSERT_TRUE(fresh.start(o)) << fresh.error();
    EXPECT_TRUE(fresh.wait_for_text(r.shown)) << r.name << "\n" << fresh.screen_text();
    fresh.send("q");
    EXPECT_EQ(fresh.wait_exit(), 0) << r.name;
  }
}

TEST_F(ConsoleE2E, ShellGetsTheTerminalInItsNormalModeAndTheScreenComesBack) {
  ASSERT_NO_FATAL_FAILURE(start_ready(25));
  pty.send("s");
  ASSERT_TRUE(pty.wait_for_text("IN SHELL")) << pty.screen_text();
  EXPECT_TRUE(pty.echoes());
  EXPECT_TRUE(pty.canonical());
  pty.send("exit\n");
  ASSERT_TRUE(pty.wait_for_text_gone("IN SHELL")) << pty.screen_text();
  EXPECT_EQ(pty.row_text(0).substr(0, 14), "Yellow on blue");
  EXPECT_FALSE(pty.echoes());
  expect_keys("\x1bOP", "0 59");
}

TEST_F(ConsoleE2E, SharedTerminalIsLetGoOf) {
  pty_options o;
  o.program = OST_CONSOLE_DEMO;
  o.arguments = {"shared"};
  o.environment = pty_default_environment();
  ASSERT_TRUE(pty.start(o)) << pty.error();
  ASSERT_TRUE(pty.wait_for_text("SAME SHARED")) << pty.screen_text();
  EXPECT_TRUE(pty.echoes());  // its own mode again
  EXPECT_TRUE(pty.canonical());
  pty.send("abc\n");
  EXPECT_TRUE(pty.wait_for_text("GOT abc")) << pty.screen_text();
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.screen_text().find("SECRET"), std::string::npos) << pty.screen_text();
}

TEST_F(ConsoleE2E, TerminalThatCannotBeSetUpRunsHeadless) {
  const struct {
    const char* name;
    const char* term;  // nullptr: TERM unset
  } terms[] = {{"unknown", "no-such-terminal"}, {"no cursor addressing", "dumb"}, {"unset", nullptr}};
  for (const auto& t : terms) {
    pty_terminal fresh;
    pty_options o;
    o.program = OST_CONSOLE_DEMO;
    for (const std::string& e : pty_default_environment()) {
      if (e.rfind("TERM=", 0) != 0) o.environment.push_back(e);
    }
    if (t.term != nullptr) o.environment.push_back(std::string("TERM=") + t.term);
    ASSERT_TRUE(fresh.start(o)) << fresh.error();
    EXPECT_TRUE(fresh.wait_for_text("HEADLESS rows=25")) << t.name << "\n" << fresh.screen_text();
    EXPECT_EQ(fresh.wait_exit(), 0) << t.name;
  }
}

}  // namespace
