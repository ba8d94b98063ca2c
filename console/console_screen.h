// The model of PC text-mode video memory that every local output path writes
// into: 80 columns by 25..50 rows of cells (a CP437 character and a PC
// attribute byte), the cursor, and a change counter that tells the mirror
// when to draw. Coordinates are 0-based, as the video BIOS takes them. It
// owns no global state (the console holds the one instance) and knows
// nothing of escape sequences or of the sysop's terminal.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int screen_columns = 80;
inline constexpr int screen_min_rows = 25;
inline constexpr int screen_max_rows = 50;
inline constexpr uint8_t screen_blank_attr = 7;  // light grey on black

struct screen_cell {
  uint8_t ch = ' ';
  uint8_t attr = screen_blank_attr;
  bool operator==(const screen_cell&) const = default;
};

struct console_screen {
  int rows = screen_min_rows;
  std::array<screen_cell, screen_columns * screen_max_rows> cells{};
  int cursor_x = 0;  // 0..79
  int cursor_y = 0;  // 0..rows-1
  // Bumped by every change of a cell or the cursor; the mirror draws when it
  // differs from the value it drew last.
  uint32_t changes = 0;
  // Bells rung since the mirror last looked.
  int bells = 0;
  // Only the cursor is kept: cells are neither written, cleared nor
  // scrolled. For a model that nothing will ever draw or read back.
  bool cursor_only = false;
};

// Blank cells in attribute 7, cursor home; rows is clamped to 25..50.
void screen_reset(console_screen& s, int rows);

// The cell at (x, y); a position off the screen reads as a blank.
screen_cell screen_cell_at(const console_screen& s, int x, int y);
// Ignored when (x, y) is off the screen.
void screen_put_cell(console_screen& s, int x, int y, screen_cell cell);

// Moves the cursor, clamped to the screen.
void screen_set_cursor(console_screen& s, int x, int y);

// Blanks the rectangle (left, top)..(right, bottom), inclusive, clipped to
// the screen; nothing when it is empty after clipping.
void screen_clear(console_screen& s, int left, int top, int right, int bottom, uint8_t attr);

// Moves rows top+lines..bottom up to top..bottom-lines across the whole width
// and blanks the freed rows in attr; lines 0, or more than the region holds,
// blanks the whole region (the video BIOS's scroll-up service).
void screen_scroll_up(console_screen& s, int top, int bottom, int lines, uint8_t attr);

void screen_ring_bell(console_screen& s);
