// The output channel. emit's order matters: the cancel mark first, then the
// sysop's keyboard, the split near the bottom (each piece through the whole
// writer), and only then the caller, the capture, the printer and the local
// screen, so that every destination sees the same bytes in the same order.
#include "output/output.h"

#include <algorithm>
#include <array>
#include <string>

#include "comm/serial.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsys_state.h"
#include "bbs/printer_copy.h"
#include "files/helpers.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "console/local_console.h"
#include "output/macros.h"
#include "state/output_state.h"
#include "state/terminal_hooks.h"

namespace {

constexpr size_t type_ahead_max = 128;
constexpr char ctrl_k = 11;
constexpr uint8_t drop_key = 227;
constexpr int run_time_disk_write = 101;

// A key the sysop typed while output runs: a function key, the cancel key,
// or a key for the line input to find later. A full type-ahead drops it.
void take_local_key() {
  if (!local_key_check_due() || !local_key_pressed()) return;
  uint8_t key = local_read_key();
  if (key == 0) {
    hook_extended_key(local_read_key());
  } else if (key == ctrl_k) {
    cancel_output();
  } else if (key != drop_key && input.type_ahead.size() < type_ahead_max) {
    input.type_ahead += static_cast<char>(key);
  }
}

void write_capture(std::string_view text) {
  text_file& f = output.capture;
  uint16_t result = text_write(f, text);
  if (result == 0) result = text_flush(f);
  if (result == 0 && !f.write_failed) return;
  // The report goes through emit again: it must not meet the capture.
  door_run.debug_capture = false;
  run_time_error(run_time_disk_write);
}

bool shown_locally() {
  return image_flag(pcbsys.image, pcbsys_display_flag) && serial.local_display;
}

// Where the last sequence in the text that places the cursor (a cursor
// position, a cleared screen) begins; npos when there is none.
size_t last_placing_sequence(std::string_view text) {
  size_t found = std::string_view::npos;
  for (size_t at = text.find('\x1b'); at != std::string_view::npos; at = text.find('\x1b', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '[') continue;
    size_t end = at + 2;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           static_cast<unsigned char>(text[end]) <= 0x3F) {
      ++end;
    }
    if (end < text.size() && (text[end] == 'H' || text[end] == 'f' || text[end] == 'J')) found = at;
  }
  return found;
}

void show_locally(std::string_view text, int column, int row) {
  int rows = local_console.text_rows;
  if (sysop_status.status_shown && row > rows) {
    // Back into the caller's window; the LF scrolls it, not the status rows.
    goto_xy(column, rows);
    console_device_write("\n");
  }
  if (text.front() == '\n') {
    console_device_write("\n");
    return;
  }
  if (text.front() == '\a' && pcbsys.image[pcbsys_alarm_flag] == ' ') text.remove_prefix(1);
  if (text.empty()) return;
  if (text.front() == '\r') {
    output.current_line.clear();
  } else if (const size_t placed = last_placing_sequence(text); placed != std::string_view::npos) {
    // The line now begins where the cursor was placed: a redraw repeats
    // that place, never the screen drawn before it.
    output.current_line = text.substr(placed, current_line_max);
  } else {
    output.current_line.append(text);
    if (output.current_line.size() > current_line_max) output.current_line.resize(current_line_max);
  }
  if (static_cast<int>(text.size()) + column > 79) {
    dos_console_write(text);
  } else {
    local_write(text.data(), text.size());
  }
}

}  // namespace

void emit(std::string_view whole) {
  // A copy of its own (on the stack: this runs for every piece of output),
  // since a sysop's key or a cancel on the way may rewrite the text given.
  std::array<char, output_text_max> copy;
  const size_t size = std::min(whole.size(), output_text_max);
  std::copy_n(whole.data(), size, copy.data());
  std::string_view text(copy.data(), size);
  if (output.line_count > line_count_cancelled_above) {
    output.line_count = line_count_redraw;
    displn("^K");
  }
  take_local_key();
  if (text.empty()) return;

  // The character that would land in the last column goes by itself, so
  // that the status rows below can be kept clear of the wrap. Columns are
  // counted as the screen counts them: an escape sequence takes none.
  int column = where_x();
  int row = where_y();
  while (row > local_console.text_rows - 3 && text.size() >= 2) {
    const size_t n = local_wrap_index(text);
    if (n >= text.size()) break;
    disp_raw(text.substr(0, n));
    disp_char(text[n]);
    text.remove_prefix(n + 1);
    if (text.empty()) return;
    column = where_x();
    row = where_y();
  }

  if (!door_run.local_caller) com_send(text);
  if (door_run.debug_capture) write_capture(text);
  if (printer_copy.on) print_text(text);
  if (shown_locally()) show_locally(text, column, row);
}

void emit_to_caller(std::string_view text) {
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, output_text_max);
    text.remove_prefix(piece.size());
    if (!door_run.local_caller) {
      com_wait_room();
      com_send(piece);
    }
    if (door_run.debug_capture) write_capture(piece);
  }
}

void disp(std::string_view text) {
  std::string expanded(text.substr(0, output_text_max));
  expand_macros(expanded);
  emit(expanded);
}

void displn(std::string_view text) {
  disp(text);
  newline();
}

void disp_raw(std::string_view text) { emit(text.substr(0, output_text_max)); }

void displn_raw(std::string_view text) {
  disp_raw(text);
  newline();
}

void newline() {
  com_wait_room();
  hook_line_end_check();
  emit("\r");
  emit("\n");
  // From 1000 on a listing counts as stopped, which only a No at "More:"
  // may say: lines alone never get there, or a long listing without pauses
  // would be cut off unasked.
  if (output.line_count != line_count_counted_max) {
    output.line_count = static_cast<int16_t>(output.line_count + 1);
  }
}

void disp_char(char c) { emit(std::string_view(&c, 1)); }

void beep() { disp_char('\a'); }

void disp_spaces(int count) {
  count = std::clamp(count, 0, 255);
  if (count == 0) return;
  emit(std::string(static_cast<size_t>(count), ' '));
}

void clear_line(int extra) {
  if (printer_copy.on) print_text("\n");
  int n = static_cast<int>(output.current_line.size());
  if (pcbsys.graphics_mode) {
    disp_raw("\r\x1b[K");
  } else {
    disp_char('\r');
    disp_spaces(std::min(extra + n, 255));
    disp_char('\r');
  }
  default_color();
}

void cancel_output() {
  // No interrupt can come between these steps here: the line is served only
  // at the main line's polling points.
  com_cancel_rings();
  output.line_count = line_count_cancelled;
  input.type_ahead.clear();
  input.input_line.clear();
}

void request_redisplay() {
  input.type_ahead.clear();
  output.line_count = line_count_redraw;
}

void position(uint8_t column, uint8_t row) { emit(position_sequence(column, row)); }

void clear_screen() { emit(clear_screen_sequence); }

void clear_eol() { emit(clear_eol_sequence); }

void default_color() { emit(color_word(0)); }

void open_debug_capture() {
  assign_text(output.capture, file_names.capture);
  door_run.debug_capture = text_append(output.capture) == 0;
  // Held open for the whole run: its writes go to the end all the same,
  // and a lock held that long would stall another node sharing the name.
  if (door_run.debug_capture) text_release_lock(output.capture);
}

void close_debug_capture() {
  if (!door_run.debug_capture) return;
  (void)text_close(output.capture);
  door_run.debug_capture = false;
}

void debug_capture_write_line(std::string_view text) {
  if (!door_run.debug_capture) return;
  write_capture(std::string(text) + "\r\n");
}
