// The model on the sysop's terminal, through ncursesw (loaded on demand,
// console/curses_library.h).
#include "console/console_mirror.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "platform/write_all.h"

// Last: it brings the terminfo header, which defines a macro for every
// capability name.
#include "console/curses_library.h"

namespace {

// The library, once mirror_open has loaded it; nothing here runs before.
const curses_library* cx = nullptr;

// PC colour number to curses colour number (the PC counts blue-green-red).
constexpr std::array<int16_t, 8> curses_colour_of_pc = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

struct terminal_key {
  const char* capability;
  uint8_t scan;
};

constexpr terminal_key terminal_key_names[] = {
    {"kf1", 59}, {"kf2", 60}, {"kf3", 61}, {"kf4", 62}, {"kf5", 63},
    {"kf6", 64}, {"kf7", 65}, {"kf8", 66}, {"kf9", 67}, {"kf10", 68},
    {"kf11", scan_f11}, {"kf12", scan_f12},
    {"khome", scan_home}, {"kcuu1", scan_up}, {"kpp", scan_page_up},
    {"kcub1", scan_left}, {"kcuf1", scan_right}, {"kend", scan_end},
    {"kcud1", scan_down}, {"knp", scan_page_down}, {"kich1", scan_insert},
    {"kdch1", scan_delete},
};

// The glyphs are drawn as Unicode whatever locale the environment names.
void use_utf8_characters() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) {
    if (setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

const char* capability(const char* name) {
  char* s = cx->tigetstr_(name);
  return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// Empties a capability in the loaded description, so curses never sends it.
void blank_capability(const char* name) {
  char* s = cx->tigetstr_(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) s[0] = '\0';
}

int16_t colour_pair(console_mirror& m, int fg, int bg) {
  int16_t& pair = m.pair_of_colours[static_cast<size_t>(fg * 8 + bg)];
  if (pair == 0 && m.pairs_used + 1 < *cx->color_pairs_) {
    pair = static_cast<int16_t>(++m.pairs_used);
    cx->init_pair_(pair, static_cast<int16_t>(fg), static_cast<int16_t>(bg));
  }
  return pair;
}

void draw_cell(console_mirror& m, int x, int y, screen_cell cell) {
  attr_t attrs = A_NORMAL;
  int16_t pair = 0;
  const int fg = cell.attr & 0x0f;
  const int bg = (cell.attr >> 4) & 0x07;
  if (cx->has_colors_()) {
    int curses_fg = curses_colour_of_pc[static_cast<size_t>(fg & 7)];
    if (fg & 8) {
      if (*cx->colors_ >= 16) {
        curses_fg += 8;
      } else {
        attrs |= A_BOLD;
      }
    }
    pair = colour_pair(m, curses_fg, curses_colour_of_pc[static_cast<size_t>(bg)]);
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  if (cell.attr & 0x80) attrs |= A_BLINK;
  const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_unicode[cell.ch]), L'\0'};
  cchar_t cc;
  cx->setcchar_(&cc, glyph, attrs, pair, nullptr);
  if (cx->wmove_(*cx->stdscr_, y, x) != ERR) cx->wadd_wch_(*cx->stdscr_, &cc);
}

// No echo, no line editing, 8 bits; Ctrl-C, Ctrl-Z, Ctrl-\ and XON/XOFF are
// keys, not signals or flow control; CR stays CR. Output is left as it is.
void make_raw(int fd) {
  struct termios t {};
  if (tcgetattr(fd, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// Curses is set up writing to /dev/null: its start-up sequences (among them
// the switch to the alternate screen, blanked here for later) go nowhere, and
// only then is its descriptor pointed at the terminal.
bool start_curses_silently(console_mirror& m, int terminal_fd) {
  // A description that cannot be loaded, or cannot place the cursor, is no
  // use; asked first, because curses keeps memory of a screen it fails to make.
  int status = 0;
  if (cx->setupterm_(nullptr, terminal_fd, &status) != OK) return false;
  const bool can_position = capability("cup") != nullptr;
  cx->del_curterm_(*cx->cur_term_);
  if (!can_position) return false;
  use_utf8_characters();  // before curses looks at the locale
  const int out = dup(terminal_fd);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (out < 0 || null_fd < 0 || dup2(null_fd, out) < 0) {
    if (out >= 0) close(out);
    if (null_fd >= 0) close(null_fd);
    return false;
  }
  close(null_fd);
  FILE* stream = fdopen(out, "w");
  SCREEN* screen = stream != nullptr ? cx->newterm_(nullptr, stream, stdin) : nullptr;
  if (screen == nullptr) {
    if (stream != nullptr) {
      fclose(stream);
    } else {
      close(out);
    }
    return false;
  }
  blank_capability("smcup");
  blank_capability("rmcup");
  cx->doupdate_();
  dup2(terminal_fd, out);
  fcntl(out, F_SETFD, FD_CLOEXEC);
  m.screen = screen;
  m.stream = stream;
  m.out_fd = out;
  return true;
}

// Curses was started on /dev/null, so it takes the terminal for blank with
// the cursor at home, while the shell has left its lines there and the
// cursor anywhere. Unless the terminal is made so, those lines stay beside
// the model's picture, and the model's first row (which curses reaches
// without a move) lands on whatever row the shell left the cursor on.
// Written straight to the terminal ahead of the first picture, in one
// write: tputs hands its bytes over one at a time (for its padding).
std::string* tputs_out = nullptr;
int tputs_byte(int ch) {
  if (tputs_out != nullptr) *tputs_out += static_cast<char>(ch);
  return ch;
}

void clear_terminal(const console_mirror& m) {
  std::string bytes;
  tputs_out = &bytes;
  if (const char* clear = capability("clear")) {
    cx->tputs_(clear, 1, tputs_byte);
  } else {
    if (const char* cup = capability("cup")) cx->tputs_(cx->tiparm_(cup, 0, 0), 1, tputs_byte);
    if (const char* ed = capability("ed")) cx->tputs_(ed, 1, tputs_byte);
  }
  tputs_out = nullptr;
  (void)write_all(m.out_fd, bytes);
}

}  // namespace

bool mirror_open(console_mirror& m, int rows, int cols, int keyboard_fd, int terminal_fd) {
  if (cx == nullptr) cx = curses_library_loaded();
  if (cx == nullptr || !start_curses_silently(m, terminal_fd)) return false;
  m.terminal_fd = terminal_fd;
  // Curses read its modes from /dev/null; take them from the terminal now,
  // then make it raw and let curses keep that as the program's mode.
  cx->def_shell_mode_();
  make_raw(keyboard_fd);
  cx->nonl_();
  cx->def_prog_mode_();
  cx->resize_term_(rows, cols);
  if (cx->has_colors_()) cx->start_color_();
  cx->typeahead_(-1);  // keys waiting must not cut a drawing short: we read them
  cx->leaveok_(*cx->stdscr_, FALSE);
  cx->scrollok_(*cx->stdscr_, FALSE);
  m.active = true;
  m.terminal_rows = rows;
  m.terminal_columns = cols;
  m.full_redraw = true;
  m.clear_first = true;
  return true;
}

void mirror_add_terminal_keys(const console_mirror& m, key_decoder& keys) {
  if (!m.active) return;
  for (const terminal_key& k : terminal_key_names) {
    const char* s = capability(k.capability);
    if (s != nullptr) keys_add_terminal_sequence(keys, s, k.scan);
  }
}

void mirror_draw(console_mirror& m, const console_screen& s, int bells) {
  if (!m.active) return;
  const int rows = std::min(m.terminal_rows, s.rows);
  const int cols = std::min(m.terminal_columns, screen_columns);
  if (m.clear_first) {
    clear_terminal(m);
    m.clear_first = false;
  }
  if (m.full_redraw) cx->clearok_(*cx->curscr_, TRUE);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const size_t i = static_cast<size_t>(y * screen_columns + x);
      const screen_cell cell = screen_cell_at(s, x, y);
      if (!m.full_redraw && m.shown[i] == cell) continue;
      draw_cell(m, x, y, cell);
      m.shown[i] = cell;
    }
  }
  m.full_redraw = false;
  for (int i = 0; i < bells; ++i) cx->beep_();
  cx->wmove_(*cx->stdscr_, std::min(s.cursor_y, rows - 1), std::min(s.cursor_x, cols - 1));
  cx->wnoutrefresh_(*cx->stdscr_);
  cx->doupdate_();
}

void mirror_suspend(console_mirror& m) {
  if (m.active) cx->endwin_();
}

void mirror_resume(console_mirror& m) {
  // The next doupdate takes the terminal back into the program's mode.
  m.full_redraw = true;
}

void mirror_repaint(console_mirror& m) {
  m.full_redraw = true;
  m.clear_first = true;
}

void mirror_close(console_mirror& m, const console_screen& s, bool silently) {
  if (!m.active) return;
  // Curses' own ending goes nowhere: it would blank the terminal's last row
  // (the status line) to reset its colours. The terminal's mode is the
  // console's to put back.
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, m.out_fd);
    close(null_fd);
  }
  cx->endwin_();
  if (!silently) {
    // Plain colours, and the cursor on the row after the text, so that the
    // shell's prompt follows what was shown.
    const int fd = m.terminal_fd;
    if (const char* sgr0 = capability("sgr0")) (void)write_all(fd, sgr0);
    if (const char* op = capability("op")) (void)write_all(fd, op);
    const int row = std::min(s.cursor_y, m.terminal_rows - 1);
    if (const char* cup = capability("cup")) (void)write_all(fd, cx->tiparm_(cup, row, 0));
    if (s.cursor_x > 0) (void)write_all(fd, "\r\n");
  }
  cx->delscreen_(static_cast<SCREEN*>(m.screen));
  fclose(static_cast<FILE*>(m.stream));
  m = console_mirror{};
}
