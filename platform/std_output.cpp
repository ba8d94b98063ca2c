// Standard output through write(2), so that nothing waits in a buffer when
// the program ends straight after.
#include "platform/std_output.h"

#include <unistd.h>

#include <cerrno>

void host_standard_output_write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}
