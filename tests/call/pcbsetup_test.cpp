#include "call/pcbsetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/readbas.h"
#include "state/user_state.h"
#include "state/input_state.h"
#include "output/macros.h"
#include "tests/support/bbs_fixture.h"

namespace {

constexpr std::string_view warning = "Warning: not tested with this version of PCBoard!\r\n";

class PcbsetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CAPFILE overrides the capture name, so one set in the shell or by an earlier test would
    // change the results.
    unsetenv("CAPFILE");
    install_report_hooks();
    door_run = door_run_state{};
    door_run.system_dir = std::string(bbs_fixture::system_dir);
    serial = serial_state{};
    runtime_init();
  }
  void TearDown() override { unsetenv("CAPFILE"); }

  // Changes to bbs.dat have no effect until this writes them out.
  void read_dat() {
    bbs.write_pcboard_dat();
    read_pcboard_dat();
  }

  bbs_fixture bbs;
};

TEST_F(PcbsetupTest, EverySettingKeptIsReadFromItsLine) {
  bbs.dat_line(150) = "  LAST # line 150";
  bbs.dat_line(151) = "AFTER";
  read_dat();
  EXPECT_EQ(pcbsetup.sysop_name, "JANE SYSOP");
  EXPECT_TRUE(pcbsetup.local_graphics);
  EXPECT_EQ(pcbsetup.users_path, "C:\\PCB\\MAIN\\USERS");
  EXPECT_EQ(file_names.caller_log, "C:\\PCB\\MAIN\\CALLER2") << "node 2 of a multi-node board";
  EXPECT_EQ(pcbsetup.security_list_path, "C:\\PCB\\MAIN\\FSEC");
  EXPECT_EQ(pcbsetup.node_status_path, "C:\\PCB\\MAIN\\USERNET.DAT");
  EXPECT_EQ(pcbsetup.logoff_display, "C:\\PCB\\GEN\\NOTIME");
  EXPECT_EQ(serial.com_port, 2);
  EXPECT_EQ(pcbsetup.off_hook_command, "ATH1M0");
  EXPECT_TRUE(serial.ignore_cts);
  EXPECT_TRUE(pcbsetup.off_hook_after_drop);
  EXPECT_FALSE(pcbsetup.keep_all_characters);
  EXPECT_FALSE(pcbsetup.exit_after_call);
  EXPECT_TRUE(pcbsetup.check_expiry);
  EXPECT_TRUE(pcbsetup.esc_setting);
  EXPECT_EQ(pcbsetup.keyboard_timeout, 3);
  EXPECT_TRUE(pcbsetup.multi_node);
  EXPECT_EQ(pcbsetup.node_number, "2");
  EXPECT_EQ(pcbsetup.node_chat_poll, 10);
  EXPECT_EQ(pcbsetup.board_name, "THE VAULT BBS");
  EXPECT_EQ(pcbsetup.work_extension, ".ARJ");
  EXPECT_EQ(pcbsetup.shift_keys[0], "FILES");
  EXPECT_EQ(pcbsetup.shift_keys[5], "WHO");
  EXPECT_EQ(pcbsetup.shift_keys[9], "YES");
  EXPECT_EQ(pcbsetup.default_color, "0;1;37;40");
  EXPECT_TRUE(pcbsetup.event_active);
  EXPECT_EQ(pcbsetup.event_time, "04:30");
  EXPECT_EQ(pcbsetup.event_buffer, 5);
  EXPECT_FALSE(pcbsetup.event_no_reduction);
  EXPECT_EQ(pcbsetup.printer_port, 1);
  EXPECT_EQ(pcbsetup.highest_conference, 0);
  EXPECT_EQ(input.answer_word, "LAST") << "line 150 is the last one read";
  EXPECT_TRUE(readbas_eof()) << "the file is closed again";
  EXPECT_EQ(readbas.buffer, nullptr);
}

// Each flag line turned over on its own changes its own setting and no
// other, so two flag lines read into each other's place cannot pass.
TEST_F(PcbsetupTest, EachFlagLineSetsOnlyItsOwnSetting) {
  struct row {
    int line;
    const char* name;
    // A function and not a value: it reads the global at the moment of the call, so one row serves
    // before and after a read.
    bool (*setting)();
  };
  const row rows[] = {
      {5, "local graphics", [] { return pcbsetup.local_graphics; }},
      {57, "CTS handshake", [] { return serial.ignore_cts; }},
      {61, "off hook after a drop", [] { return pcbsetup.off_hook_after_drop; }},
      {71, "keep all characters", [] { return pcbsetup.keep_all_characters; }},
      {78, "exit after the call", [] { return pcbsetup.exit_after_call; }},
      {81, "check expiry", [] { return pcbsetup.check_expiry; }},
      {82, "Esc setting", [] { return pcbsetup.esc_setting; }},
      {90, "multi-node", [] { return pcbsetup.multi_node; }},
      {112, "event active", [] { return pcbsetup.event_active; }},
      {116, "no reduction for the event", [] { return pcbsetup.event_no_reduction; }},
  };
  read_dat();
  bool as_written[std::size(rows)];
  for (size_t i = 0; i < std::size(rows); ++i) as_written[i] = rows[i].setting();
  for (const row& turned : rows) {
    const std::string line = bbs.dat_line(turned.line);
    bbs.dat_line(turned.line) = line == "-1" ? "0" : "-1";
    runtime_init();
    read_dat();
    // Put back at once, so that each round differs from the starting file in a single line.
    bbs.dat_line(turned.line) = line;
    for (size_t i = 0; i < std::size(rows); ++i) {
      // Between two booleans != acts as an exclusive or: for the row turned over the opposite of
      // as_written is expected, for the nine others the same value.
      EXPECT_EQ(rows[i].setting(), as_written[i] != (&rows[i] == &turned))
          << "line " << turned.line << " turned over, " << rows[i].name << " read";
    }
  }
}

TEST_F(PcbsetupTest, PortLineNoneIsNoPort) {
  bbs.dat_line(52) = "NONE";
  read_dat();
  EXPECT_EQ(serial.com_port, 0);
}

// read_pcboard_dat takes the graphics byte from the PCBOARD.SYS image, so that file has to be read
// first. Y and N come after 7 to show that the setting is also cleared again.
TEST_F(PcbsetupTest, SevenBitReceiveFollowsTheGraphicsByte) {
  for (char graphics : {'7', 'Y', 'N'}) {
    pcbsys.image[pcbsys_graphics] = static_cast<uint8_t>(graphics);
    read_dat();
    EXPECT_EQ(serial.strip_high_bit, graphics == '7') << graphics;
  }
}

// A strange first line causes a warning and no more: 14.0 and 14.5 pass, also with text after the
// number, while 15.0, a line cut short, an empty one and binary bytes bring up the message.
TEST_F(PcbsetupTest, VersionLine) {
  struct row {
    const char* name;
    const char* line;
    bool warned;
  };
  const row rows[] = {
      {"14.5", "*** PCBoard Version 14.5", false},
      {"14.5 data file", "*** PCBoard Version 14.5 data file ***", false},
      {"leading blanks do not shift the count", "    *** PCBoard Version 14.0", false},
      {"15.0", "*** PCBoard Version 15.0", true},
      {"cut short", "*** PCBoard Version 1", true},
      {"empty", "", true},
      {"binary", "\x01\x02\xFF", true},
  };
  for (const row& r : rows) {
    bbs.dat_line(1) = r.line;
    // Made anew for each row, so the text belongs to this read alone. Standard output is caught as
    // well, because the warning goes to the local screen and must not appear there.
    local_screen_capture screen;
    ::testing::internal::CaptureStdout();
    read_dat();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << r.name;
    EXPECT_EQ(screen.text(), r.warned ? std::string(warning) : "") << r.name;
    EXPECT_EQ(pcbsetup.board_name, "THE VAULT BBS") << r.name << ": reading goes on";
  }
}

// An older layout that ends after line 94: the later lines keep their
// defaults; a long junk line still counts as one line.
TEST_F(PcbsetupTest, AnOlderFileKeepsTheDefaultsOfLaterLines) {
  bbs.dat.resize(94);
  bbs.dat_line(3) = std::string(3000, '\xB0') + std::string("\0\x1B[2J", 5);  // junk, still one line
  read_dat();
  EXPECT_EQ(pcbsetup.users_path, "C:\\PCB\\MAIN\\USERS") << "the long line did not shift the count";
  EXPECT_EQ(pcbsetup.board_name, "THE VAULT BBS");
  EXPECT_FALSE(pcbsetup.event_active);
  EXPECT_EQ(pcbsetup.printer_port, 0);
  EXPECT_EQ(pcbsetup.work_extension, ".ZIP") << "an older file keeps the default";
}

// The three board macros stay as written only until the file is read; a
// line that was read empty is a value like any other.
TEST_F(PcbsetupTest, BoardMacrosOfEmptyLinesBecomeEmpty) {
  const std::string text = "S=[$SYSOP$] B=[@BOARDNAME@] N=[$NODE$]";
  std::string before = text;
  expand_macros(before);
  EXPECT_EQ(before, text) << "nothing read yet";
  // These lines hold the sysop, the node and the board name. Once read as empty they count as
  // known, so the macros vanish from the text.
  for (int line : {2, 91, 94}) bbs.dat_line(line) = "";
  read_dat();
  std::string after = text;
  expand_macros(after);
  EXPECT_EQ(after, "S=[] B=[] N=[]");
}

// A file cut shorter than any layout, or one whose names are no names (a
// binary file), ends the run naming the line; nothing is created under a
// name the file did not give.
TEST_F(PcbsetupTest, ACutOrBinaryFileEndsTheRunNamingTheLine) {
  struct row {
    const char* name;
    size_t lines;
    int bad_line;
    std::string bad_text;
    const char* message;
  };
  const row rows[] = {
      {"ten lines", 10, 0, "", "Error: /.*/PCB/PCBOARD\\.DAT ends before line 11"},
      {"forty lines", 40, 0, "", "Error: /.*/PCB/PCBOARD\\.DAT ends before line 41"},
      {"a caller log named with control bytes", 160, 30, "C:\\PCB\\CA\x01\x7fLL",
       "Error: Invalid file name in line 30 of /.*/PCB/PCBOARD\\.DAT"},
      {"a users file with a wildcard", 160, 29, "C:\\PCB\\US*RS",
       "Error: Invalid file name in line 29 of /.*/PCB/PCBOARD\\.DAT"},
      // Read no further than the budget: memory stays small whatever follows.
      {"a line past the readers' budget", 160, 3, std::string(70000, 'x'),
       "Error: Line 3 of /.*/PCB/PCBOARD\\.DAT is over 65536 characters"},
  };
  for (const row& r : rows) {
    bbs_fixture board;
    board.dat.resize(r.lines);
    if (r.bad_line != 0) board.dat_line(r.bad_line) = r.bad_text;
    board.write_pcboard_dat();
    EXPECT_EXIT(read_pcboard_dat(), ::testing::ExitedWithCode(99), r.message) << r.name;
    // The child process has ended, but files it made would remain on disk, so the count shows
    // whether it created a log or another file before it gave up.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board.pcb_dir()),
                            std::filesystem::directory_iterator()),
              3)
        << r.name << ": only MAIN, GEN and PCBOARD.DAT";
  }
}

TEST_F(PcbsetupTest, AMissingFileEndsTheRun) {
  EXPECT_EXIT(read_pcboard_dat(), ::testing::ExitedWithCode(99),
              "\\[108\\] Can't open: /.*/PCB/PCBOARD.DAT");
}

TEST_F(PcbsetupTest, CallerLogPath) {
  struct row {
    const char* name;
    const char* multi_node;
    const char* node;
    const char* expected;
  };
  const row rows[] = {
      {"node 3", "-1", "3", "C:\\PCB\\MAIN\\CALLER3"},
      {"node 12", "-1", "12", "C:\\PCB\\MAIN\\CALLER12"},
      {"single node", "0", "3", "C:\\PCB\\MAIN\\CALLER"},
  };
  for (const row& r : rows) {
    runtime_init();
    bbs.dat_line(90) = r.multi_node;
    bbs.dat_line(91) = r.node;
    read_dat();
    EXPECT_EQ(file_names.caller_log, r.expected) << r.name;
  }
}

TEST_F(PcbsetupTest, WorkFileNames) {
  struct row {
    const char* name;
    const char* extension_line;
    uint8_t work_number;
    const char* expected;
  };
  const row rows[] = {
      {"default", ".ZIP", 0, "0.ZIP"},
      {"no dot", "ARC", 0, "0ARC"},
      {"lower case", ".arj", 17, "17.ARJ"},
      {"only four characters", ".LZHX", 255, "255.LZH"},
      {"an empty line is no extension", "", 3, "3"},
  };
  for (const row& r : rows) {
    runtime_init();
    bbs.dat_line(96) = r.extension_line;
    read_dat();
    user.image[user_work_file_number] = r.work_number;
    make_work_names();
    EXPECT_EQ(file_names.scratch, r.expected) << r.name;
    EXPECT_EQ(file_names.mail, r.expected) << r.name;
    EXPECT_EQ(file_names.result, "\\$DOOR.RES") << r.name;
  }
}

TEST_F(PcbsetupTest, DebugCaptureName) {
  struct row {
    const char* name;
    const char* capfile;  // nullptr: unset
    const char* multi_node;
    const char* expected;
  };
  // Declared before the rows because they keep pointers into it. Its 63 characters must come
  // through uncut.
  const std::string long_name = "C:\\" + std::string(60, 'C');
  const row rows[] = {
      {"node 2", nullptr, "-1", "DEBUG2.OUT"},
      {"single node", nullptr, "0", "DEBUG.OUT"},
      {"CAPFILE", "C:\\TMP\\NODE2.CAP", "-1", "C:\\TMP\\NODE2.CAP"},
      {"a long CAPFILE whole", long_name.c_str(), "0", long_name.c_str()},
  };
  for (const row& r : rows) {
    if (r.capfile) setenv("CAPFILE", r.capfile, 1); else unsetenv("CAPFILE");
    bbs.dat_line(90) = r.multi_node;
    read_dat();
    make_work_names();
    EXPECT_EQ(file_names.capture, r.expected) << r.name;
  }
}

// The globals are filled with other values first, so the checks show that runtime_init resets
// them. It forms the two paths from system_dir: a final backslash is not doubled, C: gets one, and
// the case of letters is left alone.
TEST_F(PcbsetupTest, RuntimeInitClearsTheRunAndFormsTheStartNames) {
  struct row {
    const char* name;
    const char* system_dir;
    const char* pcboard_sys;
    const char* door_bat;
  };
  const row rows[] = {
      {"plain", "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\$DOOR.BAT"},
      {"final backslash, lower case kept", "c:\\pcb\\", "c:\\pcb\\PCBOARD.SYS", "c:\\pcb\\$DOOR.BAT"},
      {"drive root cut to C:", "C:", "C:\\PCBOARD.SYS", "C:\\$DOOR.BAT"},
  };
  setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  for (const row& r : rows) {
    door_run.system_dir = r.system_dir;
    user.image.fill(7);
    input.input_line = "Y";
    pcbsetup.multi_node = true;
    runtime_init();
    EXPECT_EQ(file_names.pcboard_sys, r.pcboard_sys) << r.name;
    EXPECT_EQ(file_names.door_bat, r.door_bat) << r.name;
    EXPECT_EQ(file_names.comspec, "C:\\COMMAND.COM") << r.name;
    EXPECT_EQ(file_names.caller_log, "") << r.name;
    EXPECT_EQ(file_names.version, "3.2 of 05-14-90") << r.name;
    EXPECT_EQ(user.image, user_state{}.image) << r.name;
    EXPECT_EQ(input.input_line, "") << r.name;
    EXPECT_FALSE(pcbsetup.multi_node) << r.name;
    EXPECT_EQ(door_run.logoff_state, -99) << r.name;
  }
  unsetenv("COMSPEC");
  // A fresh image is not zeros but 128 blanks with -1 at the start and 19200Local in bytes 13 to
  // 22, so fields used before PCBOARD.SYS is read show these values.
  std::string expected(128, ' ');
  expected.replace(0, 2, "-1");
  expected.replace(13, 10, "19200Local");
  EXPECT_EQ(image_text(pcbsys.image, 0, 128), expected);
}

}  // namespace
