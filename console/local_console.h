// The door's console on the sysop's screen: the DOS path (ANSI interpreted)
// for the caller's output as the sysop sees it, the console device (one
// attribute, its own scrolling window) for the status line and notices, the
// keyboard with extended keys as 0 then a scan code, and the cursor, window
// and attribute operations, counted from 1. Owns text_rows, the window and
// the attribute; the screen itself is the host console's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct local_console_state {
  uint8_t text_rows = 23;        // rows of caller text; the two below are the status line's
  uint8_t window_bottom = 25;    // last row of the console device's window
  uint8_t text_attr = 7;         // attribute of the console device, clear and scroll
  uint8_t pending_scan_code = 0;  // second half of an extended key; 0 = none
  bool fast_console = true;       // off with OVCRT set
};

inline local_console_state local_console;

// ---- Start-up ------------------------------------------------------------------
// Sets up the host console (rows from the terminal unless OVCRT is set),
// text_rows as its height less two, the whole screen as window, and routes
// the host layer's sysop-only messages to the console device.
void console_init();

// ---- Writing -------------------------------------------------------------------
// The DOS path: the text as a DOS ANSI console driver shows it.
void local_write(const char* characters, std::size_t count);
void local_write(std::string_view text);
// dos_console, the text file on standard output: the same path.
void dos_console_write(std::string_view text);
void dos_console_write_line(std::string_view text = {});  // text, CR LF

// console_device: the BIOS writer, shown at once. Only BEL, BS, TAB, LF and
// CR act; every other byte, ESC included, is shown as its glyph in text_attr.
void console_device_write(std::string_view text);
void console_device_write_char(char ch);
void console_device_write_line(std::string_view text = {});  // text, CR LF

// ---- Keyboard ------------------------------------------------------------------
// A key is waiting, or the scan code of an extended key is still to come.
[[nodiscard]] bool local_key_pressed();
// For output, which runs far more often than anybody types: whether
// local_key_pressed is worth asking now (host_console_key_check_due).
[[nodiscard]] bool local_key_check_due();
// The next key; an extended key comes as 0, then its scan code on the next
// call. Waits for a key; with no sysop terminal (headless) it returns 0 at
// once, which the callers take as an extended key that does nothing.
[[nodiscard]] uint8_t local_read_key();

// ---- Cursor and window ---------------------------------------------------------
void goto_xy(int column, int row);  // clamped to the screen
[[nodiscard]] int where_x();
[[nodiscard]] int where_y();
// Where the text, written on the DOS path now, would put a character in
// the last column and wrap: its index, or npos. Columns are counted as the
// screen counts them (escape sequences take none).
[[nodiscard]] std::size_t local_wrap_index(std::string_view text);
void full_window();                // window_bottom := text_rows + 2
void set_window_bottom(int row);
void clear_window();               // rows 1..window_bottom, cursor to 1,1
void clear_to_line_end();          // cursor stays
void scroll_window();              // rows 2..window_bottom up by one
void attr_bright();                // 15: bright white on black
void attr_reverse();               // 112: black on light grey
void attr_flash();                 // 240: black on white, blinking
