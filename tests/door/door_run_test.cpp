// A door run from its command line to its exit: the arguments, local mode,
// a remote caller's start and normal end, and every fatal road with its exit
// code and "$door.err". Runs that end the program run in a child (death
// tests); the parent then reads the files the child left.
#include "door/door_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/serial.h"
#include "state/serial_state.h"
#include "bbs/call_time.h"
#include "door/door_logoff.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/run_time_error.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "platform/host.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "output/macros.h"
#include "output/output.h"
#include "tests/support/door_run_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test describes a board through the fixture's caller, driver_line and bbs members, puts it
// on disk with write_board and hands an argument list to start. Results are read from process-wide
// records such as door_run, serial and pcbsys, so a test that starts twice in one process calls
// reset_program before the second start. Runs that end the process sit inside EXPECT_EXIT: what
// they change in memory is lost with the child, and the parent judges them by exit code, standard
// error and files.
class DoorRunTest : public door_run_fixture {};

// ---- The command line -----------------------------------------------------------

TEST_F(DoorRunTest, CommandLine) {
  struct row {
    const char* name;
    std::vector<std::string> args;
    const char* config;
    const char* system_dir;
    char run_mode;
    bool no_pause;
  };
  // The last row of the table keeps c_str() pointers into this string, so it has to outlive the
  // table.
  const std::string long_name(120, 'C');
  // The run mode is the first character of the third argument, or '-' when that is absent or
  // empty. Pauses go off for NG but not for N, G or NXG, so neither the letter N nor a final G is
  // enough alone. "C:\" and "PCB" are both three characters long, yet just the drive root is cut.
  const row rows[] = {
      {"two arguments", {"TMBLER.CNF", "C:\\PCB"}, "TMBLER.CNF", "C:\\PCB", '-', false},
      {"NONE is a name like any other here", {"NONE", "C:\\PCB"}, "NONE", "C:\\PCB", '-', false},
      {"a drive root loses its backslash", {"X", "C:\\"}, "X", "C:", '-', false},
      {"a three-letter directory stays whole", {"X", "PCB"}, "X", "PCB", '-', false},
      {"NG: letter N without pauses", {"X", "C:\\PCB", "NG"}, "X", "C:\\PCB", 'N', true},
      {"N alone", {"X", "C:\\PCB", "N"}, "X", "C:\\PCB", 'N', false},
      {"G alone is only the letter", {"X", "C:\\PCB", "G"}, "X", "C:\\PCB", 'G', false},
      {"three characters ending in G", {"X", "C:\\PCB", "NXG"}, "X", "C:\\PCB", 'N', false},
      {"an empty third argument", {"X", "C:\\PCB", ""}, "X", "C:\\PCB", '-', false},
      {"lower-case local is a letter", {"X", "C:\\PCB", "local"}, "X", "C:\\PCB", 'l', false},
      {"long names whole", {long_name, long_name}, long_name.c_str(), long_name.c_str(), '-', false},
  };
  for (const row& r : rows) {
    // door_command_line fills the global record, and a fresh one keeps the true no_pause_mode of
    // the NG row from reaching the rows after it.
    door_run = door_run_state{};
    door_command_line(r.args);
    EXPECT_EQ(door_run.config_file, r.config) << r.name;
    EXPECT_EQ(door_run.system_dir, r.system_dir) << r.name;
    EXPECT_EQ(door_run.run_mode, r.run_mode) << r.name;
    EXPECT_EQ(door_run.no_pause_mode, r.no_pause) << r.name;
  }
}

// Local mode sets the run mode to K whatever else was given: with N and LOCAL together the letter
// is K, not N. The comparison is case-sensitive, so "local" starts a remote run with the letter l.
TEST_F(DoorRunTest, LocalModeIsALastArgumentOfExactlyLOCAL) {
  struct row {
    const char* name;
    std::vector<std::string> args;
    bool local_mode;
    char run_mode;
  };
  const row rows[] = {
      {"LOCAL third", local_args, true, 'K'},
      {"lower-case local", {"TMBLER.CNF", "C:\\PCB", "local"}, false, 'l'},
      {"LOCAL after a run mode", {"TMBLER.CNF", "C:\\PCB", "N", "LOCAL"}, true, 'K'},
      {"second of two arguments", {"TMBLER.CNF", "LOCAL"}, true, 'K'},
      {"no LOCAL", remote_args, false, '-'},
  };
  write_board();
  // The two-argument form takes LOCAL as its system directory too.
  fs::create_directories(bbs.root() / "LOCAL");
  // In that form the system directory is the relative name LOCAL, so without this copy the start
  // would find no PCBOARD.DAT there and end the whole test process.
  bbs.write_file("LOCAL/PCBOARD.DAT", bbs.read_file("PCB/PCBOARD.DAT"));
  for (const row& r : rows) {
    reset_program();
    start(r.args);
    EXPECT_EQ(door_run.local_mode, r.local_mode) << r.name;
    EXPECT_EQ(door_run.run_mode, r.run_mode) << r.name;
    // The name shows which road the start really took: local mode puts in SYSOP, a remote start
    // takes the name of the caller on the board.
    EXPECT_EQ(door_run.full_name, r.local_mode ? "SYSOP" : "JOHN DOE") << r.name;
  }
}

// ---- Local mode -----------------------------------------------------------------

TEST_F(DoorRunTest, LocalModeDefaults) {
  caller.user_record_bytes = "  ";  // names nobody: it must not be read
  bbs.dat_line(112) = "0";  // no event check that would work out the time left
  write_board();
  // Taken before the first start, so the comparison at the end covers both starts and the exit.
  const std::string sys = bbs.read_file(sys_file);
  start(local_args);
  EXPECT_EQ(door_run.program_name, "Ostrel");
  EXPECT_EQ(door_run.full_name, "SYSOP");
  EXPECT_EQ(door_run.first_name, "SYSOP");
  EXPECT_EQ(door_run.connection, "Local");
  EXPECT_TRUE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 0) << "no serial port for the sysop";
  // The logon time is the test clock's 20:10, kept twice: as text and as minute 20 * 60 + 10 =
  // 1210 of the day.
  EXPECT_EQ(image_text(pcbsys.image, pcbsys_logon_time, 5), "20:10");
  EXPECT_EQ(image_s16(pcbsys.image, pcbsys_logon_minute), 20 * 60 + 10);
  EXPECT_EQ(image_s16(pcbsys.image, pcbsys_minutes_allowed), 120);
  EXPECT_EQ(image_u16(pcbsys.image, pcbsys_user_record), 1);
  EXPECT_TRUE(image_flag(pcbsys.image, pcbsys_alarm_flag));
  for (size_t f : {pcbsys_minutes_added, pcbsys_event_reduction, pcbsys_minutes_granted}) {
    EXPECT_EQ(image_s16(pcbsys.image, f), 0) << "field " << f;
  }
  EXPECT_EQ(pcbsys.image[pcbsys_conference], 0);
  EXPECT_EQ(user.security_level, 110) << "user record 1, the sysop";
  // Has to be read before the call of minutes_left below, to show that the start itself fills the
  // field.
  EXPECT_EQ(image_s16(pcbsys.image, pcbsys_minutes_left), 120) << "$TIME$ before any time check";
  // Logon and clock are at the same minute, so none of the 120 allowed minutes is used, and the
  // added, granted and event fields are 0.
  EXPECT_EQ(minutes_left(), 120);
  EXPECT_EQ(pcbsys.image[pcbsys_graphics], 'Y') << "PCBOARD.DAT line 5 asks for ANSI";
  EXPECT_TRUE(pcbsys.graphics_mode);

  bbs.dat_line(5) = "0";
  // Only PCBOARD.DAT is written again, so the bytes kept in sys remain the right ones to compare
  // with.
  bbs.write_pcboard_dat();
  reset_program();
  start(local_args);
  EXPECT_EQ(pcbsys.image[pcbsys_graphics], 'N');
  EXPECT_FALSE(pcbsys.graphics_mode);

  // The exit writes the user record back and leaves PCBOARD.SYS alone,
  // even for a drop: the sysop gets no logoff.
  EXPECT_EXIT(
      {
        image_set_u16(user_image(), user_minutes_today, 99);
        door_run.dump_user = true;
        door_exit();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(bbs.read_file(sys_file), sys);
  EXPECT_FALSE(bbs.exists(log_file));
  // 99 is 0x63, stored low byte first as 63 00. The explicit length of 2 keeps the zero byte,
  // which would otherwise end the string.
  EXPECT_EQ(user_record(1).substr(user_minutes_today, 2), std::string("\x63\x00", 2));
}

// The sysop has no download limit: the highest limit PCBoard knows, less
// what record 1 downloaded today (10240 bytes).
TEST_F(DoorRunTest, LocalModeHasNoByteLimit) {
  write_board();
  start(local_args);
  std::string text = "@BYTELIMIT@ @BYTESLEFT@";
  expand_macros(text);
  // 10240 bytes are 10k, and 32767k - 10k = 32757k.
  EXPECT_EQ(text, "32767k 32757k");
}

// Unlike the directories named on the command line, the game's directory
// is the host's own path and is kept whole.
TEST_F(DoorRunTest, TheGameDirectoryIsNotCut) {
  write_board();
  const fs::path game = bbs.root() / "doors" / "a-game-directory-with-a-rather-long-name";
  fs::create_directories(game);
  // The start takes home_dir from the current directory, so the change has to come before it.
  fs::current_path(game);
  start(local_args);
  // The test means something only with a long path, so it stops here if the path has 50 characters
  // or fewer.
  ASSERT_GT(game.string().size(), 50u);
  EXPECT_EQ(door_run.home_dir, game.string());
  std::string text = "$PLAY$";
  expand_macros(text);
  EXPECT_EQ(text, game.string());
}

// ---- Remote start -----------------------------------------------------------------

TEST_F(DoorRunTest, TheDriverLine) {
  struct row {
    const char* name;
    const char* connection;
    const char* line;
    bool bios_driver;
    bool local_display;
  };
  const row rows[] = {
      {"I: the interrupt driver", "14400", "INTERRUPT", false, true},
      {"H: the same", "14400", "HIGH SPEED", false, true},
      {"upper-cased first", "14400", "interrupt", false, true},
      {"P: the BIOS shows the output itself", "14400", "PORT", true, false},
      {"anything else: BIOS", "14400", "BIOS", true, true},
      {"an empty line: BIOS", "14400", "", true, true},
      {"not looked at for a Local connection", "Local", "INTERRUPT", true, true},
  };
  for (const row& r : rows) {
    caller.connection = r.connection;
    driver_line = r.line;
    // Changing the fixture's members alone has no effect on a run; the new connection and driver
    // line count once they are on disk.
    write_board();
    reset_program();
    start(remote_args);
    EXPECT_EQ(serial.bios_driver, r.bios_driver) << r.name;
    EXPECT_EQ(serial.local_display, r.local_display) << r.name;
  }
  // NONE: no file is looked for.
  fs::remove(bbs.root() / "TMBLER.CNF");
  reset_program();
  start({"NONE", "C:\\PCB"});
  EXPECT_TRUE(serial.bios_driver);
}

// local_mode and local_caller are separate: the first comes from the LOCAL argument, the second
// from the connection. Here just the second is set, so the port stays 0 while the name is still
// the caller's own.
TEST_F(DoorRunTest, ARemoteCallerWithALocalConnectionUsesNoPort) {
  caller.connection = "Local";
  write_board();
  start(remote_args);
  EXPECT_FALSE(door_run.local_mode);
  EXPECT_TRUE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 0);
  EXPECT_EQ(door_run.connection, "Local");
  EXPECT_EQ(door_run.full_name, "JOHN DOE");
  EXPECT_EQ(door_run.first_name, "JOHN");
  EXPECT_EQ(door_run.run_mode, '-');
}

TEST_F(DoorRunTest, RemoteStartTakesTheBoardsSettings) {
  write_board();
  // Both variables are set before the start, which opens the capture file. The value may be in
  // lower case; another test uses "ON".
  setenv("OSTDEBUG", "on", 1);
  setenv("CAPFILE", "CAP.OUT", 1);
  // Stands for input from before the run, which the start has to throw away.
  input.input_line = "LEFT OVER";
  start(remote_args);
  EXPECT_FALSE(door_run.local_caller);
  EXPECT_EQ(serial.com_port, 2) << "COM2 from PCBOARD.DAT";
  EXPECT_EQ(door_run.home_dir, host_current_dir());
  EXPECT_EQ(file_names.scratch, "2.ARJ");
  EXPECT_EQ(color_codes.color_table[0], "0;1;37;40") << "lines 111 and 110";
  EXPECT_TRUE(input.input_line.empty());
  EXPECT_TRUE(door_run.debug_capture);
  // Closed before reading, so that the heading is certain to be in the file.
  close_debug_capture();
  EXPECT_EQ(bbs.read_file("CAP.OUT"), "06-29-90 20:10 (14400) JOHN DOE\r\n");

  // A PCBOARD.DAT too old to hold the default colour keeps the built-in one.
  bbs.dat.resize(100);
  bbs.write_pcboard_dat();
  reset_program();
  start(remote_args);
  EXPECT_EQ(color_codes.color_table[0], "0");
}

// ---- Exit -------------------------------------------------------------------------

TEST_F(DoorRunTest, ANormalEndWritesBackOnlyWhatTheRunChanged) {
  write_board();
  const std::string sys = bbs.read_file(sys_file);
  const std::string users_before = bbs.read_file(users_file);
  EXPECT_EXIT(
      {
        start(remote_args);
        adjust_time(600);
        door_exit();
      },
      ::testing::ExitedWithCode(0), "");
  // 600 seconds are 10 minutes, stored as 0A 00. Comparing the whole file with just these two
  // bytes replaced proves that no other byte was touched.
  std::string expected = sys;
  expected.replace(pcbsys_minutes_granted, 2, "\x0A\x00", 2);
  EXPECT_EQ(bbs.read_file(sys_file), expected);
  EXPECT_EQ(bbs.read_file(users_file), users_before);
  EXPECT_FALSE(bbs.exists(log_file)) << "no sign-off lines for a caller who left normally";
}

// ---- Fatal roads ------------------------------------------------------------------

TEST_F(DoorRunTest, FatalErrorsEndWith99AndTwoDoorErrLines) {
  struct row {
    const char* name;
    std::function<void(bbs_fixture&)> damage;
    std::vector<std::string> args;
    std::function<void()> during_run;  // after door_start
    const char* header;
    const char* text;  // the second line begins with it
    bool logged;
  };
  const auto no_damage = [](bbs_fixture&) {};
  const row rows[] = {
      {"no PCBOARD.DAT", [](bbs_fixture& b) { fs::remove(b.pcb_dir() / "PCBOARD.DAT"); },
       remote_args, nullptr, "06-29-90 20:10 ()  in Ostrel 3.2 of 05-14-90",
       // The path on the disk: the scratch root's, then PCB/PCBOARD.DAT.
       " Error: [108] Can't open: /", false},
      {"PCBOARD.SYS naming nobody",
       [](bbs_fixture& b) {
         bbs_caller nobody;
         nobody.user_record_bytes = "  ";
         b.write_pcboard_sys(bbs_fixture::pcboard_sys(nobody));
       },
       remote_args, nullptr, "06-29-90 20:10 ()  in Ostrel 3.2 of 05-14-90",
       " Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U=8224", false},
      {"no configuration file", [](bbs_fixture& b) { fs::remove(b.root() / "TMBLER.CNF"); },
       remote_args, nullptr, "06-29-90 20:10 (2)  in Ostrel 3.2 of 05-14-90",
       " Error: [10000] Can't open: TMBLER.CNF", true},
      {"fewer than two arguments", no_damage, {"TMBLER.CNF"}, nullptr,
       "06-29-90 20:10 ()  in Ostrel 3.2 of 05-14-90", " Error:  Invalid command parameters",
       false},
      {"a run-time error", no_damage, remote_args, [] { run_time_error(106); },
       "06-29-90 20:10 (2) JOHN DOE in Ostrel 3.2 of 05-14-90", " Runtime error: 106 PC=", true},
      {"a fault of the program", no_damage, remote_args, [] { std::raise(SIGSEGV); },
       "06-29-90 20:10 (2) JOHN DOE in Ostrel 3.2 of 05-14-90", " Runtime error: 216 PC=", true},
      // The path as the door used it and the disk has it, not upper-cased.
      {"a system directory that does not exist", no_damage, {"TMBLER.CNF", "/nonexistent/dir"}, nullptr,
       "06-29-90 20:10 ()  in Ostrel 3.2 of 05-14-90",
       " Error: [9999] Can't open: /nonexistent/dir/PCBOARD.SYS", false},
      // Last: the fixture's own writes do not reach through these.
      {"a configuration file that is a directory",
       [](bbs_fixture& b) {
         fs::remove(b.root() / "TMBLER.CNF");
         fs::create_directory(b.root() / "TMBLER.CNF");
       },
       remote_args, nullptr, "06-29-90 20:10 (2)  in Ostrel 3.2 of 05-14-90",
       " Error: TMBLER.CNF is a directory, not a file", true},
      {"a configuration file of a gigabyte without a line end",
       [](bbs_fixture& b) {
         fs::remove(b.root() / "TMBLER.CNF");
         b.write_file("TMBLER.CNF", "");
         fs::resize_file(b.root() / "TMBLER.CNF", std::uintmax_t{1} << 30);  // sparse NULs
       },
       remote_args, nullptr, "06-29-90 20:10 (2)  in Ostrel 3.2 of 05-14-90",
       " Error: Line 1 of TMBLER.CNF is over 65536 characters", true},
  };
  for (const row& r : rows) {
    write_board();
    r.damage(bbs);
    fs::remove(bbs.root() / "$door.err");
    fs::remove(bbs.root() / log_file);
    const std::string sys = bbs.exists(sys_file) ? bbs.read_file(sys_file) : "";
    const std::string users_before = bbs.read_file(users_file);
    EXPECT_EXIT(
        {
          start(r.args);
          if (r.during_run) r.during_run();
        },
        ::testing::ExitedWithCode(99), "")
        << r.name;
    const std::vector<std::string> err = lines_of(bbs.read_file("$door.err"));
    // A configuration that is not there at all is also named with where it
    // was looked for.
    const bool noted = std::string(r.name) == "no configuration file";
    ASSERT_EQ(err.size(), noted ? 3u : 2u) << r.name;
    if (noted) {
      EXPECT_NE(err[2].find(" TMBLER.CNF not found in "), std::string::npos) << err[2];
    }
    EXPECT_EQ(err[0], r.header) << r.name;
    EXPECT_EQ(err[1].substr(0, std::string(r.text).size()), r.text) << r.name;
    EXPECT_EQ(bbs.read_file(sys_file), sys) << r.name;
    EXPECT_EQ(bbs.read_file(users_file), users_before) << r.name;
    EXPECT_EQ(bbs.exists(log_file) && bbs.read_file(log_file).find(err[1].substr(1)) !=
                                          std::string::npos,
              r.logged)
        << r.name;
  }
}

// The usage lines reach the sysop's screen before the run ends.
void show_first_rows() {
  // Runs in the dying child in place of the sysop's delay prompt. The angle brackets make empty
  // rows and the trimmed ends of the text visible.
  std::string rows;
  for (int y = 0; y < 3; ++y) {
    std::string row;
    for (int x = 0; x < screen_columns; ++x) {
      row += static_cast<char>(screen_cell_at(host_console_screen(), x, y).ch);
    }
    trim_right(row);
    rows += "<" + row + ">";
  }
  // Standard error is the stream that EXPECT_EXIT matches its pattern against.
  std::fputs(rows.c_str(), stderr);
}

TEST_F(DoorRunTest, FewerThanTwoArgumentsShowTheUsageOnTheSysopsScreen) {
  write_board();
  // The first entry is the program's own name, so this is one argument where two are needed.
  const std::vector<const char*> argv = {"TMBLDOOR", "TMBLER.CNF"};
  // The pattern is anchored at both ends: the first screen row is empty, the next two hold the
  // usage and the example, and nothing else may be printed.
  EXPECT_EXIT(
      {
        door_init(static_cast<int>(argv.size()), argv.data());
        fatal_hooks hooks;
        hooks.sysop_delay_prompt = show_first_rows;
        set_fatal_hooks(hooks);
        door_start();
      },
      ::testing::ExitedWithCode(99),
      "^<><Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR \\[LOCAL\\]>"
      "<Example: ostrel ostrel\\.cnf c:\\\\pcb2 LOCAL>$");
}

// Where the program stopped, in the same form on every run.
TEST_F(DoorRunTest, AFaultShowsTheSamePlaceOnEveryRun) {
  write_board();
  std::string reports[2];
  for (std::string& report : reports) {
    fs::remove(bbs.root() / "$door.err");
    EXPECT_EXIT(
        {
          start(remote_args);
          std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(99), "");
    // at(1) throws if the second line is missing, where an index would read past the end.
    report = lines_of(bbs.read_file("$door.err")).at(1);
  }
  EXPECT_THAT(reports[0], ::testing::MatchesRegex(" Runtime error: 216 PC=[0-9A-F]{4}:[0-9A-F]{4}"));
  EXPECT_EQ(reports[0], reports[1]);
}

// The report is the sysop's alone: a remote caller gets none of it, only
// that the door could not start (the game never began here).
TEST_F(DoorRunTest, ARemoteCallerIsToldOnlyThatTheDoorCouldNotStart) {
  write_board();
  setenv("OSTDEBUG", "ON", 1);
  setenv("CAPFILE", "CAP.OUT", 1);
  for (bool local : {false, true}) {
    fs::remove(bbs.root() / "CAP.OUT");
    EXPECT_EXIT(
        {
          start(local ? local_args : remote_args);
          run_time_error(106);
        },
        ::testing::ExitedWithCode(99), "");
    const std::string capture = bbs.read_file("CAP.OUT");
    EXPECT_EQ(capture.find("Runtime error: 106"), std::string::npos) << local;
    EXPECT_EQ(capture.find("Fatal Error!  Returning to system..."), std::string::npos) << local;
    EXPECT_EQ(capture.find("The door could not start; the sysop has been told.") == std::string::npos, local)
        << local;
    EXPECT_NE(bbs.read_file("$door.err").find("Runtime error: 106"), std::string::npos) << local;
  }
}

TEST(RunTimeErrorText, FormAndCut) {
  // The address is split into its upper and lower 16 bits, each shown as four hexadecimal digits
  // with leading zeros; the error number is not padded.
  EXPECT_EQ(run_time_error_text(216, 0x0001ABCD), "Runtime error: 216 PC=0001:ABCD");
  EXPECT_EQ(run_time_error_text(2, 0), "Runtime error: 2 PC=0000:0000");
}

}  // namespace
