// Whole-file replacement: new files, replaced files keeping mode and owner,
// links written through, failures leaving the old file, and the in-place
// form where the directory refuses new files.
#include "platform/safe_replace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody_id = 65534;

class SafeReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ost-replace-XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static struct stat status_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
  }
  // Only the target should be left: no temporary file beside it.
  static size_t entries_in(const fs::path& d) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
  }
  std::string dir_;
  fs::path old_;
};

TEST_F(SafeReplace, CreatesAMissingFileWithTheNameAsWritten) {
  ASSERT_EQ(host_replace_file("TMBLER.LCK", "Vault Locked at 14:05\r\n"), 0);
  EXPECT_EQ(read_file("TMBLER.LCK"), "Vault Locked at 14:05\r\n");
  EXPECT_EQ(entries_in("."), 1u);
}

TEST_F(SafeReplace, ReplacesTheFileFoundWithoutRegardToCase) {
  write_file("tmbler.cnf", "old text that is longer than the new\r\n");
  ASSERT_EQ(host_replace_file("TMBLER.CNF", "new\r\n"), 0);
  EXPECT_EQ(read_file("tmbler.cnf"), "new\r\n");
  EXPECT_FALSE(fs::exists("TMBLER.CNF"));
  EXPECT_EQ(entries_in("."), 1u);
}

TEST_F(SafeReplace, KeepsModeAndOwner) {
  write_file("TMBLER.CNF", "old");
  ASSERT_EQ(chmod("TMBLER.CNF", 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("TMBLER.CNF", nobody_id, nobody_id), 0);
  }
  ASSERT_EQ(host_replace_file("TMBLER.CNF", "new"), 0);
  struct stat st = status_of("TMBLER.CNF");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, nobody_id);
    EXPECT_EQ(st.st_gid, nobody_id);
  }
  EXPECT_EQ(read_file("TMBLER.CNF"), "new");
}

TEST_F(SafeReplace, WritesThroughSymbolicLinks) {
  fs::create_directory("shared");
  write_file("shared/tumbler.cnf", "old");
  ASSERT_EQ(chmod("shared/tumbler.cnf", 0600), 0);
  fs::create_symlink("tumbler.cnf", "shared/middle");      // relative to its own directory
  fs::create_symlink("shared/middle", "TMBLER.CNF");       // a chain of two links
  fs::create_symlink("shared/not-yet", "TMBLER.LCK");      // a link whose target is missing
  ASSERT_EQ(host_replace_file("TMBLER.CNF", "new"), 0);
  ASSERT_EQ(host_replace_file("TMBLER.LCK", "lock"), 0);
  EXPECT_TRUE(fs::is_symlink("TMBLER.CNF"));
  EXPECT_TRUE(fs::is_symlink("shared/middle"));
  EXPECT_TRUE(fs::is_symlink("TMBLER.LCK"));
  EXPECT_EQ(read_file("shared/tumbler.cnf"), "new");
  EXPECT_EQ(status_of("shared/tumbler.cnf").st_mode & 07777, 0600u);
  EXPECT_EQ(read_file("shared/not-yet"), "lock");
  EXPECT_EQ(entries_in("shared"), 3u);
}

TEST_F(SafeReplace, FailuresAreDosErrorsAndLeaveTheOldFile) {
  fs::create_directory("ADIR");
  fs::create_symlink("LOOP2", "LOOP1");
  fs::create_symlink("LOOP1", "LOOP2");
  struct row {
    const char* name;
    const char* dos_name;
    int expected;
  } rows[] = {
      {"missing directory", "NODIR\\TMBLER.CNF", dos_error_path_not_found},
      {"a directory in the way", "ADIR", dos_error_access_denied},
      {"links in a loop", "LOOP1", dos_error_path_not_found},
  };
  for (const row& r : rows) EXPECT_EQ(host_replace_file(r.dos_name, "x"), r.expected) << r.name;
  EXPECT_TRUE(fs::is_directory("ADIR"));
  EXPECT_TRUE(fs::is_empty("ADIR"));
}

// A door running as another user than the directory's owner: the directory
// refuses new files, so the file is rewritten in place and keeps its owner.
TEST_F(SafeReplace, RewritesInPlaceWhereTheDirectoryRefusesNewFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  fs::create_directory("node");
  ASSERT_EQ(chmod("node", 0755), 0);
  write_file("node/TMBLER.CNF", "old old old");
  ASSERT_EQ(chown("node/TMBLER.CNF", nobody_id, nobody_id), 0);
  ASSERT_EQ(chmod("node/TMBLER.CNF", 0600), 0);
  EXPECT_EXIT(
      {
        if (setgid(nobody_id) != 0 || setuid(nobody_id) != 0) _exit(2);
        _exit(host_replace_file("node/TMBLER.CNF", "new") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("node/TMBLER.CNF"), "new");
  EXPECT_EQ(status_of("node/TMBLER.CNF").st_uid, nobody_id);
  EXPECT_EQ(entries_in("node"), 1u);
}

// A file the door may not write is refused, though its directory would let
// the door rename a new one over it.
TEST_F(SafeReplace, RefusesAFileItMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  fs::create_directory("node");
  ASSERT_EQ(chown("node", nobody_id, nobody_id), 0);
  write_file("node/TMBLER.CNF", "kept");
  ASSERT_EQ(chmod("node/TMBLER.CNF", 0644), 0);
  EXPECT_EXIT(
      {
        if (setgid(nobody_id) != 0 || setuid(nobody_id) != 0) _exit(2);
        _exit(host_replace_file("node/TMBLER.CNF", "new") == dos_error_access_denied ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("node/TMBLER.CNF"), "kept");
  EXPECT_EQ(entries_in("node"), 1u);
}

TEST_F(SafeReplace, AFileWithFurtherHardLinksIsWrittenForAllItsNames) {
  write_file("TMBLER.CNF", "old");
  fs::create_hard_link("TMBLER.CNF", "NODE2.CNF");
  ASSERT_EQ(host_replace_file("TMBLER.CNF", "new"), 0);
  EXPECT_EQ(read_file("NODE2.CNF"), "new");
  EXPECT_EQ(entries_in("."), 2u);
}

}  // namespace

namespace {

// A new file appears whole or not at all, never over one that exists (as
// when another node made it a moment before).
TEST_F(SafeReplace, CreatesAWholeFileOnlyWhereNoneIs) {
  bool existed = true;
  EXPECT_EQ(host_create_whole_file("TUMBLERS", "\r\nfirst\r\n", &existed), 0);
  EXPECT_FALSE(existed);
  EXPECT_EQ(read_file("TUMBLERS"), "\r\nfirst\r\n");
  EXPECT_EQ(host_create_whole_file("TUMBLERS", "\r\nsecond\r\n", &existed), 0);
  EXPECT_TRUE(existed);
  EXPECT_EQ(read_file("TUMBLERS"), "\r\nfirst\r\n");
  EXPECT_EQ(entries_in(dir_), 1u) << "no temporary file beside it";
  EXPECT_EQ(host_create_whole_file("NODIR/TUMBLERS", "x", &existed), dos_error_path_not_found);
}

// The temporary files of runs that no longer exist go at the next start;
// those of a running process, and files that only look alike, stay.
TEST_F(SafeReplace, OrphanedTemporariesAreRemoved) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(wait_child(child, 30000));  // a process number nobody has now
  const std::string gone = std::to_string(child);
  const std::string living = std::to_string(getppid());
  for (const std::string& name : std::vector<std::string>{".PCBOARD.SYS." + gone + ".1.tmp", ".TMBLER.CNF." + gone + ".7.tmp",
                                  ".TMBLER.LCK." + living + ".1.tmp", ".notes.tmp", "PLAIN." + gone + ".1.tmp"})
    write_file(name, "x");
  EXPECT_EQ(host_remove_orphaned_temporaries(""), 2);
  EXPECT_FALSE(fs::exists(".PCBOARD.SYS." + gone + ".1.tmp"));
  EXPECT_FALSE(fs::exists(".TMBLER.CNF." + gone + ".7.tmp"));
  EXPECT_TRUE(fs::exists(".TMBLER.LCK." + living + ".1.tmp"));
  EXPECT_TRUE(fs::exists(".notes.tmp"));
  EXPECT_TRUE(fs::exists("PLAIN." + gone + ".1.tmp"));
}

}  // namespace
