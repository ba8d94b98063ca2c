#include "files/dates.h"
#include "files/waiting.h"
#include "input/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input/key_script.h"

namespace {

using namespace key_script;

// Sent for a key the editor refuses: three marks, back over them, three blanks to wipe them, and
// back again. The cursor ends where it began, so the text typed so far stays as it was.
const std::string refused = "\x18\x18\x18\b\b\b   \b\b\b";

using LineInput = door_at_prompt;

// ---- The editor's keys -------------------------------------------------------

struct edit_row {
  const char* name;
  std::string keys;  // raw key codes, CR last
  // Handed to edit_line unchanged, so a row may ask for more than the 255 characters the editor
  // allows.
  uint16_t max_length;
  bool echo;
  std::string buffer;  // after the line
  // When this is empty the sent bytes are not compared, and the row checks the buffer alone.
  std::string shown;   // sent after the default colour
};

TEST_F(LineInput, EditingKeys) {
  // A tab fills with blanks up to the next multiple of four: after five characters it adds three
  // (5 to 8), but with a maximum of 6 it adds one. Two literals are split, as in "\x1b" "d",
  // because a hex escape would otherwise take the following letter as one more digit.
  const std::vector<edit_row> rows = {
      {"plain", "ab\r", 255, true, "ab", "ab"},
      {"tab on empty is four", "\t\r", 255, true, "    ", "    "},
      {"tab after five is three", "abcde\t\r", 255, true, "abcde   ", "abcde   "},
      {"tab stops at max", "abcde\t\r", 6, true, "abcde ", "abcde "},
      {"tab into a full buffer", "ab\t\r", 2, true, "ab", "ab" + full_beep},
      {"get_input of 2, three digits", "123\r", 2, true, "12", "12" + full_beep},
      {"echo off shows dots", "secret\r", 20, false, "secret", "......"},
      {"backspace and delete", "abc\b\x7f\r", 255, true, "a", "abc" + rub + rub},
      {"backspace on empty", "\b\r", 255, true, "", ""},
      {"esc erases all", "abc\x1b" "d\r", 255, true, "d", "abc" + rub + rub + rub + "d"},
      {"lf and 255 do nothing", "a\n\xff" "b\r", 255, true, "ab", "ab"},
      {"control code refused", "a\x01\r", 255, true, "a", "a" + refused},
      {"28 is refused by the editor", "\x1c\r", 255, true, "", refused},
      {"line noise dropped silently", "\x80\xa8\xe0\xf6\xfb\xfe\r", 255, true, "", ""},
      {"upper codes kept", "\xa9\xdf\xf7\xfa\r", 255, true, "\xa9\xdf\xf7\xfa", "\xa9\xdf\xf7\xfa"},
      {"max beyond 255 is 255", std::string(300, 'x') + "\r", 1000, true, std::string(255, 'x'), ""},
  };
  // The type-ahead ends in CR, so edit_line returns without waiting for the keyboard. The fresh
  // state for each row also empties the record of sent bytes.
  for (const edit_row& row : rows) {
    reset_states();
    input.type_ahead = row.keys;
    std::string buffer;
    edit_line(buffer, row.max_length, row.echo);
    EXPECT_EQ(buffer, row.buffer) << row.name;
    if (!row.shown.empty()) {
      EXPECT_EQ(sent(), plain + row.shown) << row.name;
    }
  }
}

TEST_F(LineInput, BurstBeyondTheBufferBeepsForEveryExtraKey) {
  input.type_ahead = std::string(300, '7') + "\r";
  get_input(input.input_line, 255);
  EXPECT_EQ(input.input_line, std::string(255, '7'));
  std::string all = sent();
  size_t beeps = 0;
  // Stepping on by one byte cannot count a beep twice, since full_beep holds a single bell and
  // starts with it.
  for (size_t at = all.find(full_beep); at != std::string::npos; at = all.find(full_beep, at + 1)) {
    ++beeps;
  }
  // 300 keys less the 255 that fit leaves 45, each with its own beep; the CR ends the line even
  // though the buffer is full.
  EXPECT_EQ(beeps, 45u);
}

TEST_F(LineInput, KeepAllCharactersLetsLineNoiseIn) {
  // The same two bytes are dropped silently in EditingKeys, where this switch is off.
  pcbsetup.keep_all_characters = true;
  input.type_ahead = "\x80\xfe\r";
  std::string buffer;
  get_input(buffer, 10);
  EXPECT_EQ(buffer, "\x80\xfe");
}

TEST_F(LineInput, EveryByteAtAPromptLeavesASaneLine) {
  for (int b = 0; b < 256; ++b) {
    // A CR here would end the line at once and leave the scripted "y" and CR unused.
    if (b == '\r') continue;
    reset_states();
    // The 'x' fills the buffer to its maximum of 4, so the byte under test meets a full line. An
    // ordinary letter leaves "prex"; a backspace makes room again and the later 'y' gives "prey".
    input.type_ahead = std::string("x") + static_cast<char>(b);
    type_later({{0, "y\r"}});  // after a Ctrl-K has dropped the type-ahead
    std::string buffer = "pre";
    edit_line(buffer, 4, true);
    EXPECT_FALSE(door_run.dump_user) << b;
    EXPECT_LE(buffer.size(), 4u) << b;
    // Esc (27) erases the whole buffer, the text given at the start included, so just the length
    // is checked for it.
    if (b != 27) {
      EXPECT_EQ(buffer.substr(0, 3), "pre") << b;
    }
  }
}

TEST_F(LineInput, FilterKeepsExactlyTheListedCodes) {
  // The expected set is written out by hand here, so that a changed range in filter_key shows up
  // as a failure. Passing the filter does not mean the editor accepts the key: 28 passes here, yet
  // EditingKeys shows the editor refusing it.
  auto kept = [](int k) {
    return k == 8 || k == 9 || k == 13 || k == 27 || k == 28 || k == 29 || k == 31 ||
           (k >= 32 && k <= 127) || (k >= 169 && k <= 223) || (k >= 247 && k <= 250);
  };
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(filter_key(static_cast<uint8_t>(k)), kept(k) ? k : 0) << k;
  }
}

TEST_F(LineInput, BufferGivenIsShownAndEditable) {
  std::string buffer = "abc";
  // Editing starts at the end of the given text: the backspace takes the 'c' away and 'd' replaces
  // it.
  input.type_ahead = "\bd\r";
  edit_line(buffer, 255, true);
  EXPECT_EQ(buffer, "abd");
  EXPECT_EQ(sent(), plain + "abc" + rub + "d");
}

TEST_F(LineInput, BufferLongerThanMaxTakesNoMoreKeys) {
  std::string buffer = "abcdef";
  // The given text is not cut down to the maximum. The tab and the 'x' are each refused with one
  // beep.
  input.type_ahead = "\tx\r";
  edit_line(buffer, 2, true);
  EXPECT_EQ(buffer, "abcdef");
  EXPECT_EQ(sent(), plain + "abcdef" + full_beep + full_beep);
}

TEST_F(LineInput, PasswordIsNeverShownEvenOnARedraw) {
  show_prompt("Password? ");
  std::string buffer = "old";
  // Asked for before the editor starts, so the line is drawn again with "old" already in the
  // buffer.
  request_redisplay();
  output.line_count = 3001;  // a cancel pending: redraw at the start as well
  type_later({{0, "ab\r"}});
  edit_line(buffer, 20, false);
  EXPECT_EQ(buffer, "oldab");
  EXPECT_EQ(sent().find("old"), std::string::npos) << sent();
  // Three dots for the three characters of "old", after the prompt has been drawn again.
  EXPECT_NE(sent().find("Password? " + plain + "..."), std::string::npos) << sent();
}

TEST_F(LineInput, KeyAtTheRightEdgeGoesOnANewLine) {
  // Columns and rows count from 1. With the cursor at column 80 of row 5, 'a' goes to column 1 of
  // row 6 and 'b' to column 2, which leaves the cursor at column 3.
  goto_xy(80, 5);
  input.type_ahead = "ab\r";
  std::string buffer;
  edit_line(buffer, 255, true);
  EXPECT_EQ(buffer, "ab");
  EXPECT_EQ(sent(), plain + "\r\na" + "b");
  EXPECT_EQ(where_y(), 6);
  EXPECT_EQ(where_x(), 3);
}

// The current line is what the screen shows: a password stays dots there.
TEST_F(LineInput, LineEndLeavesPromptAndAnswerAsTheCurrentLine) {
  struct row {
    const char* name;
    const char* prompt;
    const char* keys;
    bool echo;
    const char* current_line;
  };
  const row rows[] = {
      {"answer", "Guess? ", "42\r", true, "Guess? 42"},
      {"password", "Password? ", "secret\r", false, "Password? ......"},
  };
  for (const row& r : rows) {
    reset_states();
    show_prompt(r.prompt);
    input.type_ahead = r.keys;
    std::string buffer;
    edit_line(buffer, 20, r.echo);
    // After a normal end the current line holds no colour code between prompt and answer, though
    // one was sent there.
    EXPECT_EQ(output.current_line, r.current_line) << r.name;
  }
}

// ---- Redraws -----------------------------------------------------------------

TEST_F(LineInput, CtrlKRedrawsThePromptWithAnEmptiedBuffer) {
  struct row {
    const char* name;
    std::vector<timed_keys> keys;
  };
  // The two rows put Ctrl-K in different places, one arriving in a wait of its own and one in the
  // same burst as the text before it. Both must give the same bytes and the same answer.
  const std::vector<row> rows = {
      {"typed while the editor waits", {{0, "ab"}, {200, "\x0b"}, {500, "c\r"}}},
      {"typed while the echo is sent", {{0, "ab\x0b"}, {500, "c\r"}}},
  };
  for (const row& r : rows) {
    reset_states();
    show_prompt("Name? ");
    type_later(r.keys);
    get_input(input.input_line, 255);
    // The first "ab" is lost and is not shown again after the prompt; the line holds just the "c"
    // typed later.
    EXPECT_EQ(sent(), plain + "ab" + "^K\r\n" + "\r" + "Name? " + plain + "c") << r.name;
    EXPECT_EQ(input.input_line, "c") << r.name;
    EXPECT_EQ(output.line_count, 1) << r.name;
  }
}

TEST_F(LineInput, DisconnectWarningRedrawsWithTheTypedTextIntact) {
  // Two seconds before the minute changes. The '3' comes 4 seconds later, at 12:01:02, when the 5
  // minutes have become 4, the first value that gives a warning.
  set_time(12, 0, 58);
  set_minutes_left(5);
  pcbsetup.keyboard_timeout = 0;  // no beeps
  show_prompt("Guess? ");
  // The warning comes with the first key after the minute changes.
  type_later({{0, "12"}, {4000, "3"}, {5000, "\r"}});
  get_input(input.input_line, 255);
  EXPECT_EQ(sent(), plain + "123" + "\r\x1b[K" + plain + red +
                      "Warning: Automatic disconnect in (4) minutes! \r\n\a" + "\r" + "Guess? " +
                      plain + "123");
  EXPECT_EQ(input.input_line, "123");
}

TEST_F(LineInput, RedrawRequestWhileWaitingEndsTheWaitWithCtrlK) {
  request_redisplay();
  // No key is typed, so the request alone has to end the wait; otherwise get_key() would run into
  // the one-minute time-out.
  EXPECT_EQ(get_key(), key_redraw);
}

// ---- Keys and their sources ----------------------------------------------------

TEST_F(LineInput, SourcesInOrderAndWhoTypedTheKey) {
  // Starts as true so that the first read can show the type-ahead leaves it unchanged; the sysop's
  // key then clears it and the caller's key sets it again.
  line_input.remote_key = true;
  input.type_ahead = "a";
  type_now("b");
  // Put straight into the receive buffer, as a byte that has already come in from the caller.
  serial_driver.receive.data[0] = 'c';
  serial_driver.receive.count = 1;
  EXPECT_EQ(get_key(), 'a');
  EXPECT_TRUE(line_input.remote_key) << "type-ahead leaves it alone";
  EXPECT_EQ(get_key(), 'b');
  EXPECT_FALSE(line_input.remote_key);
  EXPECT_EQ(get_key(), 'c');
  EXPECT_TRUE(line_input.remote_key);
}

TEST_F(LineInput, LocalKeyTypedDuringOutputComesBeforeTheCallersKey) {
  serial_driver.receive.data[0] = 'c';
  serial_driver.receive.count = 1;
  type_now("b");
  disp_raw("a long text being shown");
  // The sysop's 'b' wins although the caller's 'c' was in the receive buffer first.
  EXPECT_EQ(get_key(), 'b');
  EXPECT_EQ(get_key(), 'c');
}

TEST_F(LineInput, KeysThatMeanNoKey) {
  struct row {
    const char* name;
    std::string typed;
  };
  const std::vector<row> rows = {
      {"local 227", "\xcf\x80"},  // CP437 227 (pi) as the terminal sends it
      {"local 255", "\xc2\xa0"},  // CP437 255 (no-break space)
      {"function key F1", "\x1bOP"},
  };
  for (const row& r : rows) {
    reset_states();
    // reset_states() does not empty the console's queue, so each get_key() has to use up all the
    // bytes of its row, or the rest would reach the next one.
    type_now(r.typed);
    EXPECT_EQ(get_key(), key_none) << r.name;
    EXPECT_FALSE(door_run.dump_user) << r.name;
  }
  // The type-ahead holds raw codes and not UTF-8, so 227 is the single byte 0xe3 here.
  input.type_ahead = "\xe3";
  EXPECT_EQ(get_key(), key_none) << "227 in the type-ahead is not a drop";
}

// A key of the caller's terminal that comes as an escape sequence is one
// key: F-keys, arrows, Home/End/PgUp/PgDn, Insert and Alt and a letter
// change nothing in the answer, Delete rubs out as DEL does; an Esc that
// nothing follows within its wait, or that a control code follows, still
// erases the answer.
TEST_F(LineInput, CallersKeySequencesAreOneKey) {
  struct row {
    const char* name;
    std::string received;  // at once
    std::string later;     // half a second later, "" for none
    std::string buffer;
  };
  const std::vector<row> rows = {
      {"F1, xterm", "55\x1bOP5\r", "", "555"},
      {"F1, VT220", "55\x1b[11~5\r", "", "555"},
      {"F1, Linux console", "55\x1b[[A5\r", "", "555"},
      {"F12", "55\x1b[24~5\r", "", "555"},
      {"Up", "55\x1b[A5\r", "", "555"},
      {"Ctrl-Right", "55\x1b[1;5C5\r", "", "555"},
      {"Home, End, PgUp, PgDn, Insert", "5\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1bOH5\r", "", "55"},
      {"Alt-X", "55\x1bx5\r", "", "555"},
      {"Delete rubs out", "55\x1b[3~6\r", "", "56"},
      {"a lone Esc erases", "55\x1b", "6\r", "6"},
      {"Esc then Enter at once", "55\x1b\r", "", ""},
      {"a sequence cut short types nothing", "55\x1b[1;", "6\r", "556"},
  };
  for (const row& r : rows) {
    reset_states();
    for (char c : r.received) ASSERT_TRUE(serial_ring_put(serial_driver.receive, static_cast<uint8_t>(c)));
    bool sent_later = r.later.empty();
    const int64_t t0 = host_epoch_ms();
    on_each_idle = [&] {
      if (sent_later || host_epoch_ms() - t0 < 500) return;
      sent_later = true;
      for (char c : r.later) (void)serial_ring_put(serial_driver.receive, static_cast<uint8_t>(c));
    };
    std::string buffer;
    get_input(buffer, 10);
    on_each_idle = nullptr;
    EXPECT_EQ(buffer, r.buffer) << r.name;
    EXPECT_FALSE(door_run.dump_user) << r.name;
  }
}

TEST_F(LineInput, Received227IsNeverAKey) {
  serial_driver.receive.data[0] = 227;
  serial_driver.receive.data[1] = 'k';
  serial_driver.receive.count = 2;
  // The received 227 is skipped inside the same call, which goes on to the 'k'. In the type-ahead
  // the same code gives key_none instead.
  EXPECT_EQ(get_key(), 'k');
}

TEST_F(LineInput, CtrlSAtAPromptIsAKey) {
  input.type_ahead.clear();
  type_now("\x13");
  EXPECT_EQ(get_key(), 19);
  EXPECT_EQ(serial_driver.xoff_char, 255);
}

TEST_F(LineInput, DroppedCallerEndsTheLineWith227) {
  door_run.dump_user = true;
  input.type_ahead.clear();
  std::string buffer = "abc";
  show_prompt("Guess? ");
  edit_line(buffer, 255, true);
  // The typed text is replaced by the one byte 227, which callers can tell from an empty answer.
  EXPECT_EQ(buffer, "\xe3");
  EXPECT_EQ(output.current_line, "Guess? " + plain + "abc") << "left as it was";
}

// ---- Waiting and the keyboard time-out ----------------------------------------

struct timeout_row {
  const char* name;
  // Zero turns the time-out and its beeps off.
  int16_t minutes;
  int64_t key_at_ms;  // -1: nobody types
  std::vector<int> beeps;  // seconds of waiting
  uint8_t result;
  int end_second;
};

TEST_F(LineInput, KeyboardTimeOut) {
  // The last minute beeps at the same offsets whatever the length: 2, 30, 55 and 58 become 122,
  // 150, 175 and 178 when the wait is three minutes. The longer wait also beeps at 115 and 118,
  // near the end of the minute before.
  const std::vector<timeout_row> rows = {
      {"one minute", 1, -1, {2, 30, 55, 58}, key_drop, 60},
      {"three minutes", 3, -1, {115, 118, 122, 150, 175, 178}, key_drop, 180},
      {"none", 0, 250000, {}, 'k', 250},
  };
  for (const timeout_row& row : rows) {
    reset_states();
    // The row before has moved the clock on, and reset_states() leaves it there. This also sets a
    // new start for elapsed_ms().
    set_time(12, 0, 0);
    pcbsetup.keyboard_timeout = row.minutes;
    if (row.key_at_ms >= 0) type_later({{row.key_at_ms, "k"}});
    std::vector<int> beeps;
    size_t seen = 0;
    // Looks just at the bytes added since the last idle call and notes the second for each bell.
    // It is set again for each row because it refers to that row's own variables.
    on_each_idle = [&] {
      std::string all = sent();
      for (; seen < all.size(); ++seen) {
        if (all[seen] == '\a') beeps.push_back(static_cast<int>(elapsed_ms() / 1000));
      }
    };
    EXPECT_EQ(get_key(), row.result) << row.name;
    EXPECT_EQ(beeps, row.beeps) << row.name;
    EXPECT_EQ(elapsed_ms() / 1000, row.end_second) << row.name;
    bool dropped = row.result == key_drop;
    EXPECT_EQ(door_run.dump_user, dropped) << row.name;
    // Compared with the flag, so the row that ends by a key also proves that nothing was logged.
    EXPECT_EQ(caller_log().find("Keyboard Time Expired!") != std::string::npos, dropped) << row.name;
    if (dropped) {
      EXPECT_NE(sent().find(white + "Keyboard Time Expired!\r\n"), std::string::npos) << row.name;
    }
  }
}

TEST_F(LineInput, ChatNeverTimesOut) {
  sysop_status.chat_active = true;
  // 200 seconds is well past the one-minute time-out that reset_states() sets.
  type_later({{200000, "k"}});
  EXPECT_EQ(get_key(), 'k');
  EXPECT_FALSE(door_run.dump_user);
}

// A waiting door wakes once a second for its clock, and at once for a key,
// even one typed between two whole seconds.
TEST_F(LineInput, WaitingWakesOnceASecondAndAnswersAKeyAtOnce) {
  int idles = 0;
  on_each_idle = [&] { ++idles; };
  type_later({{10250, "k"}});
  EXPECT_EQ(get_key(), 'k');
  EXPECT_EQ(elapsed_ms(), 10250);
  // About ten wakes for the whole seconds and one for the key. A loop that polled without sleeping
  // would go far over the upper limit.
  EXPECT_GE(idles, 10);
  EXPECT_LE(idles, 12);
}

// A lone Esc is taken when its pause runs out, not at the next second; an
// Esc that begins a sequence waits for the rest of it.
TEST_F(LineInput, LoneEscIsTakenAfterItsPause) {
  struct row {
    const char* name;
    std::vector<timed_keys> keys;
    uint8_t first;
    int64_t at_ms;
  };
  // The second row's pause runs past a whole second, so a wake on the second would give the wrong
  // time. In the third, the rest comes 50 ms after the Esc and ends the wait at once, with 0 as
  // the first byte of the key.
  const std::vector<row> rows = {
      {"Esc alone", {{400, "\x1b"}}, 27, 400 + keys_pause_ms},
      {"Esc alone just before a second", {{950, "\x1b"}}, 27, 950 + keys_pause_ms},
      {"Esc and the rest of a sequence", {{400, "\x1b"}, {450, "[A"}}, 0, 450},
  };
  for (const row& r : rows) {
    reset_states();
    set_time(12, 0, 0);
    type_later(r.keys);
    EXPECT_EQ(local_read_key(), r.first) << r.name;
    EXPECT_EQ(elapsed_ms(), r.at_ms) << r.name;
  }
}

TEST_F(LineInput, WaitAcrossMidnight) {
  set_time(23, 59, 30);
  std::vector<int> beep_times;  // seconds of the day
  size_t seen = 0;
  on_each_idle = [&] {
    std::string all = sent();
    for (; seen < all.size(); ++seen) {
      if (all[seen] == '\a') beep_times.push_back(seconds_of_day());
    }
  };
  EXPECT_EQ(get_key(), key_drop);
  // The count of waiting starts again at midnight, so the time-out neither
  // fires at once nor never.
  EXPECT_EQ(beep_times, (std::vector<int>{23 * 3600 + 59 * 60 + 32, 2, 30, 55, 58}));
  EXPECT_EQ(seconds_of_day(), 60);
  EXPECT_TRUE(door_run.dump_user);

  // Moves the clock without a new start for elapsed_ms(), so the delay is measured from
  // host_epoch_ms() directly.
  set_test_time(1990, 6, 29, 23, 59, 59);
  int64_t before = host_epoch_ms();
  delay_ms(5000);
  EXPECT_LE(host_epoch_ms() - before, 5050) << "delay_ms ends by midnight at the latest";
}

// ---- Words -----------------------------------------------------------------------

TEST(SplitWord, TakesTheFirstWordAndItsSeparator) {
  struct row {
    const char* name;
    std::string text;
    std::string word;
    std::string rest;
  };
  // Blanks before the word are skipped and one separator is taken with it, so " NEXT" keeps its
  // blank. A separator in front gives an empty word. Of the 200 letters, 72 are lost and do not
  // stay in the rest.
  const std::vector<row> rows = {
      {"comma", "  YES, NEXT", "YES", " NEXT"},
      {"leading semicolon", ";X", "", "X"},
      {"empty", "", "", ""},
      {"blanks only", "   ", "", ""},
      {"space", "A B", "A", "B"},
      {"control codes are blanks", "\x01 A\x02 ", "A", ""},
      {"upper codes are letters", "\xe3\xff X", "\xe3\xff", "X"},
      {"long word cut to 128", std::string(200, 'W') + " Z", std::string(128, 'W'), "Z"},
  };
  for (const row& r : rows) {
    // A copy, because split_word cuts the word off the string it is given.
    std::string text = r.text;
    EXPECT_EQ(split_word(text), r.word) << r.name;
    EXPECT_EQ(text, r.rest) << r.name;
  }
}

TEST_F(LineInput, NextWordAndUngetWord) {
  struct row {
    const char* name;
    std::string line;
    std::string word;
    int16_t value;
    std::string rest;
  };
  // The value is built from the digits alone, passing over letters: "12b3" gives 123, and a word
  // without digits gives 0.
  const std::vector<row> rows = {
      {"N", "N", "N", 0, ""},
      {"digits among letters", "12b3 X", "12b3", 123, "X"},
  };
  for (const row& r : rows) {
    input.input_line = r.line;
    next_word();
    EXPECT_EQ(input.answer_word, r.word) << r.name;
    EXPECT_EQ(input.answer_value, r.value) << r.name;
    EXPECT_EQ(input.input_line, r.rest) << r.name;
    unget_word();
    EXPECT_EQ(input.input_line, r.rest.empty() ? r.word : r.word + " " + r.rest) << r.name;
  }
  // With no word to put back, the line gets no blank in front, but its trailing blanks still go.
  input.answer_word.clear();
  input.input_line = "REST  ";
  unget_word();
  EXPECT_EQ(input.input_line, "REST");
}

TEST_F(LineInput, NextWordEndsAStoppedListingOnly) {
  for (int16_t count : {1000, 1999}) {
    output.line_count = count;
    next_word();
    EXPECT_EQ(output.line_count, 1) << count;
  }
  // The neighbours on both sides of 1000 to 1999 and the non-stop value must survive. 2000 is what
  // a disconnect warning leaves, so reading a word must not wipe it.
  for (int16_t count : {999, 2000, -30000}) {
    output.line_count = count;
    next_word();
    EXPECT_EQ(output.line_count, count) << count;
  }
}

}  // namespace
