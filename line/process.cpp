// Starting a program the DOS way: the door stops and waits until it ends.
// The child is prepared with async-signal-safe calls only (descriptors,
// signal dispositions, exec); everything that allocates is done before the
// fork. An exec that fails reports its errno through a close-on-exec pipe,
// so "could not be started" is told apart from a program that ran and
// failed.
#include "line/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "platform/host.h"

namespace {

constexpr int exit_not_started = 127;

// A bare name's first executable match on PATH; the name itself when none.
std::string search_path(const std::string& name) {
  std::optional<std::string> path = host_getenv("PATH");
  std::stringstream dirs(path ? *path : std::string("/usr/bin:/bin"));
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::string resolve(std::string_view program) {
  std::string name(program);
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
      name.find(':') == std::string::npos) {
    return search_path(name);
  }
  return host_path(name);
}

// In the child, before exec: only async-signal-safe calls.
// `terminal_fd`: the sysop's terminal the door opened itself, which
// becomes the program's standard streams; the program gets a session of
// its own, without a controlling terminal, so that /dev/tty never reaches
// a terminal the door's session may share with the caller.
[[noreturn]] void become(const char* path, int null_fd, int terminal_fd, int report_fd) {
  if (terminal_fd >= 0) {
    (void)setsid();
    null_fd = terminal_fd;
  }
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Everything above standard error goes: the caller's line above all, so
  // that the caller's connection never outlives the door in a shell.
  const auto report = static_cast<unsigned>(report_fd);
  if (report > 3) close_range(3, report - 1, 0);
  close_range(report + 1, ~0U, 0);
  char* const argv[] = {const_cast<char*>(path), nullptr};
  execv(path, argv);
  int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(exit_not_started);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// True when the exec failed (the child wrote its errno before it ended).
bool exec_failed(int report_fd) {
  int err = 0;
  ssize_t n;
  do {
    n = read(report_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof err);
}

// A shell with job control makes itself the terminal's foreground; the
// door takes the terminal back when it was the foreground before.
void take_foreground_back() {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  (void)tcsetpgrp(STDIN_FILENO, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

std::string host_shell_program(std::string_view comspec) {
  if (!comspec.empty()) return std::string(comspec);
  std::optional<std::string> shell = host_getenv("SHELL");
  if (shell && !shell->empty()) return *shell;
  return "/bin/sh";
}

int host_run_program(std::string_view program) {
  const std::string path = resolve(program);
  const bool terminal = !host_console_headless();
  const int null_fd = terminal ? -1 : open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (null_fd >= 0) close(null_fd);
    return -1;
  }
  const bool standard = host_console_on_standard_streams();
  const int named_terminal = terminal && !standard ? host_console_keyboard_fd() : -1;
  const bool foreground = terminal && standard && isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
  if (terminal) host_console_suspend();
  const pid_t pid = fork();
  if (pid == 0) become(path.c_str(), null_fd, named_terminal, report[1]);
  close(report[1]);
  if (null_fd >= 0) close(null_fd);
  int result = -1;
  if (pid > 0) {
    const bool failed = exec_failed(report[0]);
    result = wait_for(pid);
    if (failed) result = -1;
  }
  close(report[0]);
  if (foreground) take_foreground_back();
  if (terminal) host_console_resume();
  return result;
}

bool host_change_dir(std::string_view dos_name) {
  const std::string path = host_path(dos_name);
  return !path.empty() && chdir(path.c_str()) == 0;
}
