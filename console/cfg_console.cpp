// The configuration generator's console on Linux: termios for the raw line
// reader, the generator's key reader with poll(2) for its pause (a lone Esc,
// the end of a broken sequence), and write(2) for the screen, so nothing
// waits in a buffer before a read.

#include "console/cfg_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "console/cfg_keys.h"

namespace {

// PC colour number to the ANSI foreground parameter of the same colour.
constexpr std::array<int, 16> ansi_foreground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

struct cfg_console_state {
  bool output_checked = false;
  bool output_is_terminal = false;
  bool handlers_installed = false;
  volatile sig_atomic_t raw = 0;
  termios saved{};
  // Keys decoded and not yet taken, kept from one line to the next, so
  // that keys typed ahead are not lost.
  cfg_key_decoder decoder;
  std::string keys;
};

cfg_console_state console;

void write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen is gone; nothing better to do
    text.remove_prefix(static_cast<size_t>(n));
  }
}

bool output_is_terminal() {
  if (!console.output_checked) {
    console.output_is_terminal = isatty(STDOUT_FILENO) == 1;
    console.output_checked = true;
  }
  return console.output_is_terminal;
}

void restore_terminal() {
  if (console.raw) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &console.saved);
    console.raw = 0;
  }
}

// A signal that ends the program while the terminal is raw must not leave
// the sysop's shell without echo.
void on_fatal_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handlers() {
  if (console.handlers_installed) return;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(sig, on_fatal_signal);
  console.handlers_installed = true;
}

// The terminal stays raw from the first read to the end of the program, so
// that keys typed ahead between two questions are neither lost nor echoed
// out of place by the terminal itself.
bool enter_raw() {
  if (console.raw) return true;
  if (tcgetattr(STDIN_FILENO, &console.saved) != 0) return false;
  install_handlers();
  termios raw = console.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  console.raw = 1;
  std::atexit(restore_terminal);
  return true;
}

// One byte of input; -1 at end of input or on an error.
int read_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool byte_follows(int wait_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, wait_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// The next key from the terminal; -1 at the end of input. An unfinished
// sequence waits for its next byte only for the pause that ends it.
int next_key() {
  while (console.keys.empty()) {
    if (cfg_keys_waiting(console.decoder) && !byte_follows(cfg_keys_pause_ms)) {
      cfg_keys_pause(console.decoder, console.keys);
      continue;
    }
    int byte = read_byte();
    if (byte < 0) return -1;
    cfg_keys_feed(console.decoder, static_cast<uint8_t>(byte), console.keys);
  }
  int key = static_cast<unsigned char>(console.keys.front());
  console.keys.erase(0, 1);
  return key;
}

cfg_read_result read_raw_line(std::size_t max) {
  cfg_read_result result;
  for (;;) {
    int key = next_key();
    if (key < 0) {
      result.status = cfg_read_status::end_of_input;
      return result;
    }
    std::string echo;
    cfg_edit_result r = cfg_console_edit(result.line, key, echo, max);
    write_fd(STDOUT_FILENO, echo);
    if (r == cfg_edit_result::done) return result;
    if (r == cfg_edit_result::interrupted) {
      result.status = cfg_read_status::interrupted;
      return result;
    }
  }
}

// A scripted answer: the line as it stands, without its line end (CR LF
// or LF), echoed so that the transcript reads like the screen would.
cfg_read_result read_plain_line(std::size_t max) {
  cfg_read_result result;
  int c = read_byte();
  if (c < 0) {
    result.status = cfg_read_status::end_of_input;
    return result;
  }
  for (; c >= 0 && c != '\n'; c = read_byte()) {
    if (result.line.size() <= max) result.line += static_cast<char>(c);
  }
  if (!result.line.empty() && result.line.back() == '\r') result.line.pop_back();
  if (result.line.size() > max) result.line.resize(max);
  write_fd(STDOUT_FILENO, result.line + "\n");
  return result;
}

}  // namespace

bool cfg_console_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void cfg_console_clear_screen() {
  if (output_is_terminal()) write_fd(STDOUT_FILENO, "\x1b[2J\x1b[H");
}

void cfg_console_set_color(uint8_t pc_color) {
  if (!output_is_terminal()) return;
  write_fd(STDOUT_FILENO, "\x1b[" + std::to_string(ansi_foreground[pc_color & 15]) + "m");
}

void cfg_console_reset_color() {
  if (output_is_terminal()) write_fd(STDOUT_FILENO, "\x1b[39m");
}

void cfg_console_write(std::string_view text) { write_fd(STDOUT_FILENO, text); }

void cfg_console_note(std::string_view text) { write_fd(STDERR_FILENO, text); }

cfg_read_result cfg_console_read_line(std::size_t max) {
  max = std::min(max, cfg_console_line_max);
  if (cfg_console_input_is_terminal() && enter_raw()) return read_raw_line(max);
  return read_plain_line(max);
}

void cfg_console_interrupt_exit() {
  restore_terminal();
  cfg_console_reset_color();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);
}

cfg_edit_result cfg_console_edit(std::string& line, int key, std::string& echo, std::size_t max) {
  switch (key) {
    case 13:
      echo += "\r\n";
      return cfg_edit_result::done;
    case 3:
      echo += "^C\r\n";
      return cfg_edit_result::interrupted;
    case 8:
    case 127:
      if (!line.empty()) {
        line.pop_back();
        echo += "\b \b";
      }
      return cfg_edit_result::typing;
    case cfg_console_key_esc:
      for (; !line.empty(); line.pop_back()) echo += "\b \b";
      return cfg_edit_result::typing;
    default:
      break;
  }
  bool printable = (key >= 32 && key < 127) || (key >= 128 && key <= 255);
  if (printable && line.size() < std::min(max, cfg_console_line_max)) {
    line += static_cast<char>(key);
    echo += cfg_keys_glyph(static_cast<uint8_t>(key));
  }
  return cfg_edit_result::typing;
}
