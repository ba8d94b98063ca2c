// The game's configuration file: how its eleven lines are read (cuts,
// numbers that skip line ends, the end of the file), the run-time errors
// for bad numbers and unreadable files, and the file written back whole
// after a win.
#include "game/game_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/door_state.h"
#include "door/runtime_hooks.h"
#include "call/write_failure.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "platform/host.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string generator_defaults =
    "INTERRUPT\r\nYour prize goes here!\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
    "Your BBS name goes here\r\nY\r\n";

std::string screen;
// Keeps the program's screen text in memory. The death tests take this writer out inside the
// child, because EXPECT_EXIT matches only what the child writes to stderr, and text captured here
// would be lost with the child.
void capture(std::string_view text) { screen += text; }

// The eleven values in file order, numbers as decimal texts.
std::vector<std::string> values_of(const game_config_values& c) {
  // Element n is line n + 1 of a regular file, and every expected list below relies on that order.
  // The three numbers are elements 2 to 4.
  return {c.comm_driver, c.prize,     std::to_string(c.extra_minutes), std::to_string(c.max_number),
          std::to_string(c.tries), c.winner_file, c.lock_after_win, c.help_file,
          c.board_name,  c.give_hints, c.last_winner};
}

// Reading and writing work on process-wide state, so each test starts from a reset copy of it. The
// tests mix `dir_` calls with bare relative names such as "TMBLER.CNF", which works only while the
// scratch directory is the current one.
class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    door_run = door_run_state{};
    door_run.config_file = "TMBLER.CNF";
    game_config = game_config_values{};
    dos_file_init();
    // The handler outlives a test, so one left by an earlier test is taken out before the run-time
    // errors here are checked.
    set_run_time_error_handler(nullptr);
    screen.clear();
    host_set_local_screen_writer(capture);
    host_set_test_clock(646'668'300'000);  // the DOS error pauses pass at once
  }
  // The writer and the clock would otherwise stay in force for whichever suite runs next in the
  // same program.
  void TearDown() override {
    host_fail_next(host_op::read, 0, 0);
    host_set_local_screen_writer(nullptr);
    host_set_test_clock(std::nullopt);
  }
  // Reads `bytes` as the configuration file.
  std::vector<std::string> read_as_config(const std::string& bytes) {
    // Replaces the whole file, so rows of a table cannot see each other's bytes. The result also
    // stays in `game_config`, which the rewrite tests then change and write back.
    dir_.write_file("TMBLER.CNF", bytes);
    read_config();
    return values_of(game_config);
  }

  scratch_dir dir_;
};

TEST_F(GameConfigTest, ReadsItsElevenLines) {
  const std::string long_line(300, 'I');
  struct row {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
  } rows[] = {
      {"the generator's ten lines", generator_defaults,
       {"INTERRUPT", "Your prize goes here!", "0", "9", "3", "TUMBLERS", "Y", "TMBLER.HLP",
        "Your BBS name goes here", "Y", ""}},
      {"long lines cut to what is held",
       long_line + "\r\n" + std::string(70, 'P') + "\r\n1\r\n2\r\n3\r\n" + long_line + "\r\n" + long_line +
           "\r\n" + long_line + "\r\n" + long_line + "\r\n" + long_line + "\r\n" + long_line + "\r\n",
       // The winner file's name whole: cut, it would name another file.
       {std::string(35, 'I'), std::string(62, 'P'), "1", "2", "3", long_line, std::string(35, 'I'),
        std::string(35, 'I'), std::string(28, 'I'), std::string(35, 'I'), std::string(35, 'I')}},
      {"numbers: words after them, blanks, signs, the limits",
       "D\r\nP\r\n12 abc\r\n \t-32768\r\n+32767 tries\r\nW\r\nY\r\nH\r\nB\r\nY\r\nJane Doe\r\n",
       {"D", "P", "12", "-32768", "32767", "W", "Y", "H", "B", "Y", "Jane Doe"}},
      {"an empty number line takes the next line's value and shifts the rest",
       "D\r\nP\r\n\r\n5\r\n9\r\n4\r\nW\r\nY\r\nH\r\nB\r\nY\r\n",
       {"D", "P", "5", "9", "4", "W", "Y", "H", "B", "Y", ""}},
      {"blanks and case kept in texts",
       " Interrupt \r\n  A big prize  \r\n1\r\n2\r\n3\r\nwinners.txt\r\ny\r\nHelp \r\n Board\r\nY \r\n"
       " Jane Doe\r\n",
       {" Interrupt ", "  A big prize  ", "1", "2", "3", "winners.txt", "y", "Help ", " Board", "Y ",
        " Jane Doe"}},
      {"CR alone and LF alone end lines", "D\rP\n1\r2\n3\rW\nY\r\nH\rB\nY\rJane\n",
       {"D", "P", "1", "2", "3", "W", "Y", "H", "B", "Y", "Jane"}},
      {"a Ctrl-Z ends the file", "D\r\nP\r\n1\r\n2\r\n3\r\nWIN\x1aNERS\r\nY\r\nH\r\n",
       {"D", "P", "1", "2", "3", "WIN", "", "", "", "", ""}},
      {"texts past the end read as empty", "D\r\nP\r\n7\r\n8\r\n4", {"D", "P", "7", "8", "4", "", "", "", "", "", ""}},
      {"a number word is at most 32 characters", "D\r\nP\r\n" + std::string(32, '0') + "7\r\n2\r\n3\r\n",
       {"D", "P", "0", "2", "3", "", "", "", "", "", ""}},
  };
  for (const row& r : rows) EXPECT_EQ(read_as_config(r.bytes), r.expected) << r.name;
}

using GameConfigDeathTest = GameConfigTest;

TEST_F(GameConfigDeathTest, NumbersThatAreNotNumbersStopTheRun) {
  struct row {
    const char* name;
    std::string line3;
  } rows[] = {
      {"letters", "abc"},           {"a lone sign", "-"},         {"letters glued on", "12abc"},
      {"too big", "40000"},         {"too small", "-32769"},      {"a fraction", "1.5"},
      {"hexadecimal", "$10"},       {"a sign and a blank", "- 5"},
  };
  for (const row& r : rows) {
    dir_.write_file("TMBLER.CNF", "D\r\nP\r\n" + r.line3 + "\r\n9\r\n3\r\n");
    // The run ends in a child process, so the loop goes on to the next row in the parent. The file
    // is written before that, and the child finds it on the disk.
    EXPECT_EXIT(
        {
          host_set_local_screen_writer(nullptr);
          read_config();
        },
        ::testing::ExitedWithCode(99), "Runtime error 106")
        << r.name;
  }
}

// In the generator's file an empty line 3 shifts "TUMBLERS" into the tries.
TEST_F(GameConfigDeathTest, AnEmptyNumberLineCanShiftAWordIntoANumber) {
  std::string bytes = generator_defaults;
  bytes.replace(bytes.find("0\r\n"), 1, "");
  dir_.write_file("TMBLER.CNF", bytes);
  EXPECT_EXIT(
      {
        host_set_local_screen_writer(nullptr);
        read_config();
      },
      ::testing::ExitedWithCode(99), "Runtime error 106");
}

// The read failure is set up for all three rows, but the first two stop before any read and so
// still report 2 and 3. The "\r" after those numbers keeps a longer number that starts with the
// same digit from matching.
TEST_F(GameConfigDeathTest, AFileThatCannotBeReadStopsTheRun) {
  struct row {
    const char* name;
    std::string config_file;
    bool present;
    const char* message;
  } rows[] = {
      {"missing file", "TMBLER.CNF", false, "Runtime error 2\r"},
      {"missing directory", "NODIR\\TMBLER.CNF", false, "Runtime error 3\r"},
      {"a read that fails", "TMBLER.CNF", true, "Runtime error 100"},
  };
  for (const row& r : rows) {
    door_run.config_file = r.config_file;
    // Clears what the previous row left. For a file that is not there, fs::remove just returns
    // false.
    fs::remove("TMBLER.CNF");
    if (r.present) dir_.write_file("TMBLER.CNF", generator_defaults);
    EXPECT_EXIT(
        {
          host_set_local_screen_writer(nullptr);
          host_fail_next(host_op::read, 1, dos_error_general);
          read_config();
        },
        ::testing::ExitedWithCode(99), r.message)
        << r.name;
  }
}

// Files the game cannot play with, each refused with a report that says
// why, naming the file; a file that never ends included.
TEST_F(GameConfigDeathTest, FilesThatAreNoConfigurationAreRefusedSayingWhy) {
  struct row {
    const char* name;
    std::string bytes;  // empty with `kind` set: that kind of file instead
    const char* kind;
    std::string message;
  } rows[] = {
      {"an empty file", "", "", "Error: TMBLER.CNF is empty: run tmblcfg to make it"},
      // Read on as zeros, these would play a vault that 1 1 1 always opens.
      {"a file that ends before its fifth line", "D\r\nP\r\n7\r\n9", "",
       "Error: TMBLER.CNF ends before line 5: run tmblcfg to make it"},
      {"one empty line", "\r\n", "", "Error: TMBLER.CNF ends before line 5: run tmblcfg to make it"},
      {"a directory", "", "dir", "Error: TMBLER.CNF is a directory, not a file"},
      {"a device that never ends", "", "zero", "Error: TMBLER.CNF is a terminal or device, not a file"},
      {"a gigabyte without a line end", "", "huge", "Error: Line 1 of TMBLER.CNF is over 65536 characters"},
      {"a line past the budget", "D\r\nP\r\n1\r\n2\r\n3\r\n" + std::string(65537, 'W') + "\r\n", "",
       "Error: Line 6 of TMBLER.CNF is over 65536 characters"},
  };
  install_runtime_hooks();
  for (const row& r : rows) {
    fs::remove_all("TMBLER.CNF");
    if (std::string_view(r.kind) == "dir") fs::create_directory("TMBLER.CNF");
    else if (std::string_view(r.kind) == "zero") fs::create_symlink("/dev/zero", "TMBLER.CNF");
    else if (std::string_view(r.kind) == "huge") {
      dir_.write_file("TMBLER.CNF", "");
      fs::resize_file("TMBLER.CNF", std::uintmax_t{1} << 30);  // sparse NULs
    }
    else dir_.write_file("TMBLER.CNF", r.bytes);
    fs::remove("$door.err");
    EXPECT_EXIT(read_config(), ::testing::ExitedWithCode(99), "") << r.name;
    EXPECT_NE(dir_.read_file("$door.err").find("\r\n " + r.message + "\r\n"), std::string::npos) << r.name;
  }
}

TEST_F(GameConfigTest, AfterAWinTheFileHasElevenLinesWithTheClampedNumbers) {
  std::string bytes = generator_defaults;
  // The eight characters replaced are the two number lines with the line end before them: 2 + 1 +
  // 2 + 1 + 2.
  bytes.replace(bytes.find("\r\n9\r\n3\r\n"), 8, "\r\n150\r\n2\r\n");
  read_as_config(bytes);
  // Reading does not clamp: 150 arrives as it stands in the file, and the clamped value is written
  // only because the game changed it in between.
  EXPECT_EQ(game_config.max_number, 150);
  // What the game does between reading and a win: its clamps and the winner.
  game_config.max_number = 99;
  game_config.tries = 3;
  game_config.last_winner = "John Q. Public";
  rewrite_config();
  EXPECT_EQ(dir_.read_file("TMBLER.CNF"),
            "INTERRUPT\r\nYour prize goes here!\r\n0\r\n99\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
            "Your BBS name goes here\r\nY\r\nJohn Q. Public\r\n");
  read_config();  // and the file reads back as written
  EXPECT_EQ(values_of(game_config),
            (std::vector<std::string>{"INTERRUPT", "Your prize goes here!", "0", "99", "3", "TUMBLERS", "Y",
                                      "TMBLER.HLP", "Your BBS name goes here", "Y", "John Q. Public"}));
}

TEST_F(GameConfigTest, WrittenTextsAreCutAndKeepToTheirLines) {
  // Five lines only, so the winner file, the lock and the hints are empty and are written back as
  // empty lines; the file still gets all eleven. The -5 shows that writing does not clamp either.
  read_as_config(std::string(50, 'I') + "\r\n" + std::string(70, 'P') + "\r\n-5\r\n9\r\n3\r\n");
  game_config.last_winner = std::string(40, 'W');
  game_config.board_name = std::string(30, 'B');
  // CR, LF and Ctrl-Z are each written as one blank. A line end kept here would push every later
  // value down a line, and a Ctrl-Z would end the file for the next read.
  game_config.help_file = "TMBLER.HLP\r\nextra line\x1a";  // cannot come from the file itself
  rewrite_config();
  EXPECT_EQ(dir_.read_file("TMBLER.CNF"), std::string(35, 'I') + "\r\n" + std::string(62, 'P') +
                                              "\r\n-5\r\n9\r\n3\r\n\r\n\r\nTMBLER.HLP  extra line \r\n" +
                                              std::string(28, 'B') + "\r\n\r\n" + std::string(35, 'W') +
                                              "\r\n");
}

// The name is written back as it was read, however long.
TEST_F(GameConfigTest, AWinnerFileNameLongerThan35IsWrittenBackWhole) {
  // 8 + 60 + 4 = 72 characters. The directory is not made, so reading the name must also do
  // without it.
  const std::string name = "winners/" + std::string(60, 'w') + ".txt";
  read_as_config("D\r\nP\r\n1\r\n9\r\n3\r\n" + name + "\r\nY\r\nH\r\nB\r\nY\r\n");
  EXPECT_EQ(game_config.winner_file, name);
  rewrite_config();
  read_config();
  EXPECT_EQ(game_config.winner_file, name);
}

// A killed run's temporary file beside a winner file in another directory
// goes when the next run has read the name, and that directory is looked
// through once a run.
TEST_F(GameConfigTest, TemporaryFilesBesideTheWinnerFileGoOnceARun) {
  // The child leaves through _exit, which skips the exit handlers and buffers it shares with the
  // test program. It must also be waited for: until then its number still belongs to a process,
  // and the temporary file would not count as left behind.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(wait_child(child, 10000));  // a process number nobody has now
  const std::string left = "winners/.TUMBLERS." + std::to_string(child) + ".1.tmp";
  fs::create_directory("winners");
  dir_.write_file(left, "x");
  // The name is given the DOS way, upper case with a backslash, and has to lead to the lower-case
  // "winners" directory.
  read_as_config("D\r\nP\r\n1\r\n9\r\n3\r\nWINNERS\\TUMBLERS\r\nY\r\nH\r\nB\r\nY\r\n");
  EXPECT_FALSE(dir_.exists(left));
  dir_.write_file(left, "x");
  read_config();
  EXPECT_TRUE(dir_.exists(left)) << "looked through once";
}

TEST_F(GameConfigTest, AFileThatVanishedBeforeTheWinIsMadeAnew) {
  read_as_config(generator_defaults);
  // With the old file gone, the new one can come only from the values in memory.
  fs::remove("TMBLER.CNF");
  game_config.last_winner = "Jane Doe";
  rewrite_config();
  EXPECT_EQ(dir_.read_file("TMBLER.CNF"), generator_defaults + "Jane Doe\r\n");
}

TEST_F(GameConfigTest, AFileBehindALinkIsWrittenThroughItWithItsMode) {
  fs::create_directory("shared");
  dir_.write_file("shared/tmbler.cnf", generator_defaults);
  // Mode 0640, which a newly made file would not usually have, so a file replaced without copying
  // its mode shows up.
  fs::permissions("shared/tmbler.cnf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("shared/tmbler.cnf", "TMBLER.CNF");
  read_config();
  game_config.last_winner = "Jane Doe";
  rewrite_config();
  // Putting a new file in place under the link's own name would turn the link into a plain file
  // and leave the shared one old.
  EXPECT_TRUE(fs::is_symlink("TMBLER.CNF"));
  EXPECT_EQ(dir_.read_file("shared/tmbler.cnf"), generator_defaults + "Jane Doe\r\n");
  EXPECT_EQ(fs::status("shared/tmbler.cnf").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A configuration that cannot be written after a win: the old file stays
// whole, the failure is named in words, and the run goes on.
TEST_F(GameConfigTest, AFileThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
  fs::create_directory("node");
  dir_.write_file("node/TMBLER.CNF", generator_defaults);
  door_run.config_file = "NODE\\TMBLER.CNF";
  read_config();
  fs::remove_all("node");
  write_failure_reset();
  screen.clear();
  rewrite_config();
  EXPECT_NE(screen.find("NODE/TMBLER.CNF: no such directory\r\n"), std::string::npos) << screen;
  EXPECT_NE(dir_.read_file("$door.err").find("\r\n NODE/TMBLER.CNF: no such directory\r\n"), std::string::npos);
}

}  // namespace
