// The signal helper: ids that would reach other processes are refused
// before any call to the kernel, a real child is signalled, waited for and,
// when it will not end, killed.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A child that waits to be ended (a minute at most, should a test fail
// before it ends it); its pid, checked by the caller.
pid_t paused_child() {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    while (true) pause();
  }
  return pid;
}

// Signal 0 sends nothing: had the helper let one of these ids through to
// kill(), the call would have been a harmless probe, and would have
// succeeded, which the test sees.
TEST(ChildProcess, IdsThatReachOtherProcessesAreRefused) {
  for (const pid_t pid : {pid_t{0}, pid_t{-1}, pid_t{1}, pid_t{-12345}}) {
    SCOPED_TRACE(pid);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(signal_child(pid, 0));
    EXPECT_FALSE(signal_child_group(pid, 0));
    EXPECT_FALSE(wait_child(pid, 0));
    EXPECT_EQ(end_child(pid, 0), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("signal_child: refused process id " + std::to_string(pid)), std::string::npos) << said;
    EXPECT_NE(said.find("end_child: refused"), std::string::npos) << said;
  }
  // A real process that this one did not start: its parent.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(signal_child(getppid(), 0));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("signal_child: refused process id"), std::string::npos);
}

TEST(ChildProcess, AChildIsSignalledAndWaitedFor) {
  const pid_t child = paused_child();
  ASSERT_GT(child, 0);
  EXPECT_FALSE(wait_child(child, 0)) << "still running";
  ASSERT_TRUE(signal_child(child, SIGTERM));
  int status = 0;
  ASSERT_TRUE(wait_child(child, 30000, &status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(exit_code_of(status), -1);
  EXPECT_FALSE(wait_child(child, 0)) << "reaped already";

  const pid_t exiting = fork();
  if (exiting == 0) _exit(7);
  ASSERT_GT(exiting, 0);
  EXPECT_EQ(end_child(exiting, 30000), 7);
}

TEST(ChildProcess, AChildThatWillNotEndIsKilledAndReaped) {
  const pid_t child = paused_child();
  ASSERT_GT(child, 0);
  EXPECT_EQ(end_child(child, 50), -1);
  EXPECT_FALSE(wait_child(child, 0)) << "reaped";
  EXPECT_FALSE(signal_child(child, 0)) << "gone";
}

// Only a group the child made with setsid(): all of it, the child's own
// child too.
TEST(ChildProcess, OnlyASessionTheChildMadeIsSignalledAsAGroup) {
  const pid_t plain = paused_child();
  ASSERT_GT(plain, 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(signal_child_group(plain, 0));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("leads no session"), std::string::npos);
  EXPECT_EQ(end_child(plain, 0), -1);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t leader = fork();
  if (leader == 0) {
    close(ready[0]);
    setsid();
    if (fork() < 0) _exit(1);
    alarm(60);
    // Both hold the pipe: its far end reads the end only once both are gone.
    (void)!write(ready[1], "x", 1);
    while (true) pause();
  }
  close(ready[1]);
  ASSERT_GT(leader, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the leader and its child are up";
  if (!signal_child_group(leader, SIGKILL)) {
    ADD_FAILURE() << "the session was not signalled";
    (void)end_child(leader, 0);
    close(ready[0]);
    return;
  }
  EXPECT_EQ(read(ready[0], &c, 1), 0) << "the whole session ended";
  close(ready[0]);
  EXPECT_EQ(end_child(leader, 30000), -1);
}

}  // namespace
