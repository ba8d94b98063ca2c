#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/host.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { host_set_test_clock(1'000'000); }
  void TearDown() override {
    host_console_set_test_terminal(std::nullopt);
    host_set_test_clock(std::nullopt);
  }
  // Zero rows stand for no terminal at all, which makes the console headless. The height is set
  // first because the init call is what reads it.
  static void init_with(std::optional<int> rows, bool rows_from_terminal = true) {
    host_console_set_test_terminal(rows);
    host_console_init(rows_from_terminal);
  }
};

TEST_F(ConsoleTest, HeightFollowsTheTerminalWithinTwentyFiveToFifty) {
  struct row {
    const char* name;
    int terminal_rows;
    bool rows_from_terminal;
    int model_rows;
  } rows[] = {
      {"a small terminal still has 25", 24, true, 25},
      {"30 rows", 30, true, 30},
      {"43 rows", 43, true, 43},
      {"a big terminal is cut to 50", 60, true, 50},
      {"rows not taken from the terminal", 40, false, 25},
      {"no terminal", 0, true, 25},
  };
  for (const row& r : rows) {
    init_with(r.terminal_rows, r.rows_from_terminal);
    EXPECT_EQ(host_console_rows(), r.model_rows) << r.name;
  }
}

// The write moves to row 3, column 4, which is 3, 2 counted from 0, and the x then moves the
// cursor on to column 4.
TEST_F(ConsoleTest, HeadlessKeepsTheModelButNoKeyEverWaits) {
  init_with(0);
  EXPECT_TRUE(host_console_headless());
  host_console_inject_input("a\x1bOP");
  EXPECT_FALSE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), console_key{});
  host_console_write("\x1b[3;4Hx");
  EXPECT_EQ(host_console_cursor_x(), 4);
  EXPECT_EQ(host_console_cursor_y(), 2);
}

// Output asks far more often than anybody types: the terminal is looked at
// again once two milliseconds have passed (the clock read on every eighth
// call), after 256 calls even when the clock stands still, and at once when
// a key is queued already. Without a keyboard, never.
TEST_F(ConsoleTest, BusyOutputLooksAtTheKeyboardWithinMilliseconds) {
  init_with(25);
  (void)host_console_key_available();
  int calls = 1;
  while (!host_console_key_check_due() && calls < 1000) ++calls;
  EXPECT_EQ(calls, 256) << "with the clock standing still";

  (void)host_console_key_available();
  host_advance_test_clock(2);
  calls = 1;
  while (!host_console_key_check_due() && calls < 1000) ++calls;
  EXPECT_EQ(calls, 8) << "two milliseconds later";

  (void)host_console_key_available();
  host_console_inject_input("\x0b");
  EXPECT_TRUE(host_console_key_check_due()) << "a key waiting";
  ASSERT_TRUE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), (console_key{11, 0}));

  init_with(0);
  for (int i = 0; i < 300; ++i) ASSERT_FALSE(host_console_key_check_due());
}

TEST_F(ConsoleTest, KeysComeAsTheBiosGivesThem) {
  init_with(25);
  EXPECT_FALSE(host_console_headless());
  host_console_inject_input("a\x1bOP");
  ASSERT_TRUE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), (console_key{'a', 0}));
  EXPECT_EQ(host_console_read_key(), (console_key{0, 59}));
  EXPECT_FALSE(host_console_key_available());
}

TEST_F(ConsoleTest, LoneEscArrivesAfterThePauseOnTheHostClock) {
  init_with(25);
  host_console_inject_input("\x1b");
  EXPECT_FALSE(host_console_key_available());
  // Waiting exactly the pause is enough, as the deadline itself counts as past. Time moves only
  // through this call.
  host_wait(static_cast<int>(keys_pause_ms));  // advances the test clock
  ASSERT_TRUE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), (console_key{27, 0}));
}

// That y is the first key read at the end shows that neither the text typed before sharing nor the
// x sent during it was kept.
TEST_F(ConsoleTest, SharedTerminalTakesNoKeysAndDropsWhatWasQueued) {
  init_with(25);
  host_console_inject_input("typed before");
  host_console_set_terminal_shared(true);
  EXPECT_TRUE(host_console_headless());
  EXPECT_FALSE(host_console_key_available());
  host_console_inject_input("x");
  EXPECT_FALSE(host_console_key_available());
  host_console_set_terminal_shared(false);
  host_console_inject_input("y");
  ASSERT_TRUE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), (console_key{'y', 0}));
}

// Without the reset of the colours, the x would appear in the bright red left by the first text,
// 0x0c.
TEST_F(ConsoleTest, InitStartsFromABlankScreen) {
  init_with(25);
  host_console_write("\x1b[1;31mred");
  host_console_init(true);
  EXPECT_EQ(screen_cell_at(host_console_screen(), 0, 0), screen_cell{});
  host_console_write("x");
  EXPECT_EQ(screen_cell_at(host_console_screen(), 0, 0).attr, 7);  // colours reset too
}

// The terminal the sysop names is the console only when it is no one
// else's: refused, with one line on standard error and no console at all,
// when it cannot be opened, is no terminal, is the caller's line or is
// the terminal on standard input; taken otherwise. Once the line is open
// a terminal that turns out to be the caller's is let go.
TEST_F(ConsoleTest, ANamedTerminalOnlyWhereItIsTheSysops) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  static bool pty_is_callers = false;
  const auto callers = [](int fd) { return fd != STDERR_FILENO && pty_is_callers; };
  struct row {
    std::string path;
    bool callers;
    bool on_standard_input;  // the terminal is standard input too
    const char* refusal;     // "" when taken
  };
  const row rows[] = {
      {"/nonexistent/pts/7", false, false, " cannot be opened (No such file or directory)"},
      {"/dev/null", false, false, " is not a terminal"},
      {pty, true, false, " is the caller's line"},
      {pty, false, true, " is the terminal on standard input"},
      {pty, false, false, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path + r.refusal);
    init_with(25);
    pty_is_callers = r.callers;
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const int saved = dup(STDERR_FILENO);
    const int saved_input = dup(STDIN_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (r.on_standard_input) {
      const int terminal = open(pty.c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(terminal, 0);
      dup2(terminal, STDIN_FILENO);
      close(terminal);
    }
    const bool taken = host_console_use_terminal(r.path, callers);
    dup2(saved_input, STDIN_FILENO);
    close(saved_input);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(err[1]);
    char text[512] = {};
    const ssize_t n = read(err[0], text, sizeof text - 1);
    close(err[0]);
    host_console_init(true);
    EXPECT_EQ(taken, std::string(r.refusal).empty());
    EXPECT_EQ(host_console_headless(), !taken);
    const std::string said = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
    EXPECT_EQ(said, std::string(r.refusal).empty()
                        ? ""
                        : "OSTCONSOLE=" + r.path + r.refusal + ": the door runs without the sysop's console\n");
  }
  // Taken, then the caller's line opens on it.
  pty_is_callers = true;
  host_console_check_terminal(callers);
  EXPECT_TRUE(host_console_headless());
  close(master);
}

}  // namespace
