// The sysop's screen and the caller's keeping step through the sysop's
// keys, end to end: the real tmbldoor on a pty as the sysop's screen, the
// caller at that keyboard (LOCAL, or PCBOARD.SYS's "Local" connection) or
// on an inherited socket. After chat, the shell, the node list, input from
// a file and the notices of a key that does nothing, the prompt stands
// where it stood with the typed answer in it, on every screen that shows it.
#include <fcntl.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/xterm_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* instructions = "Do you need instructions: (Enter)=no?";
constexpr const char* entry_one = "Enter digit number one   : ";

using namespace xterm_keys;

class SysopScreensE2E : public ::testing::Test {
 public:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(bbs.root() / "NODE");
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.dat_line(89) = "0";   // no keyboard time-out while the test reads
    bbs.dat_line(119) = "0";  // no printer
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the sysop.\r\n");
    bbs.write_file("NODE/TMBLER.HLP", "How to open it.\r\n");
    // The combination is 1 1 1.
    bbs.write_file("NODE/TMBLER.CNF",
                   "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                   "The Vault\r\nY\r\n");
    write_the_users();
    call.logon_minute = 14 * 60;
    call.logon_time = "14:00";
    call.connection = "Local";
    fs::create_directories(bbs.root() / "PCB" / "MAIN");
    bbs.write_file("PCB/MAIN/USERNET.DAT", node_record('A', "1 ", "SYSOP") + node_record('A', "2 ", "JOHN DOE"));
  }

  // The sysop and the caller (record 2), as a call finds them.
  void write_the_users() {
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    bbs_user john;
    john.page_length = 0;
    bbs.write_users({sysop, john});
  }

  void start(const std::vector<std::string>& arguments, std::vector<std::string> extra = {}, bool socket = false) {
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(call));
    bbs.write_pcboard_dat();
    pty_options o = door_pty_options(faketime_, {"1990-06-29 14:05:00"}, arguments, bbs.root() / "NODE", bbs.root());
    for (std::string& e : extra) o.environment.push_back(std::move(e));
    int fds[2] = {-1, -1};
    if (socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      fcntl(fds[1], F_SETFD, FD_CLOEXEC);
      o.environment.push_back("COMDEV=fd:" + std::to_string(fds[0]));
      caller_ = std::make_unique<caller_screen>(50, 80);
      caller_->attach(fds[1]);
    }
    sysop_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(sysop_->start(o)) << sysop_->error();
    if (socket) close(fds[0]);
  }

  void expect_sysop_text(std::string_view text) {
    ASSERT_TRUE(sysop().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << sysop().screen_text();
  }
  void expect_caller_text(std::string_view text) {
    ASSERT_TRUE(caller().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << caller().screen_text();
  }
  // The row of a screen that holds `text`, or -1.
  template <typename Screen>
  static int row_of(const Screen& s, int rows, std::string_view text) {
    for (int row = 0; row < rows; ++row)
      if (s.row_text(row).find(text) != std::string::npos) return row;
    return -1;
  }
  void pump_both(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      sysop().pump(caller_ ? 10 : 20);
      if (caller_) caller().pump(10);
    }
  }
  // Pumps both sides until the prompt on the row of the cursor reads
  // `prompt` followed by `typed`, on the sysop's screen and the caller's
  // (a slow machine may take a while); false when it never does.
  bool wait_for_answer(std::string_view prompt, std::string_view typed) {
    const std::string want = std::string(prompt) + std::string(typed);
    const auto shows = [&want](const auto& screen) {
      return screen.row_text(screen.cursor_row()).rfind(want, 0) == 0 &&
             screen.cursor_column() == static_cast<int>(want.size());
    };
    for (int i = 0; i < 1000; ++i) {
      if (shows(sysop()) && (!caller_ || shows(caller()))) return true;
      pump_both(20);
    }
    return false;
  }

  pty_terminal& sysop() const { return *sysop_; }
  caller_screen& caller() const { return *caller_; }
  // Pumps the caller's side until the door has ended; its exit code.
  int caller_side_until_exit() {
    int code = -1;
    for (int i = 0; i < 600 && (code = sysop().wait_exit(100)) == -1; ++i) caller().pump(10);
    caller().pump(200);
    return code;
  }

  bbs_fixture bbs;
  bbs_caller call;
  std::unique_ptr<pty_terminal> sysop_;
  std::unique_ptr<caller_screen> caller_;
  std::string faketime_;
};

struct key_case {
  const char* name;
  std::vector<std::string> environment;
  // The key and what answers it; `local`: the caller is at this keyboard.
  std::function<void(SysopScreensE2E&, bool local)> press;
};

const char* const shell_on[] = {"OSTSHELL=ON", "COMSPEC=/bin/true", "SHELL=/bin/true"};

// A digit typed, a sysop's key that writes over the screen, another digit:
// both land in the first number's prompt, the cursor behind them, on the
// caller's screen and the sysop's; the try reads them as one number. With
// the caller at this keyboard the whole vault comes back as it stood.
TEST_F(SysopScreensE2E, TheCursorAndTheTypedAnswerComeBackInEveryMode) {
  const std::vector<key_case> keys = {
      {"Alt-M", {}, [](SysopScreensE2E& t, bool local) {
         t.sysop().send(alt_m);
         t.expect_sysop_text("JOHN DOE");
         if (local) {
           t.expect_sysop_text("Press (Enter) to continue");
           t.sysop().send("\r");
         }
         t.pump_both(1000);
       }},
      {"F10", {shell_on[0]}, [](SysopScreensE2E& t, bool) {
         t.sysop().send(f10);
         t.expect_sysop_text("Press (ESC) to exit chat mode.");
         t.sysop().send("\x1b");
         t.pump_both(1000);
       }},
      {"F5, the shell", {shell_on[0], shell_on[1], shell_on[2]}, [](SysopScreensE2E& t, bool) {
         t.sysop().send(f5);
         t.pump_both(1500);
       }},
      {"F5 switched off", {}, [](SysopScreensE2E& t, bool local) {
         t.sysop().send(f5);
         t.expect_sysop_text("F5 is off");
         t.pump_both(local ? 4000 : 800);
       }},
      {"Alt-I", {}, [](SysopScreensE2E& t, bool) {
         t.sysop().send(alt_i);
         t.expect_sysop_text("Input from what file");
         t.sysop().send("\r");
         t.pump_both(800);
       }},
  };
  struct mode {
    const char* name;
    std::vector<std::string> arguments;
    bool socket;
  };
  const mode modes[] = {{"LOCAL", {"TMBLER.CNF", "C:\\PCB", "LOCAL"}, false},
                        {"a caller at the board", {"TMBLER.CNF", "C:\\PCB"}, false},
                        {"a caller on a socket", {"TMBLER.CNF", "C:\\PCB"}, true}};
  for (const mode& m : modes) {
    call.connection = m.socket ? "38400" : "Local";
    for (const key_case& k : keys) {
      SCOPED_TRACE(std::string(m.name) + ", " + k.name);
      for (const char* name : {"TMBLER.DAT", "TMBLER.LCK", "TUMBLERS"}) fs::remove(bbs.root() / "NODE" / name);
      caller_.reset();
      ASSERT_NO_FATAL_FAILURE(start(m.arguments, k.environment, m.socket));
      // What the caller types, from his own keyboard.
      const auto type = [&](std::string_view keys) {
        if (m.socket) caller().send(keys); else sysop().send(keys);
      };
      if (m.socket) {
        expect_caller_text(instructions);
      } else {
        expect_sysop_text(instructions);
      }
      type("\r");
      expect_sysop_text(entry_one);
      if (m.socket) expect_caller_text(entry_one);
      const int row = row_of(sysop(), 50, entry_one);
      const std::string prize_row = sysop().row_text(row_of(sysop(), 50, "prize"));
      type("5");
      EXPECT_TRUE(wait_for_answer(entry_one, "5")) << sysop().screen_text();
      k.press(*this, !m.socket);
      type("6");
      EXPECT_TRUE(wait_for_answer(entry_one, "56")) << sysop().screen_text();
      // The sysop's screen: the prompt where the cursor is, with both digits.
      const int at = sysop().cursor_row();
      EXPECT_EQ(sysop().row_text(at).substr(0, 29), std::string(entry_one) + "56") << sysop().screen_text();
      EXPECT_EQ(sysop().cursor_column(), 29) << sysop().screen_text();
      if (m.socket) {
        const int caller_row = row_of(caller(), 50, entry_one);
        EXPECT_EQ(caller().row_text(caller_row).substr(0, 29), std::string(entry_one) + "56") << caller().screen_text();
        EXPECT_EQ(caller().cursor_row(), caller_row) << caller().screen_text();
        EXPECT_EQ(caller().cursor_column(), 29) << caller().screen_text();
      } else {
        EXPECT_EQ(at, row) << sysop().screen_text();
        EXPECT_NE(row_of(sysop(), 50, prize_row), -1) << sysop().screen_text();
      }
      type("\r1\r1\r");
      ASSERT_NO_FATAL_FAILURE(expect_sysop_text("Want to try again"));
      type("N\r");
      expect_sysop_text("Press Enter to Return to BBS:");
      type("\r");
      EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
      EXPECT_NE(bbs.read_file("NODE/TMBLER.DAT").find("#"), std::string::npos);
    }
  }
}

// The keys' notices, on the sysop's screen: the node list without its
// file, input from a file that is not there, the minutes left after Up and
// Down. After a normal end of a
// remote game the status rows are gone from his terminal.
TEST_F(SysopScreensE2E, NoticesOfKeysThatFindNoFile) {
  fs::remove(bbs.root() / "PCB/MAIN/USERNET.DAT");
  call.connection = "38400";
  ASSERT_NO_FATAL_FAILURE(start({"TMBLER.CNF", "C:\\PCB"}, {}, true));
  expect_caller_text(instructions);
  caller().send("\r");
  expect_caller_text(entry_one);
  sysop().send(alt_m);
  expect_sysop_text("No node status file (USERNET.DAT at " + (bbs.root() / "PCB" / "MAIN").string() + ")");
  sysop().send(alt_i);
  expect_sysop_text("Input from what file");
  sysop().send("nosuch.txt\r");
  expect_sysop_text("Input file not found: NOSUCH.TXT");
  expect_sysop_text("(Home)=Help");
  // Up and Down: the minutes left as they are now, on the status rows at
  // once (55 at 14:05 of an hour from 14:00).
  sysop().send("\x1b[A");
  expect_sysop_text("Minutes left: 60");
  sysop().send("\x1b[B");
  expect_sysop_text("Minutes left: 55");
  for (int i = 0; i < 3; ++i) {
    caller().send("1\r");
    pump_both(300);
  }
  expect_caller_text("Press Enter to Return to BBS:");
  caller().send("\r");
  EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  EXPECT_EQ(sysop().screen_text().find("(Home)=Help"), std::string::npos) << sysop().screen_text();
  EXPECT_EQ(sysop().screen_text().find("Sec0="), std::string::npos) << sysop().screen_text();
  for (const char* sysops : {"No node status file", "Input file not found"}) {
    EXPECT_EQ(caller().received().find(sysops), std::string::npos) << sysops;
  }
}

// The lock-out or the dump while the caller types: nothing of the game
// asks him anything after it, and the lock-out's line stands on a line of
// its own on his screen (the dump's is logged, not shown to him).
TEST_F(SysopScreensE2E, ACallerBeingDroppedGetsNoMoreOfTheGame) {
  struct row {
    const char* name;
    const char* key;
    const char* shown;  // to the caller, on a line of its own; null: nothing
  };
  const row rows[] = {{"F2, the lock-out", "\x1bOQ", "Automatic Lock-Out completed!"},
                      {"F8, the dump", "\x1b[19~", nullptr}};
  call.connection = "38400";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const char* name : {"TMBLER.DAT", "TMBLER.LCK", "TUMBLERS"}) fs::remove(bbs.root() / "NODE" / name);
    write_the_users();  // the lock-out before took the caller's level
    ASSERT_NO_FATAL_FAILURE(start({"TMBLER.CNF", "C:\\PCB"}, {}, true));
    expect_caller_text(instructions);
    caller().send("\r");
    expect_caller_text(entry_one);
    caller().send("5");
    pump_both(500);
    const size_t before_key = caller().received().size();
    sysop().send(r.key);
    EXPECT_EQ(caller_side_until_exit(), 0) << sysop().screen_text();
    if (r.shown != nullptr) {
      const int row = row_of(caller(), 50, r.shown);
      ASSERT_NE(row, -1) << caller().screen_text();
      EXPECT_EQ(caller().row_text(row).rfind(r.shown, 0), 0u) << caller().screen_text();
    }
    const std::string after = caller().received().substr(before_key);
    for (const char* game : {"Enter digit number two", "Want to try again", "Press Enter to Return to BBS:",
                             "The latest version", "Returning to:"}) {
      EXPECT_EQ(after.find(game), std::string::npos) << game << "\n" << caller().screen_text();
    }
  }
}

// PCBOARD.DAT asks for the modem off the hook after a drop, and the
// caller is on a pty: a terminal, not a modem. The sysop's dump ends the
// call without a modem command on the caller's screen (six of them and a
// wait for each "OK" before).
TEST_F(SysopScreensE2E, NoModemCommandsReachACallerOnAPty) {
  bbs.dat_line(61) = "-1";  // off the hook after a drop
  call.connection = "38400";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const std::string line = ptsname(master);
  caller_ = std::make_unique<caller_screen>(50, 80);
  caller_->attach(master);
  ASSERT_NO_FATAL_FAILURE(start({"TMBLER.CNF", "C:\\PCB"}, {"COMDEV=" + line}));
  expect_caller_text(instructions);
  caller().send("\r");
  expect_caller_text(entry_one);
  sysop().send("\x1b[19~");  // F8, the dump
  EXPECT_EQ(caller_side_until_exit(), 0) << sysop().screen_text();
  for (const char* modem : {"ATH1M0", "ATH"}) {
    EXPECT_EQ(caller().received().find(modem), std::string::npos) << modem << "\n" << caller().screen_text();
  }
  EXPECT_EQ(sysop().screen_text().find("Going Off-Hook"), std::string::npos) << sysop().screen_text();
}

}  // namespace
