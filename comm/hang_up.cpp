// Hang-up and off-hook.
#include "comm/hang_up.h"

#include <string>

#include "comm/port_open.h"
#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/dates.h"
#include "files/waiting.h"
#include "line/line.h"
#include "line/signals.h"
#include "state/input_state.h"
#include "console/local_console.h"

namespace {

constexpr int32_t modem_settle_ms = 2000;
constexpr int32_t modem_settle_slow_ms = 5000;  // an error-correcting connection
constexpr int off_hook_tries_max = 6;
constexpr char cr = 13;
constexpr char lf = 10;

}  // namespace

void hang_up() {
  com_drain();
  // A line that is gone, or a caller whom a signal ended, has no modem
  // still sending to settle: the call ends at once, and the host gets its
  // node back without a wait.
  const bool nothing_to_settle = host_line_is_open() && !com_line_open();
  const bool differs = !door_run.local_caller && image_text(pcbsys.image, pcbsys_connection, 5) !=
                                                     image_text(pcbsys.image, pcbsys_port_speed, 5);
  if (!nothing_to_settle) delay_ms(differs ? modem_settle_slow_ms : modem_settle_ms);
  // A host that ended the door with a signal takes its socket back as it
  // is, shared with the door: the caller may still be on it (SIGTERM), and
  // hanging him up is the host's to do, not the door's.
  if (host_caller_gone() && host_line_kind_now() == host_line_kind::socket) return;
  drop_dtr();
}

void read_modem_line() {
  com_drain();
  const int32_t t0 = seconds_of_day();
  std::string& collected = input.answer_word;
  collected.clear();
  input.input_line.clear();
  while (input.input_line.empty()) {
    const int32_t now = seconds_of_day();
    if (now >= t0 + 1 || now < t0) break;
    if (!com_char_ready()) {
      give_time_slice();
      continue;
    }
    const uint8_t c = com_receive();
    if (c >= 32 && c <= 126) {
      collected += static_cast<char>(c);
    } else if (c == lf && collected.size() > 1) {
      input.input_line = collected;
      collected.clear();
    }
  }
}

void go_off_hook() {
  if (serial.com_port == 0 || door_run.local_caller) return;
  // Modem commands are for a modem: a pty, a socket or a pipe carries a
  // caller's terminal, which would only show them (and never answer OK).
  if (host_line_is_open() && host_line_kind_now() != host_line_kind::serial) return;
  // Nothing said to a line that is gone, or for a caller ended by a
  // signal, can reach a modem.
  if (host_line_is_open() && !com_line_open()) return;
  console_device_write("Going Off-Hook ...");
  int tries = 0;
  raise_dtr();
  while (true) {
    ++tries;
    if (com_char_ready()) read_modem_line();  // a stale response
    if (carrier_present()) {  // a connection still up is dropped first
      drop_dtr();
      delay_ms(500);
      raise_dtr();
      delay_ms(200);
    }
    com_send(std::string(1, cr));
    do {
      read_modem_line();
    } while (!input.input_line.empty());
    com_send(pcbsetup.off_hook_command + cr);
    do {
      read_modem_line();
    } while (!input.input_line.empty() && input.input_line.front() == 'A');
    const std::string answer = input.input_line;
    console_device_write(answer + " ");
    if (answer == "OK" || tries >= off_hook_tries_max) break;
    if (host_line_is_open() && !com_line_open()) break;
  }
  console_device_write_line();
}
