// The sysop's keys on the real tmbldoor, the sysop on the pty and the
// caller at the board's own keyboard (remote mode with a "Local"
// connection, so that PCBOARD.SYS and the user record come back at exit):
// chat, dump, the switches and time keys, the typed texts, the views, the
// node list and a chat request, keys from a file, and the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/xterm_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* caller_log_name = "PCB/MAIN/CALLER2";
constexpr const char* instructions = "Do you need instructions: (Enter)=no?";

using namespace xterm_keys;

class SysopE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(bbs.root() / "NODE");
    fs::create_directories(bbs.root() / "PCB" / "MAIN");
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.dat_line(89) = "0";   // no keyboard time-out while the test reads
    bbs.dat_line(99) = "1";   // the sysop's third text
    bbs.dat_line(119) = "0";  // no printer: F3's flag stays as the sysop set it
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the sysop.\r\n");
    // The combination is 1 1 1.
    bbs.write_file("NODE/TMBLER.CNF",
                   "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                   "The Vault\r\nY\r\n");
    bbs_caller c;
    c.connection = "Local";
    c.logon_minute = 14 * 60;
    c.logon_time = "14:00";
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(c));
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    bbs.write_users({sysop, bbs_user{}});
  }

  void start(std::vector<std::string> extra_environment = {}) {
    bbs.write_pcboard_dat();
    pty_options o = door_pty_options(faketime_, {"1990-06-29 14:05:00"}, {"TMBLER.CNF", "C:\\PCB"},
                                     bbs.root() / "NODE", bbs.root());
    for (std::string& e : extra_environment) o.environment.push_back(std::move(e));
    term_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(pty().start(o)) << pty().error();
  }

  void expect_text(std::string_view text) {
    ASSERT_TRUE(pty().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << pty().screen_text();
  }
  // Sends a key and waits until the door is back at its prompt.
  void key(std::string_view bytes) {
    pty().send(bytes);
    pty().pump(300);
  }
  void play_to_the_end() {
    expect_text("Enter digit number one");
    pty().send("1\r");
    play_from_the_second_number();
  }
  // The second and third numbers of the winning 1 1 1.
  void play_from_the_second_number() {
    expect_text("Enter digit number two");
    pty().send("1\r");
    expect_text("Enter digit number three");
    pty().send("1\r");
    expect_text("Press Enter to Return to BBS:");
    pty().send("\r");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
  }
  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }
  pty_terminal& pty() const { return *term_; }

  bbs_fixture bbs;
  std::unique_ptr<pty_terminal> term_;
  std::string faketime_;
};

TEST_F(SysopE2E, ChatThenDump) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text(instructions);
  pty().send(f10);
  expect_text("Press (ESC) to exit chat mode.");
  std::string sentence;
  for (int i = 0; i < 14; ++i) sentence += std::string(5, static_cast<char>('a' + i)) + " ";
  for (char c : sentence) {
    pty().send(std::string(1, c));
    pty().pump(5);
  }
  expect_text("mmmmm nnnnn");
  // Twelve words on a line, the thirteenth on the next.
  std::string twelve = sentence.substr(0, 72);
  twelve.resize(80, ' ');
  const std::string screen = pty().screen_text();
  EXPECT_NE(screen.find(twelve + "\nmmmmm nnnnn "), std::string::npos) << screen;
  pty().send("\x1b");
  // The screen as it stood before the chat, the prompt and all.
  ASSERT_TRUE(pty().wait_for_text_gone("mmmmm nnnnn")) << pty().screen_text();
  expect_text(instructions);
  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop CHAT active at 14:05"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop CHAT ended at 14:05"), std::string::npos) << log;

  pty().send(f8);
  EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
  EXPECT_NE(caller_log().find("      Automatic Disconnect Completed!"), std::string::npos);
  EXPECT_EQ(pty().screen_text().find("Automatic Disconnect"), std::string::npos);
}

TEST_F(SysopE2E, SwitchesTimeAndTypedTextComeBackAtExit) {
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text(instructions);
  for (const char* k : {f2, f3, f4, f7, alt_x, alt_n, up, up, down}) key(k);
  pty().send("\r");
  expect_text("Enter digit number one");
  key(shift_f3);  // types "1" and Enter
  play_from_the_second_number();

  const std::string sys = bbs.read_file("PCB/PCBOARD.SYS");
  ASSERT_GE(sys.size(), 128u);
  EXPECT_EQ(sys.substr(0, 9), "-1-1-1 0N") << "display, printer, page bell, alarm, sysop next";
  const int left = static_cast<uint8_t>(sys[109]) | (static_cast<uint8_t>(sys[110]) << 8);
  EXPECT_EQ(left, 60) << "55 left at 14:05, five more";
  const std::string users = bbs.read_file("PCB/MAIN/USERS");
  EXPECT_EQ(static_cast<uint8_t>(users[400 + 107]), 20) << "F2 left the caller at the keyboard alone";
  EXPECT_EQ(caller_log().find("Lock-Out"), std::string::npos);
}

TEST_F(SysopE2E, ViewsNodeListAndOneChatRequest) {
  bbs.write_file("PCB/MAIN/USERNET.DAT",
                 node_record('2', "1 ", "JANE ROE") + node_record(' ', "2 ", "SYSOP") +
                     node_record('A', "3 ", "MAX MUSTER"));
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text("(JANE ROE) on node (1) wants to CHAT with you!");
  expect_text(instructions);
  pty().send(home);
  expect_text("F2=Lkout F3=Print");
  pty().send(page_up);
  expect_text(" Areas: ");
  pty().send(page_down);
  expect_text("P/W: ************");
  pty().send(alt_m);
  expect_text("Available for Chat");
  expect_text("MAX MUSTER");
  // The list covers the caller's game here (he is at this keyboard): it
  // stays until Enter, and the screen comes back as it stood.
  expect_text("Press (Enter) to continue:");
  pty().send("\r");
  ASSERT_TRUE(pty().wait_for_text_gone("MAX MUSTER")) << pty().screen_text();
  expect_text(instructions);
  pty().send("\r");
  expect_text("Enter digit number one");
  pty().pump(11000);  // past the polling interval
  pty().send("1\r");
  expect_text("Enter digit number two");
  // The vault has cleared the first notice; a line input after the
  // polling interval gives none again.
  EXPECT_EQ(count_of(pty().screen_text(), "wants to CHAT"), 0u) << pty().screen_text();
  pty().send("1\r");
  expect_text("Enter digit number three");
  pty().send("1\r");
  expect_text("Press Enter to Return to BBS:");
  pty().send("\r");
  EXPECT_EQ(pty().wait_exit(), 0);
}

TEST_F(SysopE2E, GamePlayedFromAFileOfAnswers) {
  bbs.write_file("NODE/ANSWERS.TXT", "\r1\r1\r1\r\r");
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text(instructions);
  pty().send(alt_i);
  expect_text("Input from what file:");
  pty().send("answers.txt\r");
  EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
  EXPECT_NE(caller_log().find("broke the vault"), std::string::npos) << caller_log();
}

// F5 starts nothing unless the sysop has switched the shell on: one line
// on his screen says how, and the game goes on.
TEST_F(SysopE2E, ShellIsOffUnlessSwitchedOn) {
  const fs::path script = bbs.root() / "shell.sh";
  bbs.write_file("shell.sh", "#!/bin/sh\ntouch " + (bbs.root() / "ran.txt").string() + "\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(start({"COMSPEC=" + script.string()}));
  expect_text(instructions);
  pty().send(f5);
  expect_text("F5 is off: set OSTSHELL=ON in the door's environment to switch the shell on.");
  pty().send("\r");
  play_to_the_end();
  EXPECT_FALSE(bbs.exists("ran.txt"));
}

TEST_F(SysopE2E, ShellOnTheSysopsTerminal) {
  const fs::path script = bbs.root() / "shell.sh";
  bbs.write_file("shell.sh",
                 "#!/bin/sh\n"
                 "(exec ls -l /proc/self/fd) > " + (bbs.root() / "fds.txt").string() +
                     "\ncd /\necho IN THE SHELL\nread answer\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(start({"COMSPEC=" + script.string(), "OSTSHELL=ON"}));
  expect_text(instructions);
  pty().send(f5);
  expect_text("IN THE SHELL");
  EXPECT_TRUE(pty().echoes()) << "the shell gets the terminal in its normal mode";
  pty().send("exit\r");
  // The screen as it stood before the shell, the shell's text gone.
  ASSERT_TRUE(pty().wait_for_text_gone("IN THE SHELL")) << pty().screen_text();
  expect_text(instructions);
  EXPECT_FALSE(pty().echoes());
  pty().send("\r");
  play_to_the_end();

  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop exited to DOS at 14:05"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop back from DOS at 14:05"), std::string::npos) << log;
  // What a program of the shell inherits: beyond the terminal only what
  // the lister opened itself (the directory it lists, and the shared memory
  // of the clock library that every test program has preloaded).
  const std::string fds = bbs.read_file("fds.txt");
  std::stringstream lines(fds);
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    ++listed;
    const std::string fd = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
    if (std::stoi(fd) <= 2) continue;
    EXPECT_TRUE(line.find("/fd") != std::string::npos || line.find("faketime") != std::string::npos)
        << fds;
  }
  EXPECT_GE(listed, 3) << fds;
}

}  // namespace
