// Hosts that write DOOR32.SYS or DOOR.SYS: reading both forms as hosts
// really write them (CR LF or LF, short files, blanks), the malformed files
// that end the run, the choice of the caller's line, finding the file, and
// a whole start and exit that leave the host's directory as it was.
#include "bbs/drop_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs/call_time.h"
#include "state/door_state.h"
#include "display/file_access.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "tests/support/door_run_fixture.h"

namespace fs = std::filesystem;

namespace {

// The line end follows the last line too, so a blank last entry still counts as a line, and an
// empty vector gives a file of no bytes, as the "empty file" row needs.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> door32_lines() {
  return {"2", "7", "38400", "Mystic BBS 1.12", "12", "Jane Caller", "JC", "30", "45", "1", "3"};
}

// The 52 lines, as a host fills them; line 14 is a password.
std::vector<std::string> door_sys_lines() {
  // Lines the table below does not set stay blank but are present, so a missing line has to be
  // made with resize.
  std::vector<std::string> l(52, "");
  // Keyed by line number counted from 1; the loop below takes one off for the vector's index.
  std::map<int, std::string> set = {
      {1, "COM1:"},        {2, "115200"},     {3, "8"},          {4, "2"},
      {5, "Y"},            {6, "Y"},          {7, "N"},          {8, "N"},
      {9, "Y"},            {10, "JOHN DOE"},  {11, "Springfield, IL"}, {12, "217-555-0199"},
      {13, "217-555-0100"}, {14, "SECRET"},   {15, "20"},        {16, "42"},
      {17, "06-28-90"},    {18, "3600"},      {19, "60"},        {20, "GR"},
      {21, "24"},          {22, "Y"},         {26, "5"},         {28, "3"},
      {29, "7"},           {31, "500"},       {35, "Jane Sysop"}, {36, "JD"},
      {38, "Y"}};
  for (auto& [n, v] : set) l[n - 1] = v;
  return l;
}

TEST(DropFileParse, Door32InBothLineEndsAndWithBlanks) {
  for (const std::string end : {"\r\n", "\n"}) {
    // The trace names the line end in words, because raw control characters would be unreadable in
    // a failure report.
    SCOPED_TRACE(end.size() == 2 ? "CR LF" : "LF");
    drop_file_caller c;
    std::string error;
    ASSERT_TRUE(drop_file_parse(drop_file_kind::door32_sys, joined(door32_lines(), end), c, error))
        << error;
    EXPECT_FALSE(c.local);
    EXPECT_EQ(c.connection_type, 2);
    EXPECT_EQ(c.handle, 7);
    EXPECT_EQ(c.speed, "38400");
    EXPECT_EQ(c.bbs_name, "Mystic BBS 1.12");
    EXPECT_EQ(c.record_number, 12);
    EXPECT_EQ(c.full_name, "Jane Caller");
    EXPECT_EQ(c.security, 30);
    EXPECT_EQ(c.minutes_left, 45);
    EXPECT_EQ(c.graphics, 'Y');
    EXPECT_EQ(c.node, "3");
  }
  drop_file_caller c;
  std::string error;
  // Blanks around numbers, an empty real name (the alias is taken), no
  // node line, emulation 0, and extra lines after the last.
  std::vector<std::string> l = door32_lines();
  // Blanks around the number must not spoil it: " 0 " still reads as type 0, which makes the
  // caller local.
  l[0] = " 0 ";
  l[5] = "";
  l[7] = "  30";
  l[9] = "0";
  l.resize(10);
  l.push_back("");
  l.push_back("extra");
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door32_sys, joined(l, "\r\n"), c, error)) << error;
  EXPECT_TRUE(c.local);
  EXPECT_EQ(c.full_name, "JC");
  EXPECT_EQ(c.security, 30);
  EXPECT_EQ(c.graphics, 'N');
  EXPECT_EQ(c.node, "");
}

TEST(DropFileParse, DoorSysLongAndShortForms) {
  drop_file_caller c;
  std::string error;
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door_sys, joined(door_sys_lines(), "\r\n"), c, error))
      << error;
  EXPECT_FALSE(c.local);
  EXPECT_EQ(c.com_port, 1);
  EXPECT_EQ(c.speed, "115200");
  EXPECT_EQ(c.node, "2");
  EXPECT_EQ(c.full_name, "JOHN DOE");
  EXPECT_EQ(c.city, "Springfield, IL");
  EXPECT_EQ(c.security, 20);
  EXPECT_EQ(c.times_on, 42);
  EXPECT_EQ(c.last_date_on, "900628");
  EXPECT_EQ(c.minutes_left, 60);
  EXPECT_EQ(c.graphics, 'Y');
  EXPECT_EQ(c.page_length, 24);
  EXPECT_TRUE(c.expert);
  EXPECT_EQ(c.record_number, 5);
  EXPECT_EQ(c.byte_limit, 500);
  EXPECT_EQ(c.sysop_name, "Jane Sysop");
  EXPECT_TRUE(c.error_correction);

  // The old 31-line form, local, minutes only as seconds, 7-bit, LF ends.
  std::vector<std::string> l = door_sys_lines();
  l.resize(31);
  l[0] = "COM0:";
  l[18] = "x";
  l[17] = "1830";
  l[19] = "7E";
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door_sys, joined(l, "\n"), c, error)) << error;
  EXPECT_TRUE(c.local);
  EXPECT_EQ(c.minutes_left, 30);
  EXPECT_EQ(c.graphics, '7');
  // The same caller object took "Jane Sysop" from the first parse, so this also shows that an
  // earlier result does not linger when the line is absent.
  EXPECT_EQ(c.sysop_name, "");
}

// The files real hosts write, byte for byte: Synchronet's socket and stdio
// doors, WWIV's type 0 with the socket on line 2 and seconds on line 9.
TEST(DropFileParse, HostsOwnDoor32Files) {
  const std::string synchronet_tail =
      "38400\nSynchronet BBS for Linux  Version 3.22a\n2\nVera Vault\nVera Vault\n50\n239\n1\n1\n";
  const std::string wwiv = "0\n4\n38400\nWWIV 5.9.0\n1\nVera Vault\nVERA\n255\n15240\n1\n1\n";
  struct row {
    const char* name;
    std::string text;
    bool seconds_left;
    bool local;
    int64_t handle;
    int16_t minutes;
    uint16_t security;
  };
  const row rows[] = {
      {"Synchronet socket", "2\n13\n" + synchronet_tail, false, false, 13, 239, 50},
      {"Synchronet stdio", "0\n-1\n" + synchronet_tail, false, true, -1, 239, 50},
      {"WWIV", wwiv, true, true, 4, 254, 255},
      {"WWIV read as minutes", wwiv, false, true, 4, 15240, 255},
  };
  // The byte counts guard the literals: an edit that drops a line end or one of the two blanks
  // before "Version" stops the test here.
  ASSERT_EQ(rows[0].text.size(), 86u);
  ASSERT_EQ(wwiv.size(), 53u);
  for (const row& r : rows) {
    drop_file_caller c;
    std::string error;
    ASSERT_TRUE(drop_file_parse(drop_file_kind::door32_sys, r.text, c, error, r.seconds_left))
        << r.name << ": " << error;
    EXPECT_EQ(c.local, r.local) << r.name;
    EXPECT_EQ(c.handle, r.handle) << r.name;
    EXPECT_EQ(c.minutes_left, r.minutes) << r.name;
    EXPECT_EQ(c.security, r.security) << r.name;
    EXPECT_EQ(c.full_name, "Vera Vault") << r.name;
    EXPECT_EQ(c.node, "1") << r.name;
  }
  // WWIV's DOOR.SYS names the port without the colon.
  std::vector<std::string> l = door_sys_lines();
  l[0] = "COM1";
  drop_file_caller c;
  std::string error;
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door_sys, joined(l, "\n"), c, error)) << error;
  EXPECT_FALSE(c.local);
  EXPECT_EQ(c.com_port, 1);
}

// A name line with control characters in it is one line of plain text:
// each becomes a space where the line is read (a lone CR, a Ctrl-Z or an
// escape sequence in the middle; the line break itself ends the line). A
// real name of nothing else gives way to the alias.
TEST(DropFileParse, ControlCharactersInTheNameAreBlanked) {
  struct row {
    const char* name;
    drop_file_kind kind;
    std::vector<std::string> lines;
    // Counted from 1 as in the file, and different for the two forms: 6 and 7 in DOOR32.SYS, 10
    // and 36 in DOOR.SYS.
    int real, alias;  // line numbers
    std::string real_name, alias_name;
    const char* expected;
  };
  // Blanking comes before trimming. The DEL at the end of the first name becomes a blank and falls
  // away, while "[2J" stays as harmless text without its escape. Inner blanks are not merged: two
  // Ctrl-Z and a space leave three spaces in "JOHN   DOE". A real name of ESC and Ctrl-A trims to
  // nothing, so the alias is taken and cleaned the same way.
  const row rows[] = {
      {"DOOR32.SYS real name", drop_file_kind::door32_sys, door32_lines(), 6, 7,
       "EVIL\rX\x1aY\x1b[2J\x7f", "JC", "EVIL X Y [2J"},
      {"DOOR32.SYS alias", drop_file_kind::door32_sys, door32_lines(), 6, 7, "\x1b\x01",
       "\x1b[31mJC", "[31mJC"},
      {"DOOR.SYS real name", drop_file_kind::door_sys, door_sys_lines(), 10, 36,
       "\tJOHN\x1a\x1a DOE\x08", "JD", "JOHN   DOE"},
  };
  for (const row& r : rows) {
    std::vector<std::string> l = r.lines;
    l[r.real - 1] = r.real_name;
    l[r.alias - 1] = r.alias_name;
    drop_file_caller c;
    std::string error;
    ASSERT_TRUE(drop_file_parse(r.kind, joined(l, "\r\n"), c, error)) << r.name << ": " << error;
    EXPECT_EQ(c.full_name, r.expected) << r.name;
  }
}

TEST(DropFileParse, MalformedFilesNameTheLine) {
  using lines = std::vector<std::string>;
  struct row {
    const char* name;
    drop_file_kind kind;
    void (*damage)(lines&);
    std::string error;
  };
  const auto d32 = drop_file_kind::door32_sys;
  const auto dsys = drop_file_kind::door_sys;
  const row rows[] = {
      {"empty file", d32, [](lines& l) { l.clear(); },
       "Line 1 of DOOR32.SYS (connection type) is missing"},
      {"type not a number", d32, [](lines& l) { l[0] = "telnet"; },
       "Line 1 of DOOR32.SYS (connection type) is not a number"},
      {"handle not a number", d32, [](lines& l) { l[1] = "x7"; },
       "Line 2 of DOOR32.SYS (connection handle) is not a number"},
      {"no name at all", d32, [](lines& l) { l.resize(5); },
       "The caller's name in DOOR32.SYS (line 6, or the alias on line 7) is missing"},
      {"name too long", d32, [](lines& l) { l[5] = std::string(26, 'N'); },
       "The caller's name in DOOR32.SYS is longer than 25 characters"},
      {"security not a number", d32, [](lines& l) { l[7] = "high"; },
       "Line 8 of DOOR32.SYS (security level) is not a number"},
      {"cut before the minutes", d32, [](lines& l) { l.resize(8); },
       "Line 9 of DOOR32.SYS (minutes left) is missing"},
      {"minutes not a number", d32, [](lines& l) { l[8] = "45m"; },
       "Line 9 of DOOR32.SYS (minutes left) is not a number"},
      {"port not COMn:", dsys, [](lines& l) { l[0] = "TELNET"; },
       "Line 1 of DOOR.SYS (port) is not COMn:"},
      {"neither name nor alias", dsys, [](lines& l) { l[9] = l[35] = ""; },
       "The caller's name in DOOR.SYS (line 10, or the alias on line 36) is missing"},
      {"cut after the phones", dsys, [](lines& l) { l.resize(13); },
       "Line 15 of DOOR.SYS (security level) is missing"},
      {"neither minutes nor seconds", dsys, [](lines& l) { l.resize(17); },
       "Line 19 of DOOR.SYS (minutes left) is missing"},
      {"minutes and seconds spoilt", dsys, [](lines& l) { l[17] = l[18] = "?"; },
       "Line 19 of DOOR.SYS (minutes left) is not a number"},
      // Named as what it is, not as a missing value further down.
      {"an overlong informative line", d32, [](lines& l) { l[3] = std::string(1025, 'B'); },
       "Line 4 of DOOR32.SYS is over 1024 characters"},
      {"an overlong name", dsys, [](lines& l) { l[9] = std::string(5000, 'N'); },
       "Line 10 of DOOR.SYS is over 1024 characters"},
  };
  for (const row& r : rows) {
    lines l = r.kind == d32 ? door32_lines() : door_sys_lines();
    r.damage(l);
    drop_file_caller c;
    std::string error;
    EXPECT_FALSE(drop_file_parse(r.kind, joined(l, "\r\n"), c, error)) << r.name;
    EXPECT_EQ(error, r.error) << r.name;
  }
}

// Informative lines that are spoilt take their defaults.
TEST(DropFileParse, InformativeLinesTakeDefaults) {
  std::vector<std::string> l = door32_lines();
  l[4] = "none";    // record number
  l[9] = "ansi";    // emulation
  l[10] = "-4";     // node
  drop_file_caller c;
  std::string error;
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door32_sys, joined(l, "\r\n"), c, error)) << error;
  // An unreadable record number falls back to 1, not 0; the unreadable emulation gives 'N', and a
  // negative node counts as no node.
  EXPECT_EQ(c.record_number, 1);
  EXPECT_EQ(c.graphics, 'N');
  EXPECT_EQ(c.node, "");
  l[8] = "99999";  // more minutes than PCBoard's field holds
  ASSERT_TRUE(drop_file_parse(drop_file_kind::door32_sys, joined(l, "\r\n"), c, error)) << error;
  // The value is held at the top of a signed 16-bit field. Plain narrowing would turn 99999 into
  // -31073, a caller with less than no time left.
  EXPECT_EQ(c.minutes_left, 32767);
}

// The caller's line by who made it. COMDEV wins over everything; then the
// door's own terminal (a pty the host made for it), whatever socket the
// file names beside it; then the socket (or serial terminal) the file
// names; then a socket on standard input. A terminal on standard input
// that is not the door's own is the host's, never the caller's. A host's
// "local" caller (type 0, "COM0:") is a caller like any other.
TEST(DropFileLine, ChoiceOfTheCallersLine) {
  using k = host_descriptor;
  struct row {
    const char* name;
    int type;  // -1: DOOR.SYS
    int64_t handle;
    bool comdev_set, own_terminal, plain_sockets;
    k handle_kind, stdin_kind;
    std::string comdev, error;
  };
  const std::string no_line = "No caller's line: standard input is neither the door's own terminal nor a socket";
  const row rows[] = {
      {"type 0 on the door's pty", 0, -1, false, true, false, k::closed, k::terminal, "stdio", ""},
      {"type 0 naming a socket speaks telnet", 0, 4, false, false, false, k::socket, k::other, "telnet:4", ""},
      {"type 0 naming a socket, stdin the door's pty", 0, 4, false, true, false, k::socket, k::terminal, "stdio", ""},
      {"type 0 naming a socket, stdin the host's terminal", 0, 4, false, false, false, k::socket, k::terminal,
       "telnet:4", ""},
      {"type 0 with COMDEV set", 0, 4, true, false, false, k::socket, k::other, "", ""},
      {"COM0: on the door's pty", -1, -1, false, true, false, k::closed, k::terminal, "stdio", ""},
      {"COM0: with COMDEV set", -1, -1, true, true, false, k::closed, k::terminal, "", ""},
      {"type 0 with no line", 0, -1, false, false, false, k::closed, k::other, "", no_line},
      {"COMDEV set wins", 2, 7, true, true, false, k::socket, k::other, "", ""},
      {"a socket speaks telnet", 2, 7, false, false, false, k::socket, k::other, "telnet:7", ""},
      {"a host that took the telnet out", 2, 7, false, false, true, k::socket, k::other, "fd:7", ""},
      {"a socket beside the door's pty is the host's relay", 2, 7, false, true, false, k::socket, k::terminal,
       "stdio", ""},
      {"a serial line's terminal", 1, 5, false, false, false, k::terminal, k::other, "fd:5", ""},
      {"type 2 handle -1 on the door's pty", 2, -1, false, true, false, k::closed, k::terminal, "stdio", ""},
      {"type 2 handle 0 on a socket", 2, 0, false, false, false, k::socket, k::socket, "stdio", ""},
      {"a handle not open, stdin the door's pty", 2, 9, false, true, false, k::closed, k::terminal, "stdio", ""},
      {"type 2 naming a terminal, stdin the door's pty", 2, 5, false, true, false, k::terminal, k::terminal,
       "stdio", ""},
      {"DOOR.SYS COM1: on the door's pty", -1, -1, false, true, false, k::closed, k::terminal, "stdio", ""},
      {"DOOR.SYS COM1: on the host's terminal", -1, -1, false, false, false, k::closed, k::terminal, "", no_line},
      {"a handle not open, stdin a pipe", 2, 9, false, false, false, k::closed, k::other, "",
       "Descriptor 9 of DOOR32.SYS is not open, and standard input is neither the door's own terminal nor a "
       "socket"},
      {"COM1: with stdin a pipe", -1, -1, false, false, false, k::closed, k::other, "", no_line},
  };
  for (const row& r : rows) {
    drop_file_caller c;
    c.connection_type = r.type;
    c.handle = r.handle;
    c.local = r.type == 0;
    const drop_file_line line = choose_caller_line(
        drop_file_handoff(c, r.comdev_set, r.handle_kind, r.own_terminal, r.stdin_kind, r.plain_sockets));
    EXPECT_EQ(line.com_port, 1) << r.name;
    EXPECT_EQ(line.comdev, r.comdev) << r.name;
    EXPECT_EQ(line.error, r.error) << r.name;
  }
  // A DOOR.SYS port without settings of its own still gets the port whose
  // line COMDEV names.
  drop_file_caller com5;
  com5.com_port = 5;
  EXPECT_EQ(choose_caller_line(drop_file_handoff(com5, false, k::closed, true, k::terminal)).com_port, 1);
}

// ---- Start and exit on such a host -------------------------------------------------

class DropFileRun : public drop_host_fixture {
 protected:
  static inline const std::vector<std::string> drop_args = {"TMBLER.CNF", "C:\\DROP"};

  // Every file of the host's directory and its bytes.
  std::map<std::string, std::string> host_files() const {
    // Comparing two of these maps shows a file added, removed, renamed or changed, as both names
    // and contents take part.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(bbs.root() / "DROP")) {
      files[e.path().filename().string()] = bbs.read_file("DROP/" + e.path().filename().string());
    }
    return files;
  }
};

TEST_F(DropFileRun, FindingTheFile) {
  struct row {
    const char* name;
    std::vector<std::string> files;  // in DROP
    std::string argument;
    drop_file_kind kind;
    std::string system_dir;
  };
  // PCBOARD.SYS turns the search off even with DOOR32.SYS beside it. A file named in the argument
  // beats the usual preference for DOOR32.SYS, and names match in either case.
  const row rows[] = {
      {"PCBOARD.SYS present: as ever", {"PCBOARD.SYS", "DOOR32.SYS"}, "C:\\DROP", drop_file_kind::none, "C:\\DROP"},
      {"lower-case door32.sys", {"door32.sys"}, "C:\\DROP", drop_file_kind::door32_sys, "C:\\DROP"},
      {"DOOR32.SYS before DOOR.SYS", {"DOOR.SYS", "DOOR32.SYS"}, "C:\\DROP", drop_file_kind::door32_sys, "C:\\DROP"},
      {"DOOR.SYS alone", {"door.sys"}, "C:\\DROP", drop_file_kind::door_sys, "C:\\DROP"},
      {"the file named itself", {"DOOR.SYS", "DOOR32.SYS"}, "C:\\DROP\\door.sys", drop_file_kind::door_sys, "C:\\DROP"},
      {"nothing there", {}, "C:\\DROP", drop_file_kind::none, "C:\\DROP"},
  };
  for (const row& r : rows) {
    for (const auto& e : fs::directory_iterator(bbs.root() / "DROP")) fs::remove(e.path());
    // The files all have the same contents, so only their names can decide which is found.
    for (const std::string& f : r.files) bbs.write_file("DROP/" + f, "0\r\n");
    door_run = door_run_state{};
    door_run.system_dir = r.argument;
    EXPECT_EQ(drop_file_find(), r.kind != drop_file_kind::none) << r.name;
    // The loop does not reset drop_file itself, so the last row, which follows a DOOR.SYS row,
    // also shows that a search without a find puts the kind back to none.
    EXPECT_EQ(drop_file.kind, r.kind) << r.name;
    // An argument that names the file is cut back to its directory, so C:\DROP\door.sys leaves
    // C:\DROP, as if the directory had been given.
    EXPECT_EQ(door_run.system_dir, r.system_dir) << r.name;
  }
}

// A telnet caller on an inherited socket: the state the game sees, the
// line chosen, and an exit that writes nothing into the host's directory.
TEST_F(DropFileRun, TelnetCallerFromDoor32) {
  // A connected pair stands in for the host's socket; the first end is the one the door inherits.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  std::vector<std::string> l = door32_lines();
  l[1] = std::to_string(sockets[0]);
  bbs.write_file("DROP/door32.sys", joined(l, "\n"));
  // Taken after the drop file is written and before the start, so anything the door itself does in
  // the directory shows up as a difference.
  const auto before = host_files();
  start(drop_args);
  EXPECT_EQ(host_getenv("COMDEV"), "telnet:" + std::to_string(sockets[0]));
  EXPECT_FALSE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 1);
  EXPECT_EQ(door_run.full_name, "Jane Caller");
  EXPECT_EQ(door_run.first_name, "Jane");
  EXPECT_EQ(door_run.connection, "38400");
  EXPECT_EQ(user.security_level, 30);
  // Security is kept both as a field and as a byte in the record's image, and the two have to
  // agree.
  EXPECT_EQ(user.image[user_security], 30);
  EXPECT_EQ(minutes_left(), 45);
  EXPECT_TRUE(pcbsys.graphics_mode);
  EXPECT_EQ(image_text(pcbsys.image, pcbsys_full_name, 25), pad_text("Jane Caller", 25));
  EXPECT_EQ(pcbsetup.node_number, "3");
  EXPECT_TRUE(pcbsetup.multi_node);
  EXPECT_EQ(pcbsetup.board_name, "Mystic BBS 1.12");
  // DOOR32.SYS has no line for the sysop's name, so a fixed one is used.
  EXPECT_EQ(pcbsetup.sysop_name, "SYSOP");
  EXPECT_EQ(file_names.caller_log, "CALLER3");
  EXPECT_FALSE(pcbsetup.event_active);
  // No file-security list: a display request in a caller's name is refused.
  EXPECT_FALSE(file_access("TMBLER.CNF", pcbsetup.security_list_path));
  // The exit runs in a child process, so the test goes on after it. Changes to the program's state
  // stay in the child, but the files it writes can be checked below.
  EXPECT_EXIT(
      {
        pcbsys.image[pcbsys_sysop_next] = 'X';  // the sysop's exit mark: no \ENDPCB here
        door_run.dump_user = true;
        door_exit();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(host_files(), before);
  EXPECT_FALSE(bbs.exists("ENDPCB"));
  // The caller log is the game directory's own.
  const std::vector<std::string> log = lines_of(bbs.read_file("CALLER3"));
  // Stops the test before log[1] is read from a log that is too short.
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[1].find("(3) Jane Caller Off Abnormally"), std::string::npos) << log[1];
  close(sockets[0]);
  close(sockets[1]);
}

// COMDEV set by whoever started the door wins over the file, a "local"
// DOOR.SYS caller included: he is a caller on that line, never the sysop.
TEST_F(DropFileRun, ComdevWinsAndLocalCallersAreCallers) {
  // This descriptor differs from handle 7 in the file, so the unchanged value shows that the file
  // did not replace it.
  setenv("COMDEV", "fd:3", 1);
  bbs.write_file("DROP/DOOR32.SYS", joined(door32_lines(), "\r\n"));
  start(drop_args);
  EXPECT_EQ(host_getenv("COMDEV"), "fd:3");
  EXPECT_FALSE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 1);

  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  setenv("COMDEV", ("fd:" + std::to_string(sockets[0])).c_str(), 1);
  // DOOR32.SYS is found before DOOR.SYS, so it has to go or the second half would read the first
  // caller again.
  fs::remove(bbs.root() / "DROP/DOOR32.SYS");
  std::vector<std::string> l = door_sys_lines();
  l[0] = "COM0:";
  bbs.write_file("DROP/DOOR.SYS", joined(l, "\r\n"));
  // Clears what the first start left in the program's globals; the second start must take its
  // caller from DOOR.SYS alone.
  reset_program();
  start(drop_args);
  EXPECT_EQ(host_getenv("COMDEV"), "fd:" + std::to_string(sockets[0]));
  EXPECT_FALSE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 1);
  EXPECT_EQ(door_run.connection, "Net");  // 115200 does not fit five characters
  EXPECT_EQ(pcbsetup.sysop_name, "Jane Sysop");
  EXPECT_EQ(image_text(user.image, user_password, 12), std::string(12, ' ')) << "never kept";
  EXPECT_EQ(user.image[user_page_length], 24);
  EXPECT_EQ(file_names.caller_log, "CALLER2");
  reset_program();
  close(sockets[0]);
  close(sockets[1]);
}

// What the environment shows of the host: Synchronet's socket carries no
// telnet (fd:N); WWIV's type 0 names the telnet socket and counts seconds.
TEST_F(DropFileRun, SynchronetAndWwivFromTheEnvironment) {
  struct row {
    const char* name;
    std::vector<const char*> environment;
    std::string file;  // %d: the socket
    std::string comdev_form;
    int16_t minutes;
  };
  const row rows[] = {
      {"Synchronet", {"SBBSNODE", "SBBSCTRL"},
       "2\n%d\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nVera Vault\nVera Vault\n50\n239\n1\n1\n",
       "fd:", 239},
      {"SBBSNODE alone is no Synchronet", {"SBBSNODE"},
       "2\n%d\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nVera Vault\nVera Vault\n50\n239\n1\n1\n",
       "telnet:", 239},
      {"WWIV", {"WWIV_INSTANCE"}, "0\n%d\n38400\nWWIV 5.9.0\n1\nVera Vault\nVERA\n255\n15240\n1\n1\n",
       "telnet:", 254},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    std::string file = r.file;
    file.replace(file.find("%d"), 2, std::to_string(sockets[0]));
    bbs.write_file("DROP/DOOR32.SYS", file);
    for (const char* name : r.environment) setenv(name, "1", 1);
    // The previous row's start left its own choice here, which would win over the new file and
    // name a socket already closed.
    unsetenv("COMDEV");
    reset_program();
    start(drop_args);
    // Removed straight after the start, so that the WWIV row does not run with Synchronet's
    // variables still set.
    for (const char* name : r.environment) unsetenv(name);
    EXPECT_EQ(host_getenv("COMDEV"), r.comdev_form + std::to_string(sockets[0]));
    EXPECT_FALSE(door_run.local_caller);
    EXPECT_EQ(minutes_left(), r.minutes);
    reset_program();
    close(sockets[0]);
    close(sockets[1]);
  }
}

// A malformed file and a line that cannot be used end the run with one
// line in $door.err and exit code 99; the host's files stay as they were.
TEST_F(DropFileRun, MalformedFileEndsTheRun) {
  struct row {
    const char* name;
    const char* file;
    std::string text;
    std::string message;
  };
  std::vector<std::string> bad_minutes = door32_lines();
  bad_minutes[8] = "lots";
  std::vector<std::string> not_open = door32_lines();
  not_open[1] = "999";
  std::vector<std::string> long_name = door32_lines();
  long_name[5] = "Jane Caller of the Far North Woods";
  std::vector<std::string> cut_short = door_sys_lines();
  cut_short.resize(12);
  std::vector<std::string> bad_security = door_sys_lines();
  bad_security[14] = "20a";
  // Past the 64 KiB read: the line in which the read stops is named.
  std::vector<std::string> huge_city = door_sys_lines();
  huge_city[10] = std::string(70000, 'C');
  const row rows[] = {
      {"minutes not a number", "DOOR32.SYS", joined(bad_minutes, "\r\n"),
       "Error: Line 9 of DOOR32.SYS (minutes left) is not a number"},
      {"empty file", "DOOR32.SYS", "", "Error: Line 1 of DOOR32.SYS (connection type) is missing"},
      {"name too long", "DOOR32.SYS", joined(long_name, "\r\n"),
       "Error: The caller's name in DOOR32.SYS is longer than 25 characters"},
      {"DOOR.SYS cut short", "DOOR.SYS", joined(cut_short, "\n"),
       "Error: Line 15 of DOOR.SYS (security level) is missing"},
      {"DOOR.SYS security not a number", "DOOR.SYS", joined(bad_security, "\r\n"),
       "Error: Line 15 of DOOR.SYS (security level) is not a number"},
      {"a line past the read", "DOOR.SYS", joined(huge_city, "\r\n"),
       "Error: Line 11 of DOOR.SYS is over 1024 characters"},
      // Standard input of a test is no terminal the door could use.
      {"descriptor not open", "DOOR32.SYS", joined(not_open, "\r\n"),
       "Error: Descriptor 999 of DOOR32.SYS is not open, and standard input is neither the door's "
       "own terminal nor a socket"},
  };
  for (const row& r : rows) {
    if (isatty(0) == 1 && std::string(r.name) == "descriptor not open") continue;
    fs::remove(bbs.root() / "$door.err");
    fs::remove(bbs.root() / "DROP" / "DOOR32.SYS");
    fs::remove(bbs.root() / "DROP" / "DOOR.SYS");
    bbs.write_file(std::string("DROP/") + r.file, r.text);
    const auto before = host_files();
    EXPECT_EXIT(start(drop_args), ::testing::ExitedWithCode(99), "") << r.name;
    const std::vector<std::string> err = lines_of(bbs.read_file("$door.err"));
    ASSERT_EQ(err.size(), 2u) << r.name;
    EXPECT_EQ(err[1].substr(0, r.message.size() + 1), " " + r.message) << r.name << ": " << err[1];
    EXPECT_EQ(host_files(), before) << r.name;
  }
}

}  // namespace
