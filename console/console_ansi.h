// The interpreter of the DOS output path: bytes written to standard output
// as a DOS ANSI console driver takes them (cursor position and moves, erase
// screen and line, colours, save and restore), applied to the screen model.
// It owns the parse state and the current colours, which live across writes
// so that a sequence may be split anywhere; drawing is the mirror's. The
// way back is here too: the bytes that paint a model on an ANSI terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_screen.h"

// Bounds on what a sequence can carry, so that hostile input stays cheap:
// parameters beyond the count are dropped, values beyond the cap are capped.
inline constexpr int ansi_max_params = 16;
inline constexpr int ansi_max_value = 9999;

enum class ansi_phase : uint8_t { text, escape, csi };

struct ansi_state {
  ansi_phase phase = ansi_phase::text;
  std::array<int, ansi_max_params> params{};
  int param_count = 0;   // parameters begun so far
  bool ignored = false;  // private marker or intermediate: consume, do nothing
  // The colours set by SGR; the cell attribute is made from them.
  uint8_t foreground = 7;  // PC colour 0..7
  uint8_t background = 0;  // PC colour 0..7
  bool bright = false;
  bool blink = false;
  bool reverse = false;
  int saved_x = 0;
  int saved_y = 0;
};

// The PC attribute byte that text is written with now.
uint8_t ansi_attr(const ansi_state& a);

// Interprets the bytes, in order, onto the screen.
void ansi_feed(ansi_state& a, console_screen& s, std::string_view bytes);

// Where the bytes, written from column x (0-based) with the interpreter in
// state `a`, would show a glyph in the last column, the glyph that wraps
// the cursor onto the next row: its index in `bytes`, or npos when none
// would. Columns are counted as ansi_feed moves the cursor: sequences and
// controls take none of their own, cursor moves and carriage returns count.
[[nodiscard]] size_t ansi_wrap_index(const ansi_state& a, int x, std::string_view bytes);

// The cursor of a screen with `rows` rows, without its cells.
struct ansi_cursor {
  int x = 0;
  int y = 0;
  int rows = screen_min_rows;
};
// Runs the bytes on the interpreter and a cursor alone, as ansi_feed runs
// them on a screen whose cells are not kept (cursor_only), up to the glyph
// that would wrap: its index, with the state and cursor as they stood
// there; npos when none would, the state and cursor then as after them all.
// The colours are left as they were (nothing that keeps only a cursor
// reads them), and so are the parameters of a sequence that ended.
size_t ansi_cursor_run(ansi_state& a, ansi_cursor& c, std::string_view bytes);

// A screen as an ANSI terminal shows it: the cells and the interpreter's
// state (colours, a sequence begun), so that a copy can be put back whole.
struct ansi_screen {
  ansi_state ansi;
  console_screen screen;
};

// The bytes that bring an ANSI terminal showing anything to this screen:
// plain colours and a clear, each row that holds something with its colours
// (the bottom row's last column is left out, since writing there makes
// some terminals scroll), then the cursor and the current colours.
// Characters below 32 go as blanks: a terminal would act on them.
[[nodiscard]] std::string ansi_repaint(const ansi_screen& a);
