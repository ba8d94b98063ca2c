// A program on a pty, its screen through libvterm.
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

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
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

#if OST_HAVE_VTERM
int palette_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: none of our programs sends one
}
#endif

}  // namespace

std::vector<std::string> pty_default_environment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C"};
  if (const char* path = getenv("PATH")) env.push_back(std::string("PATH=") + path);
  if (const char* home = getenv("HOME")) env.push_back(std::string("HOME=") + home);
  // A sanitizer build's children must not trip over the link order check.
  if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  return env;
}

pty_terminal::~pty_terminal() {
  if (pid_ > 0) {
    // The whole session: a wrapper such as faketime runs the program as
    // its own child, which must not outlive the test.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
#if OST_HAVE_VTERM
  if (vterm_ != nullptr) vterm_free(static_cast<VTerm*>(vterm_));
#endif
}

bool pty_terminal::start(const pty_options& options) {
#if !OST_HAVE_VTERM
  (void)options;
  error_ = "libvterm is not available";
  return false;
#else
  rows_ = options.rows;
  columns_ = options.columns;
  VTerm* vt = vterm_new(rows_, columns_);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);  // so that a switch to it would show
  vterm_screen_reset(screen, 1);
  vterm_ = vt;

  // Everything the child needs is built before the fork.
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

  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) {
    error_ = "forkpty failed";
    return false;
  }
  if (pid == 0) {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
#endif
}

void pty_terminal::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void pty_terminal::hang_up() {
  pump(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
  output_ended_ = true;
}

void pty_terminal::feed(const char* bytes, size_t count) {
#if OST_HAVE_VTERM
  VTerm* vt = static_cast<VTerm*>(vterm_);
  vterm_input_write(vt, bytes, count);
  // The emulator's answers (to device queries) go back to the program.
  char answer[256];
  size_t n;
  while ((n = vterm_output_read(vt, answer, sizeof answer)) > 0) {
    if (write(master_, answer, n) < 0) break;
  }
#else
  (void)bytes;
  (void)count;
#endif
}

void pty_terminal::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(10);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void pty_terminal::pump(int ms) {
  if (master_ < 0 || output_ended_) return;
  const int64_t end = now_ms() + ms;
  while (true) {
    const int64_t left = end - now_ms();
    struct pollfd p {master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      feed(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // EIO: nobody holds the terminal any more; everything has been read.
    // The master stays open, so that the terminal's mode can still be read.
    output_ended_ = true;
    return;
  }
}

bool pty_terminal::wait_for_text(std::string_view text, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    if (screen_text().find(text) != std::string::npos) return true;
    if (master_ < 0 || output_ended_ || now_ms() >= end) return false;
    pump(50);
  }
}

bool pty_terminal::wait_for_text_gone(std::string_view text, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    if (screen_text().find(text) == std::string::npos) return true;
    if (master_ < 0 || output_ended_ || now_ms() >= end) return false;
    pump(50);
  }
}

int pty_terminal::wait_exit(int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      pump(200);  // what it wrote last
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (now_ms() >= end) return -1;
    if (master_ >= 0 && !output_ended_) {
      pump(50);
    } else {
      usleep(20000);
    }
  }
  return -1;
}

bool pty_terminal::echoes() const {
  struct termios t {};
  return master_ >= 0 && tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

bool pty_terminal::canonical() const {
  struct termios t {};
  return master_ >= 0 && tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) != 0;
}

pty_cell pty_terminal::cell(int row, int column) const {
  pty_cell result;
#if OST_HAVE_VTERM
  VTermScreen* screen = vterm_obtain_screen(static_cast<VTerm*>(vterm_));
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &c)) return result;
  result.text.clear();
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    append_utf8(result.text, c.chars[i]);
  }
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

std::string pty_terminal::row_text(int row) const {
  std::string out;
  for (int column = 0; column < columns_; ++column) out += cell(row, column).text;
  return out;
}

std::string pty_terminal::screen_text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) out += '\n';
    out += row_text(row);
  }
  return out;
}

int pty_terminal::cursor_row() const {
#if OST_HAVE_VTERM
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(static_cast<VTerm*>(vterm_)), &pos);
  return pos.row;
#else
  return -1;
#endif
}

int pty_terminal::cursor_column() const {
#if OST_HAVE_VTERM
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(static_cast<VTerm*>(vterm_)), &pos);
  return pos.col;
#else
  return -1;
#endif
}
