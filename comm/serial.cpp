// Stand-in of the serial driver: no line is opened yet, so a text handed to
// com_send goes only to the test tap, and the transmit ring stays empty.
#include "comm/serial.h"

#include "comm/serial_state.h"

void com_send(std::string_view text) {
  serial_driver.xoff_char = serial_xoff;
  if (serial.com_port == 0) return;
  text = text.substr(0, 255);
  if (serial_driver.send_tap) serial_driver.send_tap->emplace_back(text);
}

void com_wait_room() {
  // The ring is never filled while no line is driven, so there is nothing
  // to wait for.
}

void com_reset_rings() {
  for (serial_ring* ring : {&serial_driver.receive, &serial_driver.transmit}) {
    ring->in = 1;
    ring->out = 1;
    ring->count = 0;
  }
}
