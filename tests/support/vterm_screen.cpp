// A terminal program's screen through libvterm.
#include "tests/support/vterm_screen.h"

#include <cstdint>

// Built only with the end-to-end suites, which cannot do without it: a
// build that lost the header stops here instead of making tests that can
// only fail.
#if __has_include(<vterm.h>)
#include <vterm.h>
#define OST_HAVE_VTERM 1
#else
#error "libvterm's header vterm.h is missing: install libvterm-dev, or configure with -DOST_E2E=OFF"
#endif

namespace {

// Splits the code point into groups of six bits behind a lead byte that tells the length. U+2588
// takes the third branch: 0xe0 | 2, 0x80 | 0x16 and 0x80 | 0x08 give the bytes e2 96 88.
[[maybe_unused]] void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

#if OST_HAVE_VTERM
int palette_index(const VTermColor& c, bool foreground) {
  // A default colour also carries a concrete value in the same struct, so its flag has to be
  // tested first; otherwise it would come out as an index or as -2.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: none of our programs sends one
}
#endif

}  // namespace

vterm_screen::vterm_screen(int rows, int columns, bool alternate_screen) : rows_(rows), columns_(columns) {
#if OST_HAVE_VTERM
  VTerm* vt = vterm_new(rows_, columns_);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  if (alternate_screen) vterm_screen_enable_altscreen(screen, 1);
  // libvterm needs a reset before its first input. The hard reset also clears the screen, so cells
  // can be read before anything is written.
  vterm_screen_reset(screen, 1);
  vterm_ = vt;
#else
  (void)alternate_screen;
#endif
}

vterm_screen::~vterm_screen() {
#if OST_HAVE_VTERM
  if (vterm_ != nullptr) vterm_free(static_cast<VTerm*>(vterm_));
#endif
}

bool vterm_screen::available() { return OST_HAVE_VTERM != 0; }

void vterm_screen::write(std::string_view utf8) {
#if OST_HAVE_VTERM
  vterm_input_write(static_cast<VTerm*>(vterm_), utf8.data(), utf8.size());
#else
  (void)utf8;
#endif
}

std::string vterm_screen::take_answers() {
  std::string answers;
#if OST_HAVE_VTERM
  // Reading takes the bytes out of the emulator, in pieces of up to 256 until none are left, so an
  // answer is handed over once.
  char buffer[256];
  size_t n;
  while ((n = vterm_output_read(static_cast<VTerm*>(vterm_), buffer, sizeof buffer)) > 0) answers.append(buffer, n);
#endif
  return answers;
}

pty_cell vterm_screen::cell(int row, int column) const {
  pty_cell result;
#if OST_HAVE_VTERM
  VTermScreen* screen = vterm_obtain_screen(static_cast<VTerm*>(vterm_));
  VTermScreenCell c{};
  // A position outside the screen gives the default cell: empty text, not " ", with both colours
  // at -1.
  if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &c)) return result;
  result.text.clear();
  // A cell may hold a base character followed by combining ones. The list ends at a zero or at the
  // array's full length, and a blank cell has no characters at all, hence the space put in below.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(result.text, c.chars[i]);
  if (result.text.empty()) result.text = " ";
  result.foreground = palette_index(c.fg, true);
  result.background = palette_index(c.bg, false);
  result.bold = c.attrs.bold != 0;
  result.blink = c.attrs.blink != 0;
  result.reverse = c.attrs.reverse != 0;
#else
  (void)row;
  (void)column;
#endif
  return result;
}

std::string vterm_screen::row_text(int row) const {
  std::string out;
  // A blank cell adds one space, so a byte offset equals the column as long as the row is plain
  // ASCII; a box-drawing character takes three bytes and shifts what follows.
  for (int column = 0; column < columns_; ++column) out += cell(row, column).text;
  return out;
}

int vterm_screen::cursor_row() const {
#if OST_HAVE_VTERM
  VTermPos pos{};
  // The cursor belongs to libvterm's state layer, not to its screen layer, and is counted from 0.
  vterm_state_get_cursorpos(vterm_obtain_state(static_cast<VTerm*>(vterm_)), &pos);
  return pos.row;
#else
  return -1;
#endif
}

int vterm_screen::cursor_column() const {
#if OST_HAVE_VTERM
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(static_cast<VTerm*>(vterm_)), &pos);
  return pos.col;
#else
  return -1;
#endif
}
