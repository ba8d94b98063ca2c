#include "console/console.h"

#include <gtest/gtest.h>

#include "platform/host.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { host_set_test_clock(1'000'000); }
  void TearDown() override {
    host_console_set_test_terminal(std::nullopt);
    host_set_test_clock(std::nullopt);
  }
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
  host_wait(static_cast<int>(keys_pause_ms));  // advances the test clock
  ASSERT_TRUE(host_console_key_available());
  EXPECT_EQ(host_console_read_key(), (console_key{27, 0}));
}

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

TEST_F(ConsoleTest, InitStartsFromABlankScreen) {
  init_with(25);
  host_console_write("\x1b[1;31mred");
  host_console_init(true);
  EXPECT_EQ(screen_cell_at(host_console_screen(), 0, 0), screen_cell{});
  host_console_write("x");
  EXPECT_EQ(screen_cell_at(host_console_screen(), 0, 0).attr, 7);  // colours reset too
}

}  // namespace
