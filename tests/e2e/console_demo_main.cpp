// A small program for the console's end-to-end tests: sets the console up
// as the door does, shows coloured text, positions, CP437 glyphs and a
// status row, then echoes the codes of the keys it reads until 'q' ('s'
// runs a stand-in shell). With
// the argument "shared" it plays a caller's line on its own terminal.
#include <unistd.h>

#include <string>
#include <string_view>

#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "console/local_console.h"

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

void write_out(std::string_view text) {
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return;
}

// As the DOS shell does: the terminal in its normal mode for a program that
// reads a line, then taken back.
void run_shell() {
  host_console_suspend();
  write_out("\r\nIN SHELL\r\n");
  char c = 0;
  while (c != '\n' && read(STDIN_FILENO, &c, 1) == 1) {
  }
  host_console_resume();
}

void echo_keys() {
  std::string codes;
  while (true) {
    if (!local_key_pressed()) {
      give_time_slice();  // the console's hook drains and draws first
      continue;
    }
    const uint8_t key = local_read_key();
    if (key == 'q') return;
    if (key == 's') {
      run_shell();
      continue;
    }
    codes += std::to_string(key) + " ";
    goto_xy(1, 10);
    clear_to_line_end();
    console_device_write("KEYS: " + codes);
  }
}

// The terminal becomes the caller's line: the console must let go of it,
// take none of its bytes as keys and draw nothing more on it.
int play_shared_line() {
  local_write("BEFORE");
  host_console_refresh();
  host_console_set_terminal_shared(true);
  local_write("\x1b[2;1HSECRET");
  host_console_refresh();
  write_out(host_console_is_console_terminal(STDOUT_FILENO) ? "\r\nSAME " : "\r\nOTHER ");
  write_out("SHARED\r\n");
  std::string line;
  while (line.size() < 3) {
    if (local_key_pressed()) {
      write_out("LEAK\r\n");
      return 1;
    }
    char c;
    if (read(STDIN_FILENO, &c, 1) == 1) line += c;
  }
  write_out("GOT " + line + "\r\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  console_init();
  if (argc > 1 && std::string_view(argv[1]) == "shared") return play_shared_line();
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
