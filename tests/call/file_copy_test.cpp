// Copying and moving: whole copies through buffers of every size the memory
// allows, the log entries and clean-up when memory, the disk or a read
// fails, and the move's rename-and-touch or copy-and-delete.
#include "call/file_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/memory.h"
#include "platform/host.h"
#include "tests/support/output_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Every byte value, in a pattern that does not repeat at block sizes.
std::string pattern_bytes(size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term shifts the pattern: byte 0 is 0, byte 256 is 1 (from 1792 + 1) and byte 32768
  // is 130, so a block copied twice or put in the wrong place shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class file_copy_test : public ::testing::Test {
 protected:
  file_copy_test() {
    host_set_test_clock(0);  // the file layer's reports pause
    file_names.caller_log = "CALLER.LOG";
  }
  ~file_copy_test() override { use_budget(std::nullopt); }

  // Sets the memory budget in KiB, or removes it for nullopt. The reset is needed for the changed
  // variable to take effect; the destructor calls this so that no budget passes to later tests.
  static void use_budget(std::optional<const char*> kib) {
    if (kib) {
      setenv("OSTMEM", *kib, 1);
    } else {
      unsetenv("OSTMEM");
    }
    host_reset_memory_budget();
  }

  std::string caller_log() const {
    return dir.exists("CALLER.LOG") ? dir.read_file("CALLER.LOG") : "";
  }

  output_fixture out;
  scratch_dir dir;
};

// The buffer is limited by the budget less a reserve of 2 KiB. A budget of 3 leaves 1024 bytes, so
// 100000 bytes take 97 full buffers and one of 672. A budget of 36 leaves 34 KiB, enough for the
// full block of 32768, and 70000 bytes are two blocks and 4464 bytes.
TEST_F(file_copy_test, CopiesEveryByteThroughBuffersOfAnySize) {
  struct row {
    const char* name;
    size_t size;
    std::optional<const char*> budget_kib;
  };
  const row rows[] = {
      {"empty file", 0, std::nullopt},
      {"one byte", 1, std::nullopt},
      {"exactly one block", 32768, std::nullopt},
      {"four blocks, the last short", 100000, std::nullopt},
      {"1024-byte buffer on a 3 KiB budget", 100000, "3"},
      {"36 KiB budget: a full block all the same", 70000, "36"},
  };
  for (const row& r : rows) {
    use_budget(r.budget_kib);
    const std::string bytes = pattern_bytes(r.size);
    dir.write_file("SOURCE.DAT", bytes);
    dir.write_file("COPY.DAT", std::string(200000, 'x'));  // emptied first
    // Taken before the copy, so that a buffer kept after it would show as less free memory.
    const uint32_t free_before = dos_maxavail();
    copy_file("SOURCE.DAT", "COPY.DAT");
    EXPECT_EQ(dir.read_file("COPY.DAT"), bytes) << r.name;
    EXPECT_EQ(dir.read_file("SOURCE.DAT"), bytes) << r.name;
    EXPECT_EQ(dos_maxavail(), free_before) << r.name << ": buffer given back";
  }
  EXPECT_EQ(caller_log(), "");
}

// A source that never ends is copied for the size it has (none), never
// until the disk is full.
TEST_F(file_copy_test, ASourceThatNeverEndsIsCopiedForItsSize) {
  // /dev/zero delivers bytes without end but reports a size of 0, so a loop that waited for the
  // end of the file would not stop.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "EVENT.SYS");
  copy_file("EVENT.SYS", "EVENT.BAT");
  EXPECT_EQ(dir.read_file("EVENT.BAT"), "");
  EXPECT_EQ(caller_log(), "");
}

TEST_F(file_copy_test, NoMemoryLeavesTheDestinationEmptyAndTheSourceInPlace) {
  use_budget("2");  // all of it is the reserve
  dir.write_file("EVENT.SYS", "@echo event\r\n");
  dir.write_file("EVENT.BAT", "old");  // so that the rename fails and the move copies
  // The result is 0 although nothing was moved, so it does not tell whether the move took place.
  // The destination is emptied even though no buffer can be had.
  EXPECT_EQ(move_file("EVENT.SYS", "EVENT.BAT"), 0);
  EXPECT_EQ(dir.read_file("EVENT.BAT"), "");
  EXPECT_EQ(dir.read_file("EVENT.SYS"), "@echo event\r\n");
  EXPECT_NE(caller_log().find("      Can't allocate COPY_FILE buffer!"), std::string::npos);
  EXPECT_NE(out.caller().find("Can't allocate COPY_FILE buffer!"), std::string::npos);
}

TEST_F(file_copy_test, AFailedCopyLeavesNoPartialFileAndTheMoveKeepsItsSource) {
  struct row {
    const char* name;
    host_op failing;
    std::string log;  // expected in the caller log, "" for nothing
  };
  const row rows[] = {
      {"write fails", host_op::write, "      Sorry, no disk space for EVENT.BAT"},
      {"read fails", host_op::read, ""},
  };
  const std::string bytes = pattern_bytes(50000);
  for (const row& r : rows) {
    dir.write_file("EVENT.SYS", bytes);
    dir.write_file("EVENT.BAT", "old");  // so that the move copies
    // Removed so that the second row is not compared with the entry of the first.
    std::filesystem::remove(dir.path() / "CALLER.LOG");
    host_fail_next(r.failing, 1, dos_error_general);
    // Here too a failed move returns 0, and the files have to tell. The destination is deleted,
    // its old content included. A failed write is logged as a lack of disk space, while a failed
    // read leaves no entry.
    EXPECT_EQ(move_file("EVENT.SYS", "EVENT.BAT"), 0) << r.name;
    EXPECT_FALSE(dir.exists("EVENT.BAT")) << r.name;
    EXPECT_EQ(dir.read_file("EVENT.SYS"), bytes) << r.name;
    if (r.log.empty()) {
      EXPECT_EQ(caller_log(), "") << r.name;
    } else {
      EXPECT_EQ(caller_log().substr(0, r.log.size()), r.log) << r.name;
    }
  }
}

// A rename keeps the old modification time, so the move then dates the file through its first
// byte. An empty file has none: it is renamed all the same, and the read error becomes the result.
// In the last row event.sys names the source itself, since case does not count, and a delete after
// copying would lose the file.
TEST_F(file_copy_test, MoveRenamesAndDatesOrCopiesAndDeletes) {
  struct row {
    const char* name;
    std::map<std::string, std::string> before;  // host names
    const char* from;
    const char* to;
    std::map<std::string, std::optional<std::string>> after;  // nullopt: absent
    // Also 0 for moves that do nothing: a missing source, a missing directory, a file moved onto
    // itself.
    uint16_t result;
    const char* dated_now;  // a file that must carry the current date, or null
  };
  const std::vector<row> rows = {
      {"rename in one directory",
       {{"EVENT.SYS", "abc"}},
       "EVENT.SYS",
       "EVENT.BAT",
       {{"EVENT.SYS", std::nullopt}, {"EVENT.BAT", "abc"}},
       0,
       "EVENT.BAT"},
      {"rename across directories",
       {{"ONE/EVENT.SYS", "abc"}},
       "ONE\\EVENT.SYS",
       "TWO\\EVENT.BAT",
       {{"ONE/EVENT.SYS", std::nullopt}, {"TWO/EVENT.BAT", "abc"}},
       0,
       "TWO/EVENT.BAT"},
      {"onto an existing file",
       {{"EVENT.SYS", "new"}, {"EVENT.BAT", "older and longer"}},
       "EVENT.SYS",
       "EVENT.BAT",
       {{"EVENT.SYS", std::nullopt}, {"EVENT.BAT", "new"}},
       0,
       "EVENT.BAT"},
      {"an empty file is renamed; its first byte cannot be read",
       {{"EVENT.SYS", ""}},
       "EVENT.SYS",
       "EVENT.BAT",
       {{"EVENT.SYS", std::nullopt}, {"EVENT.BAT", ""}},
       io_result_read_error,
       nullptr},
      {"missing source",
       {},
       "EVENT.SYS",
       "EVENT.BAT",
       {{"EVENT.SYS", std::nullopt}, {"EVENT.BAT", std::nullopt}},
       0,
       nullptr},
      {"destination directory missing",
       {{"EVENT.SYS", "abc"}},
       "EVENT.SYS",
       "NONE\\EVENT.BAT",
       {{"EVENT.SYS", "abc"}},
       0,
       nullptr},
      {"onto itself",
       {{"EVENT.SYS", "abc"}},
       "EVENT.SYS",
       "event.sys",
       {{"EVENT.SYS", "abc"}},
       0,
       nullptr},
  };
  for (const row& r : rows) {
    scratch_dir fresh;
    fs::create_directory(fresh.path() / "ONE");
    fs::create_directory(fresh.path() / "TWO");
    for (const auto& [name, bytes] : r.before) {
      fresh.write_file(name, bytes);
      // Set 400 days back, so that the check for a time within the last hour can pass only if the
      // move changed it.
      fs::last_write_time(fresh.path() / name,
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    EXPECT_EQ(move_file(r.from, r.to), r.result) << r.name;
    for (const auto& [name, bytes] : r.after) {
      if (!bytes) {
        EXPECT_FALSE(fresh.exists(name)) << r.name << ": " << name;
      } else {
        ASSERT_TRUE(fresh.exists(name)) << r.name << ": " << name;
        EXPECT_EQ(fresh.read_file(name), *bytes) << r.name << ": " << name;
      }
    }
    if (r.dated_now != nullptr) {
      EXPECT_GT(fs::last_write_time(fresh.path() / r.dated_now),
                fs::file_time_type::clock::now() - std::chrono::hours(1))
          << r.name;
    }
  }
}

}  // namespace
