// A door that cannot start, or has to stop, end to end: the real tmbldoor
// in a scratch BBS (C:\PCB by DRIVE_C, the game's files in NODE beside it)
// with its game files where it cannot write them, run headless with its
// standard error kept, on a pty as the sysop's screen, and with a caller
// on an inherited socket or on the door's own standard streams. What each
// side sees: the sysop the report (and his 15-second wait only when he
// has a screen), the caller one line of his own and none of the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* caller_log_name = "PCB/MAIN/CALLER2";
constexpr const char* could_not_start = "The door could not start; the sysop has been told.";
constexpr const char* instructions = "Do you need instructions: (Enter)=no?";
constexpr const char* delay_prompt = "(15 second delay) Press (Enter):";
const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};

using clock_type = std::chrono::steady_clock;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Quoted for the shell.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class StartFaultsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(node());
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.dat_line(89) = "0";   // no keyboard time-out while the test reads
    bbs.dat_line(119) = "0";  // no printer
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the faults.\r\n");
    bbs.write_file("NODE/TMBLER.HLP", "How to open the vault.\r\n");
    write_config("TUMBLERS");
    bbs_user sysop;
    sysop.name = "SYSOP";
    sysop.security = 110;
    bbs.write_users({sysop, bbs_user{}});
    call.logon_minute = 14 * 60;
    call.logon_time = "14:00";
    call.connection = "38400";
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(call));
    bbs.write_pcboard_dat();
  }
  void TearDown() override {
    // Whatever a row left read-only, so that the scratch folder goes.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(bbs.root(), ec))
      fs::permissions(e.path(), fs::perms::all, ec);
  }

  fs::path node() const { return bbs.root() / "NODE"; }

  // Everything of the board readable and writable by the door's user
  // (nobody, when the tests run as root); the game's directory as a row
  // then sets it.
  void open_the_board_to_the_door() {
    fs::permissions(bbs.root(), fs::perms::all);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(bbs.root()))
      fs::permissions(e.path(), fs::perms::all);
  }

  // The combination is 1 1 1; the winner file as given.
  void write_config(const std::string& winner_file) {
    bbs.write_file("NODE/TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\n" + winner_file +
                                          "\r\nY\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
  }

  // The door headless (standard input /dev/null, no terminal), its standard
  // error into a file; as `user_wrapper` says (setpriv as nobody). The exit
  // code; `took` how long it ran.
  int run_headless(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper,
                   std::string& standard_error, std::chrono::milliseconds& took) {
    const fs::path err = bbs.root() / "stderr.txt";
    const fs::path rc = bbs.root() / "rc.txt";
    std::string command = "cd " + quoted(node().string()) + " && env DRIVE_C=" + quoted(bbs.root().string()) +
                          " TZ=UTC TERM=dumb ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
    for (const std::string& w : wrapper) command += " " + quoted(w);
    command += " timeout 120 " + emulated_command(OST_BINARY_DIR "/tmbldoor");
    for (const std::string& a : arguments) command += " " + quoted(a);
    command += " </dev/null >/dev/null 2>" + quoted(err.string()) + "; echo $? >" + quoted(rc.string());
    const auto from = clock_type::now();
    EXPECT_EQ(std::system(command.c_str()), 0);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - from);
    standard_error = bbs.read_file("stderr.txt");
    return std::stoi(bbs.read_file("rc.txt"));
  }

  // The door on a pty (the sysop's screen, or the caller's with COMDEV=stdio).
  void start_on_pty(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& wrapper = {}) {
    pty_options o = door_pty_options(faketime_, running_from_1405, arguments, node(), bbs.root());
    for (const std::string& e : extra) o.environment.push_back(e);
    if (!wrapper.empty()) {
      // Another user's door on the real clock: faketime's shared memory of
      // root's runs is not its to open.
      std::erase_if(o.environment, [](const std::string& e) {
        return e.rfind("LD_PRELOAD=", 0) == 0 || e.rfind("FAKETIME=", 0) == 0;
      });
      std::vector<std::string> args(wrapper.begin() + 1, wrapper.end());
      for (const std::string& word : emulated_argv({o.program})) args.push_back(word);
      args.insert(args.end(), o.arguments.begin(), o.arguments.end());
      o.program = wrapper[0];
      o.arguments = args;
    }
    sysop_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(sysop_->start(o)) << sysop_->error();
  }

  // The caller on an inherited socket (COMDEV=fd:N), the sysop on the pty.
  void start_with_caller(const std::vector<std::string>& wrapper = {}) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    caller_ = std::make_unique<caller_screen>(50, 80);
    caller_->attach(fds[1]);
    ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", "C:\\PCB"}, {"COMDEV=fd:" + std::to_string(fds[0])}, wrapper));
    close(fds[0]);
  }

  void expect_caller_text(std::string_view text) {
    ASSERT_TRUE(caller().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << caller().screen_text();
  }
  void expect_sysop_text(std::string_view text) {
    ASSERT_TRUE(sysop().wait_for_text(text)) << "waiting for \"" << text << "\"\n" << sysop().screen_text();
  }
  void caller_answers(std::string_view question, std::string_view keys) {
    expect_caller_text(question);
    caller().send(std::string(keys) + "\r");
  }
  // Pumps the caller's side until the door has ended; its exit code.
  int caller_side_until_exit() {
    int code = -1;
    for (int i = 0; i < 600 && (code = sysop().wait_exit(100)) == -1; ++i) caller().pump(10);
    caller().pump(200);
    return code;
  }

  std::string caller_log() const { return bbs.exists(caller_log_name) ? bbs.read_file(caller_log_name) : ""; }
  std::string door_err() const { return bbs.exists("NODE/$door.err") ? bbs.read_file("NODE/$door.err") : ""; }

  caller_screen& caller() const { return *caller_; }
  pty_terminal& sysop() const { return *sysop_; }

  bbs_fixture bbs;
  bbs_caller call;
  std::unique_ptr<caller_screen> caller_;
  std::unique_ptr<pty_terminal> sysop_;
  std::string faketime_;
};

// Not root: the files' own permissions refuse us. Root: run as nobody.
std::vector<std::string> as_nobody() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Game files the door cannot write refuse the start before the game: one
// line naming the file and the reason on standard error, in $door.err and
// the caller log where those can be written, exit code 99, and nothing
// created that was not there (the check opens no file for writing).
TEST_F(StartFaultsE2E, GameFilesThatCannotBeWrittenRefuseTheStart) {
  const std::vector<std::string> wrapper = as_nobody();
  if (geteuid() == 0 && !fs::exists(wrapper[0])) GTEST_SKIP() << "running as root without setpriv";
  const std::string user = geteuid() == 0 ? "nobody" : "";
  bbs.write_file(caller_log_name, "");
  open_the_board_to_the_door();
  const fs::perms read_only_dir = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
  const fs::perms read_only_file = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  struct row {
    const char* name;
    std::function<void()> arrange;
    std::string reported;
    bool door_err_written;  // the game directory lets $door.err be written
  };
  const std::string denied = "permission denied" + (user.empty() ? "" : " (the door runs as user " + user + ")");
  const row rows[] = {
      {"a game directory the door cannot write: no play list can be made",
       [&] { fs::permissions(node(), read_only_dir); }, "TMBLER.DAT cannot be written: " + denied, false},
      {"a play list the door cannot write",
       [&] {
         bbs.write_file("NODE/TMBLER.DAT", "");
         fs::permissions(node() / "TMBLER.DAT", read_only_file);
       },
       "TMBLER.DAT cannot be written: " + denied, true},
      {"a winner file the door cannot write",
       [&] {
         bbs.write_file("NODE/TUMBLERS", "\r\n");
         fs::permissions(node() / "TUMBLERS", read_only_file);
       },
       "TUMBLERS cannot be written: " + denied, true},
      {"a winner file in a directory that is not there",
       [&] { write_config("GONE/TUMBLERS"); }, "GONE/TUMBLERS cannot be written: the directory", true},
      {"a configuration the door cannot write back after a win",
       [&] { fs::permissions(node() / "TMBLER.CNF", read_only_file); },
       "TMBLER.CNF cannot be written: " + denied, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::permissions(node(), fs::perms::all);
    for (const char* name : {"TMBLER.DAT", "TUMBLERS", "$door.err"}) fs::remove(node() / name);
    write_config("TUMBLERS");
    bbs.write_file(caller_log_name, "");
    for (const fs::directory_entry& e : fs::directory_iterator(node())) fs::permissions(e.path(), fs::perms::all);
    r.arrange();
    const std::set<std::string> before = names_in(node());
    std::string err;
    std::chrono::milliseconds took{};
    const int code = run_headless({"TMBLER.CNF", "C:\\PCB", "LOCAL"}, wrapper, err, took);
    EXPECT_EQ(code, 99) << err;
    EXPECT_NE(err.find(r.reported), std::string::npos) << err;
    EXPECT_NE(caller_log().find("      " + r.reported.substr(0, 20)), std::string::npos) << caller_log();
    if (r.door_err_written) {
      EXPECT_NE(door_err().find(" " + r.reported), std::string::npos) << door_err();
    }
    std::set<std::string> after = names_in(node());
    after.erase("$door.err");
    EXPECT_EQ(after, before) << "the check made a file";
    // Headless: no sysop reads a screen, so nothing waits 15 seconds.
    EXPECT_LT(took.count(), 12000) << err;
  }
}

// As root on a file system mounted read-only (where root's rights count
// for nothing) the same refusal names the real cause.
TEST_F(StartFaultsE2E, ReadOnlyFileSystemRefusesTheStartEvenForRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const fs::path ro = bbs.root() / "RO";
  fs::create_directories(ro);
  if (mount("tumbler", ro.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  for (const char* name : {"TMBLER.CNF", "TMBLER.SCR"}) fs::copy_file(node() / name, ro / name);
  const bool read_only = mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  const std::set<std::string> before = names_in(ro);
  std::string err;
  std::chrono::milliseconds took{};
  int code = -1;
  if (read_only) {
    // The game's directory is the read-only one.
    fs::rename(node(), bbs.root() / "NODE.OLD");
    fs::create_directory_symlink(ro, node());
    code = run_headless({"TMBLER.CNF", "C:\\PCB", "LOCAL"}, {}, err, took);
    fs::remove(node());
    fs::rename(bbs.root() / "NODE.OLD", node());
  }
  const std::set<std::string> after = names_in(ro);
  umount2(ro.c_str(), MNT_DETACH);
  if (!read_only) GTEST_SKIP() << "the tmpfs could not be made read-only";
  EXPECT_EQ(code, 99) << err;
  EXPECT_NE(err.find("TMBLER.DAT cannot be written: read-only file system"), std::string::npos) << err;
  EXPECT_EQ(after, before);
}

// The same refusal with a caller on the line: the sysop's screen shows the
// report and waits for him; the caller is told one line and none of it.
TEST_F(StartFaultsE2E, ARefusedStartTellsTheCallerOnlyThatItCouldNotStart) {
  const std::vector<std::string> wrapper = as_nobody();
  if (geteuid() == 0 && !fs::exists(wrapper[0])) GTEST_SKIP() << "running as root without setpriv";
  call.minutes_allowed = 2000;  // on the real clock: time enough at any hour
  bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(call));
  bbs.write_file("NODE/TMBLER.DAT", "");
  open_the_board_to_the_door();
  fs::permissions(node() / "TMBLER.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_NO_FATAL_FAILURE(start_with_caller(wrapper));
  expect_caller_text(could_not_start);
  expect_sysop_text("TMBLER.DAT cannot be written: permission denied");
  expect_sysop_text(delay_prompt);
  sysop().send("\r");
  EXPECT_EQ(caller_side_until_exit(), 99) << sysop().screen_text();
  const std::string seen = caller().received();
  for (const char* sysops : {"cannot be written", "TMBLER.DAT", "Fatal Error", instructions}) {
    EXPECT_EQ(seen.find(sysops), std::string::npos) << sysops << "\n" << caller().screen_text();
  }
}

// Fatal reports while the caller is on the line: an empty configuration
// (named by its full path) before the game, a run-time error in it (a
// fault of the program). The caller sees no path and no report: that
// the door could not start, or once the game has begun, a plain goodbye.
TEST_F(StartFaultsE2E, FatalReportsDuringTheRunNeverReachTheCaller) {
  {
    SCOPED_TRACE("an empty configuration");
    bbs.write_file("NODE/TMBLER.CNF", "");
    // The driver line reads as empty too: the start goes on to the game's
    // own reading, which names the file by its full path.
    ASSERT_NO_FATAL_FAILURE(start_with_caller());
    expect_sysop_text("is empty: run tmblcfg to make it");
    expect_caller_text(could_not_start);
    expect_sysop_text(delay_prompt);
    sysop().send("\r");
    EXPECT_EQ(caller_side_until_exit(), 99) << sysop().screen_text();
    const std::string seen = caller().received();
    for (const char* sysops : {"is empty", "TMBLER.CNF", bbs.root().c_str(), "Fatal Error"}) {
      EXPECT_EQ(seen.find(sysops), std::string::npos) << sysops << "\n" << caller().screen_text();
    }
  }
  {
    SCOPED_TRACE("a run-time error in the game");
    write_config("TUMBLERS");
    fs::remove(node() / "$door.err");
    ASSERT_NO_FATAL_FAILURE(start_with_caller());
    caller_answers(instructions, "");
    expect_caller_text("Enter digit number one");
    // A fault of the program, as from outside: the run-time error report.
    ASSERT_TRUE(sysop().signal(SIGSEGV));
    expect_sysop_text(delay_prompt);
    sysop().send("\r");
    EXPECT_EQ(caller_side_until_exit(), 99) << sysop().screen_text();
    expect_caller_text("Fatal Error!  Returning to system...");
    EXPECT_EQ(sysop().screen_text().find("(Home)=Help"), std::string::npos) << "the status rows cleared";
    const std::string seen = caller().received();
    for (const char* sysops : {"Runtime error", "Tumbler 3.2", "PC=", could_not_start}) {
      EXPECT_EQ(seen.find(sysops), std::string::npos) << sysops << "\n" << caller().screen_text();
    }
    EXPECT_NE(door_err().find("Runtime error"), std::string::npos) << door_err();
  }
}

// COMDEV=stdio: the door's own terminal is the caller's from the first
// moment. A start that stops on a missing system directory shows him no
// DOS error line and no path, only his one line, and the door ends at once
// (there is no sysop's screen to wait for).
TEST_F(StartFaultsE2E, ACallerOnStandardInputNeverSeesTheReportNorWaits) {
  ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", "C:\\NOWHERE"}, {"COMDEV=stdio"}));
  const auto from = clock_type::now();
  expect_sysop_text(could_not_start);
  EXPECT_EQ(sysop().wait_exit(60000), 99) << sysop().screen_text();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - from);
  EXPECT_LT(took.count(), 12000) << "the sysop's 15 seconds, with no sysop to read anything";
  const std::string screen = sysop().screen_text();
  for (const char* sysops : {"DOS error", "NOWHERE", "PCBOARD.SYS", "Press (Enter)", "Fatal Error"}) {
    EXPECT_EQ(screen.find(sysops), std::string::npos) << sysops << "\n" << screen;
  }
  EXPECT_NE(door_err().find("PCBOARD.SYS"), std::string::npos) << door_err();
}

// Command lines no BBS gives, typed at a shell prompt: the usage (or what
// is wrong) on standard error at once, exit code 2, and nothing written in
// the current directory ($door.err included).
TEST_F(StartFaultsE2E, CommandLineMistakesAreAnsweredAtOnce) {
  const std::string usage = "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]\n"
                            "Try 'tmbldoor --help' for more information.\n";
  struct row {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;
  };
  const row rows[] = {
      {"no arguments", {}, usage},
      {"one argument", {"TMBLER.CNF"}, usage},
      {"-h", {"-h"}, usage},
      {"-h before a whole command line", {"-h", "C:\\PCB", "LOCAL"}, usage},
      {"local in lower case", {"TMBLER.CNF", "C:\\PCB", "local"},
       "tmbldoor: LOCAL must be in capitals (\"local\" was given)\n" + usage},
      {"Local", {"TMBLER.CNF", "C:\\PCB", "Local"}, "tmbldoor: LOCAL must be in capitals"},
  };
  const std::set<std::string> before = names_in(node());
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string err;
    std::chrono::milliseconds took{};
    EXPECT_EQ(run_headless(r.arguments, {}, err, took), 2) << err;
    EXPECT_EQ(err.substr(0, r.said.size()), r.said);
    EXPECT_LT(took.count(), 5000);
    EXPECT_EQ(names_in(node()), before);
  }
}

// The path of PCBOARD.SYS itself as the system directory is taken as its
// directory, as a DOOR32.SYS path is: the game plays and PCBOARD.SYS is
// written back where it lies.
TEST_F(StartFaultsE2E, APathToPcboardSysNamesItsDirectory) {
  call.connection = "Local";  // at the board's own keyboard: no line
  bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(call));
  for (const std::string& dir : {std::string("C:\\PCB\\PCBOARD.SYS"), (bbs.pcb_dir() / "pcboard.sys").string()}) {
    SCOPED_TRACE(dir);
    for (const char* name : {"TMBLER.DAT", "TMBLER.LCK", "TUMBLERS"}) fs::remove(node() / name);
    ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", dir}));
    expect_sysop_text(instructions);
    sysop().send("\r");
    for (const char* n : {"one", "two", "three"}) {
      expect_sysop_text(std::string("Enter digit number ") + n);
      sysop().send("1\r");
    }
    expect_sysop_text("Press Enter to Return to BBS:");
    sysop().send("\r");
    EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
    EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS").substr(84, 8), "JOHN DOE");
    EXPECT_NE(bbs.read_file("NODE/TMBLER.DAT").find("JOHN DOE"), std::string::npos);
  }
}

// A start in a game directory without its files says which is missing and
// where it was looked for: the opening screen and the help file on the
// sysop's screen (the game then plays without them), the configuration
// beside the run-time error it stops with.
TEST_F(StartFaultsE2E, MissingGameFilesAreNamedWithTheirDirectory) {
  const std::string where = fs::canonical(node()).string();
  {
    SCOPED_TRACE("no TMBLER.SCR, no TMBLER.HLP");
    fs::remove(node() / "TMBLER.SCR");
    fs::remove(node() / "TMBLER.HLP");
    ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", "C:\\PCB", "LOCAL"}));
    expect_sysop_text("TMBLER.SCR not found in " + where);
    expect_sysop_text("TMBLER.HLP not found in " + where);
    expect_sysop_text(instructions);
    sysop().send("\r");
    expect_sysop_text("Enter digit number one");
    for (int i = 0; i < 3; ++i) {
      sysop().send("1\r");
      sysop().pump(200);
    }
    expect_sysop_text("Press Enter to Return to BBS:");
    sysop().send("\r");
    EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  }
  {
    SCOPED_TRACE("no TMBLER.CNF in LOCAL mode");
    fs::remove(node() / "TMBLER.CNF");
    std::string err;
    std::chrono::milliseconds took{};
    EXPECT_EQ(run_headless({"TMBLER.CNF", "C:\\PCB", "LOCAL"}, {}, err, took), 99) << err;
    const std::string note = "TMBLER.CNF not found in " + where + ": run tmblcfg to make it";
    EXPECT_NE(err.find("Runtime error: 2 "), std::string::npos) << err;
    EXPECT_NE(err.find(note), std::string::npos) << err;
    EXPECT_NE(door_err().find(note), std::string::npos) << door_err();
  }
}

// PCBOARD.DAT of a version the door was not tried with: the warning is the
// sysop's, on standard error for a headless door, and never on the
// terminal of a caller on the door's standard streams.
TEST_F(StartFaultsE2E, TheVersionWarningIsTheSysops) {
  bbs.dat_line(1) = "*** PCBoard Version 15.0";
  bbs.write_pcboard_dat();
  const std::string warning = "Warning: not tested with this version of PCBoard!";
  {
    SCOPED_TRACE("headless, standard error kept");
    fs::remove(node() / "TMBLER.CNF");  // the run stops soon after
    std::string err;
    std::chrono::milliseconds took{};
    EXPECT_EQ(run_headless({"TMBLER.CNF", "C:\\PCB", "LOCAL"}, {}, err, took), 99) << err;
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    write_config("TUMBLERS");
  }
  {
    SCOPED_TRACE("COMDEV=stdio");
    ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", "C:\\PCB"}, {"COMDEV=stdio"}));
    expect_sysop_text(instructions);
    EXPECT_EQ(sysop().screen_text().find("Warning"), std::string::npos) << sysop().screen_text();
    sysop().hang_up();
    EXPECT_NE(sysop().wait_exit(), -1);
  }
}

// PCBOARD.DAT names no port ("NONE") and COMDEV=stdio says the caller is on
// the door's own terminal: the sysop's console is never drawn there (no
// status rows, no mirror of the sysop's screen). Without a port the call
// has no carrier and ends through the dropped caller's path.
TEST_F(StartFaultsE2E, NoPortAndACallerOnStandardInputGetNoSysopsConsole) {
  bbs.dat_line(52) = "NONE";
  bbs.write_pcboard_dat();
  ASSERT_NO_FATAL_FAILURE(start_on_pty({"TMBLER.CNF", "C:\\PCB"}, {"COMDEV=stdio"}));
  EXPECT_EQ(sysop().wait_exit(), 0) << sysop().screen_text();
  const std::string screen = sysop().screen_text();
  for (const char* sysops : {"Sec0=", "(Home)=Help", "JOHN DOE", "Minutes Used", "Carrier Lost"}) {
    EXPECT_EQ(screen.find(sysops), std::string::npos) << sysops << "\n" << screen;
  }
  EXPECT_NE(caller_log().find("Carrier Lost"), std::string::npos) << caller_log();
}

}  // namespace
