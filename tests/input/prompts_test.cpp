/*
 * Checks the prompts built on the line editor: the general question, the pause for Enter, the
 * "More:" stop in a listing, the disconnect warning and the sysop's timed pause. Most answers are
 * put in input.type_ahead before the call, so the prompt reads them without waiting.
 * output.line_count links the tests: it counts lines since the last answer, starting at 1, and its
 * special values mark a listing as stopped, cancelled or non-stop. Each test sets it, makes one
 * call and checks what it became, along with the bytes sent.
 */
#include "input/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input/key_script.h"

namespace {

using namespace key_script;

// Ends in green without the default colour, which the editor sends itself before the answer.
const std::string more_prompt =
    yellow + "More: " + green + "(Enter) or (Y)es, (N)o, (NS)non-stop? ";
const std::string enter_prompt = yellow + "Press (Enter) to continue: " + green;

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Moves on by one byte after a match, so overlapping matches would be counted too; the prompts
  // searched for here cannot overlap themselves.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Prompts = door_at_prompt;

TEST_F(Prompts, PromptShowsTheFormReadsInUpperCaseAndTidiesTheLine) {
  input.type_ahead = "bob\r";
  output.line_count = 17;
  prompt("Name?", "(Enter)=none? ");
  // The echo shows the answer as typed, in small letters; capitals are made in the stored line
  // afterwards. The prompt line is then erased, so the next output starts on an empty one.
  EXPECT_EQ(sent(), yellow + "Name? " + green + "(Enter)=none? " + plain + "bob" + "\r\x1b[K" + plain);
  EXPECT_EQ(input.input_line, "BOB");
  EXPECT_EQ(output.line_count, 1);
}

TEST_F(Prompts, PromptWithoutGraphicsBlanksTheLineWithSpaces) {
  // Without graphics no colour or erase codes may be sent. The line is wiped with nine blanks
  // between two carriage returns, and the second brings the cursor back to the left edge.
  pcbsys.graphics_mode = false;
  input.type_ahead = "abc\r";
  prompt("Q?", "");
  // The line held "Q? " and the answer; the blanks also cover the answer.
  EXPECT_EQ(sent(), "Q? abc\r" + std::string(3 + 3 + 3, ' ') + "\r");
}

TEST_F(Prompts, NonStopSuffix) {
  struct row {
    const char* name;
    std::string typed;
    std::string answer;
    int16_t line_count;
  };
  // NS works as a suffix when it is the last word, has a word before it and is the first NS in the
  // line. In "a ns b ns" the first one is in the middle, so the one at the end is not taken off
  // either. A comma after the first word is stored as a blank.
  const std::vector<row> rows = {
      {"space NS", "list ns", "LIST", line_count_non_stop},
      {"semicolon NS", "list;ns", "LIST", line_count_non_stop},
      {"NS first keeps both words", "ns list", "NS LIST", 1},
      {"NS not at the end", "list nsx", "LIST NSX", 1},
      {"only the first NS counts", "a ns b ns", "A NS B NS", 1},
      {"NS alone is an answer", "ns", "NS", 1},
      {"comma after the first word", "list,x", "LIST X", 1},
  };
  for (const row& r : rows) {
    reset_states();
    input.type_ahead = r.typed + "\r";
    prompt("Command?", "");
    EXPECT_EQ(input.input_line, r.answer) << r.name;
    EXPECT_EQ(output.line_count, r.line_count) << r.name;
  }
}

TEST_F(Prompts, PressEnterIsNotSatisfiedByAnEarlierAnswer) {
  // Both fields hold old text; press_enter() must still ask, and must leave both empty.
  input.input_line = "LEFT OVER";
  input.answer_word = "WORD";
  input.type_ahead = "\r";
  press_enter();
  EXPECT_EQ(sent(), "\r\n" + enter_prompt + plain + "\r\x1b[K" + plain);
  EXPECT_EQ(input.input_line, "");
  EXPECT_EQ(input.answer_word, "");
}

TEST_F(Prompts, PauseIfShown) {
  struct row {
    const char* name;
    int16_t line_count;
    char expert;
    bool no_pause;
    bool asks;
  };
  // The question comes for counts from 2 to 999. A count of 1 means nothing was shown since the
  // last answer, and from 1000 the caller has already stopped the listing.
  const std::vector<row> rows = {
      {"after a few lines", 5, 'N', false, true},
      {"after two", 2, 'N', false, true},
      {"just below a stop", 999, 'N', false, true},
      {"right after an answer", 1, 'N', false, false},
      {"after a stopped listing", 1000, 'N', false, false},
      {"expert", 5, 'Y', false, false},
      {"no pause mode", 5, 'N', true, false},
  };
  for (const row& r : rows) {
    reset_states();
    output.line_count = r.line_count;
    user.image[user_expert_mode] = static_cast<uint8_t>(r.expert);
    door_run.no_pause_mode = r.no_pause;
    // Rows that do not ask leave this CR unread; the next reset_states() clears it.
    input.type_ahead = "\r";
    pause_if_shown();
    EXPECT_EQ(sent().find("Press (Enter)") != std::string::npos, r.asks) << r.name;
  }
}

// ---- "More:" -------------------------------------------------------------------

struct more_row {
  const char* name;
  std::string typed;  // all answers, each ending in CR
  // What more_check() returns: true tells the listing to end.
  bool stop;
  int16_t line_count;
  std::string input_line;  // after more_check
  int questions;
};

// A listing in cyan, 23 lines shown on a page of 23, with an answer for the
// next question already typed ahead.
TEST_F(Prompts, MoreAnswers) {
  // Just the first word of the answer decides, so "y ns" goes on with pauses. PREV gives way when
  // the answer leaves text of its own: "n x" leaves X, and an unknown word is kept whole as the
  // next command. F is the exception, as its extra text is dropped before the question is asked
  // again.
  const std::vector<more_row> rows = {
      {"enter", "\r", false, 1, "PREV", 1},
      {"yes", "y\r", false, 1, "PREV", 1},
      {"yes with NS keeps pausing", "y ns\r", false, 1, "PREV", 1},
      {"non-stop", "ns\r", false, line_count_non_stop, "PREV", 1},
      {"any word beginning NS", "nsx\r", false, line_count_non_stop, "PREV", 1},
      {"no", "n\r", true, line_count_stopped, "PREV", 1},
      {"no with more typed", "n x\r", true, line_count_stopped, "X", 1},
      {"other word stops and is kept", "q\r", true, line_count_stopped, "Q", 1},
      {"other words are all kept", "list more\r", true, line_count_stopped, "LIST MORE", 1},
      {"F asks again", "f\r\r", false, 1, "PREV", 2},
      {"F drops typed-ahead text", "f x\rn\r", true, line_count_stopped, "PREV", 2},
  };
  for (const more_row& r : rows) {
    reset_states();
    color_codes.current_color = cyan;
    input.input_line = "PREV";
    input.answer_word = "W";
    // The count starts at 1, so 23 lines shown make 24, the first value over the page length of
    // 23.
    output.line_count = 24;
    input.type_ahead = r.typed;
    EXPECT_EQ(more_check(), r.stop) << r.name;
    EXPECT_EQ(output.line_count, r.line_count) << r.name;
    EXPECT_EQ(input.input_line, r.input_line) << r.name;
    // The question reads an answer of its own, but the word the program was working on must come
    // through unchanged.
    EXPECT_EQ(input.answer_word, "W") << r.name;
    EXPECT_EQ(color_codes.current_color, cyan) << r.name;
    EXPECT_TRUE(sent().ends_with(plain + cyan)) << r.name << ": the listing goes on in its colour";
    EXPECT_EQ(count_of(sent(), more_prompt), static_cast<size_t>(r.questions)) << r.name;
    // The whole hour is left because the answers are typed ahead and no minute passes on the test
    // clock.
    EXPECT_NE(sent().find(yellow + "(" + red + "60 left" + yellow + ") " + more_prompt),
              std::string::npos)
        << r.name;
  }
}

TEST_F(Prompts, WhenMoreAsks) {
  struct row {
    const char* name;
    uint8_t page_length;
    int16_t line_count;
    bool dump_user;
    bool no_pause;
    bool stop;
    bool asks;
  };
  // With a page of 23 the question comes at 24 and not at 23. A length of 5 turns it off even at
  // 500 lines, and 6 is the shortest that asks. Stopped, cancelled and dropped listings end
  // without a question, while non-stop and no-pause go on without one.
  const std::vector<row> rows = {
      {"page full", 23, 24, false, false, false, true},
      {"page not yet full", 23, 23, false, false, false, false},
      {"page length of 5 never asks", 5, 500, false, false, false, false},
      {"page length of 6 asks", 6, 7, false, false, false, true},
      {"non-stop", 23, -30000, false, false, false, false},
      {"stopped", 23, 1000, false, false, true, false},
      {"cancelled", 23, 2001, false, false, true, false},
      {"being dropped", 23, 24, true, false, true, false},
      {"no pause mode", 23, 24, false, true, false, false},
  };
  for (const row& r : rows) {
    reset_states();
    user.image[user_page_length] = r.page_length;
    output.line_count = r.line_count;
    door_run.dump_user = r.dump_user;
    door_run.no_pause_mode = r.no_pause;
    input.type_ahead = "\r";
    EXPECT_EQ(more_check(), r.stop) << r.name;
    EXPECT_EQ(sent().find("More:") != std::string::npos, r.asks) << r.name;
  }
}

TEST_F(Prompts, MoreInLocalModeShowsNoTimeNotice) {
  // The question itself stays the same; just the notice of minutes left is absent.
  door_run.run_mode = 'K';
  output.line_count = 24;
  input.type_ahead = "\r";
  EXPECT_FALSE(more_check());
  EXPECT_EQ(sent().find("left"), std::string::npos);
  EXPECT_NE(sent().find(more_prompt), std::string::npos);
}

TEST_F(Prompts, TimeRunningOutStopsTheListing) {
  set_minutes_left(0);
  // Far below a full page, so the stop can come just from the time running out.
  output.line_count = 5;
  EXPECT_TRUE(more_check());
  EXPECT_TRUE(door_run.dump_user);
  EXPECT_NE(caller_log().find("Time Limit Exceeded!"), std::string::npos);
}

// ---- The last minutes ------------------------------------------------------------

TEST_F(Prompts, DisconnectWarnings) {
  struct row {
    const char* name;
    int minutes_left;
    char run_mode;
    std::string warning;  // empty: none
  };
  // Warnings start below five minutes. A negative time is shown as 0, and "minute" loses its s for
  // 1 alone.
  const std::vector<row> rows = {
      {"one minute", 1, '-', "(1) minute! "},
      {"none left", 0, '-', "(0) minutes! "},
      {"past the limit", -3, '-', "(0) minutes! "},
      {"four", 4, '-', "(4) minutes! "},
      {"five is not yet", 5, '-', ""},
      {"local mode", 1, 'K', ""},
      {"mode N", 1, 'N', ""},
  };
  for (const row& r : rows) {
    reset_states();
    door_run.run_mode = r.run_mode;
    set_minutes_left(r.minutes_left);
    // Text typed ahead was not meant for what follows a warning, so the warning has to empty it.
    input.type_ahead = "typed";
    check_disconnect_warning();
    if (r.warning.empty()) {
      EXPECT_EQ(sent(), "") << r.name;
      continue;
    }
    EXPECT_EQ(sent(), "\r\x1b[K" + plain + red + "Warning: Automatic disconnect in " + r.warning +
                        "\r\n\a")
        << r.name;
    EXPECT_EQ(input.type_ahead, "") << r.name;
    EXPECT_EQ(output.line_count, 2000) << r.name;
    clear_sent();
    // The minutes have not changed since the first call, so this one must send nothing.
    check_disconnect_warning();
    EXPECT_EQ(sent(), "") << r.name << ": once for each value";
  }
}

TEST_F(Prompts, WarningsComeAgainAfterTimeIsAdded) {
  set_minutes_left(3);
  check_disconnect_warning();
  set_minutes_left(10);
  // This call sends nothing but is needed: it lets the check see the higher time, so that 3 counts
  // as a new value later.
  check_disconnect_warning();
  set_minutes_left(3);
  // Drops the first warning from the record, so the match below can come just from the last call.
  clear_sent();
  check_disconnect_warning();
  EXPECT_NE(sent().find("(3) minutes! "), std::string::npos);
}

// ---- The sysop's pause -----------------------------------------------------------

std::string screen_row(int row) {
  // Rows count from 0 here but from 1 in goto_xy, so text written at row 5 is read back with
  // screen_row(4).
  const console_screen& s = host_console_screen();
  std::string text;
  for (int x = 0; x < screen_columns; ++x) text += static_cast<char>(screen_cell_at(s, x, row).ch);
  return text;
}

TEST_F(Prompts, SysopDelayPromptWaitsFifteenSecondsOnTheLocalScreenOnly) {
  goto_xy(1, 5);
  int64_t before = elapsed_ms();
  sysop_delay_prompt();
  EXPECT_GE(elapsed_ms() - before, 15000);
  // Up to 200 ms over the 15 seconds is allowed for the last wake of the wait.
  EXPECT_LE(elapsed_ms() - before, 15200);
  EXPECT_EQ(screen_row(4).substr(0, 33), "(15 second delay) Press (Enter): ");
  // The caller must receive nothing, not even the cursor movement.
  EXPECT_EQ(sent(), "");
}

TEST_F(Prompts, SysopDelayPromptEndsAtAKeyAndLeavesItUnread) {
  type_later({{3000, "x"}});
  int64_t before = elapsed_ms();
  sysop_delay_prompt();
  EXPECT_GE(elapsed_ms() - before, 3000);
  EXPECT_LE(elapsed_ms() - before, 3200);
  // The key ends the pause but stays queued, so the code that reads next still gets it.
  EXPECT_TRUE(local_key_pressed());
  EXPECT_EQ(local_read_key(), 'x');
}

}  // namespace
