// The sysop's status rows as the real tmbldoor draws them on a 25-row
// terminal, read through libvterm: the normal view in its colours below the
// caller's scrolling text, back after a clear screen, blanked at the end of
// a local run. The sysop on node 2; faketime starts the clock at 06-29-90
// 14:05 and runs it ten times faster, so the waiting door's redraw comes soon.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// Palette numbers of the PC colours as the sysop's terminal shows them.
constexpr int black = 0;
constexpr int light_grey = 7;
constexpr int bright_white = 15;

constexpr int screen_rows = 25;
constexpr int status_row_1 = 23;  // 0-based: the screen's rows 24 and 25
constexpr int status_row_2 = 24;
constexpr int last_text_row = 22;

// 80 blanks with the texts placed at their columns (counted from 1).
std::string row_of(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

// The normal view's first row for the sysop of the fixture's board, up to
// the clock (columns 74 to 78), which runs. The program name ends at
// column 66: the runtime's own until the game's first redraw, then the
// game's.
std::string normal_row_1_head(const std::string& program_name) {
  const int column = 67 - static_cast<int>(program_name.size());
  return row_of({{1, "2 (Local) SYSOP - SPRINGFIELD, IL"}, {column, program_name + " 14:05 "}})
      .substr(0, 73);
}
const std::string normal_row_2 = row_of(
    {{1, " (06-28-90)  #On=42  Sec0=110  Up=3/500k  Dn=7/2441k  (A)"}, {66, "0 (Home)=Help "}});

class StatusE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(bbs.root() / "NODE");
    bbs.dat_line(89) = "0";   // no keyboard time-out while the test reads the screen
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    bbs.write_users({sysop, bbs_user{}});
    // An opening screen longer than the caller's window.
    std::string screen;
    for (int i = 1; i <= 30; ++i) screen += "@X0BOpening line " + std::to_string(i) + "\r\n";
    bbs.write_file("NODE/TMBLER.SCR", screen);
    bbs.write_file("NODE/TMBLER.HLP", "How to play.\r\n");
    bbs.write_file("NODE/TMBLER.CNF",
                   "INTERRUPT\r\nA golden key\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                   "The Vault\r\nY\r\n");
    bbs.write_pcboard_dat();
  }

  void start() {
    pty_options o = door_pty_options(faketime_, {"-f", "@1990-06-29 14:05:00 x10"},
                                     {"TMBLER.CNF", "C:\\PCB", "LOCAL"}, bbs.root() / "NODE",
                                     bbs.root());
    o.rows = screen_rows;
    ASSERT_TRUE(pty.start(o)) << pty.error();
  }

  void expect_text(std::string_view text) {
    ASSERT_TRUE(pty.wait_for_text(text)) << "waiting for \"" << text << "\"\n" << pty.screen_text();
  }

  // Both rows hold the normal view, the clock an HH:MM of the afternoon.
  // Until the game's first redraw the runtime's name may still stand there.
  void expect_normal_view(const char* when, bool redrawn_by_the_game = false) {
    const std::string row_1 = pty.row_text(status_row_1);
    const std::string head = row_1.substr(0, 73);
    if (redrawn_by_the_game || head != normal_row_1_head("Ostrel")) {
      EXPECT_EQ(head, normal_row_1_head("Tumbler")) << when;
    }
    EXPECT_EQ(row_1.substr(73, 3), "14:") << when;
    EXPECT_EQ(row_1.substr(78), "  ") << when;
    EXPECT_EQ(pty.row_text(status_row_2), normal_row_2) << when;
  }

  // The first row (from 0) that shows the text; -1 when none does.
  int row_showing(std::string_view text) const {
    for (int row = 0; row < screen_rows; ++row) {
      if (pty.row_text(row).find(text) != std::string::npos) return row;
    }
    return -1;
  }

  bbs_fixture bbs;
  pty_terminal pty;
  std::string faketime_;
};

TEST_F(StatusE2E, RowsStayBelowTheCallersTextInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The first page of the opening screen fills the caller's 23 rows.
  expect_text("More:");
  expect_normal_view("at the first page's pause");
  EXPECT_EQ(row_showing("More:"), last_text_row);
  EXPECT_EQ(pty.row_text(0).substr(0, 15), "Opening line 1 ");

  // The node number in bright white on black, the rest black on light grey,
  // the sysop-next mark blinking.
  for (int column : {0, 1}) {
    EXPECT_EQ(pty.cell(status_row_1, column).foreground, bright_white) << column;
    EXPECT_EQ(pty.cell(status_row_1, column).background, black) << column;
  }
  for (auto [row, column] : {std::pair{status_row_1, 2}, {status_row_1, 59}, {status_row_1, 73},
                             {status_row_2, 0}, {status_row_2, 78}}) {
    EXPECT_EQ(pty.cell(row, column).foreground, black) << row << "," << column;
    EXPECT_EQ(pty.cell(row, column).background, light_grey) << row << "," << column;
    EXPECT_FALSE(pty.cell(row, column).blink) << row << "," << column;
  }
  EXPECT_TRUE(pty.cell(status_row_1, 72).blink);

  // The rest of the screen scrolls the caller's rows only.
  pty.send("\r");
  expect_text("Do you need instructions");
  expect_normal_view("after the scroll");
  EXPECT_EQ(row_showing("Do you need instructions"), last_text_row);
  EXPECT_EQ(row_showing("Opening line 30"), last_text_row - 2);
  EXPECT_EQ(row_showing("Opening line 10"), 0);

  // The vault's screen clears the whole screen; the waiting door draws the
  // rows again at its next redraw.
  pty.send("\r");
  expect_text("Enter digit number one");
  ASSERT_TRUE(pty.wait_for_text("(Home)=Help")) << pty.screen_text();
  expect_normal_view("after the vault's clear screen", true);
  EXPECT_LT(row_showing("Enter digit number one"), status_row_1);
}

TEST_F(StatusE2E, RowsAreBlankedAtTheEndOfALocalRun) {
  // Played today already: the door says so and ends.
  std::string record = "06-29-90,SYSOP";
  record.resize(35, ' ');
  bbs.write_file("NODE/TMBLER.DAT", "#" + record);
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text("Press Enter to Return to BBS:");
  expect_normal_view("before the end");
  pty.send("\r");
  ASSERT_EQ(pty.wait_exit(), 0) << pty.screen_text();
  EXPECT_EQ(pty.row_text(status_row_1), std::string(80, ' ')) << pty.screen_text();
  EXPECT_EQ(pty.row_text(status_row_2), std::string(80, ' ')) << pty.screen_text();
  EXPECT_NE(row_showing("You've already played today"), -1) << pty.screen_text();
}

}  // namespace
