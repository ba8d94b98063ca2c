// Standard output through write(2), so that nothing waits in a buffer when
// the program ends straight after.
#include "platform/std_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_identity.h"

namespace {

void write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void host_standard_output_write(std::string_view text) { write_whole(STDOUT_FILENO, text); }

void host_standard_error_write(std::string_view text) { write_whole(STDERR_FILENO, text); }

bool host_same_open_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (host_same_terminal(a, b)) return true;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}
