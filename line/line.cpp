// The caller's line on Linux: COMDEV's forms onto descriptors, raw mode
// with the settings put back, non-blocking reads and writes, the modem
// lines through ioctl, telnet through the filter of line/telnet, and
// UTF-8 for the caller through the table of console/cp437.
#include "line/line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/cp437.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "platform/terminal_identity.h"
#include "line/telnet.h"

namespace {

constexpr size_t pending_max = 4096;  // telnet answers waiting to go out
constexpr size_t read_chunk = 4096;
constexpr int descriptor_max = 1 << 20;

struct line_state {
  bool open = false;
  host_line_kind kind = host_line_kind::none;
  int in_fd = -1;
  int out_fd = -1;
  bool same_fd = true;          // input and output on one descriptor
  bool close_at_end = false;    // ours to close (not standard input or output)
  bool telnet = false;
  bool utf8 = false;            // the caller's terminal speaks UTF-8
  bool gone = false;
  bool hangup_is_caller = false;
  bool after_cr = false;        // the caller's last byte was CR
  telnet_state negotiation;
  std::string pending;          // bytes of ours that must go out before data
  int stall_limit_ms = host_line_stall_ms;
};

line_state line;

// What the fault path may touch. The file status flags as found, put back
// at every end: an inherited descriptor shares its open file with the host
// (and O_NONBLOCK left on it would make the host's blocking reads spin).
volatile std::sig_atomic_t mode_saved = 0;
int mode_fd = -1;
struct termios saved_mode {};
volatile std::sig_atomic_t flags_fd_in = -1;
volatile std::sig_atomic_t flags_fd_out = -1;
volatile std::sig_atomic_t saved_flags_in = -1;
volatile std::sig_atomic_t saved_flags_out = -1;

void restore_flags() {
  if (flags_fd_in >= 0 && saved_flags_in >= 0) fcntl(flags_fd_in, F_SETFL, static_cast<int>(saved_flags_in));
  if (flags_fd_out >= 0 && saved_flags_out >= 0) fcntl(flags_fd_out, F_SETFL, static_cast<int>(saved_flags_out));
}

void forget_flags() {
  flags_fd_in = -1;
  flags_fd_out = -1;
  saved_flags_in = -1;
  saved_flags_out = -1;
}
bool exit_registered = false;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// "N" as a descriptor number: digits only.
bool descriptor_number(std::string_view text, int& fd) {
  if (text.empty() || text.size() > 7) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value >= descriptor_max) return false;
  fd = value;
  return true;
}

bool terminal_is_modem = false;  // test seam: a pty stands for a serial port

bool has_modem_lines(int fd) {
  int bits = 0;
  return terminal_is_modem || ioctl(fd, TIOCMGET, &bits) == 0;
}

host_line_kind kind_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return host_line_kind::socket;
  if (isatty(fd)) return has_modem_lines(fd) ? host_line_kind::serial : host_line_kind::terminal;
  return host_line_kind::stream;
}

// The line stays open after the driver hands it back (anything still sent
// goes the BIOS way), so the program's end lets it go.
void close_at_exit() { host_line_close(); }

// Raw: 8 bits without parity, no echo, no line editing, no signal keys, no
// XON/XOFF of the kernel's, characters with a line error or a break
// dropped. The speed is left alone.
void make_raw(int fd) {
  struct termios mode {};
  if (tcgetattr(fd, &mode) != 0) return;
  saved_mode = mode;
  mode_fd = fd;
  mode_saved = 1;
  mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  mode.c_iflag |= IGNBRK | IGNPAR;
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8 | CREAD;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &mode);
}

int set_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void mark_gone() {
  line.gone = true;
  line.pending.clear();
  host_set_wait_source(host_wait_slot::line, -1, 0);
  // Found in the service step right before a wait: the drop must not wait
  // for that wait's deadline.
  host_end_next_wait();
}

// One write without waiting: the count taken, 0 when the line takes nothing
// now or is gone.
size_t raw_write(const uint8_t* bytes, size_t count) {
  if (line.gone || count == 0) return 0;
  while (true) {
    ssize_t n;
    if (line.kind == host_line_kind::socket) {
      n = send(line.out_fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      n = write(line.out_fd, bytes, count);
    }
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) mark_gone();
    return 0;
  }
}

// Our own bytes first; true when none are left.
bool flush_pending() {
  while (!line.pending.empty() && !line.gone) {
    const size_t n = raw_write(reinterpret_cast<const uint8_t*>(line.pending.data()), line.pending.size());
    if (n == 0) return false;
    line.pending.erase(0, n);
  }
  return line.pending.empty();
}

void queue_pending(std::string_view bytes) {
  if (line.pending.size() + bytes.size() > pending_max) return;  // a flood of requests: answers dropped
  line.pending.append(bytes);
}

// The telnet form: every 255 doubled, the count of the caller's bytes taken.
size_t telnet_write(const uint8_t* bytes, size_t count) {
  const size_t chunk = count < 1024 ? count : 1024;
  const std::string encoded = telnet_encode(std::string_view(reinterpret_cast<const char*>(bytes), chunk));
  const size_t written = raw_write(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
  size_t taken = 0;
  size_t at = 0;
  while (taken < chunk && at < written) {
    const size_t width = bytes[taken] == telnet_iac ? 2 : 1;
    if (at + width > written) {  // half of a doubled 255 went out
      queue_pending(std::string(1, static_cast<char>(telnet_iac)));
      at = written;
    } else {
      at += width;
    }
    ++taken;
  }
  return taken;
}

// The UTF-8 form: each byte of the door's as its UTF-8 form, the count of
// the door's bytes taken. UTF-8 holds no 255, so telnet has nothing to
// double here. A character only partly taken is counted as taken, and its
// rest goes out ahead of the next data, so that the caller never sees half
// a character and the door's counts stay counts of its own bytes.
size_t utf8_write(const uint8_t* bytes, size_t count) {
  const size_t chunk = count < 1024 ? count : 1024;
  std::string encoded;
  encoded.reserve(chunk * 3);
  for (size_t i = 0; i < chunk; ++i) cp437_append_utf8(encoded, bytes[i]);
  const size_t written = raw_write(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
  size_t taken = 0;
  size_t at = 0;
  while (taken < chunk && at < written) {
    const size_t width = cp437_utf8_length(bytes[taken]);
    if (at + width > written) {
      // Not through queue_pending: these bytes are the caller's text and
      // are never dropped (at most two of them).
      line.pending.append(encoded, written, at + width - written);
      at = written;
    } else {
      at += width;
    }
    ++taken;
  }
  return taken;
}

// A telnet client's end of line is CR NUL, and a host that relays the
// client's bytes (or a client that connects without telnet) passes the NUL
// on: it is no key, on every form of the line.
size_t drop_nul_after_cr(uint8_t* bytes, size_t count) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (c == 0 && line.after_cr) {
      line.after_cr = false;
      continue;
    }
    line.after_cr = c == '\r';
    bytes[kept++] = c;
  }
  return kept;
}

void reset_state() {
  const int stall = line.stall_limit_ms;
  line = line_state{};
  line.stall_limit_ms = stall;
}

bool open_descriptor(int fd, bool telnet, std::string& error) {
  if (fcntl(fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return false;
  }
  line.in_fd = line.out_fd = fd;
  line.close_at_end = fd > STDERR_FILENO;
  if (line.close_at_end) fcntl(fd, F_SETFD, FD_CLOEXEC);
  line.telnet = telnet;
  return true;
}

bool open_device(const std::string& path, std::string& error) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  line.in_fd = line.out_fd = fd;
  line.close_at_end = true;
  return true;
}

}  // namespace

void host_line_set_terminal_is_modem(bool on) { terminal_is_modem = on; }

bool host_line_is_on(int fd) {
  return line.open && (host_same_open_file(fd, line.in_fd) || host_same_open_file(fd, line.out_fd));
}

bool host_line_open(std::string_view device, std::string& error) {
  host_line_close();
  reset_state();
  error.clear();
  bool ok;
  if (equal_ignoring_case(device, "stdio")) {
    line.in_fd = STDIN_FILENO;
    line.out_fd = STDOUT_FILENO;
    ok = fcntl(STDIN_FILENO, F_GETFD) >= 0 && fcntl(STDOUT_FILENO, F_GETFD) >= 0;
    if (!ok) error = "standard input or output is not open";
  } else if (starts_with_ignoring_case(device, "fd:") || starts_with_ignoring_case(device, "telnet:")) {
    const bool telnet = starts_with_ignoring_case(device, "telnet:");
    int fd = -1;
    ok = descriptor_number(device.substr(telnet ? 7 : 3), fd);
    if (!ok) {
      error = "not a descriptor number";
    } else {
      ok = open_descriptor(fd, telnet, error);
    }
  } else if (device.empty()) {
    ok = false;
    error = "no device named";
  } else {
    ok = open_device(std::string(device), error);
  }
  if (!ok) {
    reset_state();
    return false;
  }

  struct stat in {};
  struct stat out {};
  line.same_fd = line.in_fd == line.out_fd ||
                 (fstat(line.in_fd, &in) == 0 && fstat(line.out_fd, &out) == 0 && in.st_dev == out.st_dev &&
                  in.st_ino == out.st_ino && in.st_rdev == out.st_rdev);
  line.kind = kind_of(line.in_fd);
  const bool on_standard_streams = line.in_fd == STDIN_FILENO || line.out_fd == STDOUT_FILENO;
  // The console must let the terminal go before its mode is saved here.
  if ((on_standard_streams && host_console_on_standard_streams()) || host_console_is_console_terminal(line.in_fd) ||
      host_console_is_console_terminal(line.out_fd)) {
    host_console_set_terminal_shared(true);
  }
  line.hangup_is_caller = line.in_fd == STDIN_FILENO || host_is_controlling_terminal(line.in_fd);
  forget_flags();
  saved_flags_in = fcntl(line.in_fd, F_GETFL);
  flags_fd_in = line.in_fd;
  if (line.out_fd != line.in_fd) {
    saved_flags_out = fcntl(line.out_fd, F_GETFL);
    flags_fd_out = line.out_fd;
  }
  set_non_blocking(line.in_fd);
  if (line.out_fd != line.in_fd) set_non_blocking(line.out_fd);
  if (isatty(line.in_fd)) make_raw(line.in_fd);
  line.open = true;
  if (!exit_registered) {
    std::atexit(close_at_exit);
    exit_registered = true;
  }
  if (line.telnet) {
    queue_pending(telnet_start(line.negotiation));
    flush_pending();
  }
  host_line_watch(false);
  return true;
}

void host_line_close() {
  if (!line.open) return;
  host_set_wait_source(host_wait_slot::line, -1, 0);
  if (!line.gone) {
    // Telnet answers still owed go out if the line takes them at once.
    flush_pending();
  }
  host_line_restore_mode();
  mode_saved = 0;
  forget_flags();
  if (line.close_at_end) {
    close(line.in_fd);
    if (line.out_fd != line.in_fd) close(line.out_fd);
  }
  reset_state();
}

bool host_line_uses_terminal(int fd) {
  if (!line.open) return false;
  return host_same_terminal(fd, line.in_fd) || host_same_terminal(fd, line.out_fd);
}

bool host_line_is_open() { return line.open; }
host_line_kind host_line_kind_now() { return line.kind; }
bool host_line_hangup_is_caller() { return line.open && line.hangup_is_caller; }

size_t host_line_read(uint8_t* buffer, size_t room) {
  if (!line.open || line.gone || room == 0) return 0;
  uint8_t raw[read_chunk];
  const size_t want = room < sizeof raw ? room : sizeof raw;
  ssize_t n;
  do {
    n = read(line.in_fd, line.telnet ? raw : buffer, want);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (n <= 0) {  // end of file, a reset connection, a hung-up terminal
    mark_gone();
    return 0;
  }
  if (!line.telnet) return drop_nul_after_cr(buffer, static_cast<size_t>(n));
  std::string data;
  std::string reply;
  telnet_receive(line.negotiation, std::string_view(reinterpret_cast<const char*>(raw), static_cast<size_t>(n)),
                 data, reply);
  if (!reply.empty()) {
    queue_pending(reply);
    flush_pending();
  }
  std::memcpy(buffer, data.data(), data.size());  // never more than was read
  return drop_nul_after_cr(buffer, data.size());
}

size_t host_line_write(const uint8_t* bytes, size_t count) {
  if (!line.open || line.gone || count == 0) return 0;
  if (!flush_pending()) return 0;
  if (line.utf8) return utf8_write(bytes, count);
  return line.telnet ? telnet_write(bytes, count) : raw_write(bytes, count);
}

void host_line_set_utf8(bool on) {
  if (line.open) line.utf8 = on;
}

bool host_line_utf8() { return line.open && line.utf8; }

bool host_line_output_idle() { return line.pending.empty(); }

bool host_line_gone() { return line.open && line.gone; }

void host_line_give_up() {
  if (line.open) mark_gone();
}

bool host_line_carrier() {
  if (!line.open || line.gone) return false;
  if (line.kind != host_line_kind::serial) return true;
  int bits = 0;
  if (ioctl(line.in_fd, TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_CAR) != 0;
}

bool host_line_cts() {
  if (!line.open || line.kind != host_line_kind::serial) return true;
  int bits = 0;
  if (ioctl(line.in_fd, TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_CTS) != 0;
}

void host_line_drop_dtr() {
  if (!line.open) return;
  if (line.kind == host_line_kind::serial) {
    int bits = TIOCM_DTR;
    ioctl(line.in_fd, TIOCMBIC, &bits);
  } else if (line.kind == host_line_kind::socket) {
    shutdown(line.in_fd, SHUT_RDWR);
    mark_gone();
  }
}

void host_line_raise_dtr() {
  if (!line.open || line.kind != host_line_kind::serial) return;
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(line.in_fd, TIOCMBIS, &bits);
}

void host_line_watch(bool output) {
  if (!line.open || line.gone) {
    host_set_wait_source(host_wait_slot::line, -1, 0);
    return;
  }
  output = output || !line.pending.empty();
  if (!output) {
    host_set_wait_source(host_wait_slot::line, line.in_fd, host_wait_input);
  } else if (line.same_fd) {
    host_set_wait_source(host_wait_slot::line, line.in_fd, host_wait_input | host_wait_output);
  } else {
    // One source per slot: while output waits, its descriptor is watched,
    // and the wait's own deadline brings the input back in.
    host_set_wait_source(host_wait_slot::line, line.out_fd, host_wait_output);
  }
}

void host_line_restore_mode() {
  if (mode_saved) tcsetattr(mode_fd, TCSANOW, &saved_mode);
  restore_flags();
}

void host_line_set_stall_limit(int ms) { line.stall_limit_ms = ms > 0 ? ms : host_line_stall_ms; }
int host_line_stall_limit() { return line.stall_limit_ms; }
