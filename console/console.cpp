// The console: model, keyboard queue and mirror put together on Linux.
#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console_ansi.h"
#include "console/console_mirror.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "platform/terminal_identity.h"

namespace {

// While output runs the mirror draws no more often than this.
constexpr int64_t mirror_interval_ms = 20;
// Reads per drain, so that a flood of typing cannot hold the door.
constexpr int drain_reads = 16;
// A busy loop looks at the terminal at least this often (the clock is read
// on every eighth call only), and after this many calls whatever the clock
// says, so that a key takes effect within a few milliseconds of output.
constexpr int64_t key_check_interval_ms = 2;
constexpr uint32_t key_check_clock_calls = 8;
constexpr uint32_t key_check_max_calls = 256;
// Output draws the mirror when due, reading the clock on every so many
// writes only; waits and key checks draw at once.
constexpr uint32_t draw_clock_calls = 8;

struct host_console_state {
  console_screen screen;
  ansi_state ansi;
  key_decoder keys;
  console_mirror mirror;
  bool terminal = false;  // a sysop terminal (real or pretended) is there
  bool shared = false;    // ... but it carries the caller's line
  bool test_mode = false;
  int test_rows = 0;
  bool exit_registered = false;
  uint32_t drawn_changes = 0;
  int64_t last_draw_ms = 0;
  uint32_t draw_calls = 0;       // draw_if_due calls since the clock was read
  int64_t last_key_check_ms = 0;  // when the terminal was last looked at
  uint32_t key_check_calls = 0;   // host_console_key_check_due calls since
  // A model that keeps only its cursor: the run of the last bytes whose
  // wrap was asked for, kept so that writing them next needs no second
  // pass over them (the output path asks, then writes the same bytes).
  struct {
    bool valid = false;
    uint32_t changes = 0;  // of the screen when it was run
    std::string bytes;
    ansi_state ansi;
    ansi_cursor cursor;
  } cursor_run;
  // Bytes came in that no key check has looked at since: taken in by the
  // drain before a wait (typed while the door was busy) or injected by a
  // test. The wait then ends at once, so that the key is answered now and
  // not at the next deadline.
  bool unseen_input = false;
};

host_console_state& state() {
  static host_console_state s;
  return s;
}

// The sysop's terminal: standard input and output, a terminal the door
// opened itself (OSTCONSOLE), or none at all for good (a host whose
// terminals are the caller's or the host's own).
volatile std::sig_atomic_t keyboard_fd = STDIN_FILENO;
volatile std::sig_atomic_t screen_fd = STDOUT_FILENO;
bool no_terminal_ever = false;
// Standard input's terminal is not touched until the door knows whose it
// is (a host's pty for the door is the caller's, a host's own terminal
// nobody's).
bool standard_held = false;
std::string named_path;  // the named terminal's path, for a refusal

// What the signal handlers may touch.
volatile std::sig_atomic_t terminal_lost = 0;
volatile std::sig_atomic_t on_controlling_terminal = 0;  // standard input is ours
volatile std::sig_atomic_t original_mode_saved = 0;
struct termios original_mode {};

bool keyboard_on() { return state().terminal && !state().shared; }

void register_wait_source() {
  const host_console_state& s = state();
  const bool watch = keyboard_on() && !s.test_mode;
  host_set_wait_source(host_wait_slot::keyboard, watch ? keyboard_fd : -1, host_wait_input);
}

void draw() {
  host_console_state& s = state();
  s.last_draw_ms = host_epoch_ms();
  if (!s.mirror.active || s.screen.changes == s.drawn_changes) return;
  mirror_draw(s.mirror, s.screen, s.screen.bells);
  s.screen.bells = 0;
  s.drawn_changes = s.screen.changes;
}

// While output runs, and while the keyboard is polled: draw when due.
void draw_if_due() {
  host_console_state& s = state();
  if (!s.mirror.active) return;
  if (++s.draw_calls < draw_clock_calls) return;
  s.draw_calls = 0;
  if (host_epoch_ms() - s.last_draw_ms >= mirror_interval_ms) draw();
}

// The terminal is no longer the sysop's to use: stop drawing, take no keys.
void let_go(bool terminal_gone) {
  host_console_state& s = state();
  mirror_close(s.mirror, s.screen, true);
  if (terminal_gone) s.terminal = false;
  s.keys = key_decoder{};
  register_wait_source();
}

void check_lost() {
  if (terminal_lost && state().terminal && !state().test_mode) let_go(true);
}

void at_exit() {
  host_console_state& s = state();
  if (s.mirror.active) {
    draw();
    mirror_close(s.mirror, s.screen, false);
  }
  host_console_restore_terminal_mode();
}

bool open_real_terminal(int& rows) {
  host_console_state& s = state();
  if (no_terminal_ever || (standard_held && keyboard_fd == STDIN_FILENO)) return false;
  if (!isatty(keyboard_fd) || !isatty(screen_fd)) return false;
  struct winsize ws {};
  if (ioctl(screen_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    ws.ws_row = screen_min_rows;
    ws.ws_col = screen_columns;
  }
  if (!original_mode_saved && tcgetattr(keyboard_fd, &original_mode) == 0) original_mode_saved = 1;
  if (!mirror_open(s.mirror, ws.ws_row, ws.ws_col, keyboard_fd, screen_fd)) return false;
  if (!s.exit_registered) {
    std::atexit(at_exit);
    s.exit_registered = true;
  }
  rows = ws.ws_row;
  return true;
}

// True when it took in any bytes.
bool drain_terminal() {
  host_console_state& s = state();
  if (!keyboard_on() || s.test_mode) return false;
  bool took = false;
  char buffer[256];
  for (int i = 0; i < drain_reads; ++i) {
    struct pollfd p {keyboard_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    const ssize_t n = read(keyboard_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {  // end of file or an error: the terminal hung up
      let_go(true);
      return took;
    }
    keys_feed(s.keys, std::string_view(buffer, static_cast<size_t>(n)), host_epoch_ms());
    took = true;
  }
  return took;
}

}  // namespace

void host_console_init(bool rows_from_terminal) {
  host_console_state& s = state();
  check_lost();
  // Looked at now: a terminal that has hung up answers nothing any more.
  on_controlling_terminal =
      !s.test_mode && isatty(keyboard_fd) && host_terminal_session(keyboard_fd) == getsid(0) ? 1 : 0;
  int terminal_rows = screen_min_rows;
  if (s.test_mode) {
    s.terminal = s.test_rows > 0 && !no_terminal_ever;
    terminal_rows = s.test_rows;
  } else if (s.mirror.active) {
    terminal_rows = s.mirror.terminal_rows;
  } else if (!s.shared) {
    s.terminal = open_real_terminal(terminal_rows);
  }
  s.ansi = ansi_state{};
  s.cursor_run.valid = false;
  s.keys = key_decoder{};
  mirror_add_terminal_keys(s.mirror, s.keys);
  // Without a terminal nothing draws the model or reads it back (no sysop
  // keys, no mirror) until the next start-up: only its cursor, which the
  // output path goes by, is kept.
  s.screen.cursor_only = !s.terminal && !s.test_mode;
  screen_reset(s.screen, s.terminal && rows_from_terminal ? terminal_rows : screen_min_rows);
  s.mirror.full_redraw = true;
  register_wait_source();
}

int host_console_rows() { return state().screen.rows; }

bool host_console_screens_kept() { return !state().screen.cursor_only; }

bool host_console_headless() {
  check_lost();
  return !keyboard_on();
}

void host_console_set_terminal_shared(bool shared) {
  host_console_state& s = state();
  if (shared == s.shared) return;
  s.shared = shared;
  if (shared) {
    let_go(false);
    host_console_restore_terminal_mode();
  } else if (s.terminal && !s.test_mode) {
    int rows = 0;
    s.terminal = open_real_terminal(rows);
    mirror_add_terminal_keys(s.mirror, s.keys);
    register_wait_source();
  } else {
    register_wait_source();
  }
}

bool host_console_terminal_shared() { return state().shared; }

bool host_console_is_console_terminal(int fd) {
  // The terminal the console reads from or draws on, however the line was
  // named: /dev/tty, its /dev/pts path or a descriptor of it.
  if (no_terminal_ever) return false;
  return host_same_terminal(fd, keyboard_fd) || host_same_terminal(fd, screen_fd);
}

void host_console_terminal_lost() { terminal_lost = 1; }

void host_console_hold_standard_terminal(bool held) { standard_held = held; }

void host_console_let_go_for_good() {
  host_console_state& s = state();
  if (s.terminal && !s.test_mode) let_go(true);
  host_console_restore_terminal_mode();
  original_mode_saved = 0;
  on_controlling_terminal = 0;
  no_terminal_ever = true;
  s.terminal = false;
  s.shared = false;
  register_wait_source();
}

namespace {

// One line on standard error, where that is not the caller's.
void tell_refusal(std::string_view path, std::string_view reason, bool (*callers_line)(int fd)) {
  if (callers_line != nullptr && callers_line(STDERR_FILENO)) return;
  const std::string text = "OSTCONSOLE=" + std::string(path) + " " + std::string(reason) +
                           ": the door runs without the sysop's console\n";
  host_standard_error_write(text);
}

}  // namespace

bool host_console_use_terminal(std::string_view path, bool (*callers_line)(int fd)) {
  host_console_state& s = state();
  host_console_let_go_for_good();
  named_path = std::string(path);
  int fd;
  do {
    fd = open(std::string(path).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    tell_refusal(path, std::string("cannot be opened (") + std::strerror(errno) + ")", callers_line);
    return false;
  }
  const char* reason = nullptr;
  if (isatty(fd) != 1) {
    reason = "is not a terminal";
  } else if (callers_line != nullptr && callers_line(fd)) {
    reason = "is the caller's line";
  } else if (host_same_terminal(fd, STDIN_FILENO)) {
    reason = "is the terminal on standard input";
  }
  if (reason != nullptr) {
    close(fd);
    tell_refusal(path, reason, callers_line);
    return false;
  }
  keyboard_fd = fd;
  screen_fd = fd;
  no_terminal_ever = false;
  if (s.test_mode) return true;
  int rows = screen_min_rows;
  s.terminal = open_real_terminal(rows);
  if (!s.terminal) {
    tell_refusal(path, "has no usable terminal description (TERM)", callers_line);
    no_terminal_ever = true;
    keyboard_fd = STDIN_FILENO;
    screen_fd = STDOUT_FILENO;
    close(fd);
    return false;
  }
  register_wait_source();
  return true;
}

void host_console_check_terminal(bool (*callers_line)(int fd)) {
  if (no_terminal_ever || keyboard_fd == STDIN_FILENO || !callers_line(keyboard_fd)) return;
  const int fd = keyboard_fd;
  host_console_let_go_for_good();
  keyboard_fd = STDIN_FILENO;
  screen_fd = STDOUT_FILENO;
  close(fd);
  tell_refusal(named_path, "is the caller's line", callers_line);
}

int host_console_keyboard_fd() { return keyboard_fd; }
bool host_console_on_standard_streams() { return !no_terminal_ever && keyboard_fd == STDIN_FILENO; }

bool host_console_terminal_hung_up() {
  if (!on_controlling_terminal) return false;
  struct pollfd p {keyboard_fd, 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void host_console_restore_terminal_mode() {
  if (original_mode_saved) tcsetattr(keyboard_fd, TCSANOW, &original_mode);
}

void host_console_suspend() {
  check_lost();
  draw();
  mirror_suspend(state().mirror);
}

void host_console_resume() {
  check_lost();
  mirror_resume(state().mirror);
  state().drawn_changes = state().screen.changes - 1;
  draw();
}

const console_screen& host_console_screen() { return state().screen; }
int host_console_cursor_x() { return state().screen.cursor_x; }
int host_console_cursor_y() { return state().screen.cursor_y; }

void host_console_set_cursor(int x, int y) {
  screen_set_cursor(state().screen, x, y);
  draw_if_due();
}

ansi_screen host_console_copy() { return ansi_screen{state().ansi, state().screen}; }

void host_console_put_back(const ansi_screen& copy, bool repaint) {
  host_console_state& s = state();
  check_lost();
  const int rows = s.screen.rows;
  const uint32_t changes = s.screen.changes;
  s.screen = copy.screen;
  s.screen.rows = rows;
  screen_set_cursor(s.screen, copy.screen.cursor_x, copy.screen.cursor_y);
  s.screen.changes = changes + 1;
  s.screen.bells = 0;
  s.ansi = copy.ansi;
  s.cursor_run.valid = false;
  if (repaint) mirror_repaint(s.mirror);
  draw();
}

void host_console_write(std::string_view bytes) {
  host_console_state& s = state();
  auto& run = s.cursor_run;
  if (run.valid && s.screen.cursor_only && run.changes == s.screen.changes && bytes == run.bytes) {
    s.ansi = run.ansi;
    screen_set_cursor(s.screen, run.cursor.x, run.cursor.y);
  } else {
    ansi_feed(s.ansi, s.screen, bytes);
  }
  run.valid = false;
  draw_if_due();
}

size_t host_console_wrap_index(std::string_view bytes) {
  host_console_state& s = state();
  if (!s.screen.cursor_only) return ansi_wrap_index(s.ansi, s.screen.cursor_x, bytes);
  auto& run = s.cursor_run;
  run.ansi = s.ansi;
  run.cursor = ansi_cursor{s.screen.cursor_x, s.screen.cursor_y, s.screen.rows};
  const size_t wrap = ansi_cursor_run(run.ansi, run.cursor, bytes);
  run.valid = wrap == std::string_view::npos;
  if (run.valid) {
    run.bytes.assign(bytes);
    run.changes = s.screen.changes;
  }
  return wrap;
}

void host_console_put_char(uint8_t ch, uint8_t attr) {
  console_screen& screen = state().screen;
  screen_put_cell(screen, screen.cursor_x, screen.cursor_y, screen_cell{ch, attr});
  draw_if_due();
}

void host_console_scroll_up(int top, int bottom, int lines, uint8_t attr) {
  screen_scroll_up(state().screen, top, bottom, lines, attr);
  draw_if_due();
}

void host_console_clear(int left, int top, int right, int bottom, uint8_t attr) {
  screen_clear(state().screen, left, top, right, bottom, attr);
  draw_if_due();
}

void host_console_bell() {
  screen_ring_bell(state().screen);
  draw_if_due();
}

bool host_console_key_available() {
  host_console_state& s = state();
  check_lost();
  if (!keyboard_on()) return false;
  drain_terminal();
  s.unseen_input = false;
  const int64_t now = host_epoch_ms();
  s.last_key_check_ms = now;
  s.key_check_calls = 0;
  keys_settle(s.keys, now);
  if (s.mirror.active && now - s.last_draw_ms >= mirror_interval_ms) draw();
  return keys_available(s.keys);
}

bool host_console_key_check_due() {
  host_console_state& s = state();
  check_lost();
  if (!keyboard_on()) return false;
  if (s.unseen_input || keys_available(s.keys)) return true;
  const uint32_t calls = ++s.key_check_calls;
  if (calls >= key_check_max_calls) return true;
  if (calls % key_check_clock_calls != 0) return false;
  return host_epoch_ms() - s.last_key_check_ms >= key_check_interval_ms;
}

console_key host_console_read_key() {
  if (!host_console_key_available()) return console_key{};
  return keys_take(state().keys);
}

void host_console_refresh() {
  check_lost();
  draw();
}

int64_t host_console_before_wait() {
  host_console_state& s = state();
  check_lost();
  if (drain_terminal()) s.unseen_input = true;
  int64_t due = host_no_deadline;
  if (keyboard_on()) {
    keys_settle(s.keys, host_epoch_ms());
    due = keys_settle_due(s.keys);
    // Only once for the same bytes, so that a loop that does not read keys
    // (a delay) never spins on them.
    if (s.unseen_input) due = host_epoch_ms();
  }
  s.unseen_input = false;
  draw();
  return due;
}

void host_console_set_test_terminal(std::optional<int> rows) {
  host_console_state& s = state();
  s.test_mode = rows.has_value();
  s.test_rows = rows.value_or(0);
  no_terminal_ever = false;
  standard_held = false;
  keyboard_fd = STDIN_FILENO;
  screen_fd = STDOUT_FILENO;
  // No terminal until the next init: a pretended one is not carried over.
  if (!s.mirror.active) s.terminal = false;
  s.shared = false;
  s.keys = key_decoder{};
  register_wait_source();
}

void host_console_inject_input(std::string_view bytes) {
  if (!keyboard_on()) return;
  keys_feed(state().keys, bytes, host_epoch_ms());
  state().unseen_input = true;
}
