// The receiving side of both drivers and the drain.
#include "comm/serial_input.h"

#include "comm/serial.h"
#include "state/serial_state.h"
#include "files/waiting.h"
#include "line/line.h"
#include "line/signals.h"
#include "platform/host.h"

namespace {

uint8_t take_received(bool strip) {
  uint8_t c = serial_ring_take(serial_driver.receive);
  if (strip) c &= 0x7F;
  return c;
}

bool strips() { return !serial.bios_driver && serial.strip_high_bit; }

}  // namespace

bool com_char_ready() {
  if (serial.com_port == 0) return false;
  com_kick();
  return serial_driver.receive.count > 0;
}

uint8_t com_receive() {
  if (serial.com_port == 0) return serial_drop_code;
  if (!host_line_is_open()) {
    // Nothing will ever arrive: waiting would never end.
    return serial_driver.receive.count > 0 ? take_received(strips()) : serial_drop_code;
  }
  if (serial.bios_driver) {
    while (!com_char_ready() && carrier_present()) give_time_slice();
    if (serial_driver.receive.count == 0) return serial_drop_code;
    return take_received(false);
  }
  while (true) {
    if (com_char_ready()) return take_received(strips());
    give_time_slice();
    if (!carrier_present()) {
      serial_driver.xoff_paused = false;
      com_kick();
      return serial_drop_code;
    }
  }
}

bool carrier_present() {
  if (serial.com_port == 0 || host_caller_gone()) return false;
  if (!host_line_is_open()) return true;
  // The BIOS driver polls first; the interrupt driver's line is read at
  // every polling point already, and a write finds a lost line as well.
  if (serial.bios_driver) com_kick();
  return host_line_carrier();
}

void com_drain() {
  if (serial.bios_driver) return;
  const int64_t since = host_epoch_ms();
  while (serial_driver.transmit.count > 0 && com_line_open()) {
    if (serial_hold_ends(since)) return;
    com_kick();
    if (serial_driver.transmit.count > 0 && com_line_open()) give_time_slice();
  }
  // What a lost line can never take is dropped.
  if (serial_driver.transmit.count > 0) serial_driver.transmit = serial_ring{};
}
