// A preload library for checking the suites on a machine that has no pty to
// give: LD_PRELOAD it and posix_openpt(), getpt(), openpty() and forkpty()
// fail with EAGAIN, as when every pty is taken. It also stands guard over
// kill() and killpg(): a signal asked for process 0, -1 or 1 (or group 1
// or below) is never sent; it is reported on standard error and, when
// OST_SIGNAL_LOG names a file, appended there, and the call fails with
// EPERM. Everything else passes to the kernel unchanged.
//
// Built without sanitizers and without the C++ library, so that it can be
// preloaded into any program (ctest, shells, the sanitizer builds).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

struct termios;
struct winsize;

namespace {

void record(const char* call, long id, int sig) {
  char line[160];
  const int n = snprintf(line, sizeof line, "no_pty_shim: refused %s(%ld, %d) in process %ld\n", call, id, sig,
                         static_cast<long>(getpid()));
  if (n <= 0) return;
  const size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  (void)!write(STDERR_FILENO, line, length);
  const char* log = getenv("OST_SIGNAL_LOG");
  if (log == nullptr || *log == '\0') return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line, length);
  close(fd);
}

int no_pty() {
  errno = EAGAIN;
  return -1;
}

}  // namespace

extern "C" {

int posix_openpt(int) { return no_pty(); }
int getpt() { return no_pty(); }
int openpty(int*, int*, char*, const struct termios*, const struct winsize*) { return no_pty(); }
pid_t forkpty(int*, char*, const struct termios*, const struct winsize*) { return no_pty(); }

int kill(pid_t pid, int sig) {
  // -1: every process; 0: the caller's own group; 1: init.
  if (pid >= -1 && pid <= 1) {
    record("kill", pid, sig);
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_kill, pid, sig));
}

int killpg(pid_t group, int sig) {
  if (group <= 1) {
    record("killpg", group, sig);
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_kill, -group, sig));
}

}  // extern "C"
