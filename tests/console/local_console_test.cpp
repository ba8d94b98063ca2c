/*
 * Checks the local console, a layer over the host console that counts columns and rows from 1.
 * Text takes one of two paths: console_device_write draws in the current text_attr, shows Esc as a
 * glyph and scrolls only the rows down to window_bottom, while local_write has ANSI sequences
 * interpreted. Both draw on the same host screen and move the same cursor, and the tests read the
 * result back from there. The settings live in the global local_console, so console_init must run
 * again after a change of terminal height or of OVCRT.
 */
#include "console/local_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "console/console.h"
#include "platform/host.h"

namespace {

class LocalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the init, because OVCRT set in the shell that runs the tests would hold the
    // screen at 25 rows.
    unsetenv("OVCRT");
    host_set_test_clock(1'000'000);
    init_with(25);
  }
  // All of these settings belong to the process and not to the fixture, so they are taken back
  // here lest they reach the next test.
  void TearDown() override {
    unsetenv("OVCRT");
    host_console_set_test_terminal(std::nullopt);
    host_set_test_clock(std::nullopt);
    host_set_local_screen_writer(nullptr);
  }
  static void init_with(int terminal_rows) {
    host_console_set_test_terminal(terminal_rows);
    console_init();
  }
  // Takes positions as goto_xy does, counted from 1, while screen_cell_at counts from 0: at(1, 1)
  // reads cell 0, 0.
  static screen_cell at(int column, int row) {
    return screen_cell_at(host_console_screen(), column - 1, row - 1);
  }
  // Puts a letter at the start of each row of the screen: 'A' on row 1 ...
  static void label_rows() {
    // After a scroll, a letter tells which row it came from: W marks row 23, X row 24 and Y row
    // 25. Only column 1 is written, so labelling causes no wrap and no scroll of its own.
    for (int row = 1; row <= host_console_rows(); ++row) {
      goto_xy(1, row);
      console_device_write_char(static_cast<char>('A' + row - 1));
    }
  }
};

// The height is first held between 25 and 50 and then loses two rows: 70 gives 50 - 2 = 48, and no
// terminal gives 25 - 2 = 23.
TEST_F(LocalConsoleTest, TextRowsAreTheScreenHeightLessTwo) {
  struct row {
    const char* name;
    int terminal_rows;
    bool ovcrt;
    int text_rows;
  } rows[] = {
      {"25 rows", 25, false, 23},
      {"43 rows", 43, false, 41},
      {"50 rows", 50, false, 48},
      {"more than 50", 70, false, 48},
      {"headless", 0, false, 23},
      {"OVCRT keeps 23 on a tall terminal", 50, true, 23},
  };
  for (const row& r : rows) {
    // OVCRT has to be set or cleared before init_with, since console_init takes it into account.
    if (r.ovcrt) setenv("OVCRT", "1", 1); else unsetenv("OVCRT");
    init_with(r.terminal_rows);
    EXPECT_EQ(local_console.text_rows, r.text_rows) << r.name;
    EXPECT_EQ(local_console.window_bottom, r.text_rows + 2) << r.name;
    EXPECT_EQ(local_console.fast_console, !r.ovcrt) << r.name;
  }
  EXPECT_EQ(host_console_rows(), 25);  // OVCRT: the screen itself has 25 rows
}

// An extended key takes two reads: the first returns 0 and leaves the scan code in
// pending_scan_code, the second returns that code. local_key_pressed stays true in between, so a
// caller that polls before each read still gets the second half.
TEST_F(LocalConsoleTest, ExtendedKeyGivesZeroThenItsScanCode) {
  host_console_inject_input("\x1bOPz");
  ASSERT_TRUE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 0);
  EXPECT_EQ(local_console.pending_scan_code, 59);
  EXPECT_TRUE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 59);
  EXPECT_EQ(local_read_key(), 'z');
  EXPECT_FALSE(local_key_pressed());
}

// Reading the code must also clear it, or the last check would still see a key and the same code
// would be returned again.
TEST_F(LocalConsoleTest, PendingScanCodeCountsAsAKeyWithAnEmptyBuffer) {
  local_console.pending_scan_code = 72;
  EXPECT_TRUE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 72);
  EXPECT_FALSE(local_key_pressed());
}

// The test clock moves only when something waits on it. The read has to wait between its polls, or
// the pause would never end and the call would not return.
TEST_F(LocalConsoleTest, ReadKeyWaitsOnTheClockForALoneEsc) {
  host_console_inject_input("\x1b");
  EXPECT_FALSE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 27);  // its waits advance the test clock
}

// With no terminal no key can ever come, so the read gives up and returns 0 where it would
// otherwise wait for good.
TEST_F(LocalConsoleTest, HeadlessReadKeyDoesNotHang) {
  init_with(0);
  EXPECT_FALSE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 0);
}

struct move_case {
  const char* name;
  int column, row;  // start
  const char* text;
  int end_column, end_row;
};

// Tab stops on this path are columns 8, 16 and so on, counted from 1: column 1 goes to 8, and both
// 8 and 9 go to 16. The tests of the ANSI interpreter expect stops one column further right, at 9
// and 17.
TEST_F(LocalConsoleTest, BiosWriterControlCharacters) {
  const move_case cases[] = {
      {"TAB at column 1", 1, 5, "\t", 8, 5},
      {"TAB at column 8", 8, 5, "\t", 16, 5},
      {"TAB at column 9", 9, 5, "\t", 16, 5},
      {"TAB at column 79 stops at 80", 79, 5, "\t", 80, 5},
      {"TAB at column 80 stays", 80, 5, "\t", 80, 5},
      {"BS at column 1 stays", 1, 5, "\b", 1, 5},
      {"BS goes back one", 10, 5, "\b", 9, 5},
      {"CR alone does not move down", 10, 5, "\r", 1, 5},
      {"LF above the window's end moves down", 10, 5, "\n", 10, 6},
      {"LF at the window's end stays on the row", 10, 25, "\n", 10, 25},
      {"a character moves right", 10, 5, "x", 11, 5},
      {"column 80 goes to column 1 of the next row", 80, 5, "x", 1, 6},
      {"column 80 of the window's end scrolls", 80, 25, "x", 1, 25},
      {"BEL does not move", 10, 5, "\a", 10, 5},
  };
  // The cases share one screen without clearing it. That does no harm, because goto_xy sets the
  // start each time and only the cursor is checked.
  for (const move_case& c : cases) {
    goto_xy(c.column, c.row);
    console_device_write(c.text);
    EXPECT_EQ(where_x(), c.end_column) << c.name;
    EXPECT_EQ(where_y(), c.end_row) << c.name;
  }
}

TEST_F(LocalConsoleTest, BsErasesNothing) {
  goto_xy(1, 3);
  console_device_write("ab\b");
  EXPECT_EQ(at(2, 3).ch, 'b');
}

// The window ends at row 23, so its scroll must leave the two rows below alone. A scroll of the
// whole screen would have moved X up to row 23 and Y to row 24.
TEST_F(LocalConsoleTest, LfAtTheWindowEndScrollsOnlyTheWindow) {
  label_rows();
  set_window_bottom(23);
  goto_xy(5, 23);
  console_device_write("\n");
  EXPECT_EQ(where_y(), 23);
  EXPECT_EQ(at(1, 1).ch, 'B');       // row 2 moved up
  EXPECT_EQ(at(1, 22).ch, 'W');      // row 23 moved up
  EXPECT_EQ(at(1, 23).ch, ' ');      // freed row
  EXPECT_EQ(at(1, 24).ch, 'X');      // the status rows stay
  EXPECT_EQ(at(1, 25).ch, 'Y');
}

// The character is drawn on row 25 before the wrap, and the scroll then carries it up to row 24.
// The window is the full screen here, so row 1 shows the B of row 2.
TEST_F(LocalConsoleTest, Column80OfTheWindowEndScrollsAndStaysOnTheRow) {
  label_rows();
  goto_xy(80, 25);
  console_device_write("z");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 25);
  EXPECT_EQ(at(80, 24).ch, 'z');
  EXPECT_EQ(at(1, 1).ch, 'B');
}

// 112 is 0x70, black on grey. The four bytes fill columns 1 to 4 and leave the cursor at 5;
// interpreted, they would have cleared the screen.
TEST_F(LocalConsoleTest, EscIsShownAsAGlyphInTextAttr) {
  attr_reverse();
  goto_xy(1, 2);
  console_device_write("\x1b[2J");
  EXPECT_EQ(at(1, 2), (screen_cell{27, 112}));
  EXPECT_EQ(at(2, 2), (screen_cell{'[', 112}));
  EXPECT_EQ(at(4, 2), (screen_cell{'J', 112}));
  EXPECT_EQ(where_x(), 5);
}

TEST_F(LocalConsoleTest, BelRingsTheBellThroughTheDosPath) {
  // Compared with the count before the write, so the test does not depend on the bell never having
  // rung.
  const int before = host_console_screen().bells;
  console_device_write("\a");
  EXPECT_EQ(host_console_screen().bells, before + 1);
  EXPECT_EQ(at(1, 1).ch, ' ');
}

// Reverse after bright gives 0x70 with no bright bit left, so the attribute is replaced and not
// added to. Flash is that same 0x70 with the blink bit 0x80, which makes 240.
TEST_F(LocalConsoleTest, AttributesOfTheStatusLine) {
  attr_bright();
  EXPECT_EQ(local_console.text_attr, 15);
  attr_reverse();
  EXPECT_EQ(local_console.text_attr, 112);
  attr_flash();
  EXPECT_EQ(local_console.text_attr, 240);
}

// Clearing uses the current text_attr and not that of the old text, stops at the window's last row
// and leaves row 24 as it was. full_window then moves the end back to row 25.
TEST_F(LocalConsoleTest, ClearWindowBlanksItsRowsInTextAttrAndHomes) {
  label_rows();
  set_window_bottom(23);
  attr_reverse();
  goto_xy(10, 10);
  clear_window();
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  EXPECT_EQ(at(1, 1), (screen_cell{' ', 112}));
  EXPECT_EQ(at(80, 23), (screen_cell{' ', 112}));
  EXPECT_EQ(at(1, 24).ch, 'X');
  full_window();
  EXPECT_EQ(local_console.window_bottom, 25);
}

// The cursor's own column is erased too: starting at column 3, the b in column 2 stays, and
// columns 3 to 80 become blanks in the current attribute 15.
TEST_F(LocalConsoleTest, ClearToLineEndKeepsTheCursor) {
  goto_xy(1, 4);
  console_device_write("abcdef");
  goto_xy(3, 4);
  attr_bright();
  clear_to_line_end();
  EXPECT_EQ(where_x(), 3);
  EXPECT_EQ(at(2, 4).ch, 'b');
  EXPECT_EQ(at(3, 4), (screen_cell{' ', 15}));
  EXPECT_EQ(at(80, 4), (screen_cell{' ', 15}));
}

// Red is 4 and bright adds 8, hence 0x0c. The L lands right after the R because both calls share
// the cursor, and the line end then takes it to column 1 of row 3.
TEST_F(LocalConsoleTest, DosPathInterpretsAnsiAndTheConsoleDeviceDoesNot) {
  local_write("\x1b[2;3H\x1b[1;31mR");
  EXPECT_EQ(at(3, 2), (screen_cell{'R', 0x0c}));
  dos_console_write_line("\x1b[0mL");
  EXPECT_EQ(at(4, 2), (screen_cell{'L', 7}));
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 3);
  // Not ended by a NUL, so the length passed has to be what stops the write: one character moves
  // the cursor from column 1 to 2.
  const char raw[] = {'a', 'b'};
  local_write(raw, 1);
  EXPECT_EQ(where_x(), 2);
}

TEST_F(LocalConsoleTest, GotoClampsToTheScreen) {
  goto_xy(0, 0);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  goto_xy(200, 200);
  EXPECT_EQ(where_x(), 80);
  EXPECT_EQ(where_y(), 25);
}

// Row 25 lies below the window's end at 23. The line feed must neither treat that as room to move
// down nor leave the screen.
TEST_F(LocalConsoleTest, LfBelowTheWindowStaysOnTheScreen) {
  set_window_bottom(23);
  goto_xy(1, 25);
  console_device_write("\n");
  EXPECT_EQ(where_y(), 25);
}

// The test installs no screen writer of its own. Esc drawn as a glyph in the reverse attribute
// shows that the message took the console device's path and was not interpreted as ANSI.
TEST_F(LocalConsoleTest, SysopOnlyMessagesOfTheHostLayerUseTheConsoleDevice) {
  attr_reverse();
  goto_xy(1, 7);
  host_local_screen_write("\x1b!");
  EXPECT_EQ(at(1, 7), (screen_cell{27, 112}));
  EXPECT_EQ(at(2, 7), (screen_cell{'!', 112}));
}

}  // namespace
