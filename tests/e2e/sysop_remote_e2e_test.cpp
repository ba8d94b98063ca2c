// The sysop's keys on the real tmbldoor with a remote caller on a socket
// (COMDEV=fd:N), the sysop on the door's pty: chat as the caller sees it,
// the lock-out, the dump, the shell (and what of the door's line a program
// of the shell inherits), the time keys as the next prompt shows them, and
// the areas view over two pages of conferences; both screens put back as
// they stood after chat, the node list and the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/xterm_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* caller_log_name = "PCB/MAIN/CALLER2";
constexpr const char* instructions = "Do you need instructions: (Enter)=no?";
constexpr size_t sys_blanked_from = 9;
constexpr int caller_rows = 50;

using namespace xterm_keys;
constexpr int sysop_rows = 50;  // the door's pty

// A screen as a terminal shows it, row for row: the glyphs, each cell's
// colours as they look (the terminal's default colours being light grey on
// black, as on a BBS terminal; a blank shows its background only), and the
// cursor; clock times masked, since a minute may pass.
template <typename Screen>
std::vector<std::string> picture_of(const Screen& t, int rows) {
  static const std::regex clock("[0-9][0-9]:[0-9][0-9]");
  std::vector<std::string> picture;
  for (int row = 0; row < rows; ++row) {
    std::string colours;
    for (int column = 0; column < 80; ++column) {
      const pty_cell c = t.cell(row, column);
      int fg = c.foreground < 0 ? 7 : c.foreground;
      int bg = c.background < 0 ? 0 : c.background;
      if (c.reverse) std::swap(fg, bg);
      if (c.text == " ") {
        colours += "/" + std::to_string(bg) + " ";
      } else {
        colours += std::to_string(fg) + "/" + std::to_string(bg) + (c.bold ? "b" : "") + (c.blink ? "k" : "") + " ";
      }
    }
    picture.push_back(std::regex_replace(t.row_text(row), clock, "hh:mm") + "|" + colours);
  }
  picture.push_back("cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_column()));
  return picture;
}

// The glyphs of a picture, and each row that differs from `other` whole.
std::string glyphs_of(const std::vector<std::string>& picture, const std::vector<std::string>& other) {
  std::string all;
  for (size_t row = 0; row < picture.size(); ++row) {
    all += picture[row].substr(0, picture[row].find('|')) + "\n";
    if (row < other.size() && other[row] != picture[row]) all += "differs: " + picture[row] + "\n";
  }
  return all;
}

class SysopRemoteE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(bbs.root() / "NODE");
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.dat_line(89) = "0";   // no keyboard time-out while the test reads
    bbs.dat_line(119) = "0";  // no printer
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the sysop.\r\n");
    // The combination is 1 1 1.
    bbs.write_file("NODE/TMBLER.CNF",
                   "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                   "The Vault\r\nY\r\n");
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    john.page_length = 0;
    bbs.write_users({sysop, john});
    call.logon_minute = 14 * 60;
    call.logon_time = "14:00";
    call.connection = "38400";
  }

  // The door with the caller on an inherited socket; `door_end_inode` is
  // the door's end of it, for the shell's check.
  void start(std::vector<std::string> extra_environment = {}) {
    sys_before = bbs_fixture::pcboard_sys(call);
    bbs.write_pcboard_sys(sys_before);
    bbs.write_pcboard_dat();
    pty_options o = door_pty_options(faketime_, {"1990-06-29 14:05:00"}, {"TMBLER.CNF", "C:\\PCB"},
                                     bbs.root() / "NODE", bbs.root());
    for (std::string& e : extra_environment) o.environment.push_back(std::move(e));
    int fds[2] = {-1, -1};
    // The door's end is inherited (no close-on-exec), the test's is not.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    struct stat st {};
    ASSERT_EQ(fstat(fds[0], &st), 0);
    door_end_inode = st.st_ino;
    o.environment.push_back("COMDEV=fd:" + std::to_string(fds[0]));
    caller_ = std::make_unique<caller_screen>(caller_height, 80);
    caller_->attach(fds[1]);
    sysop_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(sysop_->start(o)) << sysop_->error();
    close(fds[0]);
  }

  void expect_caller_text(std::string_view text) {
    ASSERT_TRUE(caller().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << caller().screen_text();
  }
  void expect_sysop_text(std::string_view text) {
    ASSERT_TRUE(sysop().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << sysop().screen_text();
  }
  // A sysop's key, and time for the door to act on it.
  void sysop_key(std::string_view bytes) {
    sysop().send(bytes);
    sysop().pump(300);
  }
  void answer(std::string_view question, std::string_view keys) {
    expect_caller_text(question);
    caller().send(std::string(keys) + "\r");
  }
  void play_to_the_end() {
    answer("Enter digit number one", "1");
    answer("Enter digit number two", "1");
    answer("Enter digit number three", "1");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
    EXPECT_NE(caller_log().find("JOHN DOE broke the vault!"), std::string::npos) << caller_log();
  }
  // The row of the caller's screen that holds `text`, or -1.
  int caller_row_of(std::string_view text) const {
    for (int row = 0; row < caller_rows; ++row)
      if (caller_->row_text(row).find(text) != std::string::npos) return row;
    return -1;
  }
  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }
  std::string blanked_sys() const {
    return sys_before.substr(0, sys_blanked_from) + std::string(128 - sys_blanked_from, ' ');
  }
  uint8_t johns_security() const { return static_cast<uint8_t>(bbs.read_file("PCB/MAIN/USERS")[400 + 107]); }

  // Pumps both ends until the screen shows `picture`; false after the timeout.
  template <typename Screen>
  bool wait_for_picture(const Screen& t, int rows, const std::vector<std::string>& picture) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pty_default_timeout_ms);
    while (picture_of(t, rows) != picture) {
      if (std::chrono::steady_clock::now() > end) return false;
      caller().pump(50);
      sysop().pump(50);
    }
    return true;
  }

  caller_screen& caller() const { return *caller_; }
  pty_terminal& sysop() const { return *sysop_; }

  bbs_fixture bbs;
  bbs_user john;
  bbs_caller call;
  std::string sys_before;
  ino_t door_end_inode = 0;
  int caller_height = caller_rows;
  std::unique_ptr<caller_screen> caller_;
  std::unique_ptr<pty_terminal> sysop_;
  std::string faketime_;
};

// The caller sees the sysop's sentence in green, word-wrapped, and his own
// keys in white; his Esc changes nothing, the sysop's ends the chat, both
// log lines are written and the interrupted prompt comes back.
TEST_F(SysopRemoteE2E, ChatAsTheCallerSeesIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_caller_text(instructions);
  sysop().send(f10);
  expect_sysop_text("Press (ESC) to exit chat mode.");
  expect_caller_text("Sysop CHAT active at 14:05");
  std::string sentence;
  for (int i = 0; i < 14; ++i) sentence += std::string(5, static_cast<char>('a' + i)) + " ";
  for (char c : sentence) {
    sysop().send(std::string(1, c));
    sysop().pump(5);
  }
  expect_caller_text("mmmmm nnnnn");
  const int first = caller_row_of("aaaaa bbbbb");
  ASSERT_GE(first, 0) << caller().screen_text();
  std::string twelve = sentence.substr(0, 72);
  twelve.resize(80, ' ');
  EXPECT_EQ(caller().row_text(first), twelve) << "twelve words, then a new line\n" << caller().screen_text();
  EXPECT_EQ(caller().row_text(first + 1).rfind("mmmmm nnnnn ", 0), 0u) << caller().screen_text();
  // Never past column 79 on either side.
  for (int row = 0; row < caller_rows; ++row) EXPECT_EQ(caller().row_text(row).substr(79), " ") << row;

  // The caller answers and presses Esc: his keys in white, the chat goes on.
  caller().send("ok");
  expect_caller_text("nnnnn ok");
  caller().send("\x1b");
  caller().pump(500);
  sysop().send("z");
  expect_caller_text("nnnnn okz");
  const int row = first + 1;
  const std::string line = caller().row_text(row);
  const int m = static_cast<int>(line.find("mmmmm"));
  const int o = static_cast<int>(line.find("okz"));
  const int green_fg[] = {2, 10};
  const int white_fg[] = {7, 15};
  auto is_one_of = [](int colour, const int (&set)[2]) { return colour == set[0] || colour == set[1]; };
  EXPECT_TRUE(is_one_of(caller().cell(first, 0).foreground, green_fg)) << caller().cell(first, 0).foreground;
  EXPECT_TRUE(is_one_of(caller().cell(row, m).foreground, green_fg)) << caller().cell(row, m).foreground;
  EXPECT_TRUE(is_one_of(caller().cell(row, o).foreground, white_fg)) << caller().cell(row, o).foreground;
  EXPECT_TRUE(is_one_of(caller().cell(row, o + 1).foreground, white_fg));
  EXPECT_TRUE(is_one_of(caller().cell(row, o + 2).foreground, green_fg)) << "the sysop's z";
  EXPECT_EQ(caller_log().find("Sysop CHAT ended"), std::string::npos) << "the caller's Esc ended nothing";

  sysop().send("\x1b");
  // The line is sent, then the screen as it stood is painted over it.
  ASSERT_TRUE(caller().wait_for_bytes(std::string("CHAT ended at 14:05"))) << caller().screen_text();
  expect_caller_text(instructions);
  const std::string after = caller().received().substr(caller().received().rfind("CHAT ended at 14:05"));
  EXPECT_NE(after.find("Do you need instructions"), std::string::npos) << after;
  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop CHAT active at 14:05"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop CHAT ended at 14:05"), std::string::npos) << log;
  caller().send("\r");
  play_to_the_end();
}

// F2 with a caller on the line: security 0 in his record at exit, the log
// line (the caller sees it), and the exit of a dropped caller.
TEST_F(SysopRemoteE2E, LockOutOfARemoteCaller) {
  john.security = 20;
  bbs_user sysop_record;
  sysop_record.name = "SYSOP";
  sysop_record.security = 110;
  bbs.write_users({sysop_record, john});
  ASSERT_NO_FATAL_FAILURE(start());
  expect_caller_text(instructions);
  sysop().send(f2);
  EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  EXPECT_EQ(johns_security(), 0);
  EXPECT_NE(caller_log().find("      Automatic Lock-Out completed!"), std::string::npos) << caller_log();
  caller().pump(200);
  EXPECT_NE(caller().received().find("Automatic Lock-Out completed!"), std::string::npos);
  EXPECT_NE(caller_log().find("JOHN DOE Off Abnormally"), std::string::npos) << caller_log();
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), blanked_sys()) << "the dropped caller's PCBOARD.SYS";
}

// F8: the run ends as for a dropped caller; its log line is shown to
// nobody, and the caller keeps his security.
TEST_F(SysopRemoteE2E, DumpOfARemoteCaller) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_caller_text(instructions);
  sysop().send(f8);
  EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  caller().pump(200);
  EXPECT_NE(caller_log().find("      Automatic Disconnect Completed!"), std::string::npos) << caller_log();
  EXPECT_EQ(caller().received().find("Automatic Disconnect"), std::string::npos);
  EXPECT_EQ(sysop().screen_text().find("Automatic Disconnect"), std::string::npos);
  EXPECT_EQ(johns_security(), john.security);
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), blanked_sys());
}

// F5: the sysop's shell on the sysop's terminal; the caller stays on and
// gets nothing meanwhile, the door draws its screen again and the game
// goes on; no program of the shell holds the caller's socket.
TEST_F(SysopRemoteE2E, ShellWhileTheCallerWaits) {
  const fs::path script = bbs.root() / "shell.sh";
  const fs::path fds = bbs.root() / "fds.txt";
  bbs.write_file("shell.sh",
                 "#!/bin/sh\n"
                 "ls -l /proc/$$/fd > " + fds.string() + "\ncd /\necho IN THE SHELL\nread answer\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(start({"COMSPEC=" + script.string(), "OSTSHELL=ON"}));
  expect_caller_text(instructions);
  sysop().send(f5);
  expect_sysop_text("IN THE SHELL");
  expect_caller_text("Sysop exited to DOS at 14:05");
  caller().pump(500);
  const size_t before = caller().received().size();
  caller().pump(1000);
  EXPECT_EQ(caller().received().size(), before) << "nothing reaches the caller during the shell";
  sysop().send("exit\r");
  // The interrupted prompt again, on both screens.
  ASSERT_TRUE(caller().wait_for_bytes("back from DOS")) << caller().screen_text();
  ASSERT_TRUE(caller().wait_for_text(instructions));
  const std::string after = caller().received().substr(caller().received().rfind("back from DOS"));
  EXPECT_NE(after.find("Do you need instructions"), std::string::npos) << after;
  expect_sysop_text(instructions);
  caller().send("\r");
  play_to_the_end();

  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop exited to DOS at 14:05"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop back from DOS at 14:05"), std::string::npos) << log;
  const std::string listing = bbs.read_file("fds.txt");
  EXPECT_NE(listing.find("/dev/pts/"), std::string::npos) << "the terminal is there\n" << listing;
  EXPECT_EQ(listing.find("socket:[" + std::to_string(door_end_inode) + "]"), std::string::npos)
      << "the caller's socket reached the shell\n" << listing;
  EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
}

// An ANSI caller on a terminal of the game's 25 rows, at the vault's first
// prompt with a key typed: after chat, the node list and the shell his
// screen is the same as before, row for row and colour for colour, with the
// cursor where it was; after the shell the sysop's is too, status rows and
// all (F11 draws them first, typing nothing); and the digit typed next
// lands in the prompt.
TEST_F(SysopRemoteE2E, BothScreensAsTheyWereAfterTheSysopStepsIn) {
  bbs.write_file("PCB/MAIN/USERNET.DAT", node_record('A', "3 ", "MAX MUSTER"));
  const fs::path script = bbs.root() / "shell.sh";
  bbs.write_file("shell.sh", "#!/bin/sh\nclear\necho IN THE SHELL\nread answer\n");
  fs::permissions(script, fs::perms::owner_all);
  caller_height = 25;
  ASSERT_NO_FATAL_FAILURE(start({"COMSPEC=" + script.string(), "OSTSHELL=ON"}));
  answer(instructions, "");
  expect_caller_text("Enter digit number one");
  caller().send("7");
  ASSERT_TRUE(caller().wait_for_bytes("7"));
  caller().pump(300);
  // F11 draws the status rows, which the vault's screen has cleared, and
  // types nothing.
  const size_t received_before_f11 = caller().received().size();
  sysop().send(f11);
  expect_sysop_text("(Home)=Help");
  caller().pump(500);
  EXPECT_EQ(caller().received().size(), received_before_f11) << "F11 typed something";
  sysop().pump(300);
  const std::vector<std::string> caller_before = picture_of(caller(), caller_height);

  struct interruption {
    const char* name;
    std::string keys;
    const char* shown;  // to the caller while it lasts
    const char* ends;   // the sysop's keys that end it, once shown
    const char* last;   // the caller's last line before the repaint
  };
  const interruption interruptions[] = {
      {"chat", f10, "Sysop CHAT active", "hello there\x1b", "Sysop CHAT ended at"},
      {"node list", alt_m, "Available for Chat", "", "MAX MUSTER"},
      {"shell", f5, "Sysop exited to DOS", "exit\r", "Sysop back from DOS at"},
  };
  for (const interruption& i : interruptions) {
    // The node list stays on the sysop's screen, for him to read.
    const std::vector<std::string> sysop_before = picture_of(sysop(), sysop_rows);
    sysop().send(i.keys);
    if (*i.shown != 0) {
      ASSERT_TRUE(caller().wait_for_bytes(i.shown)) << i.name;
    }
    if (std::string_view(i.name) == "shell") expect_sysop_text("IN THE SHELL");
    if (*i.ends != 0) sysop().send(i.ends);
    if (*i.last != 0) {
      ASSERT_TRUE(caller().wait_for_bytes(i.last)) << i.name;
    }
    EXPECT_TRUE(wait_for_picture(caller(), caller_height, caller_before))
        << i.name << ": the caller's screen\n" << glyphs_of(picture_of(caller(), caller_height), caller_before)
        << "\nbefore\n" << glyphs_of(caller_before, picture_of(caller(), caller_height));
    if (std::string_view(i.name) == "shell") {
      EXPECT_TRUE(wait_for_picture(sysop(), sysop_rows, sysop_before))
          << "the sysop's screen\n" << glyphs_of(picture_of(sysop(), sysop_rows), sysop_before)
          << "\nbefore\n" << glyphs_of(sysop_before, picture_of(sysop(), sysop_rows));
    }
  }
  const std::string log = caller_log();
  for (const char* line : {"Sysop CHAT ended at 14:05", "Sysop back from DOS at 14:05"})
    EXPECT_NE(log.find(line), std::string::npos) << log;

  // The next key lands in the prompt, after the 7 typed before.
  const int row = std::stoi(caller_before.back().substr(7));
  const int column = caller().cursor_column();
  caller().send("\b1");
  ASSERT_TRUE(caller().wait_for_bytes("\b \b1")) << caller().screen_text();
  caller().pump(200);
  EXPECT_EQ(caller().row_text(row).substr(static_cast<size_t>(column - 1), 1), "1") << caller().screen_text();
  EXPECT_NE(caller().row_text(row).find("Enter digit number one"), std::string::npos) << caller().screen_text();
  caller().send("\r");
  answer("Enter digit number two", "1");
  answer("Enter digit number three", "1");
  answer("Press Enter to Return to BBS:", "");
  EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  EXPECT_NE(caller_log().find("JOHN DOE broke the vault!"), std::string::npos) << caller_log();
}

// Up and Down as the caller's next prompt shows them: with three minutes
// left Down takes one, Up then gives five; the "More:" stops of a long help
// file are the prompts that show the minutes left.
TEST_F(SysopRemoteE2E, TimeKeysShowAtTheNextPrompt) {
  call.minutes_allowed = 8;  // at 14:05, three left
  call.minutes_left = 3;
  std::string help;
  for (int i = 1; i <= 40; ++i) help += "Help line " + std::to_string(i) + "\r\n";
  bbs.write_file("NODE/TMBLER.HLP", help);
  john.page_length = 10;
  bbs_user sysop_record;
  sysop_record.name = "SYSOP";
  sysop_record.security = 110;
  bbs.write_users({sysop_record, john});
  ASSERT_NO_FATAL_FAILURE(start());
  answer(instructions, "Y");
  expect_caller_text("More:");
  EXPECT_NE(caller().screen_text().find("(3 left)"), std::string::npos) << caller().screen_text();
  EXPECT_EQ(caller().screen_text().find("(2 left)"), std::string::npos);
  sysop_key(down);
  caller().send("\r");
  expect_caller_text("(2 left)");
  EXPECT_EQ(caller().screen_text().find("(7 left)"), std::string::npos);
  sysop_key(up);
  caller().send("\r");
  expect_caller_text("(7 left)");
  caller().send("N\r");
  answer("Press (Enter) to continue:", "");
  play_to_the_end();
}

// PgUp with the board's highest conference at 0 (the door never takes it
// from PCBOARD.DAT): the areas view shows the main board alone, and a second
// PgUp stays on that page, since no conference lies beyond it. A PCBOARD.DAT
// line naming 100 conferences changes nothing.
TEST_F(SysopRemoteE2E, AreasViewShowsTheMainBoardOnly) {
  bbs.dat_line(108) = "100";
  ASSERT_NO_FATAL_FAILURE(start());
  expect_caller_text(instructions);
  // Clear of the redraw at second 2 of the minute.
  sysop().pump(3000);
  const std::string main_board_only = "      M" + std::string(69, ' ');
  sysop().send(page_up);
  expect_sysop_text(main_board_only);
  sysop().send(page_up);
  expect_sysop_text(main_board_only);
  EXPECT_EQ(sysop().screen_text().find("7........."), std::string::npos) << sysop().screen_text();
  EXPECT_NE(sysop().screen_text().find(" Areas: 0 "), std::string::npos) << sysop().screen_text();
  caller().send("\r");
  play_to_the_end();
}

}  // namespace
