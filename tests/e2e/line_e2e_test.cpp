// A remote caller on each kind of line a BBS hands a door, end to end: the
// real tmbldoor under faketime in a scratch BBS, the caller's end of the
// line held by the test and read through libvterm as a CP437 terminal, the
// sysop's screen on the door's own pty. Whole games on an inherited socket,
// a telnet socket (with commands in the middle of the typing, and with
// Debian's own telnet client), a pty by its path, standard input and
// output, and the door's own terminal named as /dev/tty or by its path; a
// caller who vanishes or is ended by a signal; XON/XOFF and the cancel key
// on a socket with small buffers; a caller on the door's own terminal
// whose function keys reach nothing of the sysop's; and function keys,
// arrows, Alt keys, a lone Esc and Enter as CR NUL at the game's prompts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr size_t sys_size = 128;
constexpr size_t sys_blanked_from = 9;
const std::vector<std::string> remote_arguments = {"TMBLER.CNF", "C:\\PCB"};
const std::vector<std::string> running_clock = {"1990-06-29 14:05:00"};
constexpr const char* caller_log_name = "PCB/MAIN/CALLER2";
// The vault's top row as a CP437 terminal shows it.
constexpr const char* vault_top = "\u250c\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u252c";
constexpr int vanish_bound_ms = 20000;
// The combination is 1 1 1.
constexpr const char* game_configuration =
    "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n";

// own_tty and own_pty_path: the caller on the door's own terminal (as on
// stdio), COMDEV naming it as /dev/tty or by its /dev/pts path.
enum class line_form { descriptor, telnet, pty_path, stdio, own_tty, own_pty_path };

// The caller is on the terminal the door runs on: it has no sysop's terminal.
bool on_the_doors_terminal(line_form form) {
  return form == line_form::stdio || form == line_form::own_tty || form == line_form::own_pty_path;
}

// Our child named tmbldoor: the door on the sysop's pty.
pid_t door_child() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string number = entry.path().filename().string();
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (process_runs(std::stoi(number), line.substr(open + 1, close - open - 1), "tmbldoor") &&
        std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid()) {
      return static_cast<pid_t>(std::stol(number));
    }
  }
  return -1;
}

void set_cloexec(int fd, bool on) { fcntl(fd, F_SETFD, on ? FD_CLOEXEC : 0); }

// A socket listening on the loopback address; its port in `port`.
int listen_on_loopback(int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// A connected TCP pair on the loopback address: {door's end, caller's end}.
bool tcp_pair(int fds[2]) {
  int port = 0;
  const int listener = listen_on_loopback(port);
  if (listener < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  fds[1] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = connect(fds[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  fds[0] = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  return fds[0] >= 0;
}

class LineE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(node());
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.write_pcboard_dat();
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    john.page_length = 0;  // listings run without "More:"
    bbs.write_users({sysop, john});
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the line tests.\r\n");
    bbs.write_file("NODE/TMBLER.HLP", "@X0EHow to play: guess three numbers.\r\n");
    bbs.write_file("NODE/TMBLER.CNF", game_configuration);
    caller.logon_minute = 14 * 60;
    caller.logon_time = "14:00";
    caller.connection = "38400";  // at the port's speed: the modem gets 2 seconds
  }
  void TearDown() override {
    if (door_pid_ > 0) (void)wait_exit_of(door_pid_, 1);
  }

  fs::path node() const { return bbs.root() / "NODE"; }

  // The door for the caller on a line of the given form; the sysop's
  // terminal is a pty of its own except on the door's own terminal, where
  // the door has none.
  void start(line_form form, std::vector<std::string> extra_environment = {}) {
    sys_before = bbs_fixture::pcboard_sys(caller);
    bbs.write_pcboard_sys(sys_before);
    pty_options o = door_pty_options(faketime_, running_clock, remote_arguments, node(), bbs.root());
    for (std::string& e : extra_environment) o.environment.push_back(e);
    int fds[2] = {-1, -1};
    switch (form) {
      case line_form::descriptor:
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        break;
      case line_form::telnet:
        ASSERT_TRUE(tcp_pair(fds));
        break;
      case line_form::pty_path:
      case line_form::stdio:
      case line_form::own_tty:
      case line_form::own_pty_path:
        ASSERT_EQ(openpty(&fds[1], &fds[0], nullptr, nullptr, nullptr), 0);
        set_cloexec(fds[1], true);
        set_cloexec(fds[0], true);
        break;
    }
    if (small_buffers) {
      int small = 4096;
      setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    if (form == line_form::descriptor || form == line_form::telnet) {
      set_cloexec(fds[0], false);  // handed to the door
      o.environment.push_back(std::string(form == line_form::telnet ? "COMDEV=telnet:" : "COMDEV=fd:") +
                              std::to_string(fds[0]));
    } else if (form == line_form::pty_path || form == line_form::own_pty_path) {
      o.environment.push_back(std::string("COMDEV=") + ttyname(fds[0]));
    } else if (form == line_form::own_tty) {
      o.environment.push_back("COMDEV=/dev/tty");
    } else {
      o.environment.push_back("COMDEV=stdio");
    }
    caller_ = std::make_unique<caller_screen>(50, 80);
    caller_->attach(fds[1], form == line_form::telnet);
    if (on_the_doors_terminal(form)) {
      door_pid_ = start_on_terminal(o, fds[0]);
      ASSERT_GT(door_pid_, 0);
    } else {
      sysop_ = std::make_unique<pty_terminal>();
      ASSERT_TRUE(sysop_->start(o)) << sysop_->error();
    }
    close(fds[0]);
  }

  // The program's end: its exit code.
  int wait_exit(int timeout_ms = pty_default_timeout_ms) {
    if (sysop_) return sysop_->wait_exit(timeout_ms);
    const int code = wait_exit_of(door_pid_, timeout_ms);
    door_pid_ = -1;
    return code;
  }

  void expect_caller_text(std::string_view text) {
    ASSERT_TRUE(caller_end().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << caller_end().screen_text();
  }
  void answer(std::string_view question, std::string_view keys) {
    expect_caller_text(question);
    caller_end().send(std::string(keys) + "\r");
  }

  void play_and_win(line_form form) {
    answer("Do you need instructions: (Enter)=no?", "");
    expect_caller_text("Enter digit number one");
    if (form == line_form::telnet) {
      // Negotiation and a subnegotiation in the middle of the typing, a
      // 255 doubled, and Enter as CR NUL.
      caller_end().send("\xff\xfd\x18" "1\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\r\x00"s);
      answer("Enter digit number two", "\xff\xfb\x1f" "1");
      answer("Enter digit number three", "1\xff\xf1");
    } else {
      answer("Enter digit number one", "1");
      answer("Enter digit number two", "1");
      answer("Enter digit number three", "1");
    }
    ASSERT_TRUE(caller_end().wait_for_bytes("You've broke into the vault!")) << caller_end().screen_text();
    answer("Press Enter to Return to BBS:", "");
  }

  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }
  std::string blanked_sys() const {
    return sys_before.substr(0, sys_blanked_from) + std::string(sys_size - sys_blanked_from, ' ');
  }

  caller_screen& caller_end() { return *caller_; }
  // The text after the question on the caller's screen, trimmed.
  std::string typed_after(std::string_view question) const {
    for (int row = 0; row < 50; ++row) {
      const std::string text = caller_->row_text(row);
      const size_t at = text.find(question);
      if (at == std::string::npos) continue;
      std::string rest = text.substr(text.find(':', at) + 1);
      rest.erase(0, rest.find_first_not_of(' '));
      return rest.substr(0, rest.find_last_not_of(' ') + 1);
    }
    return "(not on the screen)";
  }

  bbs_fixture bbs;
  bbs_user john;
  bbs_caller caller;
  std::string sys_before;
  bool small_buffers = false;
  std::unique_ptr<caller_screen> caller_;
  std::unique_ptr<pty_terminal> sysop_;
  pid_t door_pid_ = -1;
  std::string faketime_;
};

class LineForms : public LineE2E, public ::testing::WithParamInterface<line_form> {};

TEST_P(LineForms, ARemoteCallerWinsAWholeGame) {
  const line_form form = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(form));
  play_and_win(form);
  EXPECT_EQ(wait_exit(), 0) << (sysop_ ? sysop_->screen_text() : caller_end().screen_text());
  EXPECT_NE(caller_end().screen_text().find(vault_top), std::string::npos)
      << "the vault in code page 437\n" << caller_end().screen_text();
  EXPECT_EQ(caller_end().received().find("\xe2\x94"), std::string::npos) << "no UTF-8 reaches the caller";
  if (on_the_doors_terminal(form)) {
    EXPECT_EQ(caller_end().raw().rfind("\x1b[0;1;31mTumbler v2.2", 0), 0u)
        << "the door's own output first: nothing of the sysop's mirror reaches the caller";
  }
  if (form == line_form::telnet) {
    EXPECT_EQ(caller_end().raw().rfind("\xff\xfb\x01\xff\xfb\x03", 0), 0u) << "WILL ECHO, WILL SGA first";
    EXPECT_NE(caller_end().raw().find("\xff\xfc\x18"), std::string::npos) << "WONT TERMINAL-TYPE";
    EXPECT_NE(caller_end().raw().find("\xff\xfe\x1f"), std::string::npos) << "DONT NAWS";
  }
  if (sysop_) {
    EXPECT_NE(sysop_->screen_text().find(vault_top), std::string::npos) << sysop_->screen_text();
    EXPECT_NE(sysop_->screen_text().find("Returning to: THE VAULT BBS"), std::string::npos);
  }
  EXPECT_EQ(caller_log(), std::string("      JOHN DOE broke the vault!").append(62 - 31, ' ') + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryForm, LineForms,
                         ::testing::Values(line_form::descriptor, line_form::telnet, line_form::pty_path,
                                           line_form::stdio, line_form::own_tty, line_form::own_pty_path),
                         [](const ::testing::TestParamInfo<line_form>& info) {
                           switch (info.param) {
                             case line_form::descriptor: return std::string("InheritedSocket");
                             case line_form::telnet: return std::string("TelnetSocket");
                             case line_form::pty_path: return std::string("PtyByPath");
                             case line_form::own_tty: return std::string("OwnTerminalAsDevTty");
                             case line_form::own_pty_path: return std::string("OwnTerminalByPath");
                             default: return std::string("StandardInputAndOutput");
                           }
                         });

// The caller vanishes at the first guess, or the BBS ends the door: the
// door logs the caller off itself and ends soon.
TEST_F(LineE2E, ACallerWhoIsGoneIsLoggedOffByTheDoor) {
  struct row {
    const char* name;
    line_form form;
    int signal_number;  // 0: the caller's side hangs up
    bool carrier_lost_logged;
  };
  const row rows[] = {
      {"the socket closes", line_form::descriptor, 0, true},
      {"the pty's other side hangs up", line_form::pty_path, 0, true},
      {"standard input's pty hangs up", line_form::stdio, 0, true},
      {"the door's own pty, named /dev/tty, hangs up", line_form::own_tty, 0, true},
      {"the door's own pty, named by its path, hangs up", line_form::own_pty_path, 0, true},
      {"SIGHUP on a stdio line", line_form::stdio, SIGHUP, true},
      {"SIGTERM", line_form::stdio, SIGTERM, true},
      // The host ends a socket caller's door, its sysop's terminal still there.
      {"SIGHUP with the caller on a socket", line_form::descriptor, SIGHUP, true},
      {"SIGHUP with the caller on a telnet socket", line_form::telnet, SIGHUP, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node() / "TMBLER.DAT");
    sysop_.reset();
    ASSERT_NO_FATAL_FAILURE(start(r.form));
    answer("Do you need instructions: (Enter)=no?", "");
    expect_caller_text("Enter digit number one");
    if (r.signal_number == 0) {
      caller_end().hang_up();
    } else {
      const pid_t pid = sysop_ ? door_child() : door_pid_;
      ASSERT_TRUE(signal_child(pid, r.signal_number));
    }
    EXPECT_EQ(wait_exit(vanish_bound_ms), 0);
    const std::string log = caller_log();
    EXPECT_EQ(log.find("      Carrier Lost ...") == 0, r.carrier_lost_logged) << log;
    EXPECT_NE(log.find("      Minutes Used: "), std::string::npos) << log;
    EXPECT_NE(log.find("(2) JOHN DOE Off Abnormally"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(62, '*')), std::string::npos) << log;
    EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), blanked_sys());
  }
}

// The sysop's terminal (the door's controlling terminal) hanging up while
// the caller is on a socket takes only the sysop's screen away: the
// kernel's SIGHUP leaves the caller playing on.
TEST_F(LineE2E, TheSysopsTerminalHangingUpLeavesTheCallerOn) {
  OST_SKIP_WHERE_EMULATION_FAILS();
  ASSERT_NO_FATAL_FAILURE(start(line_form::descriptor));
  expect_caller_text("Do you need instructions: (Enter)=no?");
  sysop_->hang_up();
  caller_end().pump(500);
  play_and_win(line_form::descriptor);
  EXPECT_EQ(wait_exit(), 0) << caller_end().screen_text();
  EXPECT_EQ(caller_log().find("Carrier Lost"), std::string::npos) << caller_log();
  EXPECT_NE(caller_log().find("JOHN DOE broke the vault!"), std::string::npos) << caller_log();
}

// A megabyte of every byte value and bursts of escape sequences at a
// prompt: the door takes what its ring holds, drops the rest, and plays on
// to a normal end with whatever keys it got.
TEST_F(LineE2E, AFloodAtAPromptHoldsNothing) {
  ASSERT_NO_FATAL_FAILURE(start(line_form::descriptor));
  expect_caller_text("Do you need instructions: (Enter)=no?");
  std::string flood;
  for (int i = 0; flood.size() < 1000000; ++i) {
    flood += static_cast<char>(i % 256);
    if (i % 97 == 0) flood += "\x1b[A\x1b[15~\x1bOP\x1b[";
  }
  caller_end().send(flood);
  // Whatever the door made of it, Enter now and then takes it to its end.
  int code = -2;
  for (int i = 0; i < 60 && code == -2; ++i) {
    caller_end().send("\r");
    caller_end().pump(500);
    const int exit_code = sysop_->wait_exit(1);
    if (exit_code != -1) code = exit_code;
  }
  EXPECT_EQ(code, 0) << caller_end().screen_text();
  EXPECT_NE(bbs.read_file("PCB/PCBOARD.SYS"), blanked_sys()) << "a normal end, not a drop";
}

// A long listing on a socket with small buffers: Ctrl-S holds it, the next
// key lets it go on and is no input; Ctrl-K drops what is pending and ends
// the listing.
TEST_F(LineE2E, FlowControlOnASocket) {
  std::string help;
  for (int i = 1; i <= 1500; ++i) help += "@X0EHelp line " + std::to_string(i) + " of the long listing.\r\n";
  help += "END OF HELP\r\n";
  bbs.write_file("NODE/TMBLER.HLP", help);
  small_buffers = true;

  ASSERT_NO_FATAL_FAILURE(start(line_form::descriptor));
  answer("Do you need instructions: (Enter)=no?", "Y");
  ASSERT_TRUE(caller_end().wait_for_bytes("Help line 20 ")) << caller_end().screen_text();
  caller_end().send("\x13");
  // What was on its way drains; then nothing more comes.
  size_t seen = 0;
  for (int i = 0; i < 100 && (i == 0 || caller_end().received().size() != seen); ++i) {
    seen = caller_end().received().size();
    caller_end().pump(500);
  }
  caller_end().pump(1500);
  EXPECT_EQ(caller_end().received().size(), seen) << "the output is held";
  EXPECT_EQ(caller_end().received().find("END OF HELP"), std::string::npos);
  caller_end().send("5");
  expect_caller_text("Press (Enter) to continue:");
  EXPECT_NE(caller_end().received().find("END OF HELP"), std::string::npos);
  caller_end().pump(500);
  EXPECT_EQ(typed_after("Press (Enter) to continue"), "") << "the resuming key is not input";
  caller_end().send("\r");
  expect_caller_text("Enter digit number one");
  sysop_.reset();  // the door ends with its terminal

  fs::remove(node() / "TMBLER.DAT");  // the same caller may play again
  ASSERT_NO_FATAL_FAILURE(start(line_form::descriptor));
  answer("Do you need instructions: (Enter)=no?", "Y");
  ASSERT_TRUE(caller_end().wait_for_bytes("Help line 20 ")) << caller_end().screen_text();
  caller_end().send("\x0b");
  answer("Press (Enter) to continue:", "");
  expect_caller_text("Enter digit number one");
  EXPECT_NE(caller_end().received().find("^K"), std::string::npos);
  EXPECT_EQ(caller_end().received().find("END OF HELP"), std::string::npos) << "the listing stopped";
}

// Function keys, Alt keys and the sysop's keys typed by a caller on the
// door's own terminal (standard input, or COMDEV naming it as /dev/tty or
// by its path) are the caller's keys: no shell even with the shell
// switched on, no lock-out, no flag, and none of the sysop's status rows
// on his screen.
TEST_F(LineE2E, ACallerOnTheDoorsOwnTerminalReachesNothingOfTheSysops) {
  const fs::path marker = bbs.root() / "SHELL_RAN";
  bbs.write_file("shell.sh", "#!/bin/sh\ntouch " + marker.string() + "\n");
  fs::permissions(bbs.root() / "shell.sh", fs::perms::owner_all);
  // The vault stays open after a win, for the next row's caller.
  std::string open_vault = game_configuration;
  open_vault.replace(open_vault.find("TUMBLERS\r\nY"), 11, "TUMBLERS\r\nN");
  bbs.write_file("NODE/TMBLER.CNF", open_vault);
  struct row {
    const char* name;
    line_form form;
  };
  const row rows[] = {
      {"standard input and output", line_form::stdio},
      {"COMDEV=/dev/tty", line_form::own_tty},
      {"COMDEV naming the door's own pty", line_form::own_pty_path},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node() / "TMBLER.DAT");
    ASSERT_NO_FATAL_FAILURE(
        start(r.form, {"COMSPEC=" + (bbs.root() / "shell.sh").string(), "OSTSHELL=ON"}));
    expect_caller_text("Do you need instructions: (Enter)=no?");
    // F5 (shell), F2 (lock-out), F8 (dump), Alt-X, Alt-N, Ctrl-K as the
    // xterm and the Linux console send them.
    caller_end().send("\x1b[15~\x1bOQ\x1b[19~\x1bx\x1bn\x1b[[E");
    caller_end().pump(1000);
    caller_end().send("\r");
    expect_caller_text("Enter digit number one");
    answer("Enter digit number one", "1");
    answer("Enter digit number two", "1");
    answer("Enter digit number three", "1");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(wait_exit(), 0) << caller_end().screen_text();
    EXPECT_FALSE(fs::exists(marker)) << "no shell ran";
    const std::string seen = caller_end().received();
    for (const char* sysops : {"#On=", "JOHN DOE - ", "(Home)=Help", "Sysop exited to DOS"}) {
      EXPECT_EQ(seen.find(sysops), std::string::npos) << sysops << "\n" << caller_end().screen_text();
    }
    EXPECT_EQ(caller_log().find("Lock-Out"), std::string::npos) << caller_log();
    EXPECT_EQ(caller_log().find("Disconnect"), std::string::npos) << caller_log();
    EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS").substr(0, sys_blanked_from + 4),
              sys_before.substr(0, sys_blanked_from + 4))
        << "PCBOARD.SYS written back as for a normal end";
    fs::remove(marker);
  }
}

// What a caller's terminal sends for one key is one key, on a plain
// socket and on the door's own terminal: F1 (as a VT220 sends it, which
// once typed "[1" into the digit's field), an arrow and Alt-X at a prompt
// leave the answer as it was; a lone Esc still erases it; Enter as a
// telnet client sends it (CR NUL) through a host that passes the NUL on
// is Enter, with no refusal after it.
TEST_F(LineE2E, ACallersKeysAreKeysAtAPrompt) {
  constexpr const char* refused_key_answer = "\x18\x18\x18\b\b\b   \b\b\b";
  // The vault stays open after a win, for the next row's caller.
  std::string open_vault = game_configuration;
  open_vault.replace(open_vault.find("TUMBLERS\r\nY"), 11, "TUMBLERS\r\nN");
  bbs.write_file("NODE/TMBLER.CNF", open_vault);
  for (line_form form : {line_form::descriptor, line_form::stdio}) {
    SCOPED_TRACE(form == line_form::descriptor ? "socket" : "the door's own terminal");
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node() / "TMBLER.DAT");
    ASSERT_NO_FATAL_FAILURE(start(form));
    answer("Do you need instructions: (Enter)=no?", "");
    expect_caller_text("Enter digit number one");
    caller_end().send("1\x1b[11~\x1b[A\x1bx");
    caller_end().pump(500);
    EXPECT_EQ(typed_after("Enter digit number one"), "1") << caller_end().screen_text();
    caller_end().send("\r\0"s);
    expect_caller_text("Enter digit number two");
    caller_end().send("5\x1b");
    caller_end().pump(500);  // nothing after the Esc: it is the Esc key
    EXPECT_EQ(typed_after("Enter digit number two"), "") << caller_end().screen_text();
    caller_end().send("1\r\0"s);
    expect_caller_text("Enter digit number three");
    caller_end().send("\x1bOP1\x1b[D\x1b[6~\r\0"s);
    ASSERT_TRUE(caller_end().wait_for_bytes("You've broke into the vault!")) << caller_end().screen_text();
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(wait_exit(), 0) << caller_end().screen_text();
    EXPECT_EQ(caller_end().received().find(refused_key_answer), std::string::npos) << "a key refused";
    EXPECT_EQ(caller_log(), std::string("      JOHN DOE broke the vault!").append(62 - 31, ' ') + "\r\n");
    sysop_.reset();  // the next row's door has none, or one of its own
  }
}

// Debian's telnet client, connected straight to the door: it goes into
// character mode (no local echo) and the caller plays through it.
TEST_F(LineE2E, DebiansTelnetClientPlaysAGame) {
  const std::string telnet = program_on_path("telnet");
  ASSERT_FALSE(telnet.empty()) << "telnet is needed (./test installs it)";
  int port = 0;
  const int listener = listen_on_loopback(port);
  ASSERT_GE(listener, 0);
  pty_options client;
  client.program = telnet;
  client.arguments = {"127.0.0.1", std::to_string(port)};
  client.environment = pty_default_environment();
  client.rows = 50;
  pty_terminal caller_terminal;
  ASSERT_TRUE(caller_terminal.start(client)) << caller_terminal.error();
  // The BBS's part: the call accepted, handed to the door.
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  close(listener);

  sys_before = bbs_fixture::pcboard_sys(caller);
  bbs.write_pcboard_sys(sys_before);
  pty_options o = door_pty_options(faketime_, running_clock, remote_arguments, node(), bbs.root());
  o.environment.push_back("COMDEV=telnet:" + std::to_string(accepted));
  sysop_ = std::make_unique<pty_terminal>();
  ASSERT_TRUE(sysop_->start(o)) << sysop_->error();
  close(accepted);

  auto answer_on_client = [&](std::string_view question, std::string_view keys) {
    ASSERT_TRUE(caller_terminal.wait_for_text(question)) << caller_terminal.screen_text();
    caller_terminal.send(std::string(keys) + "\r");
  };
  answer_on_client("Do you need instructions: (Enter)=no?", "");
  answer_on_client("Enter digit number one", "1");
  EXPECT_FALSE(caller_terminal.echoes()) << "the client is in character mode";
  answer_on_client("Enter digit number two", "1");
  answer_on_client("Enter digit number three", "1");
  answer_on_client("Press Enter to Return to BBS:", "");
  EXPECT_EQ(sysop_->wait_exit(), 0) << sysop_->screen_text();
  EXPECT_TRUE(caller_terminal.wait_for_text("You win A golden key !!!")) << caller_terminal.screen_text();
}

}  // namespace

namespace {

std::string as_utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) cp437_append_utf8(out, static_cast<uint8_t>(c));
  return out;
}

// OSTUTF8=ON: a caller whose terminal program is set to UTF-8 sees the
// vault's box characters and the opening screen's blocks, and the line
// carries exactly the same game as without the setting, in UTF-8. Without
// it the line carries code page 437 as always, the debug capture and the
// sysop's screen are the same either way. The opening screen holds a 255:
// a no-break space in UTF-8, a doubled 255 on telnet in code page 437.
TEST_F(LineE2E, UTF8ForTheCallerIsASettingOffByDefault) {
  const std::string blocks = "\xdb\xdb\xb1\xb2\xdc\xdf\xff";
  for (line_form form : {line_form::descriptor, line_form::telnet}) {
    std::string line[2], capture[2];
    for (int utf8 = 0; utf8 < 2; ++utf8) {
      SCOPED_TRACE(std::string(form == line_form::telnet ? "telnet" : "socket") + (utf8 ? ", on" : ", off"));
      for (const char* name : {"TMBLER.DAT", "DEBUG2.OUT", "TMBLER.LCK", "TUMBLERS"}) fs::remove(node() / name);
      fs::remove(bbs.root() / caller_log_name);
      bbs.write_file("NODE/TMBLER.SCR", "@X0B" + blocks + " A vault for the line tests.\r\n");
      bbs.write_file("NODE/TMBLER.CNF", game_configuration);  // the last game's winner out again
      sysop_.reset();
      caller_.reset();
      std::vector<std::string> environment = {"OSTDEBUG=ON"};
      if (utf8) environment.push_back("OSTUTF8=on");
      ASSERT_NO_FATAL_FAILURE(start(form, environment));
      caller_end().set_utf8(utf8 != 0);
      expect_caller_text("Do you need instructions");
      const std::string opening = caller_end().screen_text();
      play_and_win(form);
      ASSERT_EQ(wait_exit(), 0) << caller_end().screen_text();
      line[utf8] = caller_end().received();
      capture[utf8] = bbs.read_file("NODE/DEBUG2.OUT");
      const std::string screen = caller_end().screen_text();
      if (utf8) {
        EXPECT_NE(screen.find(vault_top), std::string::npos) << screen;
        // (The test's telnet client makes CR LF one CR, so its opening
        // lines overwrite each other; the vault is drawn by positions.)
        if (form != line_form::telnet) {
          EXPECT_NE(opening.find("\u2588\u2588\u2592\u2593\u2584\u2580"), std::string::npos) << opening;
        }
        EXPECT_NE(line[1].find("\xc2\xa0 A vault"), std::string::npos) << "255 as a no-break space";
        EXPECT_EQ(caller_end().raw().find("\xff\xff"), std::string::npos) << "no 255 to double";
      } else {
        EXPECT_NE(line[0].find(blocks + " A vault"), std::string::npos) << "code page 437 on the line";
        EXPECT_EQ(line[0].find("\xe2\x94"), std::string::npos) << "no UTF-8 reaches the caller";
        if (form == line_form::telnet) {
          EXPECT_NE(caller_end().raw().find("\xff\xff A vault"), std::string::npos) << "255 doubled";
        }
      }
      EXPECT_NE(sysop_->screen_text().find(vault_top), std::string::npos) << sysop_->screen_text();
    }
    EXPECT_EQ(line[1], as_utf8(line[0])) << "the same bytes, converted";
    EXPECT_EQ(capture[1], capture[0]) << "the capture keeps the door's own bytes";
    EXPECT_NE(capture[1].find(blocks), std::string::npos);
  }
}

}  // namespace
