// The DOS ANSI console driver's semantics on the screen model.
#include "console/console_ansi.h"

#include <algorithm>
#include <string>

namespace {

// Turns a stream of output bytes into changes on the screen model, and a model back into bytes for
// an ANSI terminal. ansi_feed hands each byte to the current phase: text draws or moves the
// cursor, an ESC waits for '[', and a sequence gathers parameters until its final byte runs it.
// Phase, parameters, colours and saved position live in ansi_state, so what a byte does depends on
// those fed before it. ansi_repaint goes the other way and changes neither state nor model.
constexpr uint8_t esc = 27;

// SGR 30..37 / 40..47 name colours in ANSI order; the PC numbers them
// blue-green-red.
constexpr std::array<uint8_t, 8> pc_colour_of_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// The column is kept, so reaching the left edge takes a carriage return as well. On the bottom row
// the screen scrolls instead, with the current attribute for the freed row.
void line_feed(ansi_state& a, console_screen& s) {
  if (s.cursor_y >= s.rows - 1) {
    screen_scroll_up(s, 0, s.rows - 1, 1, ansi_attr(a));
    screen_set_cursor(s, s.cursor_x, s.rows - 1);
  } else {
    screen_set_cursor(s, s.cursor_x, s.cursor_y + 1);
  }
}

void clear_and_home(ansi_state& a, console_screen& s) {
  screen_clear(s, 0, 0, screen_columns - 1, s.rows - 1, ansi_attr(a));
  screen_set_cursor(s, 0, 0);
}

// Wraps at once, not on the next character: a glyph in the last column sends the cursor to column
// 0 and feeds a line, so one in the bottom right corner scrolls the screen.
void show_glyph(ansi_state& a, console_screen& s, uint8_t ch) {
  screen_put_cell(s, s.cursor_x, s.cursor_y, screen_cell{ch, ansi_attr(a)});
  if (s.cursor_x >= screen_columns - 1) {
    screen_set_cursor(s, 0, s.cursor_y);
    line_feed(a, s);
  } else {
    screen_set_cursor(s, s.cursor_x + 1, s.cursor_y);
  }
}

void text_byte(ansi_state& a, console_screen& s, uint8_t ch) {
  switch (ch) {
    case 0: return;
    case 7: screen_ring_bell(s); return;
    case 8: screen_set_cursor(s, s.cursor_x - 1, s.cursor_y); return;
    // Moves to the next multiple of 8 without writing cells: column 5 gives 13 & ~7 = 8, column 8
    // gives 16.
    case 9: screen_set_cursor(s, (s.cursor_x + 8) & ~7, s.cursor_y); return;
    case 10: line_feed(a, s); return;
    case 12: clear_and_home(a, s); return;
    case 13: screen_set_cursor(s, 0, s.cursor_y); return;
    case esc: a.phase = ansi_phase::escape; return;
    default: show_glyph(a, s, ch); return;
  }
}

// A parameter, with 0 and missing both meaning `fallback`.
int param_or(const ansi_state& a, int index, int fallback) {
  if (index >= a.param_count || a.params[static_cast<size_t>(index)] == 0) return fallback;
  return a.params[static_cast<size_t>(index)];
}

// Codes apply from left to right and unknown ones are skipped. "0;1;31" resets, sets bright, then
// maps 31 through entry 1 to PC colour 4, so ansi_attr gives 0x0C.
void sgr(ansi_state& a) {
  const int count = std::max(a.param_count, 1);  // "ESC[m" is SGR 0
  for (int i = 0; i < count; ++i) {
    const int p = i < a.param_count ? a.params[static_cast<size_t>(i)] : 0;
    if (p == 0) {
      a.foreground = 7;
      a.background = 0;
      a.bright = a.blink = a.reverse = false;
    } else if (p == 1) {
      a.bright = true;
    } else if (p == 5) {
      a.blink = true;
    } else if (p == 7) {
      a.reverse = true;
    } else if (p >= 30 && p <= 37) {
      a.foreground = pc_colour_of_ansi[static_cast<size_t>(p - 30)];
    } else if (p >= 40 && p <= 47) {
      a.background = pc_colour_of_ansi[static_cast<size_t>(p - 40)];
    }
  }
}

void execute_csi(ansi_state& a, console_screen& s, uint8_t final_byte) {
  const int n = param_or(a, 0, 1);
  switch (final_byte) {
    case 'H':
    // The row comes first and both count from 1: "ESC[5;10H" puts the cursor at x 9, y 4.
    case 'f': screen_set_cursor(s, param_or(a, 1, 1) - 1, param_or(a, 0, 1) - 1); return;
    case 'A': screen_set_cursor(s, s.cursor_x, s.cursor_y - n); return;
    case 'B': screen_set_cursor(s, s.cursor_x, s.cursor_y + n); return;
    case 'C': screen_set_cursor(s, s.cursor_x + n, s.cursor_y); return;
    case 'D': screen_set_cursor(s, s.cursor_x - n, s.cursor_y); return;
    case 'J':
      if (a.param_count > 0 && a.params[0] == 2) clear_and_home(a, s);
      return;
    case 'K': screen_clear(s, s.cursor_x, s.cursor_y, screen_columns - 1, s.cursor_y, ansi_attr(a)); return;
    case 'm': sgr(a); return;
    case 's':
      a.saved_x = s.cursor_x;
      a.saved_y = s.cursor_y;
      return;
    case 'u': screen_set_cursor(s, a.saved_x, a.saved_y); return;
    default: return;  // consumed and ignored
  }
}

void begin_csi(ansi_state& a) {
  a.phase = ansi_phase::csi;
  // Zeros are needed here: csi_byte builds each number on the value already stored, and param_or
  // reads 0 as missing.
  a.params.fill(0);
  a.param_count = 0;
  a.ignored = false;
}

void csi_byte(ansi_state& a, console_screen& s, uint8_t ch) {
  if (ch >= '0' && ch <= '9') {
    if (a.param_count == 0) a.param_count = 1;
    if (a.param_count <= ansi_max_params) {
      int& p = a.params[static_cast<size_t>(a.param_count - 1)];
      p = std::min(p * 10 + (ch - '0'), ansi_max_value);
    }
  } else if (ch == ';') {
    if (a.param_count == 0) a.param_count = 1;  // ";5H": the first one is missing
    // The count can go one past ansi_max_params and stays there, so digits of surplus parameters
    // are dropped instead of running into the last stored one.
    if (a.param_count <= ansi_max_params) ++a.param_count;
  } else if ((ch >= 0x3a && ch <= 0x3f) || (ch >= 0x20 && ch <= 0x2f)) {
    a.ignored = true;  // private markers, sub-parameters, intermediates
  } else if (ch >= 0x40 && ch <= 0x7e) {
    // Takes back that extra step, so that sgr does not index past the array.
    a.param_count = std::min(a.param_count, ansi_max_params);
    a.phase = ansi_phase::text;
    if (!a.ignored) execute_csi(a, s, ch);
  } else {
    // Not part of any sequence: the sequence is abandoned and the byte acts.
    a.phase = ansi_phase::text;
    // The phase must be text before this call, since text_byte may change it: an ESC here begins a
    // new sequence.
    text_byte(a, s, ch);
  }
}

}  // namespace

uint8_t ansi_attr(const ansi_state& a) {
  uint8_t fg = a.foreground;
  uint8_t bg = a.background;
  // Only the colours swap, not the bright bit: bright light grey on black, reversed, gives 0x78.
  if (a.reverse) std::swap(fg, bg);
  return static_cast<uint8_t>((a.blink ? 0x80 : 0) | (bg << 4) | (a.bright ? 0x08 : 0) | fg);
}

void ansi_feed(ansi_state& a, console_screen& s, std::string_view bytes) {
  for (const char c : bytes) {
    const auto ch = static_cast<uint8_t>(c);
    switch (a.phase) {
      case ansi_phase::text: text_byte(a, s, ch); break;
      case ansi_phase::escape:
        if (ch == '[') {
          begin_csi(a);
        } else {
          // A lone ESC is an ordinary character of the screen.
          a.phase = ansi_phase::text;
          show_glyph(a, s, esc);
          // ESC ESC '[' thus shows one ESC and still begins a sequence with the second.
          text_byte(a, s, ch);
        }
        break;
      case ansi_phase::csi: csi_byte(a, s, ch); break;
    }
  }
}

namespace {

void append_number(std::string& out, int n) { out += std::to_string(n); }

// The colours as the door writes them: a reset, then only what differs
// from light grey on black (which a terminal may show in its own default
// colours).
void append_colours(std::string& out, uint8_t fg, uint8_t bg, bool bright, bool blink, bool reverse) {
  out += "\x1b[0";
  if (bright) out += ";1";
  if (fg != 7) {
    out += ";3";
    append_number(out, pc_colour_of_ansi[static_cast<size_t>(fg & 7)]);  // the order maps both ways
  }
  if (blink) out += ";5";
  if (bg != 0) {
    out += ";4";
    append_number(out, pc_colour_of_ansi[static_cast<size_t>(bg & 7)]);
  }
  if (reverse) out += ";7";
  out += 'm';
}

// Reverse is passed as false because ansi_attr has already swapped the colours in a cell's
// attribute.
void append_attr(std::string& out, uint8_t attr) {
  append_colours(out, attr & 7, (attr >> 4) & 7, (attr & 0x08) != 0, (attr & 0x80) != 0, false);
}

void append_position(std::string& out, int x, int y) {
  out += "\x1b[";
  append_number(out, y + 1);
  out += ';';
  append_number(out, x + 1);
  out += 'H';
}

}  // namespace

std::string ansi_repaint(const ansi_screen& a) {
  const console_screen& s = a.screen;
  std::string out = "\x1b[0m\x1b[2J";
  const screen_cell blank{};
  // Tracks the colours last sent, across rows too, so a colour sequence goes out only when the
  // attribute changes.
  uint8_t attr = blank.attr;
  for (int y = 0; y < s.rows; ++y) {
    const int width = y == s.rows - 1 ? screen_columns - 1 : screen_columns;
    // Trailing blanks are trimmed because the opening clear has already drawn them.
    int end = width;
    while (end > 0 && screen_cell_at(s, end - 1, y) == blank) --end;
    if (end == 0) continue;
    append_position(out, 0, y);
    for (int x = 0; x < end; ++x) {
      const screen_cell cell = screen_cell_at(s, x, y);
      if (cell.attr != attr) {
        append_attr(out, cell.attr);
        attr = cell.attr;
      }
      out += static_cast<char>(cell.ch < 32 ? ' ' : cell.ch);
    }
  }
  append_position(out, s.cursor_x, s.cursor_y);
  const ansi_state& c = a.ansi;
  // Sent from the state, not from a cell, so that reverse stays a separate setting.
  append_colours(out, c.foreground, c.background, c.bright, c.blink, c.reverse);
  return out;
}
