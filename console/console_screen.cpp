// The screen model: cells, cursor, clearing and scrolling.
#include "console/console_screen.h"

#include <algorithm>

namespace {

// Edits a console_screen the caller owns: cells, cursor and bell count, bumping the change counter
// so that a drawer can tell its picture is stale. Single cells off the screen are refused,
// rectangles are clipped and the cursor is clamped. Scrolling copies the surviving rows up, then
// clears the freed ones.
bool on_screen(const console_screen& s, int x, int y) {
  return x >= 0 && x < screen_columns && y >= 0 && y < s.rows;
}

// Unchecked: callers clip or test the position first.
screen_cell& cell_ref(console_screen& s, int x, int y) {
  return s.cells[static_cast<size_t>(y * screen_columns + x)];
}

}  // namespace

void screen_reset(console_screen& s, int rows) {
  const uint32_t changes = s.changes;
  const bool cursor_only = s.cursor_only;
  s = console_screen{};
  s.cursor_only = cursor_only;
  s.rows = std::clamp(rows, screen_min_rows, screen_max_rows);
  s.changes = changes + 1;
}

screen_cell screen_cell_at(const console_screen& s, int x, int y) {
  if (!on_screen(s, x, y)) return screen_cell{};
  return s.cells[static_cast<size_t>(y * screen_columns + x)];
}

void screen_put_cell(console_screen& s, int x, int y, screen_cell cell) {
  if (s.cursor_only || !on_screen(s, x, y)) return;
  cell_ref(s, x, y) = cell;
  ++s.changes;
}

void screen_set_cursor(console_screen& s, int x, int y) {
  s.cursor_x = std::clamp(x, 0, screen_columns - 1);
  s.cursor_y = std::clamp(y, 0, s.rows - 1);
  ++s.changes;
}

void screen_clear(console_screen& s, int left, int top, int right, int bottom, uint8_t attr) {
  if (s.cursor_only) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, screen_columns - 1);
  bottom = std::min(bottom, s.rows - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) cell_ref(s, x, y) = screen_cell{' ', attr};
  }
  ++s.changes;
}

void screen_scroll_up(console_screen& s, int top, int bottom, int lines, uint8_t attr) {
  if (s.cursor_only) return;
  top = std::max(top, 0);
  bottom = std::min(bottom, s.rows - 1);
  if (top > bottom) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) {
    screen_clear(s, 0, top, screen_columns - 1, bottom, attr);
    return;
  }
  // Whole rows at a time: scrolling is on the path of every line of output.
  std::copy(&cell_ref(s, 0, top + lines), &cell_ref(s, 0, bottom) + screen_columns, &cell_ref(s, 0, top));
  screen_clear(s, 0, bottom - lines + 1, screen_columns - 1, bottom, attr);
}

void screen_ring_bell(console_screen& s) {
  // Bounded, so that a flood of bells cannot pile up a long beep loop.
  if (s.bells < 8) ++s.bells;
  ++s.changes;
}
