// The caller's end of a remote door run, for end-to-end tests: the far side
// of the caller's line held by the test (a socket or a pty's master), the
// bytes the door sends read through libvterm as a BBS terminal program
// shows them (code page 437, ANSI), telnet taken out when the line speaks
// it, and the door started with its standard streams on a pty of its own
// (the way BBS packages run native doors). Waits have generous timeouts.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "line/telnet.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/vterm_screen.h"

class caller_screen {
 public:
  caller_screen(int rows = 25, int columns = 80);
  ~caller_screen();
  caller_screen(const caller_screen&) = delete;
  caller_screen& operator=(const caller_screen&) = delete;

  // The far side of the line; the screen takes it over (and closes it).
  void attach(int fd, bool telnet = false);
  // A terminal program set to UTF-8 in place of code page 437: the bytes go
  // to the emulator as they come.
  void set_utf8(bool on) { utf8_ = on; }
  int fd() const { return fd_; }
  // The caller hangs up: the far side closed.
  void hang_up();

  void send(std::string_view bytes);
  // Reads what the door sent during up to `ms` milliseconds.
  void pump(int ms);
  [[nodiscard]] bool wait_for_text(std::string_view text, int timeout_ms = pty_default_timeout_ms);
  // Pumps until the bytes received hold the text (it may have scrolled off
  // or been drawn over since).
  [[nodiscard]] bool wait_for_bytes(std::string_view text, int timeout_ms = pty_default_timeout_ms);
  std::string row_text(int row) const;
  std::string screen_text() const;
  // One cell as the caller's terminal shows it: its glyph and colours.
  pty_cell cell(int row, int column) const;
  int rows() const { return screen_.rows(); }
  int columns() const { return screen_.columns(); }
  int cursor_row() const { return screen_.cursor_row(); }
  int cursor_column() const { return screen_.cursor_column(); }
  // Every byte received (telnet taken out), as the door sent it.
  const std::string& received() const { return received_; }
  // Every byte as it came off the line, telnet commands included.
  const std::string& raw() const { return raw_; }

 private:
  void feed(std::string_view bytes);
  // One read of at most a kilobyte, waiting up to `ms`; false when none.
  bool read_once(int ms);

  int fd_ = -1;
  // The far end closed (a socket read its end): no byte can come any more,
  // so no wait for one waits.
  bool ended_ = false;
  bool telnet_ = false;
  bool utf8_ = false;
  telnet_state telnet_state_;
  std::string received_;
  std::string raw_;
  vterm_screen screen_;
};

// Starts the program of `options` in a new session whose controlling
// terminal and standard streams are the pty whose far side is `slave`
// (closed in the child only). The pid, or -1 when fork() failed: the caller
// checks it before anything else (ASSERT_GT(pid, 0)).
pid_t start_on_terminal(const pty_options& options, int slave);
// Its exit code, or -1 on a timeout (then its session is killed), a signal,
// or an id that was never started (nothing is signalled then); see
// end_child() in tests/support/child_process.h.
int wait_exit_of(pid_t pid, int timeout_ms = pty_default_timeout_ms);
