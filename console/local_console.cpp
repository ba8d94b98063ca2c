// The door's console layer over the host console.
#include "console/local_console.h"

#include <algorithm>

#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"

namespace {

// Two output paths share the host console's screen and cursor. The DOS path hands text straight to
// the host, while the console device acts on a few control characters itself, draws the rest as
// glyphs and scrolls at window_bottom. Positions count from 1 here and from 0 in the host;
// goto_xy, where_x and where_y convert.
constexpr int last_column = 80;

// The console device's output step, one character at a time.
void bios_write_char(uint8_t ch) {
  int column = where_x();
  int row = where_y();
  switch (ch) {
    case 7: dos_console_write("\a"); return;  // DOS sounds it; the cursor stays
    case 8: column = std::max(column - 1, 1); break;
    case 9: column = std::min((column + 8) & ~7, last_column); break;
    case 10:
      if (row == local_console.window_bottom) {
        scroll_window();
      } else {
        ++row;
      }
      break;
    case 13: column = 1; break;
    default:
      host_console_put_char(ch, local_console.text_attr);
      // Column 80 wraps at once; on the window's last row the text scrolls and the row number
      // stays.
      if (column == last_column) {
        column = 1;
        if (row >= local_console.window_bottom) {
          scroll_window();
        } else {
          ++row;
        }
      } else {
        ++column;
      }
      break;
  }
  // Places the cursor from the local values, wherever drawing or scrolling left it.
  goto_xy(column, row);
}

}  // namespace

void console_init() {
  // Comes before the OVCRT test, since the reset turns fast_console on again.
  local_console = local_console_state{};
  const auto ovcrt = host_getenv("OVCRT");
  if (ovcrt && !ovcrt->empty()) local_console.fast_console = false;
  // The screen height stands in for the EGA's row count, which only the
  // fast console path asks for.
  host_console_init(local_console.fast_console);
  if (local_console.fast_console) {
    // A 25-row screen gives 23; without the fast path the default stands.
    local_console.text_rows = static_cast<uint8_t>(host_console_rows() - 2);
  }
  // Needs the final text_rows.
  full_window();
  host_set_local_screen_writer(console_device_write);
  host_set_wait_hook(host_console_before_wait);
}

void local_write(const char* characters, std::size_t count) {
  host_console_write(std::string_view(characters, count));
}

void local_write(std::string_view text) { host_console_write(text); }

void dos_console_write(std::string_view text) { host_console_write(text); }

void dos_console_write_line(std::string_view text) {
  host_console_write(text);
  host_console_write("\r\n");
}

void console_device_write(std::string_view text) {
  for (const char c : text) bios_write_char(static_cast<uint8_t>(c));
}

void console_device_write_char(char ch) { bios_write_char(static_cast<uint8_t>(ch)); }

void console_device_write_line(std::string_view text) {
  console_device_write(text);
  console_device_write("\r\n");
}

bool local_key_pressed() {
  return local_console.pending_scan_code != 0 || host_console_key_available();
}

bool local_key_check_due() {
  return local_console.pending_scan_code != 0 || host_console_key_check_due();
}

uint8_t local_read_key() {
  // The second half of an extended key goes out before a new key is read: F1 comes as 0, then 59.
  if (local_console.pending_scan_code != 0) {
    const uint8_t scan = local_console.pending_scan_code;
    local_console.pending_scan_code = 0;
    return scan;
  }
  while (!host_console_key_available()) {
    // Without this the loop would never end, as no key can arrive.
    if (host_console_headless()) return 0;
    give_time_slice();
  }
  const console_key key = host_console_read_key();
  if (key.ch == 0) local_console.pending_scan_code = key.scan;
  return key.ch;
}

void goto_xy(int column, int row) { host_console_set_cursor(column - 1, row - 1); }
int where_x() { return host_console_cursor_x() + 1; }
int where_y() { return host_console_cursor_y() + 1; }
std::size_t local_wrap_index(std::string_view text) { return host_console_wrap_index(text); }

void full_window() {
  local_console.window_bottom = static_cast<uint8_t>(local_console.text_rows + 2);
}

void set_window_bottom(int row) {
  // Kept within the byte: 300 would otherwise wrap to 44.
  local_console.window_bottom = static_cast<uint8_t>(std::clamp(row, 1, 255));
}

void clear_window() {
  // A count of 0 asks for the whole region to be blanked, as in the BIOS scroll service.
  host_console_scroll_up(0, local_console.window_bottom - 1, 0, local_console.text_attr);
  goto_xy(1, 1);
}

void clear_to_line_end() {
  const int y = host_console_cursor_y();
  host_console_clear(host_console_cursor_x(), y, last_column - 1, y, local_console.text_attr);
}

void scroll_window() {
  host_console_scroll_up(0, local_console.window_bottom - 1, 1, local_console.text_attr);
}

void attr_bright() { local_console.text_attr = 15; }
// 0x70: background 7, foreground 0.
void attr_reverse() { local_console.text_attr = 112; }
// 0xf0: bit 7 is the blink bit.
void attr_flash() { local_console.text_attr = 240; }
