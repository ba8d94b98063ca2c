// The output channel: emit's steps in order, the line operations around it,
// cancelling, and the debug capture, seen from the caller's side (the serial
// tap), the local screen model and the capture file.
#include "output/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/helpers.h"

#include "tests/support/output_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// 200 characters that differ from their neighbours, so that a byte out of
// place shows.
std::string numbered_text(size_t length) {
  std::string text;
  // The letters repeat every 26 places, so two texts a multiple of 26 apart look alike; a shift by
  // any smaller distance shows.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

// Each entry of sent is one separate write to the caller, so the sizes show where emit divided a
// text, which the joined caller() string hides.
std::vector<size_t> piece_sizes(const std::vector<std::string>& sent) {
  std::vector<size_t> sizes;
  for (const std::string& piece : sent) sizes.push_back(piece.size());
  return sizes;
}

class output_test : public ::testing::Test {
 protected:
  output_fixture f;
};

TEST_F(output_test, TextIsCutTo240BeforeAnythingIsSent) {
  emit(std::string(300, 'x'));
  disp(std::string(300, 'y'));
  disp_raw(std::string(300, 'z'));
  ASSERT_EQ(piece_sizes(f.sent), (std::vector<size_t>{240, 240, 240}));
  EXPECT_EQ(f.sent[0], std::string(240, 'x'));
}

// Rows 21 to 23 are the bottom three that are split. A text of 30 at column 70 would end at column
// 99: 10 characters fill columns 70 to 79, one goes alone into column 80, and 19 follow. Ending at
// column 79 needs no split, while ending exactly at 80 already does (29 and 1). On row 20 the same
// overlong text goes out whole.
TEST_F(output_test, SplitsTextsThatWouldRunPastTheEdgeNearTheBottom) {
  struct row {
    const char* name;
    int column, line;
    size_t length;
    std::vector<size_t> pieces;
  };
  const row rows[] = {
      {"last text row at column 70", 70, 23, 30, {10, 1, 19}},
      {"first row of the bottom three", 70, 21, 30, {10, 1, 19}},
      {"row above the bottom three", 70, 20, 30, {30}},
      {"ends at column 79", 50, 23, 30, {30}},
      {"ends at column 80", 51, 23, 30, {29, 1}},
      {"one past column 80", 52, 23, 30, {28, 1, 1}},
      {"a single character at column 80", 80, 23, 1, {1}},
      {"two characters at column 80", 80, 23, 2, {1, 1}},
  };
  for (const row& r : rows) {
    // A new fixture for each row keeps the pieces of earlier rows out of sent; it must exist
    // before goto_xy places the cursor.
    output_fixture fresh;
    goto_xy(r.column, r.line);
    std::string text = numbered_text(r.length);
    emit(text);
    EXPECT_EQ(piece_sizes(fresh.sent), r.pieces) << r.name;
    EXPECT_EQ(fresh.caller(), text) << r.name;
  }
}

// Escape sequences take no columns on the screen, and none in the split:
// the character that lands in column 80 is the one that goes by itself.
TEST_F(output_test, SplitCountsColumnsAsTheScreenDoes) {
  struct row {
    const char* name;
    int column;
    std::string text;
    std::vector<size_t> pieces;
  };
  const row rows[] = {
      {"colours before text that ends at column 79", 70, "\x1b[1;33m123456789\x1b[0m", {20}},
      {"colours before text that reaches column 80", 70, "\x1b[1;33m1234567890ab", {17, 1, 1}},
      {"a cursor move to column 80, then text", 60, "\x1b[20Cxy", {5, 1, 1}},
      {"a carriage return in between", 75, "1234\r" + numbered_text(30), {35}},
  };
  for (const row& r : rows) {
    output_fixture fresh;
    goto_xy(r.column, 23);
    emit(r.text);
    EXPECT_EQ(piece_sizes(fresh.sent), r.pieces) << r.name;
    EXPECT_EQ(fresh.caller(), r.text) << r.name;
  }
}

// A long colourful text near the bottom: every byte reaches the caller and
// the capture, the local rows show the text as one write would, and the
// status rows stay.
TEST_F(output_test, SplitOfColouredTextKeepsEveryByteAndTheStatusRows) {
  scratch_dir dir;
  file_names.capture = "DEBUG.OUT";
  open_debug_capture();
  ASSERT_TRUE(door_run.debug_capture);
  open_status_line();
  const std::string status_24 = f.screen_row(24);
  const std::string status_25 = f.screen_row(25);
  goto_xy(1, 23);
  std::string text;
  std::string shown;
  for (int i = 0; text.size() < 220; ++i) {
    text += "\x1b[1;3" + std::to_string(i % 8) + "m";
    const std::string word = numbered_text(9).substr(i % 3);
    text += word;
    shown += word;
  }
  emit(text);
  close_debug_capture();

  EXPECT_EQ(f.caller(), text);
  EXPECT_EQ(dir.read_file("DEBUG.OUT"), text);
  ASSERT_GT(shown.size(), 80u);
  ASSERT_LE(shown.size(), 160u);
  // The wrap at the last text row scrolled the caller's rows, not the
  // status rows.
  EXPECT_EQ(f.screen_row(22), shown.substr(0, 80));
  EXPECT_EQ(f.screen_row(23), (shown.substr(80) + std::string(80, ' ')).substr(0, 80));
  EXPECT_EQ(f.screen_row(24), status_24);
  EXPECT_EQ(f.screen_row(25), status_25);
  EXPECT_EQ(where_y(), 23);
}

// 200 characters from column 1 of row 22 need three rows (80, 80 and 40) but only 22 and 23 are
// free, so the text area scrolls once and the text ends up on rows 21 to 23. The cursor stops
// after the 40th character, at column 41. Rows 24 and 25 must not scroll along.
TEST_F(output_test, SplitKeepsEveryByteAndTheStatusRows) {
  scratch_dir dir;
  file_names.capture = "DEBUG.OUT";
  open_debug_capture();
  ASSERT_TRUE(door_run.debug_capture);
  open_status_line();
  std::string status_24 = f.screen_row(24);
  std::string status_25 = f.screen_row(25);
  // Without this check the later comparison of the status rows would also pass if no status line
  // had been drawn.
  ASSERT_NE(status_25.find("(Home)=Help"), std::string::npos) << status_25;
  goto_xy(1, 22);

  std::string text = numbered_text(200);
  emit(text);
  // The capture is closed before the file is read back, so that everything emitted is in it.
  close_debug_capture();

  EXPECT_EQ(f.caller(), text);
  EXPECT_EQ(dir.read_file("DEBUG.OUT"), text);
  EXPECT_EQ(f.screen_row(21), text.substr(0, 80));
  EXPECT_EQ(f.screen_row(22), text.substr(80, 80));
  EXPECT_EQ(f.screen_row(23), text.substr(160) + std::string(40, ' '));
  EXPECT_EQ(f.screen_row(24), status_24);
  EXPECT_EQ(f.screen_row(25), status_25);
  EXPECT_EQ(where_y(), 23);
  EXPECT_EQ(where_x(), 41);
}

TEST_F(output_test, EveryByteValueReachesTheCallerUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string rest = all;
  // emit cuts at 240, so the 256 bytes must go in two calls, of 240 and 16; one call would lose
  // the last 16.
  while (!rest.empty()) {
    std::string piece = rest.substr(0, 240);
    rest.erase(0, piece.size());
    emit(piece);
  }
  EXPECT_EQ(f.caller(), all);
  EXPECT_GE(where_y(), 1);
  EXPECT_LE(where_x(), 80);
}

// The caller gets all four bytes, but the local cursor only moves down one row and keeps its
// column. "abc" appears neither on the screen nor in current_line, which keeps its earlier text.
TEST_F(output_test, TextBeginningWithLineFeedShowsOnlyTheLineFeedLocally) {
  output.current_line = "so far";
  goto_xy(5, 3);
  emit("\nabc");
  EXPECT_EQ(f.caller(), "\nabc");
  EXPECT_EQ(where_x(), 5);
  EXPECT_EQ(where_y(), 4);
  EXPECT_EQ(f.screen_row(4), std::string(80, ' '));
  EXPECT_EQ(output.current_line, "so far");
}

TEST_F(output_test, AlarmSwitchDecidesWhetherTheSysopHearsTheBell) {
  for (bool alarm : {true, false}) {
    output_fixture fresh;
    image_set_flag(pcbsys.image, pcbsys_alarm_flag, alarm);
    // Bells are compared as a difference, since the console's counter may already hold some from
    // before.
    int bells = host_console_screen().bells;
    beep();
    emit("\aHi");
    EXPECT_EQ(fresh.caller(), "\a\aHi") << alarm;
    EXPECT_EQ(host_console_screen().bells - bells, alarm ? 2 : 0) << alarm;
    EXPECT_EQ(fresh.screen_row(1).substr(0, 3), "Hi ") << alarm;
    EXPECT_EQ(output.current_line, alarm ? "\a\aHi" : "Hi") << alarm;
  }
}

// Either switch alone is enough to keep text off the local screen. The caller still gets it, and
// neither the cursor nor current_line moves.
TEST_F(output_test, NothingIsShownLocallyWhenTheDisplayIsOff) {
  struct row {
    const char* name;
    bool display_flag, local_display;
  };
  const row rows[] = {{"F9 display off", false, true}, {"driver shows it itself", true, false}};
  for (const row& r : rows) {
    output_fixture fresh;
    image_set_flag(pcbsys.image, pcbsys_display_flag, r.display_flag);
    serial.local_display = r.local_display;
    emit("hello");
    EXPECT_EQ(fresh.caller(), "hello") << r.name;
    EXPECT_EQ(fresh.screen_row(1), std::string(80, ' ')) << r.name;
    EXPECT_EQ(where_x(), 1) << r.name;
    EXPECT_EQ(output.current_line, "") << r.name;
  }
}

TEST_F(output_test, CurrentLineFollowsWhatIsShown) {
  emit("abc");
  emit("def");
  EXPECT_EQ(output.current_line, "abcdef");
  // A leading CR empties current_line, and the "xyz" behind it is not recorded either.
  emit("\rxyz");
  EXPECT_EQ(output.current_line, "");
  emit(std::string(240, 'a'));
  emit(std::string(240, 'b'));
  // current_line holds at most 255 characters: 240 from the first text leave room for 15 of the
  // second.
  EXPECT_EQ(output.current_line, std::string(240, 'a') + std::string(15, 'b'));
}

TEST_F(output_test, LocalCallerGetsNothingOnTheLine) {
  door_run.local_caller = true;
  displn("hello");
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.screen_row(1).substr(0, 6), "hello ");
}

TEST_F(output_test, NewlineEndsTheLineAndCountsIt) {
  output.line_count = 5;
  emit("abc");
  newline();
  // CR and LF go out as two writes of their own, which is why other tests here list them
  // separately.
  EXPECT_EQ(f.sent, (std::vector<std::string>{"abc", "\r", "\n"}));
  EXPECT_EQ(output.line_count, 6);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 2);
}

// Counting stops at 999 because values from 1000 up mean a stopped listing; a long run of plain
// lines must not drift into that band. Only the step from 999 is held back: 1000 and the negative
// non-stop values still go up by one.
TEST_F(output_test, CountingAloneNeverReachesTheStoppedBand) {
  struct row {
    const char* name;
    int16_t before, after;
  };
  const row rows[] = {
      {"normal counting", 998, 999},
      {"the top of the normal band stays", 999, 999},
      {"a stopped listing's last line end", 1000, 1001},
      {"non-stop", -30000, -29999},
  };
  for (const row& r : rows) {
    output.line_count = r.before;
    newline();
    EXPECT_EQ(output.line_count, r.after) << r.name;
  }
}

TEST_F(output_test, CancelDropsPendingOutputAndTypedAheadKeys) {
  input.type_ahead = "abc";
  input.input_line = "typed";
  // Both rings start with positions and counts other than the reset ones, so the checks below can
  // pass only if cancel_output resets them.
  serial_driver.transmit = {7, 2, 5, {}};
  serial_driver.receive = {9, 4, 5, {}};
  cancel_output();
  EXPECT_EQ(output.line_count, 9000);
  EXPECT_EQ(input.type_ahead, "");
  EXPECT_EQ(input.input_line, "");
  for (const serial_ring* ring : {&serial_driver.transmit, &serial_driver.receive}) {
    EXPECT_EQ(ring->in, 1);
    EXPECT_EQ(ring->out, 1);
    EXPECT_EQ(ring->count, 0);
  }
}

// The mark is the two visible characters ^ and K, not the control byte, followed by a line end. It
// comes out with the next emit rather than at the cancel, and even an empty text brings it out.
// That emit also takes line_count down from 9000.
TEST_F(output_test, NextTextAfterCancelShowsTheCancelMarkFirst) {
  struct row {
    const char* name;
    std::string text;
    std::vector<std::string> sent;
  };
  const row rows[] = {
      {"a text", "hello", {"^K", "\r", "\n", "hello"}},
      {"an empty text", "", {"^K", "\r", "\n"}},
  };
  for (const row& r : rows) {
    output_fixture fresh;
    cancel_output();
    emit(r.text);
    EXPECT_EQ(fresh.sent, r.sent) << r.name;
    EXPECT_EQ(output.line_count, 2001) << r.name;
    EXPECT_EQ(fresh.screen_row(1).substr(0, 3), "^K ") << r.name;
  }
}

// Without graphics the line is overwritten with spaces, current_line's length plus extra (20 + 5 =
// 25), between two CRs. With graphics an erase sequence does the work, so neither length affects
// what is sent.
TEST_F(output_test, ClearLineBlanksTheCurrentLine) {
  struct row {
    const char* name;
    bool graphics;
    size_t current;
    int extra;
    std::string sent;
  };
  const row rows[] = {
      {"graphics off", false, 20, 5, "\r" + std::string(25, ' ') + "\r"},
      // 255 spaces, of which emit keeps 240.
      {"graphics off, long line", false, 250, 10, "\r" + std::string(240, ' ') + "\r"},
      {"graphics on", true, 20, 5, "\r\x1b[K\x1b[0m"},
  };
  for (const row& r : rows) {
    output_fixture fresh;
    pcbsys.graphics_mode = r.graphics;
    output.current_line = std::string(r.current, 'q');
    clear_line(r.extra);
    EXPECT_EQ(fresh.caller(), r.sent) << r.name;
    // The default colour comes after the CR, so only it stays on the line.
    EXPECT_EQ(output.current_line, r.graphics ? "\x1b[0m" : "") << r.name;
  }
}

TEST_F(output_test, DispExpandsMacrosAndColourCodes) {
  // Colour codes turn into escape sequences only in graphics mode; without it they are dropped.
  pcbsys.graphics_mode = true;
  displn("$YES$ @X0C!");
  EXPECT_EQ(f.caller(), "YES \x1b[0;1;31m!\r\n");
}

// Zero spaces cause no write at all, so four calls leave three pieces; 300 spaces are cut to 240
// like any text.
TEST_F(output_test, SpacesAndSingleCharacters) {
  disp_spaces(0);
  disp_spaces(3);
  disp_spaces(300);
  disp_char('#');
  EXPECT_EQ(piece_sizes(f.sent), (std::vector<size_t>{3, 240, 1}));
}

TEST_F(output_test, CaptureGetsEveryTextUnchangedAndItsOwnLines) {
  scratch_dir dir;
  // The old file ends in the DOS end-of-file byte 0x1A. Opening the capture keeps "old" but drops
  // that byte, so new text follows directly.
  dir.write_file("DEBUG.OUT", "old\x1a");
  file_names.capture = "DEBUG.OUT";
  open_debug_capture();
  ASSERT_TRUE(door_run.debug_capture);
  debug_capture_write_line("06-28-90 20:00 (14400) JOHN DOE");
  // disp_raw leaves macros alone, so $NAME$ reaches the file unexpanded.
  disp_raw("$NAME$");
  newline();
  close_debug_capture();
  EXPECT_FALSE(door_run.debug_capture);
  EXPECT_EQ(dir.read_file("DEBUG.OUT"), "old06-28-90 20:00 (14400) JOHN DOE\r\n$NAME$\r\n");
}

TEST_F(output_test, CaptureThatCannotBeOpenedStaysOff) {
  scratch_dir dir;
  host_set_test_clock(0);  // the file layer's report pauses
  file_names.capture = "NO_SUCH_DIR\\DEBUG.OUT";
  open_debug_capture();
  EXPECT_FALSE(door_run.debug_capture);
  emit("still shown");
  EXPECT_EQ(f.caller(), "still shown");
}

// The death test runs its block in a child process, so the fixture, error handler and armed
// failures don't touch other tests. Failures are armed after the capture is opened, and 100 of
// them leave a retried write no early success. The handler only prints the code and returns;
// ending the run with status 99 is left to the code under test.
TEST(output_death_test, CaptureWriteErrorEndsTheRun) {
  EXPECT_EXIT(
      {
        output_fixture f;
        scratch_dir dir;
        host_set_test_clock(0);
        set_run_time_error_handler([](int code) { std::fprintf(stderr, "run-time error %d", code); });
        file_names.capture = "DEBUG.OUT";
        open_debug_capture();
        host_fail_next(host_op::write, 100, dos_error_access_denied);
        emit(std::string(200, 'x'));
      },
      ::testing::ExitedWithCode(99), "run-time error 101");
}

// Keys typed by the sysop while output runs.
class output_keys_test : public ::testing::Test {
 protected:
  output_fixture f{25};
};

TEST_F(output_keys_test, SysopKeysAreTakenWhileOutputRuns) {
  host_console_inject_input("a");
  emit("x");
  EXPECT_EQ(input.type_ahead, "a");

  host_console_inject_input("\x1bOP");  // F1: 0 and its scan code, both taken
  emit("x");
  // F1 arrives as two key codes; if only the first were taken, the second would still be waiting
  // here.
  EXPECT_FALSE(local_key_pressed());
  EXPECT_EQ(input.type_ahead, "a");

  // 128 characters fill the type-ahead, so the "b" is taken from the keyboard and discarded.
  input.type_ahead = std::string(128, 'k');
  host_console_inject_input("b");
  emit("x");
  EXPECT_EQ(input.type_ahead, std::string(128, 'k'));
  EXPECT_EQ(f.caller(), "xxx");
}

// The Ctrl-K is noticed during the first emit, whose "x" still goes out. The cancel empties the
// type-ahead at once, and the mark waits for the next emit, ahead of "y".
TEST_F(output_keys_test, CtrlKFromTheSysopCancelsOutput) {
  input.type_ahead = "abc";
  host_console_inject_input("\x0b");
  emit("x");
  EXPECT_EQ(output.line_count, 9000);
  EXPECT_EQ(input.type_ahead, "");
  emit("y");
  EXPECT_EQ(f.sent, (std::vector<std::string>{"x", "^K", "\r", "\n", "y"}));
}

}  // namespace
