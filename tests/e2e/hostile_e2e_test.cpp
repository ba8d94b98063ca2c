// A hostile caller and a careless setup, end to end: a caller who holds the
// door's output with XOFF and renews the pause before it runs out, on every
// form of line; two doors started at the same frozen instant; one caller
// started on two nodes at once; a terminal named as a BBS file; symbolic
// links of another user in the game's directory; a full disk. Each runs the real
// tmbldoor on ptys in a scratch board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr const char* caller_log_name = "PCB/MAIN/CALLER";
const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};

constexpr size_t play_record_size = 36;
constexpr size_t log_line_size = 64;

// A small tmpfs mounted for one test, unmounted (lazily: a door may still
// sit in it) when the test ends. Empty reason: mounted.
struct small_tmpfs {
  fs::path dir;
  std::string reason;
  small_tmpfs(const fs::path& at, const char* size) : dir(at) {
    if (geteuid() != 0) {
      reason = "mounting a tmpfs needs root";
      return;
    }
    const std::string command = "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + at.string() + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
      reason = "mount could not be run";
      return;
    }
    char buffer[512];
    std::string said;
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
    if (pclose(out) != 0) reason = "mount -t tmpfs failed: " + said;
  }
  ~small_tmpfs() {
    if (reason.empty()) (void)std::system(("umount -l '" + dir.string() + "'").c_str());
  }
  // Fills what is left with a file, so that the next block wanted fails.
  void fill() const {
    FILE* out = std::fopen((dir / "FILLER").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    const std::string block(4096, 'F');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    std::fclose(out);
    for (int size : {1024, 64, 1}) {  // the last bytes of a page
      FILE* more = std::fopen((dir / ("FILLER" + std::to_string(size))).c_str(), "wb");
      if (more == nullptr) break;
      std::setvbuf(more, nullptr, _IONBF, 0);
      const std::string piece(static_cast<size_t>(size), 'F');
      while (std::fwrite(piece.data(), 1, piece.size(), more) == piece.size()) {
      }
      std::fclose(more);
    }
  }
};

int64_t ms_since(clock_type::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - from).count();
}

class HostileE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    bbs.dat_line(90) = "0";   // one caller log for every node
    bbs.dat_line(112) = "0";  // no event to shorten the calls
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    bbs_user john;
    john.page_length = 0;  // listings run without "More:"
    bbs.write_users({sysop, john});
    write_game("NODE", "1");
  }

  // A game directory; the combination is drawn from 1 .. max_number.
  void write_game(const std::string& dir, const std::string& max_number, const std::string& lock = "N") {
    fs::create_directories(bbs.root() / dir);
    bbs.write_file(dir + "/TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n" + max_number + "\r\n3\r\nTUMBLERS\r\n" +
                                            lock + "\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
    bbs.write_file(dir + "/TMBLER.SCR", "@X0BA vault.\r\n");
  }

  // System directory PCBn, its caller JOHN DOE (record 2).
  std::string write_node(int n, const bbs_caller& c) {
    const std::string dir = "PCB" + std::to_string(n);
    fs::create_directories(bbs.root() / dir);
    std::string dat;
    for (const std::string& line : bbs.dat) dat += line + "\r\n";
    bbs.write_file(dir + "/PCBOARD.DAT", dat);
    bbs.write_file(dir + "/PCBOARD.SYS", bbs_fixture::pcboard_sys(c));
    return "C:\\" + dir;
  }
  static bbs_caller local_caller() {
    bbs_caller c;
    c.connection = "Local";  // at the board's keyboard: no serial port
    c.logon_minute = 14 * 60;
    c.logon_time = "14:00";
    return c;
  }

  pty_options options(const std::vector<std::string>& clock, const std::vector<std::string>& arguments,
                      const std::string& dir = "NODE") const {
    return door_pty_options(faketime_, clock, arguments, bbs.root() / dir, bbs.root());
  }
  std::unique_ptr<pty_terminal> start(const pty_options& o) {
    auto term = std::make_unique<pty_terminal>();
    if (!term->start(o)) {
      ADD_FAILURE() << "the door did not start: " << term->error();
      return nullptr;
    }
    return term;
  }
  // One try of 1 1 1 when the play can be recorded, else the refusal; then
  // the way out.
  static void play_or_see_refusal(pty_terminal& door, bool plays) {
    if (plays) {
      answer_on_screen(door, "Do you need instructions: (Enter)=no?", "");
      answer_on_screen(door, "Enter digit number one", "1");
      answer_on_screen(door, "Enter digit number two", "1");
      answer_on_screen(door, "Enter digit number three", "1");
    } else {
      expect_on_screen(door, "The vault cannot keep its records just now.");
    }
    answer_on_screen(door, "Press Enter to Return to BBS:", "");
  }
  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }
  // The door's standard error into `file`, as a BBS keeps it in its log;
  // the pty stays its screen and keyboard.
  static void standard_error_into(pty_options& o, const fs::path& file) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>'" + file.string() + "'"};
    for (const std::string& word : emulated_argv({o.program})) args.push_back(word);
    args.insert(args.end(), o.arguments.begin(), o.arguments.end());
    o.program = "/bin/sh";
    o.arguments = args;
  }

  bbs_fixture bbs;
  std::string faketime_;
};

// A remote caller with two minutes left holds the door's output with XOFF
// in the middle of a long listing and renews the pause (a key, then Ctrl-S)
// every 50 seconds, before the pause's own release: his time limit still
// ends the call, on a socket, a telnet socket and standard input alike.
// The clock runs 20 times as fast.
TEST_F(HostileE2E, XoffRenewedEvery50SecondsCannotHoldTheNode) {
  enum class form { descriptor, telnet, stdio };
  struct row {
    const char* name;
    form line;
  };
  const row rows[] = {{"fd:N", form::descriptor}, {"telnet:N", form::telnet}, {"stdio", form::stdio}};
  constexpr int speed = 20;
  constexpr int renew_ms = 50000 / speed;
  constexpr int bound_ms = 60000;  // ten times the limit at this speed; held for ever before
  std::string help;
  for (int i = 1; i <= 6000; ++i) help += "@X0EHelp line " + std::to_string(i) + " of the long listing.\r\n";
  bbs.write_file("NODE/TMBLER.HLP", help);
  bbs.dat_line(89) = "0";  // no keyboard time-out: the time limit alone
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / "NODE/TMBLER.DAT");
    fs::remove(bbs.root() / caller_log_name);
    bbs_caller c;
    c.logon_minute = 14 * 60 + 5;
    c.logon_time = "14:05";
    c.minutes_allowed = 2;
    const std::string system = write_node(1, c);
    pty_options o = options({"-f", "@1990-06-29 14:05:00 x" + std::to_string(speed)}, {"TMBLER.CNF", system});
    int fds[2] = {-1, -1};
    if (r.line != form::stdio) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      int small = 4096;
      setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      fcntl(fds[1], F_SETFD, FD_CLOEXEC);
      fcntl(fds[1], F_SETFL, O_NONBLOCK);
      o.environment.push_back((r.line == form::telnet ? "COMDEV=telnet:" : "COMDEV=fd:") + std::to_string(fds[0]));
    } else {
      o.environment.push_back("COMDEV=stdio");
    }
    auto door = start(o);
    ASSERT_TRUE(door);
    if (fds[0] >= 0) close(fds[0]);
    std::string received;  // on a socket
    auto caller_sends = [&](const std::string& bytes) {
      if (r.line == form::stdio) {
        door->send(bytes);
      } else {
        (void)!send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
      }
    };
    auto caller_waits_for = [&](const std::string& text) {
      if (r.line == form::stdio) return door->wait_for_text(text, 30000);
      const auto from = clock_type::now();
      char buffer[4096];
      while (received.find(text) == std::string::npos && ms_since(from) < 30000) {
        ssize_t n = read(fds[1], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
        door->pump(n > 0 ? 0 : 20);
      }
      return received.find(text) != std::string::npos;
    };
    ASSERT_TRUE(caller_waits_for("Do you need instructions")) << received << door->screen_text();
    caller_sends("Y\r");
    // Well into the listing (a terminal's screen keeps only its last rows).
    ASSERT_TRUE(caller_waits_for(" of the long listing.")) << received << door->screen_text();
    caller_sends("\x13");
    const auto held = clock_type::now();
    int code = -1;
    auto renewed = clock_type::now();
    while (code == -1 && ms_since(held) < bound_ms) {
      if (ms_since(renewed) >= renew_ms) {
        caller_sends("x\x13");  // any key resumes; Ctrl-S pauses again at once
        renewed = clock_type::now();
      }
      char buffer[4096];
      while (fds[1] >= 0 && read(fds[1], buffer, sizeof buffer) > 0) {
      }
      code = door->wait_exit(100);
    }
    if (fds[1] >= 0) close(fds[1]);
    EXPECT_EQ(code, 0) << "still held after " << ms_since(held) << " ms\n" << door->screen_text();
    EXPECT_NE(caller_log().find("Time Limit Exceeded!"), std::string::npos) << caller_log();
    RecordProperty(std::string("xoff_drop_ms_") + r.name, static_cast<int>(ms_since(held)));
  }
}

// Two doors started at the same instant of a clock that stands still draw
// unrelated combinations: the seed is not the time of day.
TEST_F(HostileE2E, TwoDoorsAtTheSameFrozenInstantDrawDifferentCombinations) {
  write_game("NODE1", "99");
  write_game("NODE2", "99");
  bbs.write_pcboard_dat();
  const std::vector<std::string> frozen = {"-f", "1990-06-29 14:05:00"};
  auto first = start(options(frozen, {"TMBLER.CNF", "C:\\PCB", "LOCAL"}, "NODE1"));
  auto second = start(options(frozen, {"TMBLER.CNF", "C:\\PCB", "LOCAL"}, "NODE2"));
  ASSERT_TRUE(first && second);
  std::vector<std::vector<int>> drawn;
  for (pty_terminal* door : {first.get(), second.get()}) {
    answer_on_screen(*door, "Do you need instructions: (Enter)=no?", "");
    expect_on_screen(*door, "Enter digit number one");
    expect_on_screen(*door, door_sysop_line);
    drawn.push_back(sysop_combination(*door));
  }
  EXPECT_NE(drawn[0], drawn[1]) << "the same combination twice, one in a million by chance";
}

// One caller started on two nodes at the same moment: today's play is
// claimed before the first try, so the second node finds it and refuses.
TEST_F(HostileE2E, OneCallerOnTwoNodesAtOncePlaysOnce) {
  const std::string first_system = write_node(1, local_caller());
  const std::string second_system = write_node(2, local_caller());
  auto first = start(options(running_from_1405, {"TMBLER.CNF", first_system}));
  auto second = start(options(running_from_1405, {"TMBLER.CNF", second_system}));
  ASSERT_TRUE(first && second);
  int playing = 0, refused = 0;
  for (pty_terminal* door : {first.get(), second.get()}) {
    for (int i = 0; i < 200; ++i) {
      door->pump(50);
      const std::string screen = door->screen_text();
      if (screen.find("Do you need instructions") != std::string::npos) {
        ++playing;
        break;
      }
      if (screen.find("You've already played today, JOHN.") != std::string::npos) {
        ++refused;
        break;
      }
    }
  }
  EXPECT_EQ(playing, 1) << first->screen_text() << "\n" << second->screen_text();
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(bbs.read_file("NODE/TMBLER.DAT").size(), 36u);
}

// A terminal named as a BBS file (here a pty of the test's) would hold a
// read for as long as its other side likes: refused at once as no file,
// and SIGTERM ends the sysop's wait that follows within two seconds.
TEST_F(HostileE2E, ATerminalNamedAsAFileIsRefusedAndSigtermEndsTheDoor) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty_path = ptsname(master);
  struct row {
    const char* name;
    bool config;  // named as TMBLER.CNF on the command line; else PCBOARD.SYS links to it
  };
  const row rows[] = {{"TMBLER.CNF", true}, {"PCBOARD.SYS", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / "NODE/$door.err");
    const std::string system = write_node(1, local_caller());
    if (!r.config) {
      fs::remove(bbs.root() / "PCB1/PCBOARD.SYS");
      fs::create_symlink(pty_path, bbs.root() / "PCB1/PCBOARD.SYS");
    }
    auto door = start(options(running_from_1405, {r.config ? pty_path : "TMBLER.CNF", system}));
    ASSERT_TRUE(door);
    expect_on_screen(*door, "(15 second delay) Press (Enter):");
    const auto sent = clock_type::now();
    ASSERT_TRUE(door->signal(SIGTERM));
    EXPECT_EQ(door->wait_exit(10000), 99) << door->screen_text();
    EXPECT_LT(ms_since(sent), 2000);
    EXPECT_NE(bbs.read_file("NODE/$door.err").find("a terminal or device, not a file"), std::string::npos)
        << bbs.read_file("NODE/$door.err");
  }
  close(master);
}

// Links in the game's directory that belong to another user and point at
// a file not his (TMBLER.DAT at a copy of /etc/passwd, a dangling
// TMBLER.LCK, TUMBLERS): nothing is written through them, each refusal
// names the link, and the game that cannot record its play is refused.
TEST_F(HostileE2E, LinksOfAnotherUserAreNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the links to another user (lchown)";
  constexpr uid_t other = 65534;
  const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
  bbs.write_file("PASSWD", passwd);
  const fs::path node = bbs.root() / "NODE";
  auto link = [&](const fs::path& target, const char* name) {
    fs::create_symlink(target, node / name);
    ASSERT_EQ(lchown((node / name).c_str(), other, other), 0);
  };
  struct row {
    const char* name;
    const char* link_name;
    const char* target;  // under the scratch root
    bool plays;
  };
  const row rows[] = {
      {"the play list", "TMBLER.DAT", "PASSWD", false},
      {"the lock file, dangling", "TMBLER.LCK", "NOWHERE", true},
      {"the winner file", "TUMBLERS", "PASSWD", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const char* f : {"TMBLER.DAT", "TMBLER.LCK", "TUMBLERS"}) fs::remove(node / f);
    fs::remove(bbs.root() / caller_log_name);
    write_game("NODE", "1", "Y");
    link(bbs.root() / r.target, r.link_name);
    const std::string system = write_node(1, local_caller());
    auto door = start(options(running_from_1405, {"TMBLER.CNF", system}));
    ASSERT_TRUE(door);
    play_or_see_refusal(*door, r.plays);
    EXPECT_EQ(door->wait_exit(), 0) << door->screen_text();
    EXPECT_EQ(bbs.read_file("PASSWD"), passwd);
    EXPECT_FALSE(bbs.exists("NOWHERE"));
    EXPECT_TRUE(fs::is_symlink(node / r.link_name));
    EXPECT_NE(caller_log().find(std::string("      ") + r.link_name + ": a symbolic link of another user"),
              std::string::npos)
        << caller_log();
  }
}

// The game's directory on a full file system (a small tmpfs), each file
// ending a few bytes before the end of its last block:
// the lines and records that do not fit are left out whole, never torn;
// each failure is named in words once ("TUMBLERS: no space left on the
// device") in the caller log and on standard error, and the door ends
// normally (exit code 0). A play that cannot be
// recorded is refused at the start; one that can is recorded before the
// first try, so that a winner cannot play again.
TEST_F(HostileE2E, AFullDiskTearsNothingAndIsNamedInWords) {
  const fs::path node_dir = bbs.root() / "NODE";
  small_tmpfs disk(node_dir, "256k");
  if (!disk.reason.empty()) GTEST_SKIP() << "no tmpfs for the full disk: " << disk.reason;
  const std::string system = write_node(1, local_caller());
  struct row {
    const char* name;
    size_t play_records;  // in the play list before the game
    bool plays;           // the play is recorded and the game begins
  };
  // 113 records fill 4068 bytes: a 114th crosses the block. 1 leaves room.
  const row rows[] = {{"the play cannot be recorded", 113, false}, {"the play is recorded", 1, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const fs::directory_entry& e : fs::directory_iterator(node_dir)) fs::remove_all(e.path());
    fs::remove(bbs.root() / caller_log_name);
    write_game("NODE", "1");
    std::string list;
    for (size_t i = 0; i < r.play_records; ++i) {
      std::string text = "06-28-90,CALLER " + std::to_string(i);
      text.resize(35, ' ');
      list += "#" + text;
    }
    bbs.write_file("NODE/TMBLER.DAT", list);
    std::string winners = "\r\n";
    while (winners.size() < 4096 - 20) winners += "@X0EAN OLD WINNER @X0Cbroke the vault.\r\n";
    winners.resize(4096 - 20);
    bbs.write_file("NODE/TUMBLERS", winners);
    const std::string config = bbs.read_file("NODE/TMBLER.CNF");
    ASSERT_NO_FATAL_FAILURE(disk.fill());

    const fs::path errors = bbs.root() / "stderr.txt";
    fs::remove(errors);
    pty_options o = options(running_from_1405, {"TMBLER.CNF", system});
    standard_error_into(o, errors);
    auto door = start(o);
    ASSERT_TRUE(door);
    play_or_see_refusal(*door, r.plays);
    EXPECT_EQ(door->wait_exit(), 0) << door->screen_text();
    const std::string screen = door->screen_text();
    const std::string log = caller_log();
    EXPECT_EQ(log.size() % log_line_size, 0u) << log;
    if (r.plays) {
      // The winner line and the configuration could not be written.
      EXPECT_EQ(count_of(log, "      TUMBLERS: no space left on the device"), 1u) << log;
      EXPECT_EQ(count_of(log, "      TMBLER.CNF: no space left on the device"), 1u) << log;
      const std::string errs = bbs.read_file("stderr.txt");
      EXPECT_EQ(count_of(errs, "TUMBLERS: no space left on the device\n"), 1u) << errs;
      EXPECT_EQ(count_of(errs, "TMBLER.CNF: no space left on the device\n"), 1u) << errs;
      EXPECT_EQ(bbs.read_file("NODE/TMBLER.DAT").size(), 2 * play_record_size) << "recorded before the first try";
      EXPECT_NE(bbs.read_file("NODE/TMBLER.DAT").find("06-29-90,JOHN DOE"), std::string::npos);
      EXPECT_NE(screen.find("You've broke into the vault!"), std::string::npos) << screen;
    } else {
      EXPECT_EQ(count_of(log, "      TMBLER.DAT: no space left on the device"), 1u) << log;
      const std::string errs = bbs.read_file("stderr.txt");
      EXPECT_EQ(count_of(errs, "TMBLER.DAT: no space left on the device\n"), 1u) << errs;
      EXPECT_EQ(bbs.read_file("NODE/TMBLER.DAT"), list) << "no torn record";
      EXPECT_EQ(screen.find("Enter digit number one"), std::string::npos) << screen;
    }
    EXPECT_EQ(bbs.read_file("NODE/TUMBLERS"), winners) << "no torn winner line";
    EXPECT_EQ(bbs.read_file("NODE/TMBLER.CNF"), config);
    EXPECT_TRUE(temporaries_in(node_dir).empty());
  }
}

}  // namespace
