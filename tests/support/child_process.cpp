// Signals and waits for a test's own child processes, refusing any id that
// would reach another process.
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The lowest id that can be a test's child: 0 and -1 mean groups or every
// process to kill() and waitpid(), and 1 is init.
constexpr pid_t lowest_child = 2;

bool refused(const char* what, pid_t pid, int sig) {
  if (pid >= lowest_child) return false;
  std::fprintf(stderr, "%s: refused process id %d (signal %d): not a process this program started\n", what,
               static_cast<int>(pid), sig);
  return true;
}

// The parent of `pid` as /proc gives it; 0 when there is none to read.
pid_t parent_of(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char line[512];
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  // "PID (NAME) STATE PPID ...": the name may hold anything but the last ')'.
  const char* close = std::strrchr(line, ')');
  char state = 0;
  int parent = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// True when `pid` is this process's child, or a child of one of them.
// Where /proc cannot be read the id's own check has to do.
bool descendant(pid_t pid) {
  static const bool have_proc = access("/proc/self/stat", R_OK) == 0;
  if (!have_proc) return true;
  const pid_t self = getpid();
  for (int depth = 0; depth < 64 && pid >= lowest_child; ++depth) {
    pid = parent_of(pid);
    if (pid == self) return true;
  }
  return false;
}

bool not_ours(const char* what, pid_t pid, int sig) {
  if (descendant(pid)) return false;
  std::fprintf(stderr, "%s: refused process id %d (signal %d): not a descendant of this program\n", what,
               static_cast<int>(pid), sig);
  return true;
}

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool signal_child(pid_t pid, int sig) {
  if (refused("signal_child", pid, sig) || not_ours("signal_child", pid, sig)) return false;
  return kill(pid, sig) == 0;
}

bool signal_child_group(pid_t leader, int sig) {
  if (refused("signal_child_group", leader, sig) || not_ours("signal_child_group", leader, sig)) return false;
  if (getsid(leader) != leader || getpgid(leader) != leader) {
    std::fprintf(stderr, "signal_child_group: refused process id %d (signal %d): it leads no session of its own\n",
                 static_cast<int>(leader), sig);
    return false;
  }
  return kill(-leader, sig) == 0;
}

bool wait_child(pid_t pid, int timeout_ms, int* status, rusage* usage) {
  if (refused("wait_child", pid, 0)) return false;
  const int64_t end = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
  int own_status = 0;
  while (true) {
    const pid_t r = wait4(pid, status != nullptr ? status : &own_status, WNOHANG, usage);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;  // not our child, or reaped already
    const int64_t left = end - now_ms();
    if (r == 0 && left <= 0) return false;
    if (r == 0) usleep(static_cast<useconds_t>((left < 5 ? left : 5) * 1000));
  }
}

int end_child(pid_t pid, int timeout_ms, bool session) {
  if (refused("end_child", pid, SIGKILL)) return -1;
  int status = 0;
  if (wait_child(pid, timeout_ms, &status)) return exit_code_of(status);
  if (session) (void)signal_child_group(pid, SIGKILL);
  (void)signal_child(pid, SIGKILL);
  // SIGKILL cannot be caught; only a process stuck in the kernel outlasts this.
  if (!wait_child(pid, 30000)) {
    std::fprintf(stderr, "end_child: process %d did not end after SIGKILL\n", static_cast<int>(pid));
  }
  return -1;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
