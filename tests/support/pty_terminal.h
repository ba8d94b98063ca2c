// End-to-end test support: runs a program on a pseudo-terminal of a given
// size, in a given directory and environment, feeds it keys, and reads the
// screen it draws through libvterm (a terminal emulator we do not write):
// the text of a row, the colours and attributes of a cell, the cursor. Waits
// have generous timeouts so that the tests hold on a slow, loaded machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

struct pty_options {
  std::string program;
  std::vector<std::string> arguments;  // after the program name
  std::string directory;               // empty: the current one
  // The whole environment, NAME=VALUE; see pty_default_environment().
  std::vector<std::string> environment;
  int rows = 25;
  int columns = 80;
};

// TERM=xterm-256color, PATH, HOME and LANG=C (so that the program cannot
// lean on a UTF-8 locale being named).
std::vector<std::string> pty_default_environment();

inline constexpr int pty_default_timeout_ms = 30000;

// A steady clock in milliseconds, for the waits.
int64_t pty_now_ms();

// The program of `options` made ready for execve in a child that is about
// to be forked: everything is built before the fork, so that the child
// allocates nothing.
class pty_exec {
 public:
  explicit pty_exec(const pty_options& options);
  pty_exec(const pty_exec&) = delete;
  pty_exec& operator=(const pty_exec&) = delete;
  // In the child: into the directory, then the program. Never returns
  // (exit code 126 when the directory cannot be entered, 127 when the
  // program cannot be run).
  [[noreturn]] void run();

 private:
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::string directory_;
};

class pty_terminal {
 public:
  pty_terminal() = default;
  pty_terminal(const pty_terminal&) = delete;
  pty_terminal& operator=(const pty_terminal&) = delete;
  ~pty_terminal();  // ends the program if it still runs

  // False (with the reason in error()) when the pty or the program could
  // not be started, or libvterm is not available.
  [[nodiscard]] bool start(const pty_options& options);
  const std::string& error() const { return error_; }

  void send(std::string_view bytes);
  // Sends a signal to the program, as a host does when the caller hangs up
  // (through signal_child: never before a start or after its end). False
  // when nothing was sent.
  bool signal(int number);
  // The caller hangs up: the terminal's far side is closed, so that the
  // program's session gets the kernel's SIGHUP and its reads and writes
  // fail. The screen keeps the last picture.
  void hang_up();
  // Reads what the program wrote during up to `ms` milliseconds.
  void pump(int ms);

  // Pumps until the text shows anywhere on the screen, or the timeout.
  [[nodiscard]] bool wait_for_text(std::string_view text, int timeout_ms = pty_default_timeout_ms);
  // Pumps until the text is nowhere on the screen, or the timeout.
  [[nodiscard]] bool wait_for_text_gone(std::string_view text, int timeout_ms = pty_default_timeout_ms);
  // Pumps until the program ends; its exit code, or -1 on a timeout or a
  // signal. The screen keeps the last picture.
  [[nodiscard]] int wait_exit(int timeout_ms = pty_default_timeout_ms);

  std::string row_text(int row) const;  // 0-based; trailing blanks kept
  std::string screen_text() const;      // rows joined by "\n"
  pty_cell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  // The terminal's line discipline: echo and line editing on. Still readable
  // after the program ended.
  bool echoes() const;
  bool canonical() const;
  // The program's process number (-1 before start and once it has been
  // waited for); it leads its session. Signal it with signal(), never kill().
  int pid() const { return pid_; }

 private:
  void feed(const char* bytes, size_t count);

  int master_ = -1;
  bool output_ended_ = false;
  int pid_ = -1;
  std::optional<vterm_screen> screen_;
  std::string error_;
};
