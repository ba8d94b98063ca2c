// The host layer on Linux, its process: the environment and the current
// directory, what an inherited descriptor is, the program's exit with its
// fuzzing seam, and the writer of the sysop-only messages. The contract is
// platform/host.h.

#include "platform/host.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/terminal_identity.h"

namespace {

struct process_state {
  host_local_writer local_writer = nullptr;
  host_exit_hook exit_hook = nullptr;
};

process_state& state() {
  static process_state s;
  return s;
}

}  // namespace

std::optional<std::string> host_getenv(std::string_view name) {
  const char* v = getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string host_current_dir() {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size()) == nullptr) return ".";
  return std::string(buf.data());
}

bool host_setenv(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

host_descriptor host_descriptor_kind(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return host_descriptor::closed;
  if (S_ISSOCK(st.st_mode)) return host_descriptor::socket;
  if (isatty(fd) == 1) return host_descriptor::terminal;
  return host_descriptor::other;
}

bool host_own_terminal_on_stdio() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
  const pid_t session = getsid(0);
  if (session < 0 || host_terminal_session(STDIN_FILENO) != session || !host_same_terminal(STDIN_FILENO, STDOUT_FILENO)) {
    return false;
  }
  // A host that made the pty for the door started the door, or the shell
  // that runs the door's command, as the pty's session leader. A session
  // that began further up is the one the host itself runs in (a sysop
  // started the host in his terminal, and its children share it).
  return session == getpid() || session == getppid();
}

void host_exit(int code) {
  if (state().exit_hook != nullptr) state().exit_hook(code);
  std::exit(code);
}

uint32_t host_random_seed() {
  uint32_t seed = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ssize_t n = getrandom(&seed, sizeof seed, GRND_NONBLOCK);
    if (n == static_cast<ssize_t>(sizeof seed)) return seed;
    if (n < 0 && errno != EINTR) break;
  }
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^
         static_cast<uint32_t>(ts.tv_sec);
}

void host_set_exit_hook(host_exit_hook hook) { state().exit_hook = hook; }

void host_set_local_screen_writer(host_local_writer writer) { state().local_writer = writer; }

void host_local_screen_write(std::string_view text) {
  if (state().local_writer != nullptr) {
    state().local_writer(text);
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}
