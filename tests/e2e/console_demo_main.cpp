// A small program for the console's end-to-end tests: sets the console up
// as the door does, shows coloured text, positions, CP437 glyphs and a
// status row, then echoes the codes of the keys it reads until 'q'.
#include <string>

#include "files/waiting.h"
#include "platform/console.h"
#include "platform/host.h"
#include "terminal/local_console.h"

namespace {

void show_picture() {
  local_write("\x1b[2J\x1b[1;1H\x1b[1;33;44mYellow on blue\x1b[0m plain");
  local_write("\x1b[3;10HAt row 3 column 10");
  // Box corners and lines, shades, a smiley and a note: CP437 glyphs.
  local_write("\x1b[5;1H\xc9\xcd\xbb \xb0\xb1\xb2\xdb \x01 \x0e");
  local_write("\x1b[6;1H\x1b[5;31mblinking red\x1b[0m");
  const std::string rows = "rows=" + std::to_string(host_console_rows()) +
                           " text_rows=" + std::to_string(local_console.text_rows);
  local_write("\x1b[7;1H");
  local_write(rows);
  goto_xy(1, local_console.text_rows + 1);
  attr_reverse();
  console_device_write(" status row ");
  goto_xy(1, local_console.text_rows + 2);
  console_device_write(" second status row ");
  attr_bright();
  goto_xy(1, 9);
  console_device_write("READY");
}

void echo_keys() {
  std::string codes;
  while (true) {
    if (!local_key_pressed()) {
      host_console_before_wait();
      give_time_slice();
      continue;
    }
    const uint8_t key = local_read_key();
    if (key == 'q') return;
    codes += std::to_string(key) + " ";
    goto_xy(1, 10);
    clear_to_line_end();
    console_device_write("KEYS: " + codes);
  }
}

}  // namespace

int main() {
  console_init();
  if (host_console_headless()) {
    const std::string note = "HEADLESS rows=" + std::to_string(host_console_rows()) + "\n";
    host_local_screen_write(note);  // the console device: nobody sees it
    host_set_local_screen_writer(nullptr);
    host_local_screen_write(note);  // standard error
    return 0;
  }
  show_picture();
  echo_keys();
  goto_xy(1, 11);
  console_device_write("BYE");
  return 0;
}
