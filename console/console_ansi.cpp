// The DOS ANSI console driver's semantics on the screen model.
#include "console/console_ansi.h"

#include <algorithm>
#include <string>

#include "platform/byte_scan.h"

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

// The bytes the text phase acts on; every other byte is shown as its glyph.
constexpr uint32_t acted_on = (1u << 0) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) |
                              (1u << 12) | (1u << 13) | (1u << esc);

bool plain_glyph(uint8_t ch) { return ch >= 32 || (acted_on & (1u << ch)) == 0; }

// How many of the n bytes at p are plain glyphs before the first that is
// not. (Byte by byte: the runs of ANSI art are mostly shorter than a word.)
size_t plain_run(const uint8_t* p, size_t n) {
  size_t k = 0;
  while (k < n && plain_glyph(p[k])) ++k;
  return k;
}

// A run of plain glyphs, as show_glyph shows them one by one: a row's
// stretch at a time, wrapping (and scrolling) at the last column.
void show_glyphs(ansi_state& a, console_screen& s, const uint8_t* run, size_t count) {
  const uint8_t attr = ansi_attr(a);
  while (count > 0) {
    const int x = s.cursor_x;
    const size_t room = static_cast<size_t>(screen_columns - x);
    const size_t n = std::min(count, room);
    if (!s.cursor_only) {
      screen_cell* cell = &s.cells[static_cast<size_t>(s.cursor_y * screen_columns + x)];
      for (size_t k = 0; k < n; ++k) cell[k] = screen_cell{run[k], attr};
      ++s.changes;
    }
    run += n;
    count -= n;
    if (n == room) {
      screen_set_cursor(s, 0, s.cursor_y);
      line_feed(a, s);
    } else {
      s.cursor_x = x + static_cast<int>(n);  // short of the last column
      ++s.changes;
    }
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

// Takes a sequence's parameter bytes, separators and markers from p[j] on
// into its parameters; the index of the first byte that is none of them
// (the final byte, or one that abandons the sequence), or `size`. Inlined:
// it runs for every sequence of the output.
[[gnu::always_inline]] inline size_t take_parameters(ansi_state& a, const uint8_t* p, size_t j, size_t size) {
  int count = a.param_count;
  bool ignored = a.ignored;
  for (; j < size; ++j) {
    const uint8_t ch = p[j];
    if (static_cast<uint8_t>(ch - '0') <= 9) {
      if (count == 0) count = 1;
      if (count <= ansi_max_params) {
        int& v = a.params[static_cast<size_t>(count - 1)];
        v = std::min(v * 10 + (ch - '0'), ansi_max_value);
      }
    } else if (ch == ';') {
      if (count == 0) count = 1;  // ";5H": the first one is missing
      if (count <= ansi_max_params) ++count;
    } else if ((ch >= 0x3a && ch <= 0x3f) || (ch >= 0x20 && ch <= 0x2f)) {
      ignored = true;  // private markers, sub-parameters, intermediates
    } else {
      break;
    }
  }
  a.param_count = count;
  a.ignored = ignored;
  return j;
}

bool csi_final(uint8_t ch) { return ch >= 0x40 && ch <= 0x7e; }

// The byte that ends a sequence: its final byte, or one that abandons it.
[[gnu::always_inline]] inline void csi_end(ansi_state& a, console_screen& s, uint8_t ch) {
  a.phase = ansi_phase::text;
  if (csi_final(ch)) {
    a.param_count = std::min(a.param_count, ansi_max_params);
    if (!a.ignored) execute_csi(a, s, ch);
  } else {
    // Not part of any sequence: the sequence is abandoned and the byte acts.
    text_byte(a, s, ch);
  }
}

// ---- The cursor alone, for ansi_cursor_run -------------------------------------

int clamped(int v, int high) { return std::clamp(v, 0, high); }

// The final bytes whose sequences move the cursor or keep it (save, restore).
bool moves_cursor(uint8_t final_byte) {
  switch (final_byte) {
    case 'H': case 'f': case 'A': case 'B': case 'C': case 'D': case 'J': case 's': case 'u': return true;
    default: return false;
  }
}

// A text byte's move of the cursor, as text_byte makes it (not for glyphs).
void cursor_after_control(ansi_state& a, ansi_cursor& c, uint8_t ch) {
  switch (ch) {
    case 8: c.x = clamped(c.x - 1, screen_columns - 1); return;
    case 9: c.x = clamped((c.x + 8) & ~7, screen_columns - 1); return;
    case 10: c.y = std::min(c.y + 1, c.rows - 1); return;
    case 12: c.x = c.y = 0; return;
    case 13: c.x = 0; return;
    case esc: a.phase = ansi_phase::escape; return;
    default: return;  // NUL, BEL
  }
}

// A sequence's move of the cursor (and its colours), as execute_csi makes it.
void cursor_after_csi(ansi_state& a, ansi_cursor& c, uint8_t final_byte) {
  const int n = param_or(a, 0, 1);
  const int right = screen_columns - 1;
  const int bottom = c.rows - 1;
  switch (final_byte) {
    case 'H':
    case 'f':
      c.x = clamped(param_or(a, 1, 1) - 1, right);
      c.y = clamped(param_or(a, 0, 1) - 1, bottom);
      return;
    case 'A': c.y = clamped(c.y - n, bottom); return;
    case 'B': c.y = clamped(c.y + n, bottom); return;
    case 'C': c.x = clamped(c.x + n, right); return;
    case 'D': c.x = clamped(c.x - n, right); return;
    case 'J':
      if (a.param_count > 0 && a.params[0] == 2) c.x = c.y = 0;
      return;
    case 's':
      a.saved_x = c.x;
      a.saved_y = c.y;
      return;
    case 'u':
      c.x = clamped(a.saved_x, right);
      c.y = clamped(a.saved_y, bottom);
      return;
    default: return;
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
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t i = 0; i < size; ++i) {
    const uint8_t ch = p[i];
    switch (a.phase) {
      case ansi_phase::text:
        if (plain_glyph(ch)) {
          const size_t end = i + 1 + plain_run(p + i + 1, size - i - 1);
          show_glyphs(a, s, p + i, end - i);
          i = end - 1;
        } else if (ch == esc && i + 1 < size && p[i + 1] == '[') {
          // A whole sequence in one go, where the bytes hold it.
          begin_csi(a);
          const size_t end = take_parameters(a, p, i + 2, size);
          if (end < size) csi_end(a, s, p[end]);
          i = end < size ? end : size - 1;
        } else {
          text_byte(a, s, ch);
        }
        break;
      case ansi_phase::escape:
        if (ch == '[') {
          begin_csi(a);
        } else {
          // A lone ESC is an ordinary character of the screen.
          a.phase = ansi_phase::text;
          show_glyph(a, s, esc);
          text_byte(a, s, ch);
        }
        break;
      case ansi_phase::csi: {
        const size_t end = take_parameters(a, p, i, size);
        if (end < size) csi_end(a, s, p[end]);
        i = end < size ? end : size - 1;
        break;
      }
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

size_t ansi_cursor_run(ansi_state& a, ansi_cursor& c, std::string_view bytes) {
  constexpr int last = screen_columns - 1;
  c.x = clamped(c.x, last);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = p[i];
    if (ch == esc && a.phase == ansi_phase::text && i + 1 < bytes.size() && p[i + 1] == '[') {
      // A whole sequence that moves nothing (colours, mostly) is passed
      // over unparsed: nothing that keeps only a cursor reads the colours.
      // Its parameters, separators, markers and intermediates: 0x20..0x3f.
      const size_t end = i + 2 + block_run(p + i + 2, bytes.size() - i - 2, 0x20);
      if (end < bytes.size() && csi_final(p[end]) && !moves_cursor(p[end])) {
        i = end;
        continue;
      }
      // Any other is begun here, and taken as the bytes after "[" come.
      begin_csi(a);
      i += 2;
      if (i == bytes.size()) break;
      ch = p[i];
    }
    if (a.phase == ansi_phase::escape) {
      a.phase = ansi_phase::text;
      if (ch == '[') {
        begin_csi(a);
        continue;
      }
      // A lone ESC is shown as a glyph before the byte behind it acts.
      if (c.x == last) return i;
      ++c.x;
    } else if (a.phase == ansi_phase::csi) {
      const size_t end = take_parameters(a, p, i, bytes.size());
      if (end >= bytes.size()) break;
      i = end;
      ch = p[i];
      a.phase = ansi_phase::text;
      if (csi_final(ch)) {
        a.param_count = std::min(a.param_count, ansi_max_params);
        if (!a.ignored) cursor_after_csi(a, c, ch);
        continue;
      }
    }
    if (plain_glyph(ch)) {
      // A run of glyphs: the one that lands in the last column, if any.
      const size_t end = i + 1 + plain_run(p + i + 1, bytes.size() - i - 1);
      const size_t room = static_cast<size_t>(last - c.x);
      if (end - i > room) return i + room;
      c.x += static_cast<int>(end - i);
      i = end - 1;
    } else {
      cursor_after_control(a, c, ch);
    }
  }
  return std::string_view::npos;
}

size_t ansi_wrap_index(const ansi_state& state, int x, std::string_view bytes) {
  ansi_state a = state;
  ansi_cursor c{x, 0, screen_min_rows};
  return ansi_cursor_run(a, c, bytes);
}
