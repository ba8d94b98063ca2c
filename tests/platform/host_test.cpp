// The host layer's contract: DOS names, error codes, the no-replace rename,
// opens that never block, appends and locks shared with other nodes, the
// failure seam, the clock and the memory budget.
#include "platform/host.h"
#include "platform/safe_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class HostFiles : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("DRIVE_C"); }
  void write_file(std::string_view name, std::string_view text) { scratch_.write_file(name, text); }
  std::string read_file(std::string_view name) const { return scratch_.read_file(name); }
  scratch_dir scratch_;
  const std::string dir_ = scratch_.path().string();
};

TEST_F(HostFiles, NamesMatchWithoutRegardToCase) {
  write_file("tmbler.dat", "x");
  fs::create_directory("Node1");
  write_file("Node1/Pcboard.Sys", "y");
  EXPECT_EQ(host_path("TMBLER.DAT"), "tmbler.dat");
  EXPECT_EQ(host_path("node1\\PCBOARD.SYS"), "Node1/Pcboard.Sys");
  EXPECT_EQ(host_path("NODE1/new.txt"), "Node1/new.txt");  // a new file keeps its name as written
  int h = host_open("TMBLER.DAT", host_read_only);
  ASSERT_GE(h, 5);
  char c = 0;
  EXPECT_EQ(host_read(h, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(host_close(h), 0);
}

TEST_F(HostFiles, DrivesAndHostPaths) {
  fs::create_directories("bbs/pcb");
  write_file("bbs/pcb/users", "u");
  setenv("DRIVE_C", (dir_ + "/bbs").c_str(), 1);
  EXPECT_EQ(host_path("C:\\PCB\\USERS"), dir_ + "/bbs/pcb/users");
  EXPECT_EQ(host_path(dir_ + "/bbs/pcb"), dir_ + "/bbs/pcb");
  unsetenv("DRIVE_C");
  EXPECT_EQ(host_path("C:\\TMP"), "/tmp");
  EXPECT_EQ(host_path("\\$DOOR.RES"), "/$DOOR.RES");
}

TEST_F(HostFiles, ErrorsAreDosCodes) {
  EXPECT_EQ(host_open("MISSING.TXT", host_read_only), -1);
  EXPECT_EQ(host_last_error(), dos_error_file_not_found);
  EXPECT_EQ(host_open("NODIR\\MISSING.TXT", host_read_only), -1);
  EXPECT_EQ(host_last_error(), dos_error_path_not_found);
  write_file("plain", "p");
  EXPECT_EQ(host_open("PLAIN\\X.TXT", host_read_only), -1);  // a file used as a directory
  EXPECT_EQ(host_last_error(), dos_error_path_not_found);
  fs::create_directory("sub");
  EXPECT_EQ(host_open("SUB", host_read_only), -1);
  EXPECT_EQ(host_last_error(), dos_error_access_denied);
  EXPECT_TRUE(host_exists("SUB"));
  EXPECT_FALSE(host_exists(""));
}

TEST_F(HostFiles, RunningOutOfHandlesIsTooManyOpenFiles) {
  write_file("f", "x");
  std::vector<int> handles;
  while (handles.size() < 1000) {
    int h = host_open("F", host_read_only);
    if (h < 0) break;
    handles.push_back(h);
  }
  EXPECT_EQ(host_last_error(), dos_error_too_many_files);
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(host_close(handles.back()), 0);
  int again = host_open("F", host_read_only);
  EXPECT_EQ(again, handles.back()) << "a closed handle is given out again";
  handles.back() = again;
  for (int h : handles) host_close(h);
}

TEST_F(HostFiles, RenameRefusesToReplace) {
  write_file("a", "1");
  write_file("b", "2");
  EXPECT_EQ(host_rename("A", "B"), -1);
  EXPECT_EQ(host_last_error(), dos_error_access_denied);
  EXPECT_EQ(host_rename("A", "C"), 0);
  EXPECT_TRUE(fs::exists("C"));
  EXPECT_FALSE(fs::exists("a"));
}

TEST_F(HostFiles, FailureSeamFailsTheNextCalls) {
  write_file("f", "abc");
  host_fail_next(host_op::open, 2, dos_error_sharing);
  EXPECT_EQ(host_open("F", host_read_only), -1);
  EXPECT_EQ(host_last_error(), dos_error_sharing);
  EXPECT_EQ(host_open("F", host_read_only), -1);
  int h = host_open("F", host_read_write);
  ASSERT_GE(h, 0);
  host_fail_next(host_op::write, 1, dos_error_access_denied);
  EXPECT_EQ(host_write(h, "x", 1), -1);
  EXPECT_EQ(host_write(h, "x", 1), 1);
  EXPECT_EQ(host_seek(h, 0, host_seek_end), 3);
  host_close(h);
}

// Names that are no files are refused at once, without waiting on another
// program: a FIFO (which would wait for a writer) and a directory always,
// a device only where a plain file is asked for. No retry cures them.
// A terminal or device named as a file (a pty, /dev/zero) would hold a
// read or write as long as its other side likes: refused, for reading and
// writing, with its cause in words; the null device, which holds nothing,
// is the one device taken. A pty opened is never the door's terminal.
TEST_F(HostFiles, OpenNeverBlocksAndRefusesWhatIsNoFile) {
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  fs::create_directory("DIR");
  fs::create_symlink("/dev/zero", "ZERO");
  fs::create_symlink("/dev/null", "NULL");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fs::create_symlink(ptsname(master), "PTY");
  write_file("PLAIN", "x");
  struct row {
    const char* name;
    int access;
    bool opens;
    const char* words;  // of a refusal
  };
  const row rows[] = {
      {"PIPE", host_read_only, false, "permission denied"},
      {"PIPE", host_read_write, false, "permission denied"},
      {"DIR", host_read_only, false, "permission denied"},
      {"ZERO", host_read_only | host_regular_only, false, "permission denied"},
      {"ZERO", host_read_only, false, "a terminal or device, not a file"},
      {"PTY", host_read_only, false, "a terminal or device, not a file"},
      {"PTY", host_read_write, false, "a terminal or device, not a file"},
      {"NULL", host_read_write, true, ""},
      {"PLAIN", host_read_only | host_regular_only, true, ""},
  };
  for (const row& r : rows) {
    int h = host_open(r.name, r.access);
    EXPECT_EQ(h >= 0, r.opens) << r.name << " " << r.access;
    if (h >= 0) {
      host_close(h);
      continue;
    }
    EXPECT_EQ(host_last_error(), dos_error_access_denied) << r.name;
    EXPECT_TRUE(host_last_error_lasting()) << r.name;
    EXPECT_EQ(host_last_error_words(), r.words) << r.name;
  }
  EXPECT_EQ(host_create("PIPE"), -1) << "nor is a FIFO created over";
  EXPECT_EQ(host_create("PTY"), -1) << "nor a terminal written to";
  bool created = true;
  EXPECT_EQ(host_open_or_create("PTY", &created), -1);
  close(master);
  EXPECT_FALSE(host_is_regular_file("PIPE"));
  EXPECT_FALSE(host_is_regular_file("ZERO"));
  EXPECT_TRUE(host_is_regular_file("plain"));
  host_fail_next(host_op::open, 1, dos_error_access_denied);
  EXPECT_EQ(host_open("PLAIN", host_read_only), -1);
  EXPECT_FALSE(host_last_error_lasting()) << "the seam stands for a busy file";
  EXPECT_EQ(host_last_error_words(), "access denied") << "the seam's DOS error in words";
}

// Symbolic links are followed for writing only as the kernel's protected
// symlinks rule would: the door's user owns the link, or the link's owner
// owns its target. A link of another user to a file not his (TMBLER.DAT to
// a copy of /etc/passwd) is refused by every road that writes, and the
// target keeps its bytes; a dangling one creates nothing. Reading follows
// every link.
TEST_F(HostFiles, LinksOfAnotherUserAreNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links and files to other users (lchown)";
  constexpr uid_t other = 65534;
  write_file("TARGET", "root:x:0:0:root:/root:/bin/bash\n");
  write_file("THEIRS", "a file of the link's owner\n");
  auto link = [](const char* target, const char* name, uid_t owner) {
    fs::create_symlink(target, name);
    ASSERT_EQ(lchown(name, owner, owner), 0);
  };
  ASSERT_EQ(chown("THEIRS", other, other), 0);
  link("TARGET", "FOREIGN", other);
  link("MISSING", "DANGLING", other);
  link("THEIRS", "SAME_OWNER", other);
  link("TARGET", "OWN", geteuid());
  struct row {
    const char* name;
    bool writes;
  };
  const row rows[] = {{"FOREIGN", false}, {"DANGLING", false}, {"SAME_OWNER", true}, {"OWN", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int h = host_open(r.name, host_read_write);
    EXPECT_EQ(h >= 0, r.writes);
    if (h >= 0) host_close(h);
    bool created = false;
    h = host_open_or_create(r.name, &created);
    EXPECT_EQ(h >= 0, r.writes);
    if (h >= 0) host_close(h);
    if (!r.writes) {
      EXPECT_EQ(host_last_error(), dos_error_access_denied);
      EXPECT_EQ(host_last_error_words(), "a symbolic link of another user, not followed for writing");
      EXPECT_EQ(host_create(r.name), -1);
      EXPECT_NE(host_replace_file(r.name, "replaced\r\n"), 0);
      bool existed = false;
      EXPECT_NE(host_create_whole_file(r.name, "new\r\n", &existed), 0);
    }
  }
  EXPECT_EQ(read_file("TARGET"), "root:x:0:0:root:/root:/bin/bash\n");
  EXPECT_FALSE(fs::exists("MISSING"));
  EXPECT_TRUE(fs::is_symlink("FOREIGN"));
  const int h = host_open("FOREIGN", host_read_only);
  EXPECT_GE(h, 0) << "read through";
  if (h >= 0) host_close(h);
}

// Two nodes appending: the second never empties what the first created,
// writes under O_APPEND land at the end whatever the other wrote, and an
// exclusive lock keeps the other out until released, for a bounded wait.
TEST_F(HostFiles, AppendersShareAFileWithoutLosingBytes) {
  bool created = false;
  int a = host_open_or_create("LOG", &created);
  ASSERT_GE(a, 0);
  EXPECT_TRUE(created);
  ASSERT_EQ(host_write(a, "first\r\n", 7), 7);
  int b = host_open_or_create("log", &created);
  ASSERT_GE(b, 0);
  EXPECT_FALSE(created);
  EXPECT_EQ(host_seek(b, 0, host_seek_end), 7) << "the other node's line is kept";
  ASSERT_EQ(host_set_append(a), 0);
  ASSERT_EQ(host_write(b, "second\r\n", 8), 8);
  ASSERT_EQ(host_seek(a, 0, host_seek_start), 0);
  ASSERT_EQ(host_write(a, "third\r\n", 7), 7);  // at the end, not over the start
  EXPECT_EQ(scratch_.read_file("LOG"), "first\r\nsecond\r\nthird\r\n");

  ASSERT_EQ(host_lock(a, true, 0), 0);
  EXPECT_EQ(host_lock(b, true, 50), -1) << "held by the other handle";
  EXPECT_EQ(host_last_error(), dos_error_lock);
  EXPECT_EQ(host_lock(b, false, 0), -1) << "a reader waits for a writer too";
  host_unlock(a);
  EXPECT_EQ(host_lock(b, false, 0), 0);
  int c = host_open("LOG", host_read_only);
  ASSERT_GE(c, 0);
  EXPECT_EQ(host_lock(c, false, 0), 0) << "readers share";
  EXPECT_EQ(host_lock(a, true, 0), -1);
  host_close(b);
  host_close(c);
  EXPECT_EQ(host_lock(a, true, 0), 0) << "closing a handle releases its lock";
  host_close(a);
}

TEST(HostClock, LocalTimeUsesTheFixedOffset) {
  const int32_t saved_offset = host_utc_offset();
  host_set_utc_offset(2 * 3600);
  host_set_test_clock(int64_t{646660800} * 1000 + 250);  // 1990-06-29 12:00:00.25 UTC
  host_time t = host_now();
  EXPECT_EQ(t.year, 1990);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.hundredths, 25);
  host_wait(60000);  // the test clock advances instead of sleeping
  EXPECT_EQ(host_now().minute, 1);
  host_set_test_clock(std::nullopt);
  host_set_utc_offset(saved_offset);
}

// Past 19 January 2038, where a 32-bit time_t ends: a 32-bit build must
// still tell the right day (it is built with a 64-bit time_t).
TEST(HostClock, TellsADatePast2038) {
  const int32_t saved_offset = host_utc_offset();
  host_set_utc_offset(0);
  host_set_test_clock(int64_t{2214131696} * 1000);  // 2040-02-29 12:34:56 UTC
  const host_time t = host_now();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2040, 2, 29, 12, 34, 56}));
  host_set_test_clock(std::nullopt);
  host_set_utc_offset(saved_offset);
}

// Real waits on the host's clock. The bounds are far apart on purpose: a
// long wait that ends early ends within half its length however loaded the
// machine, and a short one never ends before its time.
class HostWait : public ::testing::Test {
 protected:
  void SetUp() override {
    host_set_wait_hook(nullptr);
    ASSERT_EQ(pipe(fds_), 0);
  }
  void TearDown() override {
    host_set_wait_hook(nullptr);
    host_set_wait_source(host_wait_slot::line, -1, 0);
    close(fds_[0]);
    close(fds_[1]);
  }
  static int64_t waited(int64_t deadline_from_now) {
    const int64_t start = host_epoch_ms();
    host_wait_until(start + deadline_from_now);
    return host_epoch_ms() - start;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(HostWait, AWakeEndsTheNextWaitOnceEvenWhenItCameFirst) {
  const std::pair<const char*, void (*)()> wakes[] = {
      {"a hang-up signal just before the wait", host_wake_wait},
      {"the line's service step took bytes in", host_end_next_wait},
  };
  for (const auto& [name, wake] : wakes) {
    wake();
    EXPECT_LT(waited(60000), 30000) << name;
    EXPECT_GE(waited(30), 30) << name << ": the wake was used up";
  }
}

TEST(HostTestClock, WaitsStopOnceForTheScriptedInput) {
  host_set_test_clock(int64_t{1000000});
  host_set_test_input_at(int64_t{1000250});
  host_wait_until(1001000);
  EXPECT_EQ(host_epoch_ms(), 1000250) << "the input ends the wait";
  host_wait_until(1001000);
  EXPECT_EQ(host_epoch_ms(), 1001000) << "and only the one";
  host_set_test_input_at(int64_t{1000500});  // already there: the next wait ends at once
  host_wait_until(1002000);
  EXPECT_EQ(host_epoch_ms(), 1001000);
  host_wait_until(1003000);
  EXPECT_EQ(host_epoch_ms(), 1003000);
  host_set_test_clock(std::nullopt);
}

TEST_F(HostWait, AReadySourceEndsTheWait) {
  host_set_wait_source(host_wait_slot::line, fds_[0], host_wait_input);
  ASSERT_EQ(write(fds_[1], "x", 1), 1);
  EXPECT_LT(waited(60000), 30000);
  host_set_wait_source(host_wait_slot::line, fds_[1], host_wait_output);  // room to write
  EXPECT_LT(waited(60000), 30000);
}

int64_t hook_deadline = 0;
int64_t deadline_hook() { return hook_deadline; }

TEST_F(HostWait, TheHooksDeadlineEndsTheWaitWhenItComesFirst) {
  host_set_wait_hook(deadline_hook);
  hook_deadline = host_epoch_ms() + 40;
  const int64_t w = waited(60000);
  EXPECT_GE(w, 40);
  EXPECT_LT(w, 30000);
  hook_deadline = host_no_deadline;
  EXPECT_GE(waited(30), 30);
}

// Standard output may be the caller's line: sysop-only messages never go
// there, even before the console has installed its writer.
TEST(HostLocalScreen, WithoutAWriterTextGoesToStandardError) {
  host_set_local_screen_writer(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  host_local_screen_write("sysop only\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sysop only\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(HostMemory, BudgetFromOstmem) {
  setenv("OSTMEM", "10", 1);
  host_reset_memory_budget();
  EXPECT_EQ(host_block_largest(), 10u * 1024);
  void* a = host_block_alloc(8192);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(a)[100], 0);
  EXPECT_EQ(host_block_largest(), 2048u);
  EXPECT_EQ(host_block_alloc(4096), nullptr);
  EXPECT_TRUE(host_block_free(a));
  EXPECT_FALSE(host_block_free(a));
  unsetenv("OSTMEM");
  host_reset_memory_budget();
  EXPECT_EQ(host_block_largest(), 640u * 1024);
}

}  // namespace

namespace {

// The kinds of descriptor a BBS may hand over: a socket (telnet), a
// terminal (serial line or pty), a pipe, and a number that is not open.
TEST(HostDescriptors, KindOfAnInheritedDescriptor) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  EXPECT_EQ(host_descriptor_kind(sockets[0]), host_descriptor::socket);
  EXPECT_EQ(host_descriptor_kind(slave), host_descriptor::terminal);
  EXPECT_EQ(host_descriptor_kind(pipe_ends[0]), host_descriptor::other);
  const int not_open = pipe_ends[1];
  close(not_open);
  EXPECT_EQ(host_descriptor_kind(not_open), host_descriptor::closed);
  EXPECT_EQ(host_descriptor_kind(-1), host_descriptor::closed);

  for (int fd : {sockets[0], sockets[1], pipe_ends[0], master, slave}) close(fd);
}

TEST(HostEnvironment, SetenvReachesGetenvAndRefusesBadNames) {
  ASSERT_TRUE(host_setenv("OST_HOST_TEST_VAR", "telnet:7"));
  EXPECT_EQ(host_getenv("OST_HOST_TEST_VAR"), "telnet:7");
  EXPECT_FALSE(host_setenv("", "x"));
  EXPECT_FALSE(host_setenv("A=B", "x"));
  unsetenv("OST_HOST_TEST_VAR");
}

}  // namespace
