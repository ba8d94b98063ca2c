// The screen of a terminal program, for end-to-end tests, through libvterm
// (a terminal emulator we do not write): UTF-8 in; the glyphs, colours and
// attributes of its cells, its rows and its cursor out; and the answers it
// gives to device queries. Owns the emulator. Where libvterm is not
// available, available() says so and the screen stays blank.
#pragma once

#include <string>
#include <string_view>

struct pty_cell {
  std::string text;      // UTF-8; a blank cell is " "
  int foreground = -1;   // palette index, -1 for the terminal's default
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class vterm_screen {
 public:
  // With `alternate_screen`, a switch to the alternate screen shows.
  vterm_screen(int rows, int columns, bool alternate_screen = false);
  ~vterm_screen();
  vterm_screen(const vterm_screen&) = delete;
  vterm_screen& operator=(const vterm_screen&) = delete;

  static bool available();
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  void write(std::string_view utf8);
  // What the emulator has answered since the last call.
  std::string take_answers();

  pty_cell cell(int row, int column) const;
  std::string row_text(int row) const;  // 0-based; trailing blanks kept
  int cursor_row() const;               // -1 without libvterm
  int cursor_column() const;

 private:
  int rows_;
  int columns_;
  void* vterm_ = nullptr;
};
