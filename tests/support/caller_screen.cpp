#include "tests/support/caller_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/cp437.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define OST_HAVE_VTERM 1
#else
#define OST_HAVE_VTERM 0
#endif

namespace {

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

#if OST_HAVE_VTERM
int palette_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: the door never sends one
}
#endif

}  // namespace

caller_screen::caller_screen(int rows, int columns) : rows_(rows), columns_(columns) {
#if OST_HAVE_VTERM
  VTerm* vt = vterm_new(rows_, columns_);
  vterm_set_utf8(vt, 1);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  vterm_ = vt;
#endif
}

caller_screen::~caller_screen() {
  if (fd_ >= 0) close(fd_);
#if OST_HAVE_VTERM
  if (vterm_ != nullptr) vterm_free(static_cast<VTerm*>(vterm_));
#endif
}

void caller_screen::attach(int fd, bool telnet) {
  fd_ = fd;
  telnet_ = telnet;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void caller_screen::hang_up() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void caller_screen::send(std::string_view bytes) {
  size_t done = 0;
  const int64_t end = now_ms() + pty_default_timeout_ms;
  while (done < bytes.size() && fd_ >= 0 && now_ms() < end) {
    // A door that has ended must not take the test with it (SIGPIPE).
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
#if OST_HAVE_VTERM
  std::string utf8;
  if (utf8_) utf8 = data;
  for (char c : utf8_ ? std::string() : data) {
    const auto b = static_cast<uint8_t>(c);
    // Control codes act; everything else is its CP437 glyph.
    if (b < 0x20 || b == 0x7f) {
      utf8 += c;
    } else {
      append_utf8(utf8, cp437_unicode[b]);
    }
  }
  vterm_input_write(static_cast<VTerm*>(vterm_), utf8.data(), utf8.size());
#endif
}

void caller_screen::pump(int ms) {
  const int64_t end = now_ms() + ms;
  while (read_once(static_cast<int>(end - now_ms()))) {
  }
}

bool caller_screen::read_once(int ms) {
  if (fd_ < 0) return false;
  char buffer[1024];
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms > 0 ? ms : 0) <= 0) return false;
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  feed(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

bool caller_screen::wait_for_text(std::string_view text, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    if (screen_text().find(text) != std::string::npos) return true;
    if (now_ms() >= end) return false;
    pump(50);
  }
}

bool caller_screen::wait_for_bytes(std::string_view text, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    if (received_.find(text) != std::string::npos) return true;
    if (now_ms() >= end || fd_ < 0) return false;
    (void)read_once(50);
  }
}

std::string caller_screen::row_text(int row) const {
  std::string out;
#if OST_HAVE_VTERM
  VTermScreen* screen = vterm_obtain_screen(static_cast<VTerm*>(vterm_));
  for (int col = 0; col < columns_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) append_utf8(out, cell.chars[i]);
    }
  }
#else
  (void)row;
#endif
  return out;
}

pty_cell caller_screen::cell(int row, int column) const {
  pty_cell result;
#if OST_HAVE_VTERM
  VTermScreen* screen = vterm_obtain_screen(static_cast<VTerm*>(vterm_));
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &c)) return result;
  result.text.clear();
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(result.text, c.chars[i]);
  if (result.text.empty()) result.text = " ";
  result.foreground = palette_index(c.fg, true);
  result.background = palette_index(c.bg, false);
  result.bold = c.attrs.bold != 0;
  result.blink = c.attrs.blink != 0;
  result.reverse = c.attrs.reverse != 0;
#else
  (void)row;
  (void)column;
#endif
  return result;
}

std::string caller_screen::screen_text() const {
  std::string all;
  for (int r = 0; r < rows_; ++r) all += row_text(r) + "\n";
  return all;
}

pid_t start_on_terminal(const pty_options& options, int slave) {
  std::vector<std::string> args = {options.program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = options.environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string directory = options.directory;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
  if (slave > 2) close(slave);
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

int wait_exit_of(pid_t pid, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  int status = 0;
  while (now_ms() < end) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}
