// The DOS file layer: the report line and its pause, retries of busy files,
// the silent missing file, text-end seeking, record I/O and the fatal road
// through "$door.err" to exit code 99.
#include "files/dos_file.h"
#include "files/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/macro_params.h"
#include "platform/host.h"
#include "tests/support/scratch_dir.h"

namespace {

// Gathers everything the file layer shows locally. It keeps growing until a test clears it, so a
// test with several steps clears it between them.
std::string screen;
void capture(std::string_view text) { screen += text; }

// The clock is held at this value and moves on only through the waits of the code under test,
// which lets tests check pauses exactly without spending real time.
constexpr int64_t clock_start = 1'000'000'000'000;

// Escapes a literal text for a death test's pattern.
std::string literal(std::string_view text) {
  // The expected texts are full of brackets and dollar signs that a regular expression would read
  // as operators. "[5]" becomes "\[5\]".
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

void replace_all(std::string& text, std::string_view from,
                 const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that itself contains the
  // searched text is not expanded again. The searched text must not be empty, or the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Stands in for the macro expander: only the parameter slots.
std::string expand_params(std::string_view text) {
  // Other macros pass through unchanged, which is why the expected reports below still hold texts
  // such as @USER@.
  std::string out(text);
  replace_all(out, "$3$", macro_params.macro_param3);
  replace_all(out, "$4$", macro_params.macro_param4);
  replace_all(out, "$5W$", std::to_string(macro_params.macro_param5));
  replace_all(out, "$6W$", std::to_string(macro_params.macro_param6));
  replace_all(out, "$7L$", std::to_string(macro_params.macro_param7));
  return out;
}

// A death test runs its statement in a child process and matches only what that child writes to
// stderr, so the hooks leave their traces there.
void to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Every test starts with the default retry count, no hooks, an empty screen and a stopped clock.
// The tests use bare file names, which resolve inside the scratch directory.
class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable has to be gone before dos_file_init, which is where the retry count is taken
    // from the environment. Tests that set it call dos_file_init again for the same reason.
    unsetenv("RETRY_COUNT");
    dos_file_init();
    set_fatal_hooks({});
    screen.clear();
    host_set_local_screen_writer(capture);
    host_set_test_clock(clock_start);
  }
  void TearDown() override {
    // A count of zero cancels failures that a test planned but did not use up, which would
    // otherwise hit the next test.
    host_fail_next(host_op::open, 0, 0);
    host_fail_next(host_op::read, 0, 0);
    host_fail_next(host_op::write, 0, 0);
    host_set_local_screen_writer(nullptr);
    host_set_test_clock(std::nullopt);
    unsetenv("RETRY_COUNT");
  }
  // Gives the pauses run up since the clock was last set to clock_start, in milliseconds.
  int64_t waited() const { return host_epoch_ms() - clock_start; }

  scratch_dir dir_;
};

TEST_F(DosFileTest, ReportLineNamesErrorFileAndOperation) {
  dir_.write_file("BUSY.DAT", "data");
  struct row {
    const char* name;
    host_op op;
    uint16_t code;
    const char* expected;
  };
  const row rows[] = {
      {"sharing", host_op::open, 32,
       " DOS error [32] on file [BUSY.DAT] during [OPEN]\r\n"},
      {"access", host_op::open, 5,
       " DOS error [ACCESS DENIED] on file [BUSY.DAT] during [OPEN]\r\n"},
      {"read", host_op::read, 31,
       " DOS error [31] on file [BUSY.DAT] during [READ]\r\n"},
      {"write", host_op::write, 5,
       " DOS error [ACCESS DENIED] on file [BUSY.DAT] during [WRITE]\r\n"},
  };
  for (const row& r : rows) {
    // With a single attempt, a failed open gives exactly one report, so the whole screen can be
    // compared.
    setenv("RETRY_COUNT", "1", 1);
    dos_file_init();
    screen.clear();
    host_set_test_clock(clock_start);
    host_fail_next(r.op, 1, r.code);
    // Only the open rows fail here. For the read and write rows the open succeeds in mode 2, read
    // and write, and the planned failure waits for the operation below.
    int handle = dos_open("BUSY.DAT", 2);
    char byte = 'x';
    if (r.op == host_op::read) {
      EXPECT_EQ(dos_read(handle, &byte, 1), -1) << r.name;
    }
    if (r.op == host_op::write) {
      // The outcome of a write is read from write_failed, where a read returns -1.
      dos_write(handle, &byte, 1);
      EXPECT_TRUE(dos_file.write_failed) << r.name;
    }
    // The open rows have no handle to close. The checks that follow also show that closing leaves
    // last_error and last_result as the failure set them.
    if (handle >= 0) dos_close(handle);
    EXPECT_EQ(screen, r.expected) << r.name;
    EXPECT_EQ(dos_file.last_error, r.code) << r.name;
    EXPECT_EQ(dos_file.last_result, -1) << r.name;
    EXPECT_GE(waited(), 3000) << r.name;
  }
}

TEST_F(DosFileTest, BusyFileIsRetriedRetryCountTimes) {
  dir_.write_file("BUSY.DAT", "data");
  struct row {
    const char* name;
    const char* retry_count;  // nullptr: unset
    int failures;
    bool opens;
    int reports;
  };
  // The count is of attempts, not of repeats after the first. With five attempts and four failures
  // the fifth opens, after four reports and 4 * 3000 = 12000 ms. With 99 failures no attempt can
  // succeed. A count that is zero, unreadable or too large falls back to five.
  const row rows[] = {
      {"default five, always busy", nullptr, 99, false, 5},
      {"default five, free on the fifth", nullptr, 4, true, 4},
      {"two attempts, always busy", "2", 99, false, 2},
      {"two attempts, free on the second", "2", 1, true, 1},
      {"zero means five", "0", 99, false, 5},
      {"not a number means five", "x3", 99, false, 5},
      {"too large means five", "70000", 99, false, 5},
      {"blanks around a number", " 3 ", 99, false, 3},
  };
  for (const row& r : rows) {
    if (r.retry_count) setenv("RETRY_COUNT", r.retry_count, 1);
    else unsetenv("RETRY_COUNT");
    // Takes up the value just set or removed; without this call the row would run with the count
    // of the row before.
    dos_file_init();
    screen.clear();
    host_set_test_clock(clock_start);
    host_fail_next(host_op::open, r.failures, dos_error_sharing);
    int handle = dos_open("BUSY.DAT", 0);
    EXPECT_EQ(handle >= 0, r.opens) << r.name;
    if (handle >= 0) dos_close(handle);
    // An always busy row uses only a few of its 99 failures; the rest are dropped here.
    host_fail_next(host_op::open, 0, 0);
    int reports = 0;
    for (std::size_t at = screen.find("DOS error"); at != std::string::npos;
         at = screen.find("DOS error", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, r.reports) << r.name;
    // Each report brings its own pause of three seconds, the last failed attempt included.
    EXPECT_EQ(waited(), 3000 * r.reports) << r.name;
  }
}

TEST_F(DosFileTest, MissingFileIsSilentMissingDirectoryReportedOnce) {
  EXPECT_EQ(dos_open("NOPE.DAT", 0), -1);
  EXPECT_EQ(screen, "");
  // For a missing file last_result holds the DOS code 2, file not found, and not the -1 that the
  // reported failures leave.
  EXPECT_EQ(dos_file.last_result, 2);
  EXPECT_EQ(waited(), 0);

  // The backslash comes out as a slash in the report. A missing directory is not retried: one
  // report and one pause, although five attempts are allowed.
  EXPECT_EQ(dos_open("NODIR\\X.DAT", 0), -1);
  EXPECT_EQ(screen,
            " DOS error [DIR NOT FOUND] on file [NODIR/X.DAT] during [OPEN]\r\n");
  EXPECT_EQ(waited(), 3000);

  // An empty or blank name fails without a pause, so the total stays at the 3000 ms of the missing
  // directory.
  EXPECT_EQ(dos_open("", 0), -1);
  EXPECT_EQ(dos_create("   "), -1);
  EXPECT_EQ(waited(), 3000);
}

TEST_F(DosFileTest, ReadRetriesOnlyAccessDenied) {
  dir_.write_file("LOCKED.DAT", "abc");
  int handle = dos_open("LOCKED.DAT", 0);
  ASSERT_GE(handle, 0);
  char buf[8] = {};
  // Two refusals cost two pauses of three seconds, and the third attempt delivers the data.
  host_fail_next(host_op::read, 2, dos_error_access_denied);
  // Asking for more than the file holds is no failure: the result is the 3 bytes that were there,
  // out of 8 asked for.
  EXPECT_EQ(dos_read(handle, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(waited(), 6000);

  // Another error ends the read at the first attempt, yet still costs one pause: 6000 + 3000 =
  // 9000.
  host_fail_next(host_op::read, 1, dos_error_general);
  EXPECT_EQ(dos_read(handle, buf, sizeof buf), -1);
  EXPECT_EQ(waited(), 9000);
  dos_close(handle);
}

TEST_F(DosFileTest, NamesAreTrimmedAndRememberedByHandle) {
  dir_.write_file("FIRST.DAT", "1");
  dir_.write_file("SECOND.DAT", "2");
  // Trailing blanks and tabs are cut before the name is used and before it is remembered.
  int first = dos_open("FIRST.DAT  \t", 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(dos_file.current_name, "FIRST.DAT");
  int second = dos_open("SECOND.DAT", 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(dos_name_of_handle(first), "FIRST.DAT");
  EXPECT_EQ(dos_name_of_handle(second), "SECOND.DAT");
  dos_close(first);
  dos_close(second);
  // Closing forgets the name kept for the handle, so the lookup falls back to the name opened
  // last.
  EXPECT_EQ(dos_name_of_handle(first), "SECOND.DAT");  // the current name
}

TEST_F(DosFileTest, FileExistsCountsDirectories) {
  dir_.write_file("THERE.TXT", "");
  std::filesystem::create_directory(dir_.path() / "SUB");
  EXPECT_TRUE(file_exists("THERE.TXT"));
  // The name is found whatever its case, as under DOS, even where the host's file system tells
  // cases apart.
  EXPECT_TRUE(file_exists("there.txt"));
  EXPECT_TRUE(file_exists("SUB"));
  EXPECT_FALSE(file_exists("GONE.TXT"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_EQ(screen, "");
}

TEST_F(DosFileTest, SeekTextEndStopsAtCtrlZInLastBlock) {
  struct row {
    const char* name;
    std::string content;
    int32_t expected;
  };
  // Only the last 128 bytes are searched for the Ctrl-Z (26) that ends a DOS text. Of 300 bytes
  // these start at 172, so a mark at 249 is found and one at 100 is taken as ordinary text.
  std::string with_mark(300, 'a');
  with_mark[249] = 26;
  std::string mark_in_block_before(300, 'a');
  mark_in_block_before[100] = 26;
  // The texts with a mark carry their length explicitly. In the last row the literal is split
  // after the mark, because A and B are hex digits and would otherwise be read as part of the
  // escape.
  const row rows[] = {
      {"empty", "", 0},
      {"300 bytes, no mark", std::string(300, 'a'), 300},
      {"300 bytes, mark at 249", with_mark, 249},
      {"mark before the last 128 bytes", mark_in_block_before, 300},
      {"short text with mark", std::string("AB\x1a", 3), 2},
      {"mark first", std::string("\x1a" "AB", 3), 0},
  };
  for (const row& r : rows) {
    dir_.write_file("T.TXT", r.content);
    int handle = dos_open("T.TXT", 2);
    ASSERT_GE(handle, 0) << r.name;
    dos_seek_text_end(handle);
    EXPECT_EQ(dos_file.last_result, r.expected) << r.name;
    // Writing a byte shows that the file position really moved, and not just that last_result was
    // set. Where a mark was found, the byte replaces it.
    dos_write(handle, "X", 1);
    dos_close(handle);
    std::string after = dir_.read_file("T.TXT");
    // Guards the index below: the file must reach past the expected position.
    ASSERT_GT(after.size(), static_cast<std::size_t>(r.expected)) << r.name;
    EXPECT_EQ(after[static_cast<std::size_t>(r.expected)], 'X') << r.name;
  }
}

// A read that fails leaves no mark to find: appending then goes to the end
// of the file, never over the text already in it.
TEST_F(DosFileTest, SeekTextEndAfterAFailedReadGoesToTheEnd) {
  std::string text(300, 'a');
  text[249] = 26;
  dir_.write_file("T.TXT", text);
  int handle = dos_open("T.TXT", 2);
  ASSERT_GE(handle, 0);
  // Only the search for the mark is made to fail; the write that follows goes through.
  host_fail_next(host_op::read, 1, dos_error_general);
  dos_seek_text_end(handle);
  EXPECT_EQ(dos_file.last_result, 300);
  EXPECT_EQ(screen, " DOS error [31] on file [T.TXT] during [READ]\r\n");
  dos_write(handle, "X", 1);
  dos_close(handle);
  EXPECT_EQ(dir_.read_file("T.TXT"), text + "X");
}

// A failure that no retry cures (a read-only disk, a missing permission, a
// full disk) is reported at once and only the first time for each file:
// no retries, no pauses run up as if another node held the file.
TEST_F(DosFileTest, FailuresNoRetryCuresAreReportedOncePerFile) {
  dir_.write_file("A.TXT", "a");
  // The last argument marks the failure as one that no retry cures. Three are planned: two opens
  // of A.TXT and one of B.TXT use them up, one each.
  host_fail_next(host_op::open, 3, dos_error_access_denied, true);
  EXPECT_EQ(dos_open("A.TXT", 2), -1);
  // The second open fails in the same way but adds neither a report nor a pause.
  EXPECT_EQ(dos_open("A.TXT", 2), -1);
  EXPECT_EQ(screen, " DOS error [ACCESS DENIED] on file [A.TXT] during [OPEN]\r\n");
  EXPECT_EQ(dos_file.last_result, -1);
  EXPECT_EQ(host_epoch_ms() - clock_start, 1000) << "one pause of a second";
  screen.clear();
  EXPECT_EQ(dos_open("B.TXT", 2), -1);
  EXPECT_EQ(screen, " DOS error [ACCESS DENIED] on file [B.TXT] during [OPEN]\r\n") << "another file";
  screen.clear();
  int handle = dos_open("A.TXT", 2);
  ASSERT_GE(handle, 0) << "the seam's three failures were used once each";
  // The report is remembered by file and not by operation, so these write failures stay silent
  // after the failed open of the same file. The caller still learns of each one through
  // write_failed.
  host_fail_next(host_op::write, 2, dos_error_general, true);
  dos_write(handle, "x", 1);
  EXPECT_TRUE(dos_file.write_failed);
  dos_write(handle, "x", 1);
  EXPECT_TRUE(dos_file.write_failed);
  EXPECT_EQ(screen, "") << "A.TXT has been reported";
  dos_close(handle);
}

// A directory is no file however often it is tried: one report, no retry,
// and no second report for the same name.
TEST_F(DosFileTest, DirectoryWhereAFileIsExpected) {
  std::filesystem::create_directory(dir_.path() / "SUB");
  // With two attempts allowed, a retry would show as a second report on the screen.
  setenv("RETRY_COUNT", "2", 1);
  dos_file_init();
  EXPECT_EQ(dos_open("SUB", 0), -1);
  EXPECT_EQ(screen, " DOS error [ACCESS DENIED] on file [SUB] during [OPEN]\r\n");
  screen.clear();
  // Creating fails too, and last_error is set although nothing is shown, since the name was
  // already reported by the open.
  EXPECT_EQ(dos_create("SUB"), -1);
  EXPECT_EQ(dos_file.last_error, dos_error_access_denied);
  EXPECT_EQ(screen, "");
  // A failed create must leave the directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "SUB"));
}

// Names are used whole: a name cut short would be another file. One too
// long for the host fails with a report that shows it whole.
TEST_F(DosFileTest, LongNamesAreUsedWhole) {
  // The name has 191 characters, but neither of its two parts is longer than 120, so the host can
  // take it.
  const std::string name = std::string(120, 'D') + "/" + std::string(70, 'N');
  std::filesystem::create_directory(dir_.path() / std::string(120, 'D'));
  int handle = dos_create(name);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_file.current_name, name);
  EXPECT_EQ(dos_name_of_handle(handle), name);
  dos_close(handle);
  EXPECT_TRUE(dir_.exists(name));
  // The first 64 characters are all D, so a name cut at that length would have left a different
  // file behind.
  EXPECT_FALSE(dir_.exists(name.substr(0, 64)));

  // Ten characters over the limit of the host layer, so the open must fail instead of falling back
  // to a shorter name.
  const std::string too_long(host_path_max + 10, 'L');
  EXPECT_EQ(dos_open(too_long, 0), -1);
  // Only the tail of the report is compared; which error the host gives is left open.
  EXPECT_NE(screen.find("] on file [" + too_long + "] during [OPEN]"), std::string::npos);
}

TEST_F(DosFileTest, RenameRefusesToReplace) {
  dir_.write_file("A.TXT", "a");
  dir_.write_file("B.TXT", "b");
  // An existing target makes the rename return false, and the refusal is not reported on the
  // screen.
  EXPECT_FALSE(dos_rename("A.TXT", "B.TXT"));
  EXPECT_TRUE(dos_rename("A.TXT", "C.TXT"));
  EXPECT_EQ(dir_.read_file("C.TXT"), "a");
  EXPECT_EQ(screen, "");
}

// Record i is filled with the letter 'A' + i, so a read at a wrong offset shows at once.
// records(3, 400) gives 1200 bytes: 400 each of A, B and C.
std::string records(int n, uint16_t size) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(size, static_cast<char>('A' + i));
  return out;
}

TEST_F(DosFileTest, RecordsReadWriteAndAppend) {
  dir_.write_file("USERS", records(3, 400));
  char buf[400];
  // Records are counted from 0, so index 1 starts at byte 400 and holds the letter B.
  read_record("USERS", 1, buf, 400);
  EXPECT_EQ(std::string(buf, 400), std::string(400, 'B'));

  std::string fourth(400, 'D');
  // An index equal to the number of records appends: record 3 starts at 1200, just where the file
  // ends.
  write_record("USERS", 3, fourth.data(), 400);
  std::string over(400, 'Z');
  // Writing inside the file replaces that record alone; the ones behind it and the length stay as
  // they are.
  write_record("USERS", 0, over.data(), 400);
  EXPECT_EQ(dir_.read_file("USERS"),
            over + std::string(400, 'B') + std::string(400, 'C') + fourth);
  EXPECT_EQ(screen, "");
}

// Sizes and offsets past 4 GiB: a 3 GiB USERS reads its records, and the
// end of a 5 GiB text is found where it is.
TEST_F(DosFileTest, FilesPast4GiB) {
  dir_.write_file("USERS", records(1, 400));
  // 3 GiB is 3221225472 bytes, more than a signed 32-bit size can hold. The added part reads as
  // zeros and takes hardly any disk space where the file system supports holes.
  std::filesystem::resize_file(dir_.path() / "USERS", 3ull << 30);  // sparse
  char buf[400];
  read_record("USERS", 1, buf, 400);
  EXPECT_EQ(std::string(buf, 400), std::string(400, '\0'));
  read_record("USERS", 0, buf, 400);
  EXPECT_EQ(std::string(buf, 400), std::string(400, 'A'));

  dir_.write_file("CALLER", "old");
  // 5 GiB does not fit in 32 bits at all; a size cut to that width would put the end at 1 GiB.
  std::filesystem::resize_file(dir_.path() / "CALLER", 5ull << 30);
  int handle = dos_open("CALLER", 2);
  ASSERT_GE(handle, 0);
  dos_seek_text_end(handle);
  EXPECT_EQ(dos_file.last_result, int64_t{5} << 30);
  // The offset is 2359332. An index cut to 16 bits would become 1 and give 36.
  EXPECT_EQ(dos_rseek(handle, 65537, 36, 0), int64_t{65537} * 36);
  dos_close(handle);
  EXPECT_EQ(screen, "");
}

// Runs the failures that end the process. The exit happens in a child, whose memory is lost, but
// files it writes stay in the scratch directory and are checked afterwards.
class DosFileDeathTest : public DosFileTest {
 protected:
  void SetUp() override {
    DosFileTest::SetUp();
    // Text gathered in screen would vanish with the child process, so the capture from the base
    // set-up is taken out again.
    host_set_local_screen_writer(nullptr);  // reports go to stderr
    fatal_hooks hooks;
    hooks.expand_macros = expand_params;
    set_fatal_hooks(hooks);
  }
  // "$door.err" gains the header line and the text, one blank in front.
  void expect_door_err(const std::string& text) {
    // The comparison is with the whole file, so a second report or text left from an earlier row
    // would fail it.
    EXPECT_EQ(dir_.read_file("$door.err"),
              "@SYSDATE@ @SYSTIME@ () @USER@ in Ostrel 3.2 of 05-14-90"
              "\r\n " + text + "\r\n");
  }
};

TEST_F(DosFileDeathTest, RecordFailuresEndTheRun) {
  struct row {
    const char* name;
    std::string content;
    bool write;
    uint16_t index;
    uint16_t size;
    std::string expected;
  };
  // The limit is counted in whole records, and the index may equal it. Index 4 of 3 is refused
  // before any transfer; index 3 passes and then fails because 0 bytes come at position 1200. A
  // file of 100 bytes holds 0 records of 128, so index 0 passes too and the read comes up short
  // with N=100.
  const row rows[] = {
      {"read beyond end", records(3, 400), false, 4, 400,
       "Error: ATTEMPTED READ BEYOND EOF, FN=USERS N=4 EOF=3"},
      {"read at end", records(3, 400), false, 3, 400,
       "Error: READ FAILURE, FN=USERS B=400 N=0 P=1200"},
      {"short record", std::string(100, 'x'), false, 0, 128,
       "Error: READ FAILURE, FN=USERS B=128 N=100 P=0"},
      {"write beyond end", records(3, 400), true, 4, 400,
       "Error: ATTEMPTED WRITE BEYOND EOF, FN=USERS N=4 EOF=3"},
  };
  for (const row& r : rows) {
    dir_.write_file("USERS", r.content);
    // Reports are appended, so the one from the row before has to go first.
    std::filesystem::remove(dir_.path() / "$door.err");
    std::string buf(r.size, 'q');
    // The two bells and the line break stand in front of the report, and ".*" passes over the
    // header line between them and the message.
    EXPECT_EXIT(
        {
          if (r.write) write_record("USERS", r.index, buf.data(), r.size);
          else read_record("USERS", r.index, buf.data(), r.size);
        },
        ::testing::ExitedWithCode(99), "\a\a\r\n.*" + literal(r.expected))
        << r.name;
    expect_door_err(r.expected);
  }
}

TEST_F(DosFileDeathTest, FailedRecordWriteAndMissingFiles) {
  dir_.write_file("USERS", records(3, 400));
  std::string buf(400, 'q');
  // The failure is planned inside the child, so it does not reach the parent or the later checks.
  // AX=65535 is a result of -1 seen as 16 bits, and CX=400 is the number of bytes asked for.
  EXPECT_EXIT(
      {
        host_fail_next(host_op::write, 1, dos_error_access_denied);
        write_record("USERS", 1, buf.data(), 400);
      },
      ::testing::ExitedWithCode(99),
      literal(" DOS error [ACCESS DENIED] on file [USERS] during [WRITE]") +
          ".*" + literal("Error: WRITE FAILURE, FN=USERS AX=65535 CX=400"));
  // A file that cannot be opened ends the run as well. The number in brackets tells the side: 9999
  // for a read, 9998 for a write.
  EXPECT_EXIT(read_record("MISSING", 0, buf.data(), 400),
              ::testing::ExitedWithCode(99),
              literal("Error: [9999] Can't open: MISSING"));
  EXPECT_EXIT(write_record("MISSING", 0, buf.data(), 400),
              ::testing::ExitedWithCode(99),
              literal("Error: [9998] Can't open: MISSING"));
}

// Hooks that leave a trace on stderr, so that the order can be checked.
void mark_newline() { to_stderr("<newline>"); }
void mark_log(std::string_view text) { to_stderr("<log " + std::string(text) + ">"); }
void mark_raw(std::string_view text) { to_stderr("<both " + std::string(text) + ">"); }
void mark_release() { to_stderr("<release>"); }
void mark_capture() { to_stderr("<capture>"); }
void mark_delay() { to_stderr("<delay>"); }
bool remote() { return false; }
bool begun() { return true; }
std::string tumbler() { return "TUMBLER"; }
bool line_opened() {
  to_stderr("<line>");
  return true;
}
void mark_tell(std::string_view text) { to_stderr("<tell " + std::string(text) + ">"); }

TEST_F(DosFileDeathTest, FatalErrorRemoteRunsEveryStepInOrder) {
  fatal_hooks hooks;
  hooks.expand_macros = expand_params;
  hooks.program_name = tumbler;
  hooks.newline = mark_newline;
  hooks.log_entry = mark_log;
  hooks.connection_local = remote;
  hooks.displn_raw = mark_raw;
  hooks.release_serial_port = mark_release;
  hooks.close_debug_capture = mark_capture;
  hooks.sysop_delay_prompt = mark_delay;
  set_fatal_hooks(hooks);
  macro_params.macro_param5 = 7;
  // The node before anything names it is empty.
  EXPECT_EXIT(fatal_error("boom $5W$"), ::testing::ExitedWithCode(99),
              "^" + literal("<newline>@SYSDATE@ @SYSTIME@ () @USER@ in "
                            "TUMBLER 3.2 of 05-14-90\r\n<log boom 7>boom 7\r\n\r\n"
                            "Fatal Error!  Returning to system...\r\n"
                            "<both The door could not start; the sysop has been told.>"
                            "<release><capture><delay>") + "$");
  EXPECT_EQ(dir_.read_file("$door.err"),
            "@SYSDATE@ @SYSTIME@ () @USER@ in TUMBLER 3.2 of 05-14-90\r\n"
            " boom 7\r\n");
  // Once the game has begun the caller is told a plain goodbye; the
  // report itself is on the sysop's screen alone in every case.
  hooks.game_begun = begun;
  set_fatal_hooks(hooks);
  EXPECT_EXIT(fatal_error("boom"), ::testing::ExitedWithCode(99),
              "^" + literal("<newline>@SYSDATE@ @SYSTIME@ () @USER@ in "
                            "TUMBLER 3.2 of 05-14-90\r\n<log boom>boom\r\n\r\n"
                            "<both Fatal Error!  Returning to system...>"
                            "<release><capture><delay>") + "$");
  hooks.game_begun = nullptr;
  // A start that stops once the caller's line is known: the line is taken
  // before the first byte of the report, and the caller gets his one line.
  hooks.open_caller_line = line_opened;
  hooks.tell_caller = mark_tell;
  set_fatal_hooks(hooks);
  EXPECT_EXIT(error_abort("boom"), ::testing::ExitedWithCode(99),
              "^" + literal("<line>\a\a\r\n<newline>@SYSDATE@ @SYSTIME@ () @USER@ in "
                            "TUMBLER 3.2 of 05-14-90\r\n<log Error: boom>Error: boom\r\n\r\n"
                            "Fatal Error!  Returning to system...\r\n"
                            "<tell The door could not start; the sysop has been told.>"
                            "<release><capture><delay>") + "$");
}

TEST_F(DosFileDeathTest, FatalErrorLocalHasNoReturningLineAndAppends) {
  // The old report ends in a Ctrl-Z at index 5. The new text starts there and replaces the mark,
  // as text behind it would lie past the end for DOS programs.
  dir_.write_file("$door.err", std::string("old\r\n\x1a", 6));
  fatal_hooks hooks;
  // With only the delay hook set, the log, release and capture steps are skipped, the program name
  // falls back to Ostrel, and $NODE$ stays unexpanded in the header.
  hooks.sysop_delay_prompt = mark_delay;
  set_fatal_hooks(hooks);
  EXPECT_EXIT(fatal_error("local trouble"), ::testing::ExitedWithCode(99),
              "^\r\n[^\r\n]*\r\nlocal trouble\r\n\r\n<delay>$");
  EXPECT_EQ(dir_.read_file("$door.err"),
            "old\r\n@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in Ostrel 3.2 of "
            "05-14-90\r\n local trouble\r\n");
}

// Stands in for a log hook that itself runs into a fatal error, so fatal_error is entered again
// before the first call has finished.
void fail_again(std::string_view) { fatal_error("second"); }

TEST_F(DosFileDeathTest, FatalErrorInsideFatalErrorStillExits) {
  fatal_hooks hooks;
  hooks.log_entry = fail_again;
  set_fatal_hooks(hooks);
  EXPECT_EXIT(fatal_error("first"), ::testing::ExitedWithCode(99), "");
}

TEST_F(DosFileDeathTest, ErrorAbortCutsToOneHundredTwentyEightCharacters) {
  std::string text(200, 'e');
  EXPECT_EXIT(error_abort(text), ::testing::ExitedWithCode(99), "");
  // The limit covers the prefix too: "Error: " takes 7 characters, which leaves 121 of the 200 for
  // the text.
  expect_door_err("Error: " + std::string(121, 'e'));
}

}  // namespace
