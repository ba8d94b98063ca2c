#include "console/console_ansi.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// One expected cell, with column and row counted from 0. The sequences count from 1, so text
// written after \x1b[5;5H starts at cell 4, 4. The attribute has the background in its high half
// and the foreground in its low half: 0x17 is grey on blue.
struct cell_check {
  int x, y;
  uint8_t ch;
  uint8_t attr;
};

// The first test compares only the cells listed here, so an empty list checks the cursor alone.
// The views carry their length, which lets a case hold a NUL if the length is given, as "NUL is
// ignored" does; made from a bare literal, the view would stop at the NUL.
struct ansi_case {
  const char* name;
  std::string_view setup;  // written first, in one piece
  std::string_view input;  // the bytes under test, also split at every position
  int x, y;                // expected cursor, 0-based
  std::vector<cell_check> cells;
};

// Starts the cursor at 9, 9 counted from 0, away from all edges, so a move by one gives 8 or 10
// and a clamped move shows clearly as 0, 24 or 79.
constexpr std::string_view home_at_10_10 = "\x1b[10;10H";
// Two filled rows, so that an erase on the first can be seen to spare the second.
constexpr std::string_view abc_on_rows_1_and_2 = "abcdef\x1b[2;1Hghijkl";

// Colour numbers in a sequence are not those of the attribute byte: 31 is red, which is stored as
// 4, and 34 is blue, stored as 1. Bright adds 0x08 and blink 0x80, so 1;33;44 gives 0x0e with
// 0x10, which is 0x1e. Reverse swaps the two halves: 31;42 is 0x24, and the 7 after it makes that
// 0x42.
const ansi_case cases[] = {
    // Cursor position: missing or zero parameters mean 1, positions clamp.
    {"H without parameters", home_at_10_10, "\x1b[H", 0, 0, {}},
    {"H with zero parameters", home_at_10_10, "\x1b[0;0H", 0, 0, {}},
    {"H with the row only", "", "\x1b[5H", 0, 4, {}},
    {"H with the column only", "", "\x1b[;7H", 6, 0, {}},
    {"H row and column", "", "\x1b[3;4H", 3, 2, {}},
    {"f is H", "", "\x1b[3;4f", 3, 2, {}},
    {"H oversized clamps", "", "\x1b[99;200H", 79, 24, {}},
    {"H enormous values stay bounded", "", "\x1b[99999999999999;99999999999999H", 79, 24, {}},
    {"H with more parameters than kept", "",
     "\x1b[2;3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H", 2, 1, {}},
    // Cursor moves: default 1, zero 1, clamped at the edges.
    {"A default", home_at_10_10, "\x1b[A", 9, 8, {}},
    {"A zero is one", home_at_10_10, "\x1b[0A", 9, 8, {}},
    {"A count", home_at_10_10, "\x1b[3A", 9, 6, {}},
    {"A clamps at row 1", home_at_10_10, "\x1b[99A", 9, 0, {}},
    {"B default", home_at_10_10, "\x1b[B", 9, 10, {}},
    {"B clamps at the last row", home_at_10_10, "\x1b[99B", 9, 24, {}},
    {"C default", home_at_10_10, "\x1b[C", 10, 9, {}},
    {"C clamps at column 80", home_at_10_10, "\x1b[200C", 79, 9, {}},
    {"D default", home_at_10_10, "\x1b[D", 8, 9, {}},
    {"D clamps at column 1", home_at_10_10, "\x1b[200D", 0, 9, {}},
    // Erasing.
    {"2J clears and homes", "\x1b[5;5Hxyz", "\x1b[2J", 0, 0, {{4, 4, ' ', 7}, {5, 4, ' ', 7}}},
    {"2J clears in the current colour", "\x1b[5;5Hx\x1b[44m", "\x1b[2J", 0, 0, {{4, 4, ' ', 0x17}}},
    {"J without 2 is ignored", "abc", "\x1b[J", 3, 0, {{0, 0, 'a', 7}}},
    {"K erases to the end of the line", abc_on_rows_1_and_2, "\x1b[1;3H\x1b[K", 2, 0,
     {{1, 0, 'b', 7}, {2, 0, ' ', 7}, {5, 0, ' ', 7}, {0, 1, 'g', 7}, {5, 1, 'l', 7}}},
    {"0K is K", abc_on_rows_1_and_2, "\x1b[1;3H\x1b[0K", 2, 0, {{1, 0, 'b', 7}, {2, 0, ' ', 7}}},
    // Colours.
    {"SGR 0 resets everything", "\x1b[1;5;7;31;42m", "\x1b[0mA", 1, 0, {{0, 0, 'A', 0x07}}},
    {"SGR without parameters is 0", "\x1b[1;31m", "\x1b[mA", 1, 0, {{0, 0, 'A', 0x07}}},
    {"SGR 1 bright", "", "\x1b[1mA", 1, 0, {{0, 0, 'A', 0x0f}}},
    {"SGR 5 blink", "", "\x1b[5mA", 1, 0, {{0, 0, 'A', 0x87}}},
    {"SGR 7 reverse", "", "\x1b[7mA", 1, 0, {{0, 0, 'A', 0x70}}},
    {"SGR 7 twice stays reversed", "", "\x1b[7;7mA", 1, 0, {{0, 0, 'A', 0x70}}},
    {"SGR 30 black", "", "\x1b[30mA", 1, 0, {{0, 0, 'A', 0x00}}},
    {"SGR 31 red", "", "\x1b[31mA", 1, 0, {{0, 0, 'A', 0x04}}},
    {"SGR 32 green", "", "\x1b[32mA", 1, 0, {{0, 0, 'A', 0x02}}},
    {"SGR 33 brown", "", "\x1b[33mA", 1, 0, {{0, 0, 'A', 0x06}}},
    {"SGR 34 blue", "", "\x1b[34mA", 1, 0, {{0, 0, 'A', 0x01}}},
    {"SGR 35 magenta", "", "\x1b[35mA", 1, 0, {{0, 0, 'A', 0x05}}},
    {"SGR 36 cyan", "", "\x1b[36mA", 1, 0, {{0, 0, 'A', 0x03}}},
    {"SGR 37 grey", "\x1b[31m", "\x1b[37mA", 1, 0, {{0, 0, 'A', 0x07}}},
    {"SGR 40 black background", "\x1b[41m", "\x1b[40mA", 1, 0, {{0, 0, 'A', 0x07}}},
    {"SGR 41 red background", "", "\x1b[41mA", 1, 0, {{0, 0, 'A', 0x47}}},
    {"SGR 44 blue background", "", "\x1b[44mA", 1, 0, {{0, 0, 'A', 0x17}}},
    {"SGR 47 grey background", "", "\x1b[47mA", 1, 0, {{0, 0, 'A', 0x77}}},
    {"SGR combination", "", "\x1b[1;33;44mA", 1, 0, {{0, 0, 'A', 0x1e}}},
    {"SGR reverse swaps the colours set", "", "\x1b[31;42;7mA", 1, 0, {{0, 0, 'A', 0x42}}},
    {"SGR bright survives a colour change", "", "\x1b[1m\x1b[32mA", 1, 0, {{0, 0, 'A', 0x0a}}},
    {"SGR unknown codes are skipped", "", "\x1b[4;31;99mA", 1, 0, {{0, 0, 'A', 0x04}}},
    // Save and restore.
    {"s and u", "\x1b[3;4H", "\x1b[s\x1b[10;10Hx\x1b[u", 3, 2, {{9, 9, 'x', 7}}},
    {"u without s goes home", "\x1b[3;4H", "\x1b[u", 0, 0, {}},
    // What is not a known sequence.
    {"unknown final byte is consumed", "", "\x1b[5zA", 1, 0, {{0, 0, 'A', 7}}},
    {"private sequence is consumed", "", "\x1b[?25lA", 1, 0, {{0, 0, 'A', 7}}},
    {"private H does not move", "", "\x1b[?5;5HA", 1, 0, {{0, 0, 'A', 7}}},
    {"ESC without [ is a glyph", "", "\x1bxA", 3, 0, {{0, 0, 27, 7}, {1, 0, 'x', 7}, {2, 0, 'A', 7}}},
    {"ESC ESC [ shows one ESC", "", "\x1b\x1b[1mA", 2, 0, {{0, 0, 27, 7}, {1, 0, 'A', 0x0f}}},
    {"a control byte breaks a sequence off", "xy", "\x1b[3\rA", 1, 0, {{0, 0, 'A', 7}, {1, 0, 'y', 7}}},
    // Control bytes.
    {"BS at column 1 stays", "", "\x08", 0, 0, {}},
    {"BS moves back without erasing", "ab", "\x08", 1, 0, {{1, 0, 'b', 7}}},
    {"TAB to the next stop", "ab", "\t", 8, 0, {{2, 0, ' ', 7}}},
    {"TAB at a stop goes on", "\x1b[1;9H", "\t", 16, 0, {}},
    {"TAB near the end stops at column 80", "\x1b[1;78H", "\t", 79, 0, {}},
    {"CR returns without moving down", "\x1b[3;5H", "\r", 0, 2, {}},
    {"LF moves down only", "\x1b[3;5H", "\n", 4, 3, {}},
    {"FF clears and homes", "\x1b[3;5Hxy", "\x0c", 0, 0, {{4, 2, ' ', 7}}},
    {"NUL is ignored", "", std::string_view("a\0b", 3), 2, 0, {{0, 0, 'a', 7}, {1, 0, 'b', 7}}},
    {"other control bytes are glyphs", "", "\x01\x1a\x7f", 3, 0,
     {{0, 0, 0x01, 7}, {1, 0, 0x1a, 7}, {2, 0, 0x7f, 7}}},
    {"high bytes are glyphs", "", "\xc9\xcd\xbb", 3, 0, {{0, 0, 0xc9, 7}, {2, 0, 0xbb, 7}}},
    // Wrapping and scrolling.
    {"column 80 wraps at once", "\x1b[1;80H", "A", 0, 1, {{79, 0, 'A', 7}}},
    {"wrap continues on the next row", "\x1b[1;80H", "AB", 1, 1, {{79, 0, 'A', 7}, {0, 1, 'B', 7}}},
    {"LF on the last row scrolls the whole screen", "top\x1b[2;1Hsecond\x1b[25;1Hbottom", "\n", 6, 24,
     {{0, 0, 's', 7}, {0, 23, 'b', 7}, {0, 24, ' ', 7}}},
    {"wrap on the last row scrolls", "top\x1b[2;1Hsecond\x1b[25;80H", "AB", 1, 24,
     {{0, 0, 's', 7}, {79, 23, 'A', 7}, {0, 24, 'B', 7}}},
    {"scroll fills in the current colour", "\x1b[25;1H\x1b[44m", "\n", 0, 24, {{0, 24, ' ', 0x17}}},
};

// Starts each case from a blank 25-row screen and a fresh state, so no case depends on the one
// before. The setup is a write of its own, which keeps the cut inside the bytes under test. A
// split equal to the input's size feeds everything first and then an empty view; a larger one
// would make substr throw.
void run(console_screen& s, ansi_state& a, const ansi_case& c, size_t split) {
  screen_reset(s, 25);
  a = ansi_state{};
  ansi_feed(a, s, c.setup);
  ansi_feed(a, s, c.input.substr(0, split));
  ansi_feed(a, s, c.input.substr(split));
}

TEST(ConsoleAnsi, SequencesAsADosConsoleDriverShowsThem) {
  for (const ansi_case& c : cases) {
    console_screen s;
    ansi_state a;
    run(s, a, c, c.input.size());
    EXPECT_EQ(s.cursor_x, c.x) << c.name;
    EXPECT_EQ(s.cursor_y, c.y) << c.name;
    for (const cell_check& k : c.cells) {
      const screen_cell got = screen_cell_at(s, k.x, k.y);
      EXPECT_EQ(got.ch, k.ch) << c.name << " at " << k.x << "," << k.y;
      EXPECT_EQ(got.attr, k.attr) << c.name << " at " << k.x << "," << k.y;
    }
  }
}

// Compares with the uncut run instead of the table's cells, so a difference anywhere on the screen
// is found, also in cells that no case lists.
TEST(ConsoleAnsi, EverySplitBetweenTwoWritesGivesTheSameScreen) {
  for (const ansi_case& c : cases) {
    console_screen whole;
    ansi_state a;
    run(whole, a, c, c.input.size());
    // Split 0 makes the first write empty, which must change nothing. The input's full size is
    // left out because that is the uncut run itself.
    for (size_t split = 0; split < c.input.size(); ++split) {
      console_screen parts;
      run(parts, a, c, split);
      EXPECT_TRUE(parts.cells == whole.cells) << c.name << " split at " << split;
      EXPECT_EQ(parts.cursor_x, whole.cursor_x) << c.name << " split at " << split;
      EXPECT_EQ(parts.cursor_y, whole.cursor_y) << c.name << " split at " << split;
    }
  }
}

// BEL is counted in the screen, so the test can see it ring. The blank at column 2 shows that it
// is not stored as a glyph, unlike a control byte such as 0x01.
TEST(ConsoleAnsi, BellRingsWithoutMovingTheCursor) {
  console_screen s;
  ansi_state a;
  screen_reset(s, 25);
  ansi_feed(a, s, "ab\a");
  EXPECT_EQ(s.bells, 1);
  EXPECT_EQ(s.cursor_x, 2);
  EXPECT_EQ(screen_cell_at(s, 2, 0).ch, ' ');
}

// Row 99 clamps to row 50, which is 49 counted from 0, where a 25-row screen would give 24. The
// line feed then scrolls, and the x moves from row 49 up to row 48.
TEST(ConsoleAnsi, TallScreenClampsAndScrollsAtItsOwnLastRow) {
  console_screen s;
  ansi_state a;
  screen_reset(s, 50);
  ansi_feed(a, s, "\x1b[99;1Hx");
  EXPECT_EQ(s.cursor_y, 49);
  ansi_feed(a, s, "\n");
  EXPECT_EQ(screen_cell_at(s, 0, 48).ch, 'x');
}

// The sequence has to be swallowed up to its final m however many parameters come, or the digits
// left over would be printed before the A. The last semicolon leaves an empty parameter; taken as
// 0 or dropped, it gives the same attribute 7.
TEST(ConsoleAnsi, ALongRunOfParametersIsConsumedWithoutEffect) {
  console_screen s;
  ansi_state a;
  screen_reset(s, 25);
  std::string hostile = "\x1b[";
  for (int i = 0; i < 100000; ++i) hostile += "9;";
  hostile += "mA";
  ansi_feed(a, s, hostile);
  EXPECT_EQ(screen_cell_at(s, 0, 0).ch, 'A');
  EXPECT_EQ(screen_cell_at(s, 0, 0).attr, 7);
}

// Whole writes, byte by byte, and the cursor alone all agree: random texts
// of glyphs, controls and sequences (complete, cut off, abandoned), from
// the same starting states.
std::string random_text(std::mt19937& random, size_t length) {
  const std::string_view pieces[] = {
      "\x1b[", "\x1b", "[", "1", "9", "0", ";", "m", "H", "C", "D", "A", "B", "s", "u", "J", "2J",
      "K", "?", "f", "z", "\r", "\n", "\b", "\t", "\a", "\x0c", std::string_view("\0", 1), "x",
      "\xdb\xdb\xdb", "abcdefghij", "\xb0\xb1", "                    "};
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::string text;
  while (text.size() < length) text += pieces[pick(random)];
  return text;
}

bool same_state(const ansi_state& a, const ansi_state& b) {
  return a.phase == b.phase && a.params == b.params && a.param_count == b.param_count &&
         a.ignored == b.ignored && ansi_attr(a) == ansi_attr(b) && a.reverse == b.reverse &&
         a.saved_x == b.saved_x && a.saved_y == b.saved_y;
}

// What the cursor alone keeps of the state: the phase, a sequence begun
// and the saved position, not the colours.
bool same_cursor_state(const ansi_state& a, const ansi_state& b) {
  if (a.phase != b.phase || a.saved_x != b.saved_x || a.saved_y != b.saved_y) return false;
  return a.phase != ansi_phase::csi ||
         (a.params == b.params && a.param_count == b.param_count && a.ignored == b.ignored);
}

TEST(ConsoleAnsi, WholeWritesBytesOneByOneAndTheCursorAloneAgree) {
  std::mt19937 random(30);
  for (int round = 0; round < 400; ++round) {
    const std::string setup = random_text(random, 20);
    const std::string text = random_text(random, 1 + round % 200);
    console_screen whole;
    ansi_state a;
    screen_reset(whole, 25);
    ansi_feed(a, whole, setup);
    console_screen bytes = whole;
    ansi_state b = a;
    console_screen cursor_only = whole;
    cursor_only.cursor_only = true;
    ansi_state c = a;
    ansi_state run = a;
    ansi_cursor at{whole.cursor_x, whole.cursor_y, whole.rows};
    const size_t wrap = ansi_cursor_run(run, at, text);
    EXPECT_EQ(ansi_wrap_index(a, whole.cursor_x, text), wrap);

    ansi_feed(a, whole, text);
    for (const char ch : text) ansi_feed(b, bytes, std::string_view(&ch, 1));
    ansi_feed(c, cursor_only, text);
    const std::string name = "round " + std::to_string(round);
    EXPECT_TRUE(bytes.cells == whole.cells) << name;
    EXPECT_EQ(bytes.cursor_x, whole.cursor_x) << name;
    EXPECT_EQ(bytes.cursor_y, whole.cursor_y) << name;
    EXPECT_TRUE(same_state(a, b)) << name;
    EXPECT_EQ(cursor_only.cursor_x, whole.cursor_x) << name;
    EXPECT_EQ(cursor_only.cursor_y, whole.cursor_y) << name;
    EXPECT_TRUE(same_state(a, c)) << name;
    if (wrap == std::string_view::npos) {
      EXPECT_EQ(at.x, whole.cursor_x) << name;
      EXPECT_EQ(at.y, whole.cursor_y) << name;
      EXPECT_TRUE(same_cursor_state(run, a)) << name;
    }
  }
}

TEST(ConsoleAnsi, WrapIndexCountsColumnsAsTheScreenDoes) {
  struct wrap_case {
    const char* name;
    int x;  // 0-based
    std::string_view text;
    size_t wrap;
  };
  constexpr size_t none = std::string_view::npos;
  const wrap_case cases[] = {
      {"plain text to column 79", 70, "123456789", none},
      {"plain text to column 80", 70, "1234567890", 9},
      {"colours take no columns", 70, "\x1b[1;33m123456789\x1b[0m", none},
      {"the glyph in column 80 behind colours", 70, "\x1b[1;33m12345\x1b[0m67890", 20},
      {"a cursor move counts its columns", 60, "\x1b[19Cx", 5},
      {"a move stops at column 80 without wrapping", 60, "\x1b[99C", none},
      {"a carriage return starts again", 75, "1234\r12345", none},
      {"a position sets the column", 0, "\x1b[5;80Hx", 7},
      {"a tab stops at column 80", 75, "\tx", 1},
      {"backspace gives a column back", 79, "\b12", 2},
      {"a lone escape is a glyph", 79, "\x1bx", 1},
      {"a line feed keeps the column", 79, "\nx", 1},
      {"a sequence begun at the end", 79, "\x1b[1", none},
  };
  for (const wrap_case& c : cases) {
    EXPECT_EQ(ansi_wrap_index(ansi_state{}, c.x, c.text), c.wrap) << c.name;
  }
  // A sequence begun in an earlier write is carried on.
  ansi_state begun;
  console_screen s;
  screen_reset(s, 25);
  ansi_feed(begun, s, "\x1b[1;3");
  EXPECT_EQ(ansi_wrap_index(begun, 79, "3mx"), 2u);
}

}  // namespace

namespace {

// A screen drawn by a door's bytes, painted back from its copy onto a
// terminal that shows something else: the same cells, cursor and colours.
TEST(ConsoleAnsiRepaint, PaintsTheCopyBackWhole) {
  struct repaint_case {
    const char* name;
    std::string_view drawn;
  };
  const repaint_case cases[] = {
      {"colours, a blank with a background, the cursor mid-row",
       "\x1b[2J\x1b[0;1;33;44mYellow on blue\x1b[0m plain \x1b[0;5;31;42m \x1b[0;32m\x1b[12;40Hgreen"},
      {"the last column of a row, and of the bottom row (left out)",
       "\x1b[1;80HA\x1b[25;79HBC\x1b[3;3H"},
      {"reverse and bright as the current colours", "\x1b[5;5Hx\x1b[0;1;7;36m"},
      {"a control glyph stored as a cell shows as a blank", "\x1b\x01"},
      {"an empty screen", ""},
  };
  for (const repaint_case& c : cases) {
    // Neither screen is reset here, so the test relies on a default ansi_screen being ready for
    // use, with its height already in screen.rows.
    ansi_screen door;
    ansi_feed(door.ansi, door.screen, c.drawn);
    ansi_screen terminal;
    // Gives the terminal text, colours and a cursor of its own, so that anything the repaint
    // forgets to set shows up. The empty-screen case passes only if this text is cleared away.
    ansi_feed(terminal.ansi, terminal.screen, "\x1b[0;1;35;41mnoise everywhere\x1b[20;20Hmore");
    // The repaint is read by the same interpreter that drew the door's screen, which makes this a
    // round trip from cells to bytes and back to cells.
    ansi_feed(terminal.ansi, terminal.screen, ansi_repaint(door));
    for (int y = 0; y < door.screen.rows; ++y) {
      for (int x = 0; x < screen_columns; ++x) {
        screen_cell want = screen_cell_at(door.screen, x, y);
        // A character in column 80 wraps at once, and on the bottom row that scrolls the whole
        // screen. Painting this one cell would push all the rows above it up by one.
        if (y == door.screen.rows - 1 && x == screen_columns - 1) continue;  // never written
        // A control glyph cannot be sent as its own byte, since the terminal may act on it: 13
        // would move the cursor and 27 could begin a sequence. The character is expected as a
        // blank, while its attribute must still match.
        if (want.ch < 32) want.ch = ' ';
        EXPECT_EQ(screen_cell_at(terminal.screen, x, y), want) << c.name << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(terminal.screen.cursor_x, door.screen.cursor_x) << c.name;
    EXPECT_EQ(terminal.screen.cursor_y, door.screen.cursor_y) << c.name;
    // Equal attributes do not prove equal states: black on grey and reversed grey on black are
    // both 0x70. That is why the reverse flag is compared as well.
    EXPECT_EQ(ansi_attr(terminal.ansi), ansi_attr(door.ansi)) << c.name;
    EXPECT_EQ(terminal.ansi.reverse, door.ansi.reverse) << c.name;
  }
}

}  // namespace
