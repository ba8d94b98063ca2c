// The printer port on Linux: a descriptor opened on first use without
// blocking, and writes that wait for the device with poll(2) up to a bound,
// so that a printer switched off can never hold the node.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host.h"

namespace {

constexpr int printer_timeout_ms = 3000;

struct printer_state {
  int fd = -1;
  int port = 0;
};

printer_state printer;

// Real time, never the test clock: the bound is on the device itself.
int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// PRNDEV may name a file that does not exist yet (a printer log); a device
// path of our own is never created.
int printer_open(int port) {
  std::optional<std::string> named = host_getenv("PRNDEV");
  int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (named && !named->empty()) {
    return open(host_path(*named).c_str(), flags | O_APPEND | O_CREAT, 0666);
  }
  std::string device = "/dev/lp" + std::to_string(port - 1);
  return open(device.c_str(), flags);
}

bool printer_write_all(std::string_view bytes) {
  int64_t deadline = monotonic_ms() + printer_timeout_ms;
  while (!bytes.empty()) {
    ssize_t n = write(printer.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    int64_t left = deadline - monotonic_ms();
    if (left <= 0) return false;
    pollfd p{printer.fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool host_print(int port, std::string_view bytes) {
  if (port < 1) return false;
  if (printer.fd >= 0 && printer.port != port) host_printer_close();
  if (printer.fd < 0) {
    printer.fd = printer_open(port);
    printer.port = port;
    if (printer.fd < 0) return false;
  }
  if (printer_write_all(bytes)) return true;
  host_printer_close();
  return false;
}

void host_printer_close() {
  if (printer.fd >= 0) close(printer.fd);
  printer.fd = -1;
  printer.port = 0;
}
