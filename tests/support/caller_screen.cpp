#include "tests/support/caller_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "console/cp437.h"
#include "tests/support/child_process.h"

caller_screen::caller_screen(int rows, int columns) : screen_(rows, columns) {}

caller_screen::~caller_screen() {
  if (fd_ >= 0) close(fd_);
}

// The object owns fd from here on and closes it. Non-blocking mode lets send fall back to reading
// when the door's buffer is full.
void caller_screen::attach(int fd, bool telnet) {
  fd_ = fd;
  telnet_ = telnet;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void caller_screen::hang_up() {
  if (fd_ >= 0) close(fd_);
  // Marks the line as closed, so that send and read_once do nothing and the destructor does not
  // close the number again.
  fd_ = -1;
}

void caller_screen::send(std::string_view bytes) {
  size_t done = 0;
  const int64_t end = pty_now_ms() + pty_default_timeout_ms;
  while (done < bytes.size() && fd_ >= 0 && pty_now_ms() < end) {
    // A door that has ended must not take the test with it (SIGPIPE).
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // A pseudo-terminal is no socket, so the same bytes go out through write.
    if (n < 0 && errno == ENOTSOCK) n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the door's side is gone
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pump(10);  // the door may wait for us to read before it reads
    }
  }
}

void caller_screen::feed(std::string_view bytes) {
  std::string data;
  raw_.append(bytes);
  if (telnet_) {
    // The client's own filter: the door's commands out, its doubled 255s
    // single again.
    std::string ignored;
    telnet_receive(telnet_state_, bytes, data, ignored);
  } else {
    data.assign(bytes);
  }
  received_ += data;
  std::string utf8;
  if (utf8_) {
    utf8 = data;
  } else {
    // Control codes and DEL act, ASCII is itself, the upper half shows its
    // CP437 glyph.
    for (char c : data) {
      const auto b = static_cast<uint8_t>(c);
      if (b == 0x7f) {
        utf8 += c;
      } else {
        cp437_append_utf8(utf8, b);
      }
    }
  }
  screen_.write(utf8);
}

void caller_screen::pump(int ms) {
  const int64_t end = pty_now_ms() + ms;
  if (fd_ < 0 || ended_) {
    // Nothing more can come: the time passes all the same, asleep.
    if (ms > 0) poll(nullptr, 0, ms);
    return;
  }
  while (read_once(static_cast<int>(end - pty_now_ms()))) {
  }
}

bool caller_screen::read_once(int ms) {
  if (fd_ < 0 || ended_) return false;
  char buffer[1024];
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms > 0 ? ms : 0) <= 0) return false;
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n == 0) {
    ended_ = true;  // a socket's far end closed: the end of what it sends
    return false;
  }
  if (n < 0) {
    // A pty with no program on its far side (EIO) stays readable: wait the
    // time out asleep rather than ask again at once.
    if (errno != EAGAIN && errno != EINTR && ms > 0) poll(nullptr, 0, ms);
    return false;
  }
  feed(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

bool caller_screen::wait_for_text(std::string_view text, int timeout_ms) {
  const int64_t end = pty_now_ms() + timeout_ms;
  while (true) {
    if (screen_text().find(text) != std::string::npos) return true;
    if (pty_now_ms() >= end || fd_ < 0 || ended_) return false;
    pump(50);
  }
}

bool caller_screen::wait_for_bytes(std::string_view text, int timeout_ms) {
  const int64_t end = pty_now_ms() + timeout_ms;
  while (true) {
    if (received_.find(text) != std::string::npos) return true;
    if (pty_now_ms() >= end || fd_ < 0 || ended_) return false;
    (void)read_once(50);
  }
}

std::string caller_screen::row_text(int row) const { return screen_.row_text(row); }

pty_cell caller_screen::cell(int row, int column) const { return screen_.cell(row, column); }

std::string caller_screen::screen_text() const {
  std::string all;
  for (int r = 0; r < screen_.rows(); ++r) all += row_text(r) + "\n";
  return all;
}

// A failed fork returns -1 to the caller, which wait_exit_of accepts.
pid_t start_on_terminal(const pty_options& options, int slave) {
  pty_exec program(options);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only a session leader without a terminal can take one, so setsid must precede TIOCSCTTY.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
  // A slave numbered 0 to 2 is itself a standard stream and must stay open.
  if (slave > 2) close(slave);
  program.run();
}

int wait_exit_of(pid_t pid, int timeout_ms) {
  if (pid <= 0) return -1;  // never started: nothing to wait for, nothing to kill
  return end_child(pid, timeout_ms, /*session=*/true);
}
