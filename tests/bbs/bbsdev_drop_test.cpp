// BBSDEV.DRP: the strict reader over a table of files (the format's own
// socket example, every communications type, each malformed form and its
// exact refusal), its times and texts, and start-ups through BBSDEV_DRP
// and the command line that take the line, the caller and his screen
// into the run and leave the host's file as it was.
#include "bbs/bbsdev_drop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/call_time.h"
#include "bbs/drop_file.h"
#include "console/console.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "tests/support/door_run_fixture.h"

namespace fs = std::filesystem;

namespace {

// The format's example: a socket caller on descriptor 5.
std::vector<std::string> example_lines() {
  return {"1.0",          "socket",        "5",   "Example User", "550e8400-e29b-41d4-a716-446655440000",
          "80",           "25",            "Y",   "N",            "1.332",
          "2026-08-29T20:00:00Z", "IBM437", "en-US", "Synchronet 3.21", "Example Board",
          "Example Sysop", "90",           "1",   "Y"};
}

std::string joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The example with line n (from 1) replaced.
std::string with_line(int n, const std::string& value, const std::string& end = "\r\n") {
  std::vector<std::string> l = example_lines();
  l[static_cast<size_t>(n - 1)] = value;
  return joined(l, end);
}

const int64_t example_now = *bbsdev_utc_time("2026-08-29T19:00:00Z");

TEST(BbsdevParse, TheLineEachFileChooses) {
  struct row {
    const char* name;
    std::string text;
    bbsdev_line_kind line;
    int descriptor;
    std::string device;
  };
  std::vector<std::string> newer = example_lines();
  newer[0] = "1.7";
  newer.push_back("a line a newer minor version adds");
  newer.push_back("and one with a bare \r CR");
  std::string unended = joined(example_lines());
  unended.resize(unended.size() - 2);
  const row rows[] = {
      {"the format's socket example", joined(example_lines()), bbsdev_line_kind::socket, 5, ""},
      {"LF line ends", joined(example_lines(), "\n"), bbsdev_line_kind::socket, 5, ""},
      {"version 1.7 with extra lines", joined(newer), bbsdev_line_kind::socket, 5, ""},
      {"no line end after line 19", unended, bbsdev_line_kind::socket, 5, ""},
      {"socket 0", with_line(3, "0"), bbsdev_line_kind::socket, 0, ""},
      {"stdio", joined([] { auto l = example_lines(); l[1] = "stdio", l[2] = ""; return l; }()),
       bbsdev_line_kind::stdio, -1, ""},
      {"local", joined([] { auto l = example_lines(); l[1] = "local", l[2] = ""; return l; }()),
       bbsdev_line_kind::local, -1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bbsdev_drop d;
    EXPECT_EQ(bbsdev_parse(r.text, example_now, d), "");
    EXPECT_EQ(d.line, r.line);
    EXPECT_EQ(d.descriptor, r.descriptor);
    EXPECT_EQ(d.device, r.device);
  }
  for (const char* type : {"serial", "uart", "fossil", "winserial"}) {
    SCOPED_TRACE(type);
    std::vector<std::string> l = example_lines();
    l[1] = type;
    l[2] = "/dev/ttyUSB0";
    bbsdev_drop d;
    EXPECT_EQ(bbsdev_parse(joined(l), example_now, d), "");
    EXPECT_EQ(d.line, bbsdev_line_kind::hardware);
    EXPECT_EQ(d.line_type, type);
    EXPECT_EQ(d.device, "/dev/ttyUSB0");
  }
}

TEST(BbsdevParse, TheExampleRead) {
  bbsdev_drop d;
  ASSERT_EQ(bbsdev_parse(joined(example_lines()), example_now, d), "");
  EXPECT_EQ(d.alias, "Example User");
  EXPECT_EQ(d.key, "550e8400-e29b-41d4-a716-446655440000");
  EXPECT_EQ(d.width, 80u);
  EXPECT_EQ(d.height, 25u);
  EXPECT_TRUE(d.ansi);
  EXPECT_FALSE(d.rip);
  EXPECT_EQ(d.logoff_time, *bbsdev_utc_time("2026-08-29T20:00:00Z"));
  EXPECT_FALSE(d.utf8);
  EXPECT_EQ(d.board_name, "Example Board");
  EXPECT_EQ(d.sysop_name, "Example Sysop");
  EXPECT_EQ(d.access_level, 90);
  EXPECT_EQ(d.node, 1u);
  EXPECT_TRUE(d.sysop_display);
  EXPECT_EQ(bbsdev_minutes_left(d, example_now), 60);
  // The names of the character sets, in any case; the words for levels.
  for (const auto& [charset, utf8] : {std::pair{"UTF-8", true}, {"utf-8", true}, {"IBM437", false},
                                      {"cp437", false}, {"437", false}, {"CP437", false}}) {
    ASSERT_EQ(bbsdev_parse(with_line(12, charset), example_now, d), "") << charset;
    EXPECT_EQ(d.utf8, utf8) << charset;
  }
  ASSERT_EQ(bbsdev_parse(with_line(17, "sysop"), example_now, d), "");
  EXPECT_EQ(d.access_level, bbsdev_sysop_level);
  ASSERT_EQ(bbsdev_parse(with_line(17, "cosysop"), example_now, d), "");
  EXPECT_EQ(d.access_level, bbsdev_cosysop_level);
  ASSERT_EQ(bbsdev_parse(with_line(11, ""), example_now, d), "");
  EXPECT_EQ(bbsdev_minutes_left(d, example_now), std::nullopt);
}

TEST(BbsdevParse, EachMalformedFileRefusedInOneLine) {
  struct row {
    const char* name;
    std::string text;
    const char* refusal;
  };
  std::vector<std::string> twelve = example_lines();
  twelve.resize(12);
  const row rows[] = {
      {"BOM", "\xEF\xBB\xBF" + joined(example_lines()), "BBSDEV.DRP line 1: the file begins with a byte-order mark"},
      {"invalid UTF-8", with_line(4, "Ex\xC3" "ample"), "BBSDEV.DRP line 4: the line is not valid UTF-8"},
      {"overlong UTF-8", with_line(16, "\xC0\xAF"), "BBSDEV.DRP line 16: the line is not valid UTF-8"},
      {"bare CR", with_line(4, "Example\rUser"),
       "BBSDEV.DRP line 4: a carriage return without a line feed after it"},
      {"12 lines", joined(twelve), "BBSDEV.DRP line 13: missing: the file has 12 lines of the 19 it must have"},
      {"empty file", "", "BBSDEV.DRP line 1: missing: the file has 0 lines of the 19 it must have"},
      {"empty alias", with_line(4, ""), "BBSDEV.DRP line 4: the caller's alias is empty"},
      {"alias of blanks and controls", with_line(4, " \x01\t "), "BBSDEV.DRP line 4: the caller's alias is empty"},
      {"empty key", with_line(5, ""), "BBSDEV.DRP line 5: the caller's key is empty"},
      {"width 0", with_line(6, "0"), "BBSDEV.DRP line 6: the screen width 0 is not 1 to 65535"},
      {"height 65536", with_line(7, "65536"), "BBSDEV.DRP line 7: the screen height 65536 is not 1 to 65535"},
      {"height not a number", with_line(7, "+25"), "BBSDEV.DRP line 7: the screen height +25 is not 1 to 65535"},
      {"lower-case y", with_line(8, "y"), "BBSDEV.DRP line 8: ANSI y is not Y or N"},
      {"RIP empty", with_line(9, ""), "BBSDEV.DRP line 9: RIP  is not Y or N"},
      {"log-off time with an offset", with_line(11, "2026-08-29T20:00:00+02:00"),
       "BBSDEV.DRP line 11: the log-off time 2026-08-29T20:00:00+02:00 is not RFC 3339 UTC"},
      {"log-off time of another form", with_line(11, "2026-08-29 20:00:00"),
       "BBSDEV.DRP line 11: the log-off time 2026-08-29 20:00:00 is not RFC 3339 UTC"},
      {"log-off time already past", with_line(11, "2026-08-29T18:59:59Z"),
       "BBSDEV.DRP line 11: the log-off time 2026-08-29T18:59:59Z has already passed"},
      {"log-off time now", with_line(11, "2026-08-29T19:00:00Z"),
       "BBSDEV.DRP line 11: the log-off time 2026-08-29T19:00:00Z has already passed"},
      {"unknown charset", with_line(12, "ISO-8859-1"),
       "BBSDEV.DRP line 12: the character set ISO-8859-1 is not one this door sends (UTF-8 or IBM437)"},
      {"no charset", with_line(12, ""), "BBSDEV.DRP line 12: the character set is missing"},
      {"stdio with a parameter", joined([] { auto l = example_lines(); l[1] = "stdio"; return l; }()),
       "BBSDEV.DRP line 3: the communications type stdio takes no parameters, but the line holds 5"},
      {"version 2.0", with_line(1, "2.0"), "BBSDEV.DRP line 1: version 2.0 is not one this door reads (1.x)"},
      {"version 1", with_line(1, "1"), "BBSDEV.DRP line 1: the version 1 is not MAJOR.MINOR"},
      {"unknown type", with_line(2, "telnet"), "BBSDEV.DRP line 2: the communications type telnet is not known"},
      {"type in capitals", with_line(2, "SOCKET"), "BBSDEV.DRP line 2: the communications type SOCKET is not known"},
      {"socket without descriptor", with_line(3, ""), "BBSDEV.DRP line 3: the socket's descriptor is missing"},
      {"socket of -1", with_line(3, "-1"), "BBSDEV.DRP line 3: the socket's descriptor -1 is not a number"},
      {"uart base and IRQ", joined([] { auto l = example_lines(); l[1] = "uart", l[2] = "0x3F8 4"; return l; }()),
       "BBSDEV.DRP line 3: the uart port 0x3F8 4 is not a device path this system can open"},
      {"fossil port", joined([] { auto l = example_lines(); l[1] = "fossil", l[2] = "COM1"; return l; }()),
       "BBSDEV.DRP line 3: the fossil port COM1 is not a device path this system can open"},
      {"bad language", with_line(13, "en_US"), "BBSDEV.DRP line 13: the language en_US is not a BCP 47 tag"},
      {"empty board name", with_line(15, ""), "BBSDEV.DRP line 15: the board's name is empty"},
      {"access level a word", with_line(17, "Sysop"),
       "BBSDEV.DRP line 17: the access level Sysop is not a number 0 to 65535, sysop or cosysop"},
      {"node below 0", with_line(18, "-1"), "BBSDEV.DRP line 18: the node -1 is not a number 0 to 65535"},
      {"sysop display yes", with_line(19, "yes"), "BBSDEV.DRP line 19: the sysop display yes is not Y or N"},
      // A value is named as plain text: no codes, no second line, cut short.
      {"charset of codes", with_line(12, "@X4F\x1b[2J$RED$" + std::string(60, 'x')),
       "BBSDEV.DRP line 12: the character set ?X4F?[2J?RED?xxxxxxxxxxxxxxxxxxxxxxxxxxx... is not one this door "
       "sends (UTF-8 or IBM437)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bbsdev_drop d;
    EXPECT_EQ(bbsdev_parse(r.text, example_now, d), r.refusal);
  }
}

// The alias, board and sysop names as the door shows and files them: code
// page 437, controls blanked, what it has no glyph for '?', cut to the
// name field.
TEST(BbsdevParse, NamesIntoCodePage437) {
  bbsdev_drop d;
  ASSERT_EQ(bbsdev_parse(with_line(4, "  J\xC3\xBC" "rgen\x01\xC3\x9C" "nd \xE6\x97\xA5  "), example_now, d), "");
  EXPECT_EQ(d.alias, "J\x81" "rgen \x9A" "nd ?");
  ASSERT_EQ(bbsdev_parse(with_line(4, "Alexandra Konstantinopoulou the Third"), example_now, d), "");
  EXPECT_EQ(d.alias, "Alexandra Konstantinopoul");
  EXPECT_EQ(d.alias.size(), bbsdev_name_max);
  ASSERT_EQ(bbsdev_parse(with_line(15, "The \x1b" "[5mBoard"), example_now, d), "");
  EXPECT_EQ(d.board_name, "The  [5mBoard");
}

TEST(BbsdevTime, Rfc3339UtcAndMinutesLeft) {
  EXPECT_EQ(bbsdev_utc_time("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(bbsdev_utc_time("2028-02-29T12:00:00.250Z"), *bbsdev_utc_time("2028-02-29T12:00:00Z"));
  EXPECT_EQ(*bbsdev_utc_time("2027-01-01T00:00:00Z") - *bbsdev_utc_time("2026-12-31T23:59:00Z"), 60);
  for (const char* bad : {"2026-02-29T12:00:00Z", "2026-13-01T00:00:00Z", "2026-08-29T24:00:00Z",
                          "2026-08-29t20:00:00z", "2026-08-29T20:00:00", "2026-08-29T20:00Z",
                          "2026-08-29T20:00:00.Z", "2026-08-29T20:00:00-00:00", "+026-08-29T20:00:00Z"}) {
    EXPECT_EQ(bbsdev_utc_time(bad), std::nullopt) << bad;
  }
  // On the door's whole-minute clock: off when the log-off minute begins.
  bbsdev_drop d;
  d.logoff_time = *bbsdev_utc_time("2026-08-29T20:00:00Z");
  for (const auto& [now, left] : {std::pair{"2026-08-29T19:57:00Z", 3}, {"2026-08-29T19:57:59Z", 3},
                                  {"2026-08-29T19:59:30Z", 1}, {"2026-08-29T20:00:00Z", 0}}) {
    EXPECT_EQ(bbsdev_minutes_left(d, *bbsdev_utc_time(now)), left) << now;
  }
  d.logoff_time = *bbsdev_utc_time("2099-01-01T00:00:00Z");
  EXPECT_EQ(bbsdev_minutes_left(d, example_now), 32767);
}

// ---- Start-up ---------------------------------------------------------------------

class BbsdevRun : public drop_host_fixture {
 protected:
  void SetUp() override {
    drop_host_fixture::SetUp();
    unsetenv("OSTUTF8");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
  }
  void TearDown() override {
    for (const char* name : {"COMDEV", "OSTUTF8", "BBSDEV_DRP"}) unsetenv(name);
    reset_program();
    close(sockets_[0]);
    close(sockets_[1]);
    drop_host_fixture::TearDown();
  }
  // The example as of the test clock: the socket ours, log-off in
  // `minutes` (none for -1).
  std::vector<std::string> lines(int minutes = 3) const {
    std::vector<std::string> l = example_lines();
    l[2] = std::to_string(sockets_[0]);
    l[10].clear();
    if (minutes >= 0) {
      const time_t at = static_cast<time_t>(host_epoch_ms() / 1000 + minutes * 60);
      std::tm utc{};
      gmtime_r(&at, &utc);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:00Z", &utc);
      l[10] = text;
    }
    return l;
  }
  std::string path(const std::string& name) const { return (bbs.root() / "DROP" / name).string(); }
  int sockets_[2] = {-1, -1};
};

// BBSDEV_DRP and the configuration file alone: the caller on the socket
// the file names, his alias, level, node, screen, time and charset in the
// run; the file untouched.
TEST_F(BbsdevRun, SocketCallerThroughTheEnvironment) {
  std::vector<std::string> l = lines(3);
  l[11] = "UTF-8";
  l[6] = "40";
  bbs.write_file("DROP/BBSDEV.DRP", joined(l));
  setenv("BBSDEV_DRP", path("BBSDEV.DRP").c_str(), 1);
  start({"TMBLER.CNF"});
  EXPECT_EQ(drop_file.kind, drop_file_kind::bbsdev_drp);
  EXPECT_EQ(host_getenv("COMDEV"), "telnet:" + std::to_string(sockets_[0]));
  EXPECT_EQ(host_getenv("OSTUTF8"), "ON");
  EXPECT_FALSE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 1);
  EXPECT_EQ(door_run.full_name, "Example User");
  EXPECT_EQ(door_run.first_name, "Example");
  EXPECT_EQ(door_run.connection, "Net");
  EXPECT_EQ(user.security_level, 90);
  EXPECT_EQ(minutes_left(), 3);
  EXPECT_TRUE(pcbsys.graphics_mode);
  EXPECT_EQ(user.image[user_page_length], 38);
  EXPECT_EQ(pcbsetup.node_number, "1");
  EXPECT_EQ(pcbsetup.board_name, "Example Board");
  EXPECT_EQ(pcbsetup.sysop_name, "Example Sysop");
  EXPECT_EQ(file_names.caller_log, "CALLER1");
  EXPECT_EQ(bbs.read_file("DROP/BBSDEV.DRP"), joined(l));
}

// The second argument names the file (either case) or its directory;
// BBSDEV.DRP there comes before DOOR32.SYS, and BBSDEV_DRP before both.
TEST_F(BbsdevRun, FindingTheFile) {
  struct row {
    const char* name;
    std::vector<std::string> files;
    std::string argument;
    const char* environment;  // a file in DROP, or nullptr
    drop_file_kind kind;
    std::string found;
  };
  const row rows[] = {
      {"the directory", {"BBSDEV.DRP", "DOOR32.SYS"}, "C:\\DROP", nullptr, drop_file_kind::bbsdev_drp, "BBSDEV.DRP"},
      {"lower case", {"bbsdev.drp"}, "C:\\DROP", nullptr, drop_file_kind::bbsdev_drp, "BBSDEV.DRP"},
      {"the file named", {"bbsdev.drp", "DOOR.SYS"}, "C:\\DROP\\bbsdev.drp", nullptr, drop_file_kind::bbsdev_drp,
       "BBSDEV.DRP"},
      {"BBSDEV_DRP before the directory's DOOR32.SYS", {"DOOR32.SYS", "node.drp"}, "C:\\DROP", "node.drp",
       drop_file_kind::bbsdev_drp, "NODE.DRP"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& e : fs::directory_iterator(bbs.root() / "DROP")) fs::remove(e.path());
    for (const std::string& f : r.files) bbs.write_file("DROP/" + f, "1.0\r\n");
    if (r.environment != nullptr) setenv("BBSDEV_DRP", path(r.environment).c_str(), 1);
    door_run = door_run_state{};
    door_run.system_dir = r.argument;
    EXPECT_TRUE(drop_file_find());
    EXPECT_EQ(drop_file.kind, r.kind);
    std::string found = drop_file.path;  // a DOS name is found in any case
    for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(found.find(r.found), std::string::npos) << drop_file.path;
    unsetenv("BBSDEV_DRP");
  }
}

// Each communications type becomes its line; COMDEV set wins; a local
// caller is the sysop at his console; IBM437 turns OSTUTF8 off.
TEST_F(BbsdevRun, TheLineTheFileNames) {
  struct row {
    const char* name;
    const char* type;
    const char* parameter;  // "%d": our socket
    const char* comdev;     // set beforehand, or nullptr
    std::string comdev_after;
    bool local;
  };
  const std::string socket = std::to_string(sockets_[0]);
  const row rows[] = {
      {"socket", "socket", "%d", nullptr, "telnet:" + socket, false},
      {"serial", "serial", "/dev/ttyUSB0", nullptr, "/dev/ttyUSB0", false},
      {"COMDEV wins", "socket", "%d", "fd:7", "fd:7", false},
      {"local", "local", "", nullptr, "", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> l = lines(-1);
    l[1] = r.type;
    l[2] = std::string(r.parameter) == "%d" ? socket : r.parameter;
    bbs.write_file("DROP/BBSDEV.DRP", joined(l, "\n"));
    unsetenv("COMDEV");
    if (r.comdev != nullptr) setenv("COMDEV", r.comdev, 1);
    setenv("OSTUTF8", "ON", 1);
    reset_program();
    door_run = door_run_state{};
    drop_file = drop_file_state{};
    drop_file.kind = drop_file_kind::bbsdev_drp;
    drop_file.path = path("BBSDEV.DRP");
    read_drop_file();
    EXPECT_EQ(host_getenv("COMDEV").value_or(""), r.comdev_after);
    EXPECT_EQ(door_run.local_caller, r.local);
    EXPECT_EQ(serial.com_port, r.local ? 0 : 1);
    EXPECT_EQ(door_run.connection, r.local ? "Local" : "Net");
    EXPECT_EQ(host_getenv("OSTUTF8"), "OFF");
    // No log-off time: the door's own limit.
    EXPECT_EQ(minutes_left(), 120);
  }
}

// The sysop's console on such a host: none beside a caller on a socket,
// unless the sysop names his terminal (OSTCONSOLE), which the door keeps
// whatever the file's last line says; a local caller is the sysop at his
// own console.
TEST_F(BbsdevRun, TheSysopsConsoleWhereTheSysopPutIt) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string sysops_terminal = ptsname(master);
  struct row {
    const char* name;
    const char* type;
    bool socket;
    const char* display;  // line 19
    std::string console;  // OSTCONSOLE, "" for none
    bool headless;
  };
  const row rows[] = {
      {"socket", "socket", true, "Y", "", true},
      {"socket, the sysop's terminal named", "socket", true, "N", sysops_terminal, false},
      {"local", "local", false, "N", "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A socket of the row's own: the door closes the one it took.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<std::string> l = lines(-1);
    l[1] = r.type;
    l[2] = r.socket ? std::to_string(pair[0]) : "";
    l[18] = r.display;
    bbs.write_file("DROP/BBSDEV.DRP", joined(l));
    setenv("BBSDEV_DRP", path("BBSDEV.DRP").c_str(), 1);
    unsetenv("COMDEV");
    unsetenv("OSTCONSOLE");
    if (!r.console.empty()) setenv("OSTCONSOLE", r.console.c_str(), 1);
    reset_program();
    host_console_set_test_terminal(25);
    start({"TMBLER.CNF"});
    EXPECT_EQ(host_console_headless(), r.headless);
    reset_program();  // closes the socket the door took
    if (!r.socket) close(pair[0]);
    close(pair[1]);
  }
  unsetenv("OSTCONSOLE");
  close(master);
}

// A file the door refuses, and a line it cannot have, end the start with
// the one line in $door.err and on standard error, exit code 99.
TEST_F(BbsdevRun, RefusalInDoorErrAndOnStandardError) {
  struct row {
    const char* name;
    std::string text;
    std::string refusal;
    const char* on_standard_error;  // a pattern of it
  };
  std::vector<std::string> closed = lines();
  closed[2] = "999";
  const row rows[] = {
      {"offset", with_line(11, "2026-08-29T20:00:00+02:00"),
       "BBSDEV.DRP line 11: the log-off time 2026-08-29T20:00:00+02:00 is not RFC 3339 UTC",
       "BBSDEV.DRP line 11: the log-off time 2026-08-29T20:00:00.02:00 is not RFC 3339 UTC"},
      {"no socket there", joined(closed), "BBSDEV.DRP line 3: descriptor 999 is not an open socket",
       "BBSDEV.DRP line 3: descriptor 999 is not an open socket"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(bbs.root() / "$door.err");
    bbs.write_file("DROP/BBSDEV.DRP", r.text);
    setenv("BBSDEV_DRP", path("BBSDEV.DRP").c_str(), 1);
    EXPECT_EXIT(start({"TMBLER.CNF"}), ::testing::ExitedWithCode(99), r.on_standard_error);
    const std::vector<std::string> err = lines_of(bbs.read_file("$door.err"));
    ASSERT_EQ(err.size(), 2u);
    EXPECT_EQ(err[1], " Error: " + r.refusal);
    EXPECT_EQ(bbs.read_file("DROP/BBSDEV.DRP"), r.text);
  }
}

}  // namespace
