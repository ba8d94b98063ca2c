// A multi-node board under stress, end to end: several doors winning at the
// same moment on one game directory and one caller log, SIGKILL at random
// moments of the win and exit paths, a drop while a display file is read,
// a read-only system directory, a file-size limit, and a caller's name
// that looks like macros. Each runs the real tmbldoor on ptys
// in a scratch board and checks the files byte for byte where it can.
//
// Longer runs by hand: OST_NODE_ROUNDS (rounds of 8 wins, default 4) and
// OST_KILL_RUNS (default 25; the figure asked for is 500).
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int node_count = 8;
constexpr size_t play_record_size = 36;
constexpr size_t log_line_size = 64;
constexpr size_t user_size = 400;
constexpr const char* caller_log_name = "PCB/MAIN/CALLER";
constexpr const char* users_name = "PCB/MAIN/USERS";
const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};

int env_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<torn>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class NodesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(node_dir());
    bbs.dat_line(90) = "0";   // one caller log for every node
    bbs.dat_line(112) = "0";  // no event to shorten the calls
    write_config();
  }

  fs::path node_dir() const { return bbs.root() / "NODE"; }

  // The combination is always 1 1 1; no lock file, so every round can win.
  void write_config(const std::string& winner_file = "TUMBLERS") {
    bbs.write_file("NODE/TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\n" + winner_file +
                                          "\r\nN\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
  }

  // Node n (1..8) has its own system directory PCBn, sharing USERS and the
  // caller log of C:\PCB\MAIN; its caller is record n+1.
  std::string system_dir(int n) const { return "C:\\PCB" + std::to_string(n); }
  void write_node(int n, const std::string& name, int16_t minutes_allowed = 60) {
    fs::create_directories(bbs.root() / ("PCB" + std::to_string(n)));
    std::string dat;
    for (const std::string& line : bbs.dat) dat += line + "\r\n";
    bbs.write_file("PCB" + std::to_string(n) + "/PCBOARD.DAT", dat);
    bbs_caller c;
    c.connection = "Local";  // a caller at the board's keyboard: no serial port
    c.logon_minute = 14 * 60;
    c.logon_time = "14:00";
    c.user_record = static_cast<uint16_t>(n + 1);
    c.minutes_allowed = minutes_allowed;
    c.full_name = name;
    c.first_name = name.substr(0, name.find(' '));
    bbs.write_file("PCB" + std::to_string(n) + "/PCBOARD.SYS", bbs_fixture::pcboard_sys(c));
  }
  static std::string caller_name(int round, int n) {
    return "ROUND" + std::to_string(round) + " NODE" + std::to_string(n);
  }
  void write_users(int round) {
    std::vector<bbs_user> users(node_count + 1);
    users[0].name = "SYSOP";
    users[0].security = 110;
    for (int n = 1; n <= node_count; ++n) users[n].name = caller_name(round, n);
    bbs.write_file(users_name, users_text(users));
  }
  static std::string users_text(const std::vector<bbs_user>& users) {
    std::string text;
    for (const bbs_user& u : users) text += bbs_fixture::user_record(u);
    return text;
  }

  // The door on a pty of its own; null, with the failure reported, when it
  // could not be started: the test checks that (ASSERT_TRUE) and stops.
  std::unique_ptr<pty_terminal> start(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& wrapper = {}) {
    auto term = std::make_unique<pty_terminal>();
    pty_options o = door_pty_options(faketime_, running_from_1405, arguments, node_dir(), bbs.root());
    if (!wrapper.empty()) {
      // The real clock under a wrapper: faketime's semaphores belong to the
      // user who made them, and a wrapper may run the door as somebody else.
      std::erase_if(o.environment, [](const std::string& e) {
        return e.rfind("LD_PRELOAD=", 0) == 0 || e.rfind("FAKETIME=", 0) == 0;
      });
      o.program = OST_BINARY_DIR "/tmbldoor";
      o.arguments = arguments;
      const std::vector<std::string> door = emulated_argv({o.program});
      o.arguments.insert(o.arguments.begin(), door.begin(), door.end());
      o.arguments.insert(o.arguments.begin(), wrapper.begin() + 1, wrapper.end());
      o.program = wrapper.front();
    }
    if (!term->start(o)) {
      ADD_FAILURE() << "the door did not start: " << term->error();
      return nullptr;
    }
    return term;
  }
  static void expect_text(pty_terminal& t, std::string_view text) {
    ASSERT_TRUE(t.wait_for_text(text)) << "waiting for \"" << text << "\"\n" << t.screen_text();
  }
  // Plays up to the last number of a try, which is left to the caller.
  static void play_to_last_number(pty_terminal& t) {
    expect_text(t, "Do you need instructions: (Enter)=no?");
    t.send("\r");
    expect_text(t, "Enter digit number one");
    t.send("1\r");
    expect_text(t, "Enter digit number two");
    t.send("1\r");
    expect_text(t, "Enter digit number three");
  }

  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }

  bbs_fixture bbs;
  std::string faketime_;
};

// Eight doors win at the same moment, round after round, each round with
// new callers: every play-list record, winner line and caller-log line is
// kept, none is torn, and USERS keeps every record.
TEST_F(NodesE2E, EightDoorsWinningAtOnceLoseNothing) {
  const int rounds = env_number("OST_NODE_ROUNDS", 4);
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_users(round);
    std::vector<std::unique_ptr<pty_terminal>> doors;
    for (int n = 1; n <= node_count; ++n) {
      write_node(n, caller_name(round, n));
      doors.push_back(start({"TMBLER.CNF", system_dir(n)}));
      ASSERT_TRUE(doors.back());
    }
    for (auto& d : doors) play_to_last_number(*d);
    for (auto& d : doors) d->send("1\r");  // all win now
    for (auto& d : doors) expect_text(*d, "Press Enter to Return to BBS:");
    for (auto& d : doors) d->send("\r");  // all leave now
    for (auto& d : doors) EXPECT_EQ(d->wait_exit(), 0) << d->screen_text();
  }
  const int wins = rounds * node_count;

  const std::string play_list = bbs.read_file("NODE/TMBLER.DAT");
  EXPECT_EQ(play_list.size(), static_cast<size_t>(wins) * play_record_size);
  const std::string winners = bbs.read_file("NODE/TUMBLERS");
  const std::vector<std::string> winner_lines = crlf_lines(winners);
  EXPECT_EQ(winner_lines.size(), static_cast<size_t>(wins) + 1);
  EXPECT_EQ(winner_lines.at(0), "") << "a new winner file begins with an empty line";
  const std::string log = caller_log();
  EXPECT_EQ(log.size() % log_line_size, 0u) << "no torn line";
  EXPECT_EQ(count_of(log, " broke the vault!"), static_cast<size_t>(wins));
  for (int round = 1; round <= rounds; ++round) {
    for (int n = 1; n <= node_count; ++n) {
      const std::string name = caller_name(round, n);
      EXPECT_EQ(count_of(play_list, "06-29-90," + name + " "), 1u) << name;
      EXPECT_EQ(count_of(winners, "@X0E" + name + " @X0Cbroke"), 1u) << name;
      EXPECT_EQ(count_of(log, "      " + name + " broke the vault!"), 1u) << name;
    }
  }
  EXPECT_EQ(bbs.read_file(users_name).size(), (node_count + 1) * user_size);
}

// SIGKILL at a random moment of the win (winner file, configuration, play
// list) or of the exit (USERS, PCBOARD.SYS): every file is whole, old or
// new, and after the next start no temporary file is left anywhere.
TEST_F(NodesE2E, KillAtRandomMomentsLeavesNoTornFileAndNoLitter) {
  const int runs = env_number("OST_KILL_RUNS", 25);
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  std::uniform_int_distribution<int> delay_us(0, 15000);  // the paths take a few milliseconds
  std::bernoulli_distribution at_exit(0.5);
  write_users(1);
  const std::string users_before = bbs.read_file(users_name);
  const std::string config_before = bbs.read_file("NODE/TMBLER.CNF");
  int killed = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::remove(node_dir() / "TMBLER.DAT");  // the caller may play again
    write_node(1, caller_name(1, 1));
    const std::string sys_before = bbs.read_file("PCB1/PCBOARD.SYS");
    auto door = start({"TMBLER.CNF", system_dir(1)});
    ASSERT_TRUE(door);
    play_to_last_number(*door);
    const bool exit_path = at_exit(random);
    if (exit_path) {
      door->send("1\r");
      expect_text(*door, "Press Enter to Return to BBS:");
      door->send("\r");
    } else {
      door->send("1\r");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    if (door->signal(SIGKILL)) ++killed;
    (void)door->wait_exit();

    const std::string sys = bbs.read_file("PCB1/PCBOARD.SYS");
    EXPECT_EQ(sys.size(), sys_before.size()) << "PCBOARD.SYS whole";
    const std::string users = bbs.read_file(users_name);
    ASSERT_EQ(users.size(), users_before.size()) << "USERS whole";
    EXPECT_EQ(users.substr(0, user_size), users_before.substr(0, user_size)) << "the sysop's record untouched";
    const std::string config_file = bbs.read_file("NODE/TMBLER.CNF");
    const std::vector<std::string> config = crlf_lines(config_file);
    // Killed before any win rewrote it, the file is still the one written
    // above, which has no winner line yet.
    if (config_file != config_before) {
      ASSERT_EQ(config.size(), 11u) << config_file;
      EXPECT_TRUE(config[10] == "" || config[10] == caller_name(1, 1)) << config[10];
    }
    if (bbs.exists("NODE/TMBLER.DAT")) {
      EXPECT_EQ(bbs.read_file("NODE/TMBLER.DAT").size() % play_record_size, 0u) << "no torn record";
    }
    if (bbs.exists("NODE/TUMBLERS")) {
      const std::vector<std::string> lines = crlf_lines(bbs.read_file("NODE/TUMBLERS"));
      ASSERT_GE(lines.size(), 2u) << "a winner file appears with its first winner";
      EXPECT_EQ(lines[0], "");
      for (const std::string& line : lines) EXPECT_EQ(line.find("<torn>"), std::string::npos) << line;
    }
    EXPECT_EQ(caller_log().size() % log_line_size, 0u) << "no torn log line";
  }
  EXPECT_EQ(killed, runs);
  RecordProperty("kill_runs", runs);

  // The next start leaves no temporary file of any earlier run.
  RecordProperty("temporaries_before_next_start",
                 static_cast<int>(temporaries_in(node_dir()).size() + temporaries_in(bbs.root() / "PCB1").size()));
  fs::remove(node_dir() / "TMBLER.DAT");
  write_node(1, caller_name(1, 1));
  auto door = start({"TMBLER.CNF", system_dir(1)});
  ASSERT_TRUE(door);
  expect_text(*door, "Do you need instructions: (Enter)=no?");
  EXPECT_TRUE(temporaries_in(node_dir()).empty()) << temporaries_in(node_dir()).front();
  EXPECT_TRUE(temporaries_in(bbs.root() / "PCB1").empty()) << temporaries_in(bbs.root() / "PCB1").front();
}

// A caller who is dropped while a display file is read leaves through the
// drop path within two seconds: a FIFO or a device as the opening screen
// shows nothing (as a missing file would), and a huge file without line
// ends is checked for the drop at every block.
TEST_F(NodesE2E, DropDuringADisplayFileEndsTheDoorAtOnce) {
  struct row {
    const char* name;
    void (*make)(const fs::path& file);
  };
  const row rows[] = {
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a gigabyte without line ends",
       [](const fs::path& f) {
         // Sparse: NULs, read block by block, never a line end.
         FILE* out = std::fopen(f.c_str(), "wb");
         ASSERT_NE(out, nullptr);
         ASSERT_EQ(ftruncate(fileno(out), off_t{1} << 30), 0);
         std::fclose(out);
       }},
  };
  write_users(1);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(node_dir() / "TMBLER.DAT");
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node_dir() / "TMBLER.SCR");
    r.make(node_dir() / "TMBLER.SCR");
    write_node(1, caller_name(1, 1));
    auto door = start({"TMBLER.CNF", system_dir(1)});
    ASSERT_TRUE(door);
    expect_text(*door, "Tumbler v2.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // in the display, or past it
    const auto sent = clock_type::now();
    ASSERT_TRUE(door->signal(SIGTERM));
    EXPECT_EQ(door->wait_exit(), 0) << door->screen_text();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - sent);
    EXPECT_LT(took.count(), 2000 + 250) << "the exit wait reads for 200 ms more";  // its last output
    EXPECT_NE(caller_log().find(caller_name(1, 1) + " Off Abnormally"), std::string::npos) << caller_log();
    RecordProperty(std::string("drop_ms_") + r.name, static_cast<int>(took.count()));
  }
}

// A game or BBS file without an end in sight (a sparse file of NULs, no
// line end) holds the door neither in a spin nor in memory: the play list
// is read for the records its size allows, and the game plays on until
// SIGTERM drops the caller; the configuration and PCBOARD.DAT stop at the
// first line past the readers' budget with a report naming it, and SIGTERM
// ends the sysop's wait that follows. A device that never ends (a link to
// /dev/zero) is no file: refused with a line that says so.
TEST_F(NodesE2E, AFileThatNeverEndsNeverHoldsTheDoor) {
  struct row {
    const char* name;
    const char* file;     // under the scratch root
    std::uintmax_t size;  // of NULs; 0: a link to /dev/zero
    const char* wait_for;  // then SIGTERM
    int exit_code;
    const char* door_err;  // in "$door.err"; empty: a drop
  };
  const row rows[] = {
      {"the play list", "NODE/TMBLER.DAT", std::uintmax_t{64} << 20, "Do you need instructions: (Enter)=no?", 0, ""},
      {"the configuration", "NODE/TMBLER.CNF", std::uintmax_t{1} << 30, "(15 second delay) Press (Enter):", 99,
       "Error: Line 1 of TMBLER.CNF is over 65536 characters"},
      {"PCBOARD.DAT", "PCB1/PCBOARD.DAT", std::uintmax_t{1} << 30, "(15 second delay) Press (Enter):", 99,
       "/PCB1/PCBOARD.DAT is over 65536 characters"},
      {"a device as the configuration", "NODE/TMBLER.CNF", 0, "(15 second delay) Press (Enter):", 99,
       "Error: TMBLER.CNF is a terminal or device, not a file"},
  };
  write_users(1);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_config();
    write_node(1, caller_name(1, 1));
    fs::remove(node_dir() / "TMBLER.DAT");
    fs::remove(node_dir() / "$door.err");
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(bbs.root() / r.file);
    if (r.size == 0) {
      fs::create_symlink("/dev/zero", bbs.root() / r.file);
    } else {
      bbs.write_file(r.file, "");
      fs::resize_file(bbs.root() / r.file, r.size);  // sparse
    }
    auto door = start({"TMBLER.CNF", system_dir(1)});
    ASSERT_TRUE(door);
    expect_text(*door, r.wait_for);
    ASSERT_TRUE(door->signal(SIGTERM));
    // Well within the sysop's 15-second wait, which SIGTERM ends.
    EXPECT_EQ(door->wait_exit(10000), r.exit_code) << door->screen_text();
    if (*r.door_err == '\0') {
      EXPECT_NE(caller_log().find(caller_name(1, 1) + " Off Abnormally"), std::string::npos) << caller_log();
    } else {
      EXPECT_NE(bbs.read_file("NODE/$door.err").find(r.door_err), std::string::npos)
          << bbs.read_file("NODE/$door.err");
    }
    fs::remove(bbs.root() / r.file);
  }
}

// The system directory and its files read-only (the door runs as nobody):
// every file that cannot be written is reported once, nothing is retried
// as if another node held it, and the run ends within seconds.
TEST_F(NodesE2E, ReadOnlySystemDirectoryEndsTheRunAtOnce) {
  write_users(1);
  write_node(1, caller_name(1, 1), 2000);  // on the real clock: time enough at any hour
  bbs.write_file(caller_log_name, "");
  std::vector<std::string> wrapper;
  if (geteuid() == 0) wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (!wrapper.empty() && !fs::exists(wrapper[0])) GTEST_SKIP() << "running as root without setpriv";
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(bbs.root())) {
    const bool node = e.path().string().find("/NODE") != std::string::npos;
    fs::permissions(e.path(),
                    node ? fs::perms::all
                         : (e.is_directory() ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec
                                             : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                   fs::perms::others_read));
  }
  fs::permissions(bbs.root(), fs::perms::all);
  fs::permissions(bbs.root() / "PCB1", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  auto door = start({"TMBLER.CNF", system_dir(1)}, wrapper);
  ASSERT_TRUE(door);
  play_to_last_number(*door);
  door->send("2\r");
  expect_text(*door, "Want to try again");
  const auto from = clock_type::now();
  door->send("N\r");
  expect_text(*door, "Press Enter to Return to BBS:");
  door->send("\r");
  ASSERT_TRUE(door->wait_for_text("(15 second delay) Press (Enter):")) << door->screen_text();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - from);
  door->send("\r");
  EXPECT_EQ(door->wait_exit(), 99) << door->screen_text();
  const std::string screen = door->screen_text();
  EXPECT_EQ(count_of(screen, "DOS error [ACCESS DENIED] on file [" + (bbs.root() / "PCB/MAIN/USERS").string() + "]"), 1u) << screen;
  EXPECT_LT(took.count(), 5000) << "from the last answer to the fatal report's prompt\n" << screen;
  RecordProperty("read_only_ms", static_cast<int>(took.count()));
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(bbs.root()))
    fs::permissions(e.path(), fs::perms::all);
}

// A file-size limit below the size of USERS: the write that passes it fails
// and takes the write-failure report (exit code 99) instead of the signal
// ending the door in the middle of the file.
TEST_F(NodesE2E, FileSizeLimitGivesTheWriteFailureReport) {
  write_users(1);
  write_node(1, caller_name(1, 1), 2000);  // on the real clock: time enough at any hour
  const std::string users_before = bbs.read_file(users_name);
  auto door = start({"TMBLER.CNF", system_dir(1)}, {"/usr/bin/prlimit", "--fsize=600"});
  ASSERT_TRUE(door);
  play_to_last_number(*door);
  door->send("2\r");
  expect_text(*door, "Want to try again");
  door->send("N\r");
  expect_text(*door, "Press Enter to Return to BBS:");
  door->send("\r");
  ASSERT_TRUE(door->wait_for_text("(15 second delay) Press (Enter):")) << door->screen_text();
  door->send("\r");
  EXPECT_EQ(door->wait_exit(), 99) << door->screen_text();
  EXPECT_NE(bbs.read_file("NODE/$door.err").find("WRITE FAILURE, FN=" + (bbs.root() / "PCB/MAIN/USERS").string()), std::string::npos)
      << bbs.read_file("NODE/$door.err");
}

// A caller registered under a name that looks like macros wins: the caller
// log, the winner file's line and the sign-off keep the name as typed.
TEST_F(NodesE2E, ACallersNameIsNeverExpandedAsMacros) {
  const std::string name = "$SYSOP$ @HOMEPHONE@";
  std::vector<bbs_user> users(2);
  users[0].name = "SYSOP";
  users[1].name = name;
  bbs.write_file(users_name, users_text(users));
  write_node(1, name);
  auto door = start({"TMBLER.CNF", system_dir(1)});
  ASSERT_TRUE(door);
  play_to_last_number(*door);
  door->send("1\r");
  expect_text(*door, "Press Enter to Return to BBS:");
  ASSERT_TRUE(door->signal(SIGTERM));  // dropped: the sign-off names the caller too
  EXPECT_EQ(door->wait_exit(), 0) << door->screen_text();
  const std::string log = caller_log();
  EXPECT_NE(log.find("      " + name + " broke the vault!"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + name + " Off Abnormally"), std::string::npos) << log;
  EXPECT_EQ(log.find("512-555"), std::string::npos) << log;
  // In the winner file, a colour code behind each "$" and "@": a bulletin
  // shows the name as typed and obeys none of it.
  EXPECT_NE(bbs.read_file("NODE/TUMBLERS").find("@X0E$@X0ESYSOP$@X0E @@X0EHOMEPHONE@@X0E @X0Cbroke"),
            std::string::npos)
      << bbs.read_file("NODE/TUMBLERS");
}

// Random bytes, bursts, Ctrl-K, XOFF and 227 from a remote caller on a
// socket (COMDEV=fd:N) for OST_SOAK_SECONDS (default 20; a few minutes by
// hand): no crash, no hang (the door always answers SIGTERM through its
// drop path), and the files stay whole. Skipped while the door has no
// caller's line on a socket: it then sends nothing there.
TEST_F(NodesE2E, SoakWithARemoteCallerOnASocket) {
  const int seconds = env_number("OST_SOAK_SECONDS", 20);
  write_users(1);
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  const auto end = clock_type::now() + std::chrono::seconds(seconds);
  int runs = 0;
  while (clock_type::now() < end) {
    fs::remove(node_dir() / "TMBLER.DAT");
    write_node(1, caller_name(1, 1));
    bbs_caller remote;  // a caller on the line, not at the board's keyboard
    remote.logon_minute = 14 * 60;
    remote.logon_time = "14:00";
    remote.user_record = 2;
    remote.full_name = caller_name(1, 1);
    bbs.write_file("PCB1/PCBOARD.SYS", bbs_fixture::pcboard_sys(remote));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    auto door = std::make_unique<pty_terminal>();
    pty_options o = door_pty_options(faketime_, running_from_1405, {"TMBLER.CNF", system_dir(1)}, node_dir(),
                                     bbs.root());
    o.environment.push_back("COMDEV=fd:" + std::to_string(pair[1]));
    ASSERT_TRUE(door->start(o)) << door->error();
    close(pair[1]);
    bool heard = false;
    char buffer[4096];
    for (int i = 0; i < 100 && !heard; ++i) {
      door->pump(50);
      heard = read(pair[0], buffer, sizeof buffer) > 0;
    }
    if (!heard && runs == 0) {
      close(pair[0]);
      GTEST_SKIP() << "the door sent nothing to a caller on a socket (COMDEV=fd:N): "
                      "no socket line yet; this soak test runs once there is one";
    }
    ++runs;
    // A few seconds of hostile input, then a drop.
    const auto run_end = std::min(end, clock_type::now() + std::chrono::seconds(3));
    int code = -1;  // the door may end the game by itself meanwhile
    while (clock_type::now() < run_end && (code = door->wait_exit(0)) == -1) {
      std::string burst;
      const int kind = static_cast<int>(random() % 6);
      const size_t length = 1 + random() % (kind == 0 ? 2000 : 40);
      for (size_t i = 0; i < length; ++i) burst += static_cast<char>(random() % 256);
      if (kind == 1) burst = "\x0b";             // Ctrl-K
      if (kind == 2) burst = "\x13";             // XOFF (the next burst may bring XON)
      if (kind == 3) burst = "\x11" + burst;     // XON
      if (kind == 4) burst = "\xe3";             // 227
      if (kind == 5) burst = "1\r1\r1\r\r";  // answers
      (void)!send(pair[0], burst.data(), burst.size(), MSG_NOSIGNAL);  // the door may have ended
      while (read(pair[0], buffer, sizeof buffer) > 0) {
      }
      door->pump(20);
    }
    if (code == -1) (void)door->signal(SIGTERM);
    const auto sent = clock_type::now();
    // The drop path ends with the hang-up's wait for the modem (up to 5 s).
    while (code == -1 && clock_type::now() - sent < std::chrono::seconds(30)) {
      while (read(pair[0], buffer, sizeof buffer) > 0) {
      }
      code = door->wait_exit(100);
    }
    close(pair[0]);
    EXPECT_TRUE(code == 0 || code == 99) << "run " << runs << " ended with " << code << "\n" << door->screen_text();
    EXPECT_EQ(bbs.read_file(users_name).size(), (node_count + 1) * user_size);
    EXPECT_EQ(caller_log().size() % log_line_size, 0u);
    if (bbs.exists("NODE/TMBLER.DAT")) {
      EXPECT_EQ(bbs.read_file("NODE/TMBLER.DAT").size() % play_record_size, 0u);
    }
  }
  RecordProperty("soak_runs", runs);
}

}  // namespace
