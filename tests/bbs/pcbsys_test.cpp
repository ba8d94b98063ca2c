/*
 * Drives the reading and writing back of PCBOARD.SYS on a small board on disk and compares the
 * files byte by byte. A typical test writes the file through the fixture, lets read_pcboard_sys
 * fill the global image and the values derived from it in door_run and pcbsys, perhaps changes the
 * image, and writes it back. Cases that end the run go through EXPECT_EXIT, which works in a child
 * process: its changes to globals are lost, while its changes to files stay visible to the checks
 * that follow.
 */
#include "bbs/pcbsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/call_time.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "call/pcbsetup.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "bbs/user_file.h"
#include "platform/host.h"
#include "tests/support/bbs_fixture.h"

namespace {

constexpr const char* sys_file = "PCB/PCBOARD.SYS";

class PcbsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_test_time(1990, 6, 29, 20, 10);
    install_report_hooks();
    door_run = door_run_state{};
    // Must be set before runtime_init, which forms the path of PCBOARD.SYS from it.
    door_run.system_dir = std::string(bbs_fixture::system_dir);
    runtime_init();
  }
  void TearDown() override { host_set_test_clock(std::nullopt); }

  bbs_fixture bbs;
};

TEST_F(PcbsysTest, ReadAndWriteBackUnchangedGivesTheSameBytes) {
  std::string sys = bbs_fixture::pcboard_sys(bbs_caller{});
  bbs.write_pcboard_sys(sys);
  read_pcboard_sys();
  EXPECT_EQ(image_text(pcbsys.image, 0, 128), sys);
  write_pcboard_sys();
  EXPECT_EQ(bbs.read_file(sys_file), sys);
}

// The start and end of a remote caller's run: PCBoard gets back its files
// with only what the run changed.
TEST_F(PcbsysTest, ARemoteCallersRunChangesOnlyItsTimeFields) {
  std::string sys = bbs_fixture::pcboard_sys(bbs_caller{});
  bbs.write_pcboard_sys(sys);
  bbs.write_pcboard_dat();
  bbs.write_users(std::vector<bbs_user>(3));
  std::string users = bbs.read_file("PCB/MAIN/USERS");
  set_test_time(1990, 6, 29, 20, 15);  // 15 minutes into the call
  read_pcboard_sys();
  read_pcboard_dat();
  load_user();
  // Needs both reads before it: the number 2 comes from the user's record and .ARJ from
  // PCBOARD.DAT.
  make_work_names();
  EXPECT_FALSE(event_check(1)) << "the 04:30 event lies beyond the call";
  adjust_time(600);  // the game awards ten minutes
  // With 15 minutes used and 55 left, the call comes to 70 minutes: 60 and the ten awarded.
  EXPECT_EQ(minutes_left(), 55);
  save_user();
  write_pcboard_sys();
  std::string expected = sys;
  // Words are stored low byte first, so 10 is 0A 00. The length 2 is given because the literal
  // holds a NUL, at which a plain C string would end and make the text one byte shorter.
  expected.replace(78, 2, "\x0A\x00", 2);  // minutes granted
  expected.replace(109, 2, "\x37\x00", 2);  // minutes left
  EXPECT_EQ(bbs.read_file(sys_file), expected);
  EXPECT_EQ(bbs.read_file("PCB/MAIN/USERS"), users);
  EXPECT_EQ(door_run.full_name, "JOHN DOE");
  EXPECT_EQ(file_names.scratch, "2.ARJ");
}

// Takes one caller per row through the read and checks what is derived from the raw fields. A
// connection that begins with L marks a local caller, and the graphics bytes N and 7 both leave
// graphics mode off.
TEST_F(PcbsysTest, DerivedValues) {
  struct row {
    const char* name;
    bbs_caller caller;
    bool local_caller;
    const char* connection;
    bool graphics_mode;
    const char* first_name;
    const char* language;
  };
  bbs_caller local;
  local.connection = "Local";
  bbs_caller slow;
  slow.connection = "2400";
  slow.graphics = 'N';
  slow.first_name = "MARY ANN";
  slow.language = ".SPA";
  bbs_caller seven_bit;
  seven_bit.graphics = '7';
  seven_bit.connection = "L";  // only the first letter counts
  const row rows[] = {
      {"remote with ANSI", bbs_caller{}, false, "14400", true, "JOHN", ""},
      {"local caller", local, true, "Local", true, "JOHN", ""},
      {"blanks after the speed go", slow, false, "2400", false, "MARY ANN", ".SPA"},
      {"7-bit caller has no ANSI", seven_bit, true, "L", false, "JOHN", ""},
  };
  for (const row& r : rows) {
    runtime_init();
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(r.caller));
    read_pcboard_sys();
    EXPECT_EQ(door_run.local_caller, r.local_caller) << r.name;
    EXPECT_EQ(door_run.connection, r.connection) << r.name;
    EXPECT_EQ(pcbsys.graphics_mode, r.graphics_mode) << r.name;
    EXPECT_EQ(door_run.first_name, r.first_name) << r.name;
    EXPECT_EQ(pcbsys.language, r.language) << r.name;
  }
}

// A name with control characters in it is read as one line of plain text:
// each becomes a space, where the name is read, so that no file gets a
// line break or a Ctrl-Z from it and no escape sequence reaches a screen.
// PCBoard gets its file back as it wrote it.
TEST_F(PcbsysTest, ControlCharactersInTheNamesAreBlanked) {
  bbs_caller caller;
  caller.first_name = "EVIL\r\nX\x1aY\x7f";
  caller.full_name = "EVIL\r\nX\x1aY\x1b[2J\t\x01";
  const std::string sys = bbs_fixture::pcboard_sys(caller);
  bbs.write_pcboard_sys(sys);
  bbs.write_pcboard_dat();
  bbs.write_users(std::vector<bbs_user>(3));
  read_pcboard_sys();
  read_pcboard_dat();
  load_user();
  // CR and LF give a blank each, so two stand after EVIL; the 7F at the end becomes a blank too
  // and is then trimmed.
  EXPECT_EQ(door_run.first_name, "EVIL  X Y");
  EXPECT_EQ(door_run.full_name, "EVIL  X Y [2J");
  write_pcboard_sys();
  // The blanking works on the copies in door_run; the image keeps the raw bytes, or this
  // comparison would fail.
  EXPECT_EQ(bbs.read_file(sys_file), sys);
}

TEST_F(PcbsysTest, ChangedFieldsAreWrittenBack) {
  std::string sys = bbs_fixture::pcboard_sys(bbs_caller{});
  bbs.write_pcboard_sys(sys);
  read_pcboard_sys();
  image_set_u16(pcbsys_image(), pcbsys_minutes_granted, 10);
  // A negative count is stored in two's complement: -3 is FFFD, written as FD FF.
  image_set_u16(pcbsys_image(), pcbsys_minutes_left, -3);
  pcbsys.image[pcbsys_sysop_next] = 'X';
  write_pcboard_sys();
  std::string expected = sys;
  expected.replace(78, 2, "\x0A\x00", 2);
  expected.replace(109, 2, "\xFD\xFF");
  expected[8] = 'X';
  EXPECT_EQ(bbs.read_file(sys_file), expected);
}

// The blanked form keeps bytes 0 to 8 and fills the other 119 of the 128 with blanks. The N set
// here sits in byte 8, the last one kept.
TEST_F(PcbsysTest, BlankedFormKeepsTheFlagsAndSysopNextByte) {
  bbs_caller caller;
  caller.sysop_next = 'N';
  std::string sys = bbs_fixture::pcboard_sys(caller);
  bbs.write_pcboard_sys(sys);
  read_pcboard_sys();
  write_pcboard_sys_blanked();
  EXPECT_EQ(bbs.read_file(sys_file), sys.substr(0, 9) + std::string(119, ' '));
}

// Newer boards append fields (a 16-bit conference number, the node, event
// data) after the 128 bytes; they must come back as they were read.
TEST_F(PcbsysTest, BytesAfterThe128AreWrittenBackAsRead) {
  std::string tail;
  for (int i = 0; i < 5000; ++i) tail += static_cast<char>(i * 7);  // longer than a chunk
  std::string sys = bbs_fixture::pcboard_sys(bbs_caller{});
  bbs.write_pcboard_sys(sys + tail);
  read_pcboard_sys();
  write_pcboard_sys();
  EXPECT_EQ(bbs.read_file(sys_file), sys + tail) << "plain";
  // A second write in the same run must still carry the tail, so the first may not use it up.
  write_pcboard_sys_blanked();
  EXPECT_EQ(bbs.read_file(sys_file), sys.substr(0, 9) + std::string(119, ' ') + tail) << "blanked";
}

// U= shows the user number as read. Its two bytes are a binary word, not digits, so the text -1
// (2D 31) reads as 0x312D, which is 12589, and two blanks as 0x2020, 8224. Rows with empty record
// bytes keep the fixture's number 2 and fail on the name.
TEST_F(PcbsysTest, NobodyNamedEndsTheRun) {
  struct row {
    const char* name;
    const char* full_name;
    const char* user_record_bytes;
    char run_mode;
    const char* shown;
    bool deletes_door_bat;
  };
  const row rows[] = {
      {"full name starts with a blank", " JOHN DOE", "", '-', "U=2\r", true},
      {"full name all blanks", "", "", 'N', "U=2\r", true},
      {"control character first", "\x01JOHN", "", 'R', "U=2\r", true},
      {"user number -1", "JOHN DOE", "-1", '-', "U=12589\r", true},
      {"user number blank", "JOHN DOE", "  ", 'N', "U=8224\r", true},
      {"run mode K keeps $DOOR.BAT", "JOHN DOE", "  ", 'K', "U=8224\r", false},
      {"run mode G keeps $DOOR.BAT", "", "", 'G', "U=2\r", false},
  };
  for (const row& r : rows) {
    bbs_caller caller;
    caller.full_name = r.full_name;
    caller.user_record_bytes = r.user_record_bytes;
    std::string sys = bbs_fixture::pcboard_sys(caller);
    bbs.write_pcboard_sys(sys);
    // Written anew for every row, since the child process of an earlier one may have deleted it.
    bbs.write_file("PCB/$DOOR.BAT", "@ECHO OFF\r\n");
    door_run.run_mode = r.run_mode;
    EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(99),
                "Error: Not Logged In or Invalid User Number in PCBOARD.SYS! " + std::string(r.shown))
        << r.name;
    EXPECT_EQ(bbs.exists("PCB/$DOOR.BAT"), !r.deletes_door_bat) << r.name;
    EXPECT_EQ(bbs.read_file(sys_file), sys) << r.name << ": nothing written back";
  }
}

TEST_F(PcbsysTest, MissingOrShortFileEndsTheRun) {
  EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(99),
              "\\[9999\\] Can't open: /.*/PCB/PCBOARD.SYS");
  bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(bbs_caller{}).substr(0, 100));
  // B is the number of bytes asked for, N the number that came and P the position: 100 of 128 from
  // the start.
  EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(99),
              "READ FAILURE, FN=/.*/PCB/PCBOARD.SYS B=128 N=100 P=0\r\n"
              "/.*/PCB/PCBOARD.SYS is 100 bytes long; it must be at least 128 bytes\r\n");
}

TEST_F(PcbsysTest, WriteBackFailuresEndTheRunAndKeepTheOldFile) {
  const std::string old = bbs_fixture::pcboard_sys(bbs_caller{});
  bbs.write_pcboard_sys(old);
  read_pcboard_sys();
  // Makes the image differ from the file, so that a write that got through would show in the
  // comparison below.
  std::fill(pcbsys.image.begin() + 9, pcbsys.image.end(), uint8_t{'#'});
  // The fault is set up inside the child process, so it cannot reach later writes of the parent.
  EXPECT_EXIT(
      {
        host_fail_next(host_op::write, 1, dos_error_access_denied);
        write_pcboard_sys();
      },
      ::testing::ExitedWithCode(99), "WRITE FAILURE, FN=/.*/PCB/PCBOARD.SYS AX=65535 CX=128");
  EXPECT_EQ(bbs.read_file("PCB/PCBOARD.SYS"), old);
  file_names.pcboard_sys = "C:\\PCB\\GONE\\PCBOARD.SYS";
  EXPECT_EXIT(write_pcboard_sys(), ::testing::ExitedWithCode(99),
              "\\[112\\] Can't open: /.*/PCB/GONE/PCBOARD.SYS");
}

}  // namespace
