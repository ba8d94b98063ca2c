// The door's frame around the game, end to end: the real tmbldoor on a pty
// in a scratch BBS (C:\PCB by DRIVE_C, the game's files in a node
// directory beside it), under faketime. A remote run for a caller at the
// board's own keyboard, callers dropped for lack of time (one of them
// across midnight), the fatal paths, and a fault sent from outside. Each
// ends with PCBoard's files checked byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// PCBOARD.SYS and a USERS record as PCBoard lays them out.
constexpr size_t sys_size = 128;
constexpr size_t sys_blanked_from = 9;
constexpr size_t sys_conference = 65;
constexpr size_t sys_minutes_left = 109;
constexpr size_t user_size = 400;
constexpr size_t user_date_last_on = 87;
constexpr size_t user_time_last_on = 93;
constexpr size_t user_minutes_today = 183;
constexpr size_t user_last_conference = 192;
constexpr size_t user_conference_high = 389;

// Fields a newer BBS appends after the 128 bytes; the door carries them.
const std::string sys_tail = "EXT15\0\x01\xFE\xFF tail"s;

// A running clock: the door's delays would never end on a stopped one. A
// run takes far less than the minute that its figures depend on.
const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};
const std::vector<std::string> remote_arguments = {"TMBLER.CNF", "C:\\PCB"};
const std::vector<std::string> local_arguments = {"TMBLER.CNF", "C:\\PCB", "LOCAL"};

constexpr const char* caller_log_name = "PCB/MAIN/CALLER2";  // node 2 of a multi-node board
constexpr const char* error_file_name = "NODE/$door.err";
constexpr const char* delay_prompt = "(15 second delay) Press (Enter):";
constexpr auto fault_bound = std::chrono::seconds(20);

void put_u16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put_text(std::string& bytes, size_t offset, std::string_view text) {
  bytes.replace(offset, text.size(), text);
}

// A caller-log line: 62 characters and CR LF.
std::string log_line(std::string text) {
  text.resize(62, ' ');
  return text + "\r\n";
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Fields 1 and 4 of /proc/PID/stat: the program's name and its parent.
bool read_stat(pid_t pid, std::string& name, pid_t& parent) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = line.substr(open + 1, close - open - 1);
  char state = 0;
  long ppid = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

// The tmbldoor that this test started: our child, or faketime's when the
// faketime program runs it.
pid_t door_pid() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string number = entry.path().filename().string();
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    pid_t parent = 0;
    if (!read_stat(std::stoi(number), name, parent) || !process_runs(std::stoi(number), name, "tmbldoor")) continue;
    std::string parent_name;
    pid_t grandparent = 0;
    if (parent == getpid() ||
        (read_stat(parent, parent_name, grandparent) && grandparent == getpid())) {
      return std::stoi(number);
    }
  }
  return -1;
}

class DoorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(node());
    bbs.dat_line(112) = "0";  // no scheduled event to shorten the call
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the e2e tests.\r\n");
    write_config("1");  // the combination is 1 1 1
  }

  fs::path node() const { return bbs.root() / "NODE"; }

  void write_config(const std::string& max_number) {
    bbs.write_file("NODE/TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n" + max_number +
                                          "\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                                          "The Vault\r\nY\r\n");
  }

  // A caller at the board's own keyboard: remote mode with a "Local"
  // connection, so that no serial port is used. Logged on at 14:00 with 60
  // minutes, as record 2.
  static bbs_caller caller_at_the_board() {
    bbs_caller c;
    c.connection = "Local";
    c.logon_minute = 14 * 60;
    c.logon_time = "14:00";
    return c;
  }
  static bbs_user sysop_record() {
    bbs_user u;
    u.name = "SYSOP";
    u.security = 110;
    return u;
  }

  // PCBOARD.SYS with a tail, and the USERS file; kept as written.
  void write_pcboard_sys(const bbs_caller& c) {
    sys_before = bbs_fixture::pcboard_sys(c) + sys_tail;
    bbs.write_pcboard_sys(sys_before);
  }
  void write_users(const bbs_user& caller) {
    users_before = bbs_fixture::user_record(sysop_record()) + bbs_fixture::user_record(caller);
    bbs.write_file("PCB/MAIN/USERS", users_before);
  }

  void start(const std::vector<std::string>& clock, const std::vector<std::string>& arguments) {
    term_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(pty().start(door_pty_options(faketime_, clock, arguments, node(), bbs.root())))
        << pty().error();
  }

  void expect_text(std::string_view text) {
    ASSERT_TRUE(pty().wait_for_text(text)) << "waiting for \"" << text << "\"\n"
                                           << pty().screen_text();
  }
  void answer(std::string_view question, std::string_view keys) {
    expect_text(question);
    pty().send(std::string(keys) + "\r");
  }
  void expect_shown(std::string_view text) const {
    EXPECT_NE(pty().screen_text().find(text), std::string::npos)
        << "\"" << text << "\" not on the screen\n" << pty().screen_text();
  }

  std::string caller_log() const {
    return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : "";
  }

  pty_terminal& pty() const { return *term_; }

  bbs_fixture bbs;
  std::string sys_before;
  std::string users_before;
  std::unique_ptr<pty_terminal> term_;
  std::string faketime_;
};

// A won game for a caller at the board's keyboard. The run changes two
// fields of PCBOARD.SYS: minutes left (worked out at 14:05: 55) and the
// conference, which a caller in conference 45 leaves as 0 (with its two
// bytes of the user record) because EXTCONF is not on. Every other byte,
// the tail after the 128 included, comes back as it was read.
TEST_F(DoorE2E, RemoteRunGivesPcboardSysBackAsReadButForTheFieldsItChanged) {
  bbs_caller caller = caller_at_the_board();
  caller.sysop_next = 'N';
  caller.conference = 45;
  caller.minutes_left = 60;  // as PCBoard left it at 14:00
  write_pcboard_sys(caller);
  bbs_user john;
  john.last_conference = 45;
  john.conference_high = 0;
  write_users(john);
  bbs.write_pcboard_dat();

  ASSERT_NO_FATAL_FAILURE(start(running_from_1405, remote_arguments));
  expect_text("A vault for the e2e tests.");
  answer("Do you need instructions: (Enter)=no?", "");
  answer("Enter digit number one", "1");
  answer("Enter digit number two", "1");
  answer("Enter digit number three", "1");
  expect_text("You win A golden key !!!");
  answer("Press Enter to Return to BBS:", "");
  EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();

  std::string sys_after = sys_before;
  sys_after[sys_conference] = 0;
  put_u16(sys_after, sys_minutes_left, 55);
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), sys_after);
  std::string users_after = users_before;
  users_after[user_size + user_last_conference] = 0;
  users_after[user_size + user_conference_high] = ' ';
  EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users_after);
  EXPECT_EQ(caller_log(), log_line("      JOHN DOE broke the vault!"))
      << "a caller who leaves normally gets no sign-off lines from the door";
}

// The time runs out while the caller sits at the game's first question
// (the clock starts two seconds before the minute that ends it). The door
// logs the caller off itself: the display file of line 47, the minutes
// used, the sign-off lines, the user record's day and minutes, and
// PCBOARD.SYS blanked from byte 9 on so that PCBoard finds nobody there.
TEST_F(DoorE2E, CallerDroppedForLackOfTimeIsLoggedOffByTheDoor) {
  struct row {
    const char* name;
    std::string clock_start;
    int16_t logon_minute;
    std::string logon_time;
    int16_t minutes_allowed;
    std::string date_last_on;  // of the user record as read
    int16_t minutes_today;
    std::string dropped_at;
    int minutes_used;
    int minutes_today_after;
  };
  const row rows[] = {
      {"the time is up at 14:06; the record already shows today",
       "@1990-06-29 14:05:58", 14 * 60, "14:00", 6, "900629", 12, "14:06", 7, 12 + 7},
      {"begun at 23:50, dropped at 00:03: today's minutes count from midnight",
       "@1990-06-29 00:02:58", 23 * 60 + 50, "23:50", 13, "900628", 50, "00:03", 14, 4},
  };
  bbs.write_file("PCB/GEN/NOTIME", "Your time is up.\r\n");
  bbs.write_pcboard_dat();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node() / "TMBLER.DAT");
    bbs_caller caller = caller_at_the_board();
    caller.sysop_next = 'N';
    caller.logon_minute = r.logon_minute;
    caller.logon_time = r.logon_time;
    caller.minutes_allowed = r.minutes_allowed;
    write_pcboard_sys(caller);
    bbs_user john;
    john.date_last_on = r.date_last_on;
    john.minutes_today = r.minutes_today;
    write_users(john);

    ASSERT_NO_FATAL_FAILURE(start({"-f", r.clock_start}, remote_arguments));
    expect_text("Time Limit Exceeded!");
    expect_text("Your time is up.");
    expect_text("Minutes Used: " + std::to_string(r.minutes_used));
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();

    EXPECT_EQ(caller_log(), log_line("      Time Limit Exceeded!") +
                                log_line("      Minutes Used: " + std::to_string(r.minutes_used)) +
                                log_line("06-29-90 (" + r.dropped_at + ") (2) JOHN DOE Off Abnormally") +
                                log_line(std::string(62, '*')));
    EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"),
              sys_before.substr(0, sys_blanked_from) +
                  std::string(sys_size - sys_blanked_from, ' ') + sys_tail);
    std::string users_after = users_before;
    put_text(users_after, user_size + user_date_last_on, "900629");
    put_text(users_after, user_size + user_time_last_on, r.logon_time);
    put_u16(users_after, user_size + user_minutes_today, r.minutes_today_after);
    EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users_after);
    EXPECT_FALSE(bbs.exists(error_file_name));
  }
}

// The caller's terminal hangs up, or the BBS ends the door with SIGTERM:
// the caller is gone, and the door leaves through its dropped-caller path
// (its own logoff, PCBOARD.SYS blanked from byte 9) instead of waiting on.
TEST_F(DoorE2E, HangUpSignalsDropTheCaller) {
  bbs.write_pcboard_dat();
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGHUP ? "SIGHUP" : "SIGTERM");
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(node() / "TMBLER.DAT");
    write_pcboard_sys(caller_at_the_board());
    write_users(bbs_user{});
    ASSERT_NO_FATAL_FAILURE(start(running_from_1405, remote_arguments));
    expect_text("Do you need instructions: (Enter)=no?");
    const pid_t pid = door_pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(signal_child(pid, signal_number));
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
    EXPECT_NE(caller_log().find("Minutes Used: "), std::string::npos) << caller_log();
    EXPECT_NE(caller_log().find("JOHN DOE Off Abnormally"), std::string::npos) << caller_log();
    EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"),
              sys_before.substr(0, sys_blanked_from) +
                  std::string(sys_size - sys_blanked_from, ' ') + sys_tail);
  }
}

// Each fatal path: exit code 99, "$door.err" grown by the header and the
// error text, the caller log entry once its path is known, the delay prompt
// answered by the sysop, and nothing of PCBoard's written back.
TEST_F(DoorE2E, FatalPathsEndWithExitCode99AndTwoLinesInDoorErr) {
  struct row {
    const char* name;
    bool pcboard_dat;
    std::string pcboard_sys;  // empty: none
    std::string max_number_line;
    std::vector<std::string> arguments;
    std::string header;
    std::string text_pattern;  // the second line, as a regular expression
    bool logged;               // the caller log's path was known
    std::string note_pattern;  // a third line beside the report; empty: none
  };
  bbs_caller nobody = caller_at_the_board();
  nobody.user_record_bytes = "  ";
  const std::string short_sys = bbs_fixture::pcboard_sys(caller_at_the_board()).substr(0, 100);
  const row rows[] = {
      {"no PCBOARD.DAT", false, "", "9", local_arguments, "06-29-90 14:05 () SYSOP in Ostrel 3.2 of 05-14-90",
       R"( Error: \[108\] Can't open: /.*/PCB/PCBOARD\.DAT)", false, ""},
      {"PCBOARD.SYS naming nobody", true, bbs_fixture::pcboard_sys(nobody), "9", remote_arguments,
       "06-29-90 14:05 ()  in Ostrel 3.2 of 05-14-90",
       R"( Error: Not Logged In or Invalid User Number in PCBOARD\.SYS! U=8224)", false, ""},
      {"PCBOARD.SYS cut short", true, short_sys, "9", remote_arguments,
       "06-29-90 14:05 ()  in Ostrel 3.2 of 05-14-90",
       R"( Error: READ FAILURE, FN=/.*/PCB/PCBOARD\.SYS B=128 N=100 P=0)", false,
       R"( /.*/PCB/PCBOARD\.SYS is 100 bytes long; it must be at least 128 bytes)"},
      {"a number of the configuration that is not a number", true, "", "nine", local_arguments,
       "06-29-90 14:05 (2) SYSOP in Tumbler 3.2 of 05-14-90",
       R"( Runtime error: 106 PC=[0-9A-F]{4}:[0-9A-F]{4})", true, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(node() / "$door.err");
    fs::remove(bbs.root() / caller_log_name);
    fs::remove(bbs.pcb_dir() / "PCBOARD.SYS");
    fs::remove(bbs.pcb_dir() / "PCBOARD.DAT");
    if (r.pcboard_dat) bbs.write_pcboard_dat();
    if (!r.pcboard_sys.empty()) bbs.write_pcboard_sys(r.pcboard_sys);
    bbs.write_file("PCB/$DOOR.BAT", "tmbldoor TMBLER.CNF C:\\PCB\r\n");
    write_users(bbs_user{});
    write_config(r.max_number_line);

    ASSERT_NO_FATAL_FAILURE(start(running_from_1405, r.arguments));
    answer(delay_prompt, "");
    EXPECT_EQ(pty().wait_exit(), 99) << pty().screen_text();

    const std::vector<std::string> lines = crlf_lines(bbs.read_file(error_file_name));
    ASSERT_EQ(lines.size(), r.note_pattern.empty() ? 2u : 3u) << bbs.read_file(error_file_name);
    EXPECT_EQ(lines[0], r.header);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(r.text_pattern))) << lines[1];
    if (!r.note_pattern.empty()) {
      EXPECT_TRUE(std::regex_match(lines[2], std::regex(r.note_pattern))) << lines[2];
      expect_shown("PCBOARD.SYS is 100 bytes long");  // the rest wraps on the screen
    }
    expect_shown(r.header);
    expect_shown(lines[1].substr(1));
    const std::string log = caller_log();
    if (r.logged) {
      EXPECT_EQ(log, log_line("      " + lines[1].substr(1)));
    } else {
      EXPECT_EQ(log, "");
    }
    if (!r.pcboard_sys.empty()) {
      EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), r.pcboard_sys);
    }
    EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users_before);
    // Only an invalid PCBOARD.SYS in run mode "-" takes the BBS's door
    // batch away, so that PCBoard does not start the door again.
    EXPECT_EQ(bbs.exists("PCB/$DOOR.BAT"), r.pcboard_sys != bbs_fixture::pcboard_sys(nobody));
  }
}

// A fault sent from outside while the door waits at a question: the report
// reaches "$door.err", the caller log and the sysop's screen, and the sysop
// ends its wait with Enter. The header's date is not checked: faketime
// hands the real clock to a signal handler that interrupts a wait.
TEST_F(DoorE2E, FaultIsReportedAndNothingOfPcboardsIsWrittenBack) {
  write_pcboard_sys(caller_at_the_board());
  write_users(bbs_user{});
  bbs.write_pcboard_dat();
  ASSERT_NO_FATAL_FAILURE(start(running_from_1405, remote_arguments));
  expect_text("Do you need instructions: (Enter)=no?");
  const pid_t pid = door_pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(signal_child(pid, SIGSEGV));
  answer(delay_prompt, "");
  EXPECT_EQ(pty().wait_exit(), 99) << pty().screen_text();

  const std::vector<std::string> lines = crlf_lines(bbs.read_file(error_file_name));
  ASSERT_EQ(lines.size(), 2u) << bbs.read_file(error_file_name);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(\d\d-\d\d-\d\d \d\d:\d\d \(2\) JOHN DOE in Tumbler 3\.2 of 05-14-90)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"( Runtime error: 216 PC=[0-9A-F]{4}:[0-9A-F]{4})")))
      << lines[1];
  expect_shown(lines[0]);
  expect_shown(lines[1].substr(1));
  EXPECT_EQ(caller_log(), log_line("      " + lines[1].substr(1)));
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), sys_before);
  EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users_before);
}

// A report that cannot finish: "$door.err" is a directory, so that its
// open is reported and retried, with a 3-second pause each time, ten times
// over. The door still ends within 20 seconds of the fault, with exit code
// 99 and PCBoard's files as they were.
TEST_F(DoorE2E, StuckFaultReportStillEndsTheDoorInTime) {
  write_pcboard_sys(caller_at_the_board());
  write_users(bbs_user{});
  bbs.write_pcboard_dat();
  fs::create_directory(node() / "$door.err");
  pty_options o = door_pty_options(faketime_, running_from_1405, remote_arguments, node(), bbs.root());
  o.environment.push_back("RETRY_COUNT=10");
  term_ = std::make_unique<pty_terminal>();
  ASSERT_TRUE(pty().start(o)) << pty().error();
  expect_text("Do you need instructions: (Enter)=no?");
  const pid_t pid = door_pid();
  ASSERT_GT(pid, 0);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(signal_child(pid, SIGSEGV));
  EXPECT_EQ(pty().wait_exit(60000), 99) << pty().screen_text();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, fault_bound);
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), sys_before);
  EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users_before);
}

}  // namespace
