// tmblcfg on a pty, its screen read through a terminal emulator: the rulers
// in white with "(" under each question's closing blank, the questions in
// light blue, the answers echoed in brown, the raw line editor's keys, and
// the file that the run writes.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_terminal.h"
#include "tests/support/scratch_dir.h"

namespace {

// PC colours as the terminal's palette numbers (ANSI order).
constexpr int white = 15, light_blue = 12, brown = 3, yellow = 11, light_green = 10;

struct asked {
  std::string question, ruler, keys, shown;  // `keys` as sent, `shown` as echoed
};

const asked dialogue[] = {
    {"Name of .CNF file: (Enter)=TMBLER.CNF? ", std::string(38, ' ') + "(-----------)", "MY.CNFX\x7f", "MY.CNF"},
    {"Communications driver: (Enter)=INTERRUPT? ", std::string(41, ' ') + "(---------)", "interrupt", "interrupt"},
    // Cursor and function keys do nothing in the middle of an answer.
    {"Your prize? ", std::string(11, ' ') + "(" + std::string(62, '-') + ")", "Big\x1b[D pr\x1bOPize", "Big prize"},
    {"Extra time to randomly award (minutes): (Enter)=0)? ", std::string(51, ' ') + "(--)", "5", "5"},
    {"Maximun number to use in combination: (Enter)=9? ", std::string(48, ' ') + "(--)", "", ""},
    {"Maximum number of trys per session (3-6): (Enter)=3? ", std::string(52, ' ') + "(-)", "4", "4"},
    // The field keeps eight: a ninth key is neither echoed nor kept.
    {"File to write winner's name to: (Enter)=\"TUMBLERS\"? ", std::string(51, ' ') + "(--------)", "WINNERS.TXT",
     "WINNERS."},
    {"Lock door after user breaks vault: (Enter)=\"Y\"? ", std::string(47, ' ') + "(-)", "y\t", "y"},
    {"Help file name: (Enter)=TMBLER.HLP? ", std::string(35, ' ') + "(------------)", "", ""},
    {"Board name: (Enter)=\"Your BBS name goes here\"? ", std::string(46, ' ') + "(----------------------------)",
     "The Vault", "The Vault"},
    {"Give users \"higher or lower\" hint: (Enter)=Y? ", std::string(45, ' ') + "(-)", "", ""},
};

int row_starting_with(const pty_terminal& term, std::string_view text, int rows) {
  for (int row = rows - 1; row >= 0; --row)
    if (term.row_text(row).compare(0, text.size(), text) == 0) return row;
  return -1;
}

void expect_colour(const pty_terminal& term, int row, int from, size_t count, int colour, const std::string& what) {
  for (int column = from; column < from + static_cast<int>(count); ++column) {
    pty_cell cell = term.cell(row, column);
    EXPECT_EQ(cell.foreground, colour) << what << " at column " << column;
    EXPECT_EQ(cell.background, -1) << what << " at column " << column << ": the background stays the terminal's";
  }
}

class TmblcfgScreenTest : public ::testing::Test {
 protected:
  static constexpr int rows = 60;  // the whole dialogue without scrolling

  void start() {
    pty_options options;
    options.program = OST_BINARY_DIR "/tmblcfg";
    options.directory = scratch_.path().string();
    options.environment = pty_default_environment();
    options.rows = rows;
    ASSERT_TRUE(term_.start(options)) << term_.error();
  }

  scratch_dir scratch_;
  pty_terminal term_;
};

TEST_F(TmblcfgScreenTest, RulersQuestionsAndAnswersInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  ASSERT_TRUE(term_.wait_for_text(dialogue[0].question));
  EXPECT_EQ(term_.row_text(0).substr(0, 45), "Configuration file generator for Tumbler v2.2");
  expect_colour(term_, 0, 0, 45, yellow, "title");

  for (const asked& step : dialogue) {
    ASSERT_TRUE(term_.wait_for_text(step.question)) << term_.screen_text();
    int row = row_starting_with(term_, step.question, rows);
    ASSERT_GT(row, 0) << step.question;
    EXPECT_EQ(term_.row_text(row - 1).substr(0, step.ruler.size()), step.ruler) << step.question;
    expect_colour(term_, row - 1, 0, step.ruler.size(), white, "ruler of " + step.question);
    expect_colour(term_, row, 0, step.question.size(), light_blue, step.question);
    int answer_column = static_cast<int>(step.question.size());
    EXPECT_EQ(term_.cursor_row(), row) << step.question;
    EXPECT_EQ(term_.cursor_column(), answer_column) << step.question;

    term_.send(step.keys);
    std::string wanted = step.question + step.shown;
    ASSERT_TRUE(term_.wait_for_text(wanted)) << term_.screen_text();
    EXPECT_EQ(term_.row_text(row).substr(0, wanted.size() + 1), wanted + " ") << "nothing echoed past the answer";
    expect_colour(term_, row, answer_column, step.shown.size(), brown, "answer to " + step.question);
    term_.send("\r");
  }

  ASSERT_TRUE(term_.wait_for_text("Save file: (Enter)=yes? "));
  int row = row_starting_with(term_, "Save file: ", rows);
  expect_colour(term_, row, 0, 24, yellow, "save question");
  term_.send("ok");
  ASSERT_TRUE(term_.wait_for_text("Save file: (Enter)=yes? ok"));
  expect_colour(term_, row, 24, 2, light_green, "save answer");
  term_.send("\r");
  EXPECT_EQ(term_.wait_exit(), 0);

  EXPECT_EQ(scratch_.read_file("MY.CNF"),
            "INTERRUPT\r\nBig prize\r\n5\r\n9\r\n4\r\nWINNERS.\r\nY\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
}

TEST_F(TmblcfgScreenTest, EscErasesTheLineTyped) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  const std::string question = dialogue[0].question;
  ASSERT_TRUE(term_.wait_for_text(question));
  term_.send("JUNK");
  ASSERT_TRUE(term_.wait_for_text(question + "JUNK"));
  // A lone Esc is told from a key sequence by the pause after it: send
  // nothing more until the line has been erased.
  term_.send("\x1b");
  int row = row_starting_with(term_, question, rows);
  for (int waited = 0; waited < pty_default_timeout_ms && term_.row_text(row).find("JUNK") != std::string::npos;
       waited += 50)
    term_.pump(50);
  EXPECT_EQ(term_.row_text(row).find("JUNK"), std::string::npos) << term_.screen_text();
  EXPECT_EQ(term_.cursor_column(), static_cast<int>(question.size()));

  // The rest answered as typed ahead: the driver "n", nine defaults, and
  // "no" to the save question.
  term_.send("E.CNF\rn\r" + std::string(9, '\r') + "no\r");
  ASSERT_TRUE(term_.wait_for_text("Aborted!")) << term_.screen_text();
  EXPECT_EQ(term_.wait_exit(), 0);
  EXPECT_FALSE(scratch_.exists("E.CNF"));
}

// What terminals really send: CR LF for Enter, UTF-8, keys pasted or typed
// fast (Esc and Enter in one burst), and sequences no key sends.
TEST_F(TmblcfgScreenTest, TerminalInputAsTerminalsSendIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  ASSERT_TRUE(term_.wait_for_text(dialogue[0].question));
  // Esc erases "12" although Enter follows at once; Enter then takes the
  // default name.
  term_.send("12\x1b\r");
  ASSERT_TRUE(term_.wait_for_text(dialogue[1].question)) << term_.screen_text();
  term_.send("fossil\r\n");
  ASSERT_TRUE(term_.wait_for_text(dialogue[2].question)) << term_.screen_text();
  // Backspace takes the whole "é"; a cursor-position sequence and a title
  // sequence leave nothing.
  term_.send("Caf\xC3\xA9\x7f\xC3\xA9 A\x1b[99999999999999999;1HB\x1b]0;t\x07!\r\n");
  ASSERT_TRUE(term_.wait_for_text(dialogue[2].question + "Caf\u00e9 AB!")) << term_.screen_text();
  for (int question = 3; question < 11; ++question) {
    ASSERT_TRUE(term_.wait_for_text(dialogue[question].question)) << term_.screen_text();
    term_.send("\r\n");
  }
  ASSERT_TRUE(term_.wait_for_text("Save file: (Enter)=yes? "));
  term_.send("\r\n");
  EXPECT_EQ(term_.wait_exit(), 0);
  EXPECT_EQ(scratch_.read_file("TMBLER.CNF"),
            "fossil\r\nCaf\x82 AB!\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
            "Your BBS name goes here\r\nY\r\n");
}

}  // namespace
