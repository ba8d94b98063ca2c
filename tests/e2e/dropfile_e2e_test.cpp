// The door on hosts that write DOOR32.SYS or DOOR.SYS, end to end: the real
// tmbldoor on a pty under faketime, the host's drop directory and the
// game's directory side by side in a scratch folder, named by host paths
// (no DRIVE_C), and the door started with an environment that holds only
// TERM (and what the clock and the sanitizers need). A local DOOR.SYS
// caller, directories of 120 characters, remote callers on an inherited
// socket and on the pty, and the hang-up. Every test checks that no file
// of the host's directory changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/caller_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/door_e2e.h"
#include "tests/support/emulation.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/socket_caller.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* play_date = "06-29-90";
const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};

std::string play_record(const std::string& name) {
  std::string text = std::string(play_date) + "," + name;
  text.resize(35, ' ');
  return "#" + text;
}

std::string lines_text(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// DOOR32.SYS for a caller: connection type and handle as given.
std::string door32(int type, int handle, const std::string& name, const std::string& end = "\r\n") {
  return lines_text({std::to_string(type), std::to_string(handle), "38400", "Test BBS 1.0", "7",
                     name, "", "30", "45", "1", "3"},
                    end);
}

// DOOR.SYS, the 52-line form, on the given port.
std::string door_sys(const std::string& port, const std::string& name) {
  std::vector<std::string> l(52, "");
  const std::map<int, std::string> set = {
      {1, port},  {2, "38400"},   {3, "8"},   {4, "2"},   {6, "Y"},  {7, "N"},   {8, "N"},
      {9, "Y"},   {10, name},     {11, "SPRINGFIELD, IL"}, {14, "SECRET"}, {15, "20"},
      {16, "42"}, {17, "06-28-90"}, {18, "2700"}, {19, "45"}, {20, "GR"}, {21, "23"},
      {22, "N"},  {26, "5"},      {35, "JANE SYSOP"}, {36, "JD"}};
  for (const auto& [n, v] : set) l[n - 1] = v;
  return lines_text(l, "\r\n");
}

// Every file under a directory with its bytes.
std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    std::string bytes;
    for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    if (f != nullptr) std::fclose(f);
    files[fs::relative(e.path(), dir).string()] = bytes;
  }
  return files;
}

// A folder under `root` whose full path is exactly `length` characters.
fs::path path_of_length(const fs::path& root, char fill, size_t length) {
  const size_t base = (root / "").string().size();
  return root / std::string(length > base ? length - base : 1, fill);
}

class DropFileE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    host_dir_ = root() / "bbs" / "drop" / "node3";
    game_dir_ = root() / "doors" / "tumbler";
    fs::create_directories(host_dir_);
    fs::create_directories(game_dir_);
  }

  const fs::path& root() const { return scratch_.path(); }

  static void write(const fs::path& file, std::string_view bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string read(const fs::path& file) {
    auto files = files_under(file.parent_path());
    auto it = files.find(file.filename().string());
    return it == files.end() ? std::string() : it->second;
  }

  // The game's files; the vault stays open after a win unless `lock`. With
  // `highest` 1, 1 1 1 wins: a caller who cannot see the sysop's copy of
  // the combination wins all the same.
  void write_game(const fs::path& dir, bool lock = false, const std::string& highest = "9") const {
    write(dir / "TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n" + highest + "\r\n3\r\nTUMBLERS\r\n" +
                                  (lock ? "Y" : "N") + "\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
    write(dir / "TMBLER.SCR", "@X0BA vault for the e2e tests.\r\n@X0AGood luck, @X0F@FIRST@@X0A!\r\n");
    write(dir / "TMBLER.HLP", "@X0EHow to play: guess three numbers.\r\n");
  }

  // The door in `game` for the system-directory argument `system`. With
  // only_term the environment is what a host that replaces it leaves: TERM,
  // plus faketime's and the sanitizers' own variables.
  void start(const fs::path& game, const std::string& system, bool only_term = true,
             const std::vector<std::string>& extra_environment = {}) {
    pty_options o = door_pty_options(faketime_, running_from_1405, {"TMBLER.CNF", system}, game, root());
    if (only_term) {
      std::vector<std::string> kept;
      for (const std::string& e : o.environment) {
        for (const char* prefix : {"TERM=", "LD_PRELOAD=", "FAKETIME=", "ASAN_OPTIONS=", "UBSAN_OPTIONS="}) {
          if (e.rfind(prefix, 0) == 0) kept.push_back(e);
        }
      }
      o.environment = kept;
    }
    o.environment.insert(o.environment.end(), extra_environment.begin(), extra_environment.end());
    if (sysop_console_on_the_pty_) {
      // The sysop's own terminal, named: the door's standard streams are
      // not the pty, which it opens itself by the path OSTCONSOLE gives.
      std::vector<std::string> arguments = {"-c", "export OSTCONSOLE=\"$(/usr/bin/tty)\"; exec \"$@\" </dev/null >/dev/null",
                                            "sh"};
      for (const std::string& word : emulated_argv({o.program})) arguments.push_back(word);
      arguments.insert(arguments.end(), o.arguments.begin(), o.arguments.end());
      o.program = "/bin/sh";
      o.arguments = arguments;
    }
    term_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(pty().start(o)) << pty().error();
  }

  void expect_text(std::string_view text) { expect_on_screen(pty(), text); }
  void answer(std::string_view question, std::string_view keys) { answer_on_screen(pty(), question, keys); }
  // The sysop's copy of the combination, top left of the local screen.
  std::vector<std::string> combination() {
    std::vector<std::string> numbers;
    for (int n : sysop_combination(pty())) numbers.push_back(std::to_string(n));
    return numbers;
  }
  // At the sysop's keyboard, from the first question to the end.
  void win_at_the_keyboard() {
    answer("Do you need instructions: (Enter)=no?", "");
    expect_text("Enter digit number one");
    const std::vector<std::string> numbers = combination();
    answer("Enter digit number one", numbers[0]);
    answer("Enter digit number two", numbers[1]);
    answer("Enter digit number three", numbers[2]);
    expect_text("That's right!, You've broke into the vault!");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
  }

  // A caller on the pty, in a vault whose highest number is 1.
  void win_as_the_caller() {
    answer("Enter digit number one", "1");
    answer("Enter digit number two", "1");
    answer("Enter digit number three", "1");
    expect_text("That's right!, You've broke into the vault!");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
  }

  pty_terminal& pty() const { return *term_; }

  scratch_dir scratch_;
  fs::path host_dir_, game_dir_;
  bool sysop_console_on_the_pty_ = false;
  std::unique_ptr<pty_terminal> term_;
  std::string faketime_;
};

// Keys of the sysop's as a terminal sends them (xterm, VT220, Linux
// console): F1..F10, Shift-F1, Up, Down, Home, PgUp, PgDn, Alt-I, Alt-P,
// Alt-F, Alt-X, Alt-B, Alt-N, Alt-M.
constexpr const char* every_sysop_key =
    "\033OP\033OQ\033OR\033OS\033[15~\033[[E\033[17~\033[18~\033[19~\033[20~\033[21~"
    "\033[1;2P\033[A\033[B\033[H\033[5~\033[6~\033i\033p\033f\033x\033b\033n\033m";

// A host's "local" caller on the door's pty (Synchronet's stdio doors and
// WWIV write type 0 for a remote caller; DOOR.SYS says "COM0:") is a caller
// like any other: the sysop's keys he types, F5 and Alt-I among them, even
// with the shell switched on, are only his typing; no status rows and no
// sysop's glyphs reach him; the game goes on under his name, and the
// once-a-day rule holds next time.
//
// The same for a host that made the pty for the door and names, beside it,
// the socket it relays the pty's bytes to (Magicka's stdio doors, WWIV's
// stdio chains): the caller is on the pty, and the socket is neither read
// nor written.
TEST_F(DropFileE2E, HostsLocalCallerOnThePtyGetsNothingOfTheSysops) {
  int relay[2];  // the host's end of its relay, and the caller's far side
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, relay), 0);
  ASSERT_EQ(::write(relay[0], "x", 1), 1);  // a byte the door must leave there
  struct row {
    const char* name;
    const char* file;
    std::string contents;
  };
  const row rows[] = {
      {"type 0", "door32.sys", door32(0, -1, "JOHN DOE", "\n")},
      {"COM0:", "DOOR.SYS", door_sys("COM0:", "JOHN DOE")},
      {"type 2 naming the relay's socket", "door32.sys", door32(2, relay[1], "JOHN DOE")},
      {"type 0 naming the relay's socket", "door32.sys", door32(0, relay[1], "JOHN DOE", "\n")},
  };
  const fs::path shell = root() / "shell.sh";
  write(shell, "#!/bin/sh\ntouch " + (root() / "ran.txt").string() + "\n");
  fs::permissions(shell, fs::perms::owner_all);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& e : fs::directory_iterator(host_dir_)) fs::remove(e.path());
    fs::remove(game_dir_ / "TMBLER.DAT");
    write_game(game_dir_, false, "1");
    write(host_dir_ / r.file, r.contents);
    const auto host_before = files_under(host_dir_);
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string(), true,
                                  {"COMSPEC=" + shell.string(), "SHELL=" + shell.string(), "OSTSHELL=ON"}));
    expect_text("Do you need instructions: (Enter)=no?");
    pty().send(every_sysop_key);
    pty().send("\r");
    expect_text("Welcome to Tumbler, JOHN.");
    win_as_the_caller();
    const std::string screen = pty().screen_text();
    for (const char* sysops : {"Sec0=", "(Local)", "JOHN DOE - ", "Input from what file", "OSTSHELL",
                               "Sysop exited to DOS", "(Home)=Help"}) {
      EXPECT_EQ(screen.find(sysops), std::string::npos) << sysops << "\n" << screen;
    }
    EXPECT_FALSE(fs::exists(root() / "ran.txt")) << "a shell ran";
    EXPECT_EQ(read(game_dir_ / "TMBLER.DAT"), play_record("JOHN DOE"));
    EXPECT_NE(read(game_dir_ / "TUMBLERS").find("JOHN DOE @X0Cbroke the vault"), std::string::npos);
    EXPECT_NE((read(game_dir_ / "CALLER2") + read(game_dir_ / "CALLER3")).find("      JOHN DOE broke the vault!"),
              std::string::npos);
    EXPECT_EQ(files_under(host_dir_), host_before);

    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    expect_text("You've already played today, JOHN. Please try again tomorrow!");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
    EXPECT_EQ(files_under(host_dir_), host_before);
    fs::remove(game_dir_ / "CALLER2");
    fs::remove(game_dir_ / "CALLER3");
    fs::remove(game_dir_ / "TUMBLERS");
    char byte = 0;
    EXPECT_EQ(recv(relay[1], &byte, 1, MSG_PEEK | MSG_DONTWAIT), 1) << "the relay's socket was read";
    EXPECT_EQ(recv(relay[0], &byte, 1, MSG_DONTWAIT), -1) << "the relay's socket was written";
    EXPECT_EQ(fcntl(relay[1], F_GETFL) & O_NONBLOCK, 0);
  }
  close(relay[0]);
  close(relay[1]);
}

// A start that stops once the caller's line is known (here the game's
// configuration is missing) tells the caller in one line, on a socket and
// on the pty, and nothing of the sysop's report reaches the pty's caller.
TEST_F(DropFileE2E, AStartThatStopsTellsTheCaller) {
  constexpr const char* told = "The door could not start; the sysop has been told.";
  // The report in the caller log, and no carrier lost: the caller never
  // had the door on his line.
  const auto expect_logged_once = [this](const fs::path& log_file) {
    const std::string log = read(log_file);
    EXPECT_NE(log.find("      Error: [10000] Can't open: TMBLER.CNF"), std::string::npos) << log;
    EXPECT_EQ(log.find("Carrier Lost"), std::string::npos) << log;
  };
  {
    SCOPED_TRACE("socket, the sysop's terminal named");
    sysop_console_on_the_pty_ = true;
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    write(host_dir_ / "DOOR32.SYS", door32(2, sockets[1], "JOHN DOE"));
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    close(sockets[1]);
    socket_caller caller(sockets[0]);
    EXPECT_TRUE(caller.wait_for(told, pty())) << caller.text();
    answer("(15 second delay) Press (Enter):", "");
    EXPECT_EQ(pty().wait_exit(), 99) << pty().screen_text();
    EXPECT_EQ(caller.text().find("Can't open"), std::string::npos) << caller.text();
    close(sockets[0]);
    expect_logged_once(game_dir_ / "CALLER3");
    fs::remove(host_dir_ / "DOOR32.SYS");
  }
  {
    SCOPED_TRACE("pty");
    sysop_console_on_the_pty_ = false;
    write(host_dir_ / "DOOR.SYS", door_sys("COM1:", "JOHN DOE"));
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    expect_text(told);
    // No key of the caller's answers the sysop's wait: it runs out.
    EXPECT_EQ(pty().wait_exit(60000), 99) << pty().screen_text();
    const std::string screen = pty().screen_text();
    EXPECT_EQ(screen.find("Can't open"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Press (Enter)"), std::string::npos) << screen;
    EXPECT_NE(read(game_dir_ / "$door.err").find("[10000] Can't open: TMBLER.CNF"), std::string::npos);
    expect_logged_once(game_dir_ / "CALLER2");
  }
}

// System and game directories of 120 characters each, for a PCBoard host
// (whose PCBOARD.DAT names the user file and log under the same long
// path) and for a DOOR32.SYS host. Every file lands where it was named.
TEST_F(DropFileE2E, DirectoriesOf120Characters) {
  const fs::path game = path_of_length(root(), 'g', 120);
  const fs::path pcb = path_of_length(root(), 'p', 120);
  const fs::path drop = path_of_length(root(), 'd', 120);
  ASSERT_EQ(game.string().size(), 120u);
  ASSERT_EQ(pcb.string().size(), 120u);
  fs::create_directories(game);
  fs::create_directories(pcb / "MAIN");
  fs::create_directories(drop);
  write_game(game);

  {
    SCOPED_TRACE("PCBoard host");
    bbs_fixture bbs;  // its lines of PCBOARD.DAT, with paths under the long directory
    bbs.dat_line(29) = pcb.string() + "/MAIN/USERS";
    bbs.dat_line(30) = pcb.string() + "/MAIN/CALLER";
    bbs.dat_line(112) = "0";
    std::string dat;
    for (const std::string& line : bbs.dat) dat += line + "\r\n";
    write(pcb / "PCBOARD.DAT", dat);
    bbs_user sysop;
    sysop.name = "SYSOP";
    write(pcb / "MAIN" / "USERS", bbs_fixture::user_record(sysop) + bbs_fixture::user_record(bbs_user{}));
    bbs_caller caller;
    caller.connection = "Local";
    caller.logon_minute = 14 * 60;
    caller.logon_time = "14:00";
    write(pcb / "PCBOARD.SYS", bbs_fixture::pcboard_sys(caller));
    ASSERT_NO_FATAL_FAILURE(start(game, pcb.string(), /*only_term=*/false));
    win_at_the_keyboard();
    EXPECT_EQ(read(game / "TMBLER.DAT"), play_record("JOHN DOE"));
    EXPECT_NE(read(pcb / "MAIN" / "CALLER2").find("      JOHN DOE broke the vault!"), std::string::npos);
    EXPECT_EQ(read(pcb / "PCBOARD.SYS").substr(84, 8), "JOHN DOE");
    EXPECT_EQ(read(pcb / "MAIN" / "USERS").size(), 800u);
  }
  {
    SCOPED_TRACE("DOOR32.SYS host");
    fs::remove(game / "TMBLER.DAT");
    write_game(game, false, "1");
    write(drop / "DOOR32.SYS", door32(0, 0, "JANE CALLER"));
    const auto host_before = files_under(drop);
    ASSERT_NO_FATAL_FAILURE(start(game, drop.string()));
    answer("Do you need instructions: (Enter)=no?", "");
    win_as_the_caller();
    EXPECT_EQ(read(game / "TMBLER.DAT"), play_record("JANE CALLER"));
    EXPECT_NE(read(game / "CALLER3").find("      JANE CALLER broke the vault!"), std::string::npos);
    EXPECT_EQ(files_under(drop), host_before);
  }
}

// A host's file that stops the start before it has said where the caller
// is (a malformed DOOR32.SYS or DOOR.SYS, a PCBOARD.SYS cut short or
// naming nobody): the caller on the pty, as COMDEV=stdio or a drop-file
// host's standard input puts him there, is told in one line and sees
// nothing of the report, no wait of the sysop's, and his Enter answers
// nothing. The report is in $door.err, the exit code 99, and the host's
// files are as they were.
TEST_F(DropFileE2E, MalformedExchangeFileStopsWithOneLine) {
  struct row {
    const char* name;
    const char* file;
    std::string contents;
    std::vector<std::string> environment;
    const char* reported;  // in $door.err, and nowhere on the caller's screen
  };
  bbs_caller nobody;
  nobody.user_record_bytes = "  ";
  const std::string bad_line_9 = "0\r\n0\r\n38400\r\nBBS\r\n1\r\nJANE\r\n\r\n30\r\nsoon\r\n";
  const std::string minutes = "Line 9 of DOOR32.SYS (minutes left) is not a number";
  const row rows[] = {
      {"DOOR32.SYS type 0", "door32.sys", bad_line_9, {}, minutes.c_str()},
      {"DOOR32.SYS type 0 on no descriptor, COMDEV=stdio", "DOOR32.SYS",
       "0\r\n-1\r\n38400\r\nBBS\r\n1\r\nJANE\r\n\r\n30\r\nsoon\r\n", {"COMDEV=stdio"}, minutes.c_str()},
      {"DOOR.SYS on COM0: with a name too long", "DOOR.SYS", door_sys("COM0:", std::string(26, 'J')), {},
       "The caller's name in DOOR.SYS is longer than 25 characters"},
      {"PCBOARD.SYS cut short, COMDEV=stdio", "PCBOARD.SYS", bbs_fixture::pcboard_sys(bbs_caller{}).substr(0, 50),
       {"COMDEV=stdio"}, "READ FAILURE"},
      {"PCBOARD.SYS naming nobody, COMDEV=stdio", "PCBOARD.SYS", bbs_fixture::pcboard_sys(nobody),
       {"COMDEV=stdio"}, "Not Logged In or Invalid User Number in PCBOARD.SYS!"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& e : fs::directory_iterator(host_dir_)) fs::remove(e.path());
    fs::remove(game_dir_ / "$door.err");
    write_game(game_dir_);
    write(host_dir_ / r.file, r.contents);
    const auto host_before = files_under(host_dir_);
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string(), true, r.environment));
    expect_text("The door could not start; the sysop has been told.");
    pty().send("\r");
    // No key of the caller's answers anything; no sysop's wait holds the node.
    EXPECT_EQ(pty().wait_exit(60000), 99) << pty().screen_text();
    const std::string screen = pty().screen_text();
    for (const char* sysops : {r.reported, "Error:", "Press (Enter)", "Fatal Error!"}) {
      EXPECT_EQ(screen.find(sysops), std::string::npos) << sysops << "\n" << screen;
    }
    EXPECT_NE(read(game_dir_ / "$door.err").find(r.reported), std::string::npos) << read(game_dir_ / "$door.err");
    EXPECT_EQ(files_under(host_dir_), host_before);
  }
}

// A game directory without its configuration, on a host that runs the
// door on a pty made for the caller (its standard input, output and
// error): the report, its path and the note to run tmblcfg stay off his
// screen; he reads his one line, and nothing waits for a sysop.
TEST_F(DropFileE2E, AMissingConfigurationOnTheCallersPtyStopsWithOneLine) {
  write_game(game_dir_);
  fs::remove(game_dir_ / "TMBLER.CNF");
  write(host_dir_ / "DOOR32.SYS", door32(2, -1, "JOHN DOE"));
  ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
  expect_text("The door could not start; the sysop has been told.");
  EXPECT_EQ(pty().wait_exit(60000), 99) << pty().screen_text();
  const std::string screen = pty().screen_text();
  for (const char* sysops : {"TMBLER.CNF", "tmblcfg", "Runtime error", "Press (Enter)", "Fatal Error!"}) {
    EXPECT_EQ(screen.find(sysops), std::string::npos) << sysops << "\n" << screen;
  }
  EXPECT_NE(read(game_dir_ / "$door.err").find("TMBLER.CNF not found in"), std::string::npos)
      << read(game_dir_ / "$door.err");
}

// The same stop with the caller on a socket that is the door's standard
// input, output and error (a host's socket door that hands the connection
// down as all three): the report stays off the socket, standard error
// included, and the caller reads his one line.
TEST_F(DropFileE2E, AStopWithTheCallerOnStandardErrorToo) {
  write_game(game_dir_);
  write(host_dir_ / "DOOR32.SYS", "0\r\n-1\r\n38400\r\nBBS\r\n1\r\nJANE\r\n\r\n30\r\nsoon\r\n");
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  pty_options o = door_pty_options(faketime_, running_from_1405, {"TMBLER.CNF", host_dir_.string()},
                                    game_dir_, root());
  pty_exec program(o);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    for (int fd = 0; fd <= 2; ++fd) dup2(sockets[1], fd);
    program.run();
  }
  close(sockets[1]);
  ASSERT_GT(pid, 0);
  socket_caller caller(sockets[0]);
  pty_terminal no_screen;
  EXPECT_TRUE(caller.wait_for("The door could not start; the sysop has been told.", no_screen)) << caller.text();
  EXPECT_EQ(wait_exit_of(pid, 60000), 99) << caller.text();
  (void)caller.wait_for("never sent", no_screen, 200);  // whatever came after
  close(sockets[0]);
  for (const char* sysops : {"Line 9 of DOOR32.SYS", "DOOR32.SYS", "Fatal Error", "Error"}) {
    EXPECT_EQ(caller.text().find(sysops), std::string::npos) << sysops << "\n" << caller.text();
  }
  EXPECT_NE(read(game_dir_ / "$door.err").find("Line 9 of DOOR32.SYS"), std::string::npos);
}

// ---- Callers on a line ---------------------------------------------------------------

// A caller on a telnet socket that the host passes down, named by line 2
// of DOOR32.SYS: CR LF and LF-only files, upper- and lower-case names, and
// a name of colour codes and control characters, which is shown and
// written as text (its controls as spaces), one line in every file. The
// sysop named his terminal (OSTCONSOLE), where the status rows and the
// combination show.
TEST_F(DropFileE2E, TelnetCallerOnAnInheritedSocket) {
  sysop_console_on_the_pty_ = true;
  struct row {
    const char* file;
    const char* end;
    const char* name;
    const char* shown;  // the name as the door shows and logs it
    const char* winner;  // as the winner file holds it: no code of it is read
  };
  const row rows[] = {
      {"DOOR32.SYS", "\r\n", "JOHN DOE", "JOHN DOE", "JOHN DOE"},
      {"door32.sys", "\n", "JANE DOE", "JANE DOE", "JANE DOE"},
      {"DOOR32.SYS", "\r\n", "@X4FJOE\x1b[2J\rX\x1aY", "@X4FJOE [2J X Y", "@@X0EX4FJOE [2J X Y"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    for (const auto& e : fs::directory_iterator(host_dir_)) fs::remove(e.path());
    write_game(game_dir_);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    write(host_dir_ / r.file, door32(2, sockets[1], r.name, r.end));
    const auto host_before = files_under(host_dir_);
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    close(sockets[1]);  // the door holds its own copy
    socket_caller caller(sockets[0]);
    ASSERT_TRUE(caller.wait_for("Do you need instructions", pty())) << caller.text();
    EXPECT_NE(caller.text().find("(0 used, 45 left)"), std::string::npos) << caller.text();
    // The sysop's status rows, drawn while the door waits for the caller.
    EXPECT_TRUE(pty().wait_for_text(std::string(r.shown) + " - ")) << pty().screen_text();
    EXPECT_TRUE(pty().wait_for_text("Sec0=30")) << pty().screen_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("Enter digit number one", pty())) << caller.text();
    ASSERT_TRUE(pty().wait_for_text(door_sysop_line)) << pty().screen_text();
    const std::vector<std::string> numbers = combination();
    caller.send(numbers[0] + "\r");
    ASSERT_TRUE(caller.wait_for("Enter digit number two", pty())) << caller.text();
    caller.send(numbers[1] + "\r");
    ASSERT_TRUE(caller.wait_for("Enter digit number three", pty())) << caller.text();
    caller.send(numbers[2] + "\r");
    ASSERT_TRUE(caller.wait_for("You've broke into the vault!", pty())) << caller.text();
    ASSERT_TRUE(caller.wait_for("Press Enter to Return to BBS:", pty())) << caller.text();
    caller.send("\r");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
    close(sockets[0]);
    const std::string shown = r.shown;
    const std::string first = shown.substr(0, shown.find(' '));
    EXPECT_NE(caller.text().find("Welcome to Tumbler, " + first + "."), std::string::npos);
    EXPECT_NE(caller.text().find("Good luck, " + first + "!"), std::string::npos) << caller.text();
    const std::string winners = read(game_dir_ / "TUMBLERS");
    EXPECT_NE(winners.find(std::string(r.winner) + " @X0Cbroke the vault"), std::string::npos) << winners;
    const std::string log = read(game_dir_ / "CALLER3");
    EXPECT_NE(log.find("      " + shown + " broke the vault!"), std::string::npos) << log;
    // The winner file's blank first line and its entry; the log's entry.
    for (const auto& [file, lines] : {std::pair{winners, 2}, std::pair{log, 1}}) {
      EXPECT_EQ(file.find_first_of("\x1a\x1b"), std::string::npos) << file;
      EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), lines) << "whole lines: " << file;
    }
    EXPECT_EQ(files_under(host_dir_), host_before);
    fs::remove(game_dir_ / "TUMBLERS");
    fs::remove(game_dir_ / "CALLER3");
  }
}

// A host that passes the telnet socket (DOOR32.SYS type 2) and runs the
// door with no terminal at all, standard input and output /dev/null: when
// the caller hangs up it ends the door with SIGHUP, the socket still open.
// The door leaves through its drop path at once, not when the socket
// closes.
TEST_F(DropFileE2E, HostsSighupEndsASocketCallersDoor) {
  write_game(game_dir_);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  ASSERT_EQ(fcntl(sockets[1], F_SETFD, 0), 0);  // the door's copy is inherited
  write(host_dir_ / "DOOR32.SYS", door32(2, sockets[1], "JANE HANGUP"));
  const auto host_before = files_under(host_dir_);
  pty_options o = door_pty_options(faketime_, running_from_1405, {"TMBLER.CNF", host_dir_.string()},
                                    game_dir_, root());
  pty_exec program(o);
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own without a controlling terminal.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    program.run();
  }
  close(sockets[1]);
  ASSERT_GT(pid, 0);
  socket_caller caller(sockets[0]);
  pty_terminal no_screen;  // the door has no sysop's screen here
  ASSERT_TRUE(caller.wait_for("Do you need instructions", no_screen)) << caller.text();
  const auto hung_up = std::chrono::steady_clock::now();
  ASSERT_TRUE(signal_child(pid, SIGHUP));
  // A bound only a stuck door exceeds (it would wait for the socket); the
  // time taken is reported.
  EXPECT_EQ(wait_exit_of(pid, 20000), 0) << caller.text();
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - hung_up);
  RecordProperty("socket_sighup_ms", static_cast<int>(taken.count()));
  std::printf("the door ended %lld ms after the host's SIGHUP\n", static_cast<long long>(taken.count()));
  close(sockets[0]);
  const std::string log = read(game_dir_ / "CALLER3");
  EXPECT_NE(log.find("      Carrier Lost ..."), std::string::npos) << log;
  EXPECT_NE(log.find("JANE HANGUP Off Abnormally"), std::string::npos) << log;
  EXPECT_EQ(files_under(host_dir_), host_before);
}

// The host runs the door on a pty, the caller on standard input and
// output: door32.sys of type 2 with handle -1, and DOOR.SYS with "COM1:".
// Each plays a whole (lost) game, then the caller hangs up while he waits
// at a question: the host's SIGHUP, or the pty's far side closed (the
// kernel's SIGHUP, and a line that fails). The door leaves through its
// drop path soon, and writes nothing into the host's directory.
TEST_F(DropFileE2E, PtyCallerAndHangUp) {
  struct row {
    const char* file;
    std::string (*contents)(const std::string& name);
    bool host_signals;  // else the pty's far side is closed
  };
  const row rows[] = {
      {"door32.sys", [](const std::string& n) { return door32(2, -1, n); }, true},
      {"DOOR.SYS", [](const std::string& n) { return door_sys("COM1:", n); }, false},
  };
  // A bound only a stuck door exceeds; the time taken is reported.
  constexpr int drop_bound_ms = 20000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    for (const auto& e : fs::directory_iterator(host_dir_)) fs::remove(e.path());
    fs::remove(game_dir_ / "TMBLER.DAT");
    fs::remove(game_dir_ / "CALLER2");
    fs::remove(game_dir_ / "CALLER3");
    write_game(game_dir_);
    write(host_dir_ / r.file, r.contents("JOHN DOE"));
    const auto host_before = files_under(host_dir_);
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    answer("(0 used, 45 left) Do you need instructions: (Enter)=no?", "");
    expect_text("Welcome to Tumbler, JOHN.");
    for (int t = 0; t < 3; ++t) {
      answer("Enter digit number one", "0");  // 0 is never right
      answer("Enter digit number two", "0");
      answer("Enter digit number three", "0");
      if (t < 2) answer("Want to try again: (Enter)=yes?", "");
    }
    expect_text("The correct combination was:");
    answer("Press Enter to Return to BBS:", "");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
    EXPECT_EQ(read(game_dir_ / "TMBLER.DAT"), play_record("JOHN DOE"));
    EXPECT_EQ(files_under(host_dir_), host_before);

    write(host_dir_ / r.file, r.contents("JANE HANGUP"));
    const auto before_hang_up = files_under(host_dir_);
    ASSERT_NO_FATAL_FAILURE(start(game_dir_, host_dir_.string()));
    expect_text("Do you need instructions: (Enter)=no?");
    const auto hung_up = std::chrono::steady_clock::now();
    if (r.host_signals) {
      pty().signal(SIGHUP);
    } else {
      pty().hang_up();
    }
    EXPECT_EQ(pty().wait_exit(drop_bound_ms), 0) << "the drop path ends normally\n" << pty().screen_text();
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - hung_up);
    RecordProperty(std::string(r.file) + "_hang_up_ms", static_cast<int>(taken.count()));
    std::printf("%s: the door ended %lld ms after the hang-up\n", r.file,
                static_cast<long long>(taken.count()));
    const std::string log = read(game_dir_ / "CALLER2") + read(game_dir_ / "CALLER3");
    EXPECT_NE(log.find("JANE HANGUP Off Abnormally"), std::string::npos) << log;
    EXPECT_EQ(files_under(host_dir_), before_hang_up);
  }
}

}  // namespace
