// A program on a pty, its screen through libvterm.
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/emulation.h"

int64_t pty_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

pty_exec::pty_exec(const pty_options& options) : env_(options.environment), directory_(options.directory) {
  args_ = {options.program};
  args_.insert(args_.end(), options.arguments.begin(), options.arguments.end());
  args_ = emulated_argv(std::move(args_));
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (std::string& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

void pty_exec::run() {
  if (!directory_.empty() && chdir(directory_.c_str()) != 0) _exit(126);
  // execve does no PATH search and returns only on failure. _exit then leaves without running the
  // exit handlers or flushing the stdio buffers that the child inherited from the test.
  execve(argv_[0], argv_.data(), envp_.data());
  _exit(127);
}

std::vector<std::string> pty_default_environment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C"};
  if (const char* path = getenv("PATH")) env.push_back(std::string("PATH=") + path);
  if (const char* home = getenv("HOME")) env.push_back(std::string("HOME=") + home);
  // A sanitizer build's children must not trip over the link order check.
  if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  return env;
}

pty_terminal::~pty_terminal() {
  // pid_ is positive only from a successful start until wait_exit has collected the program, so a
  // process already waited for is not signalled here.
  if (pid_ > 0) {
    // The whole session: a wrapper such as faketime runs the program as
    // its own child, which must not outlive the test.
    (void)signal_child_group(pid_, SIGKILL);
    (void)end_child(pid_, 0);
  }
  if (master_ >= 0) close(master_);
}

bool pty_terminal::start(const pty_options& options) {
  if (!vterm_screen::available()) {
    error_ = "libvterm is not available";
    return false;
  }
  screen_.emplace(options.rows, options.columns, true);  // so that a switch to it would show

  pty_exec program(options);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.columns);
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) {
    error_ = std::string("forkpty failed: ") + std::strerror(errno);
    master_ = -1;
    return false;
  }
  if (pid == 0) program.run();
  pid_ = pid;
  // With a blocking master, a write to a program that is itself stuck on its output would hang the
  // test; now send() gets EAGAIN and can read in between.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool pty_terminal::signal(int number) { return pid_ > 0 && signal_child(pid_, number); }

void pty_terminal::hang_up() {
  // Takes in what is already waiting, since nothing can be read once the master is closed.
  pump(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
  output_ended_ = true;
}

void pty_terminal::feed(const char* bytes, size_t count) {
  screen_->write(std::string_view(bytes, count));
  // The emulator's answers (to device queries) go back to the program.
  const std::string answers = screen_->take_answers();
  std::string_view left = answers;
  while (!left.empty()) {
    const ssize_t n = write(master_, left.data(), left.size());
    // Stops when a write takes nothing. Pumping for room, as send() does, would re-enter feed()
    // from within the read loop of pump().
    if (n <= 0) break;
    left.remove_prefix(static_cast<size_t>(n));
  }
}

void pty_terminal::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // A full terminal often means that the program waits for its own output to be read. Draining
      // it here lets the program go on to its input, which makes room for the rest of the bytes.
      pump(10);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void pty_terminal::pump(int ms) {
  if (master_ < 0 || output_ended_) return;
  const int64_t end = pty_now_ms() + ms;
  while (true) {
    const int64_t left = end - pty_now_ms();
    struct pollfd p {master_, POLLIN, 0};
    // Past the deadline the wait is 0, not negative, which would mean forever. So pump(0) still
    // takes all that is ready, and a program that writes without a pause can hold the loop beyond
    // `ms`. An interrupted poll returns early, which the wait functions absorb by looping on a
    // deadline of their own.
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
  const int64_t end = pty_now_ms() + timeout_ms;
  while (true) {
    // Looked at before the deadline, so text already on the screen counts even with a timeout of
    // 0. Rows are joined by a line break, so a text that wraps from one row to the next is not
    // found.
    if (screen_text().find(text) != std::string::npos) return true;
    if (master_ < 0 || output_ended_ || pty_now_ms() >= end) return false;
    pump(50);
  }
}

bool pty_terminal::wait_for_text_gone(std::string_view text, int timeout_ms) {
  const int64_t end = pty_now_ms() + timeout_ms;
  while (true) {
    if (screen_text().find(text) == std::string::npos) return true;
    if (master_ < 0 || output_ended_ || pty_now_ms() >= end) return false;
    pump(50);
  }
}

int pty_terminal::wait_exit(int timeout_ms) {
  const int64_t end = pty_now_ms() + timeout_ms;
  while (pid_ > 0) {
    int status = 0;
    if (wait_child(pid_, 0, &status)) {
      // Forgets the number once the process is collected, because the system may give it to
      // another one. A second wait_exit therefore returns -1 at once.
      pid_ = -1;
      pump(200);  // what it wrote last
      return exit_code_of(status);
    }
    if (pty_now_ms() >= end) return -1;
    if (master_ >= 0 && !output_ended_) {
      pump(50);
    } else {
      // pump() returns immediately once the output has ended, so without this sleep the loop would
      // spin until the program exits.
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
  return screen_ ? screen_->cell(row, column) : pty_cell{};
}

std::string pty_terminal::row_text(int row) const { return screen_ ? screen_->row_text(row) : std::string(); }

std::string pty_terminal::screen_text() const {
  std::string out;
  for (int row = 0; screen_ && row < screen_->rows(); ++row) {
    if (row > 0) out += '\n';
    out += row_text(row);
  }
  return out;
}

int pty_terminal::cursor_row() const { return screen_ ? screen_->cursor_row() : -1; }

int pty_terminal::cursor_column() const { return screen_ ? screen_->cursor_column() : -1; }
