// The mirror: shows the screen model on the sysop's terminal with ncursesw,
// CP437 as Unicode and the sixteen PC colours, drawing only cells that
// changed. It owns the curses screen and the terminal's mode while it is
// open, and never uses the alternate screen, so the last picture stays
// after the program ends. When to draw, and the keyboard, are the console's.
#pragma once

#include <array>
#include <cstdint>

#include "console/console_keys.h"
#include "console/console_screen.h"

struct console_mirror {
  bool active = false;
  void* screen = nullptr;  // the curses SCREEN
  void* stream = nullptr;  // the FILE curses writes to
  int out_fd = -1;         // its descriptor: a copy of the terminal's
  int terminal_fd = -1;    // the sysop's terminal itself
  int terminal_rows = 0;
  int terminal_columns = 0;
  bool full_redraw = true;  // the terminal's picture is not known
  // Curses took the terminal for blank, cursor home: the first draw makes it so.
  bool clear_first = false;
  std::array<screen_cell, screen_columns * screen_max_rows> shown{};
  std::array<int16_t, 128> pair_of_colours{};  // curses pair per fg*8+bg; 0 = none yet
  int pairs_used = 0;
};

// Sets up curses on the sysop's terminal (keys read from `keyboard_fd`,
// drawn on `terminal_fd`; standard input and output, or the terminal the
// door opened itself), which the caller found to be a terminal of the
// given size: the terminal goes raw with signal keys off,
// and nothing is drawn before the first mirror_draw, which clears the
// terminal first (what the shell left there is no part of the model). False
// when the terminal description is unknown or cannot position the cursor;
// nothing is changed.
[[nodiscard]] bool mirror_open(console_mirror& m, int rows, int columns, int keyboard_fd, int terminal_fd);

// Adds the terminal's own key strings (function, cursor and editing keys).
void mirror_add_terminal_keys(const console_mirror& m, key_decoder& keys);

// Draws the cells of the model that changed since the last draw, the bells
// given, and the cursor.
void mirror_draw(console_mirror& m, const console_screen& s, int bells);

// Gives the terminal back in its normal mode (for a shell), and takes it
// again; the next draw repaints everything.
void mirror_suspend(console_mirror& m);
void mirror_resume(console_mirror& m);
// The next draw clears the terminal and draws every cell: what the terminal
// shows is not known (another program wrote there).
void mirror_repaint(console_mirror& m);

// Ends the mirror. Normally the last picture stays and the cursor goes below
// the model's cursor row; `silently` writes nothing at all (the terminal
// has become the caller's line, or is gone). The terminal's mode is left as
// it is: the caller puts the original back.
void mirror_close(console_mirror& m, const console_screen& s, bool silently);
