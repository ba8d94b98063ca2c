// Stand-in of the receiving side: the receive ring is read as the interrupt
// driver reads it, but no line feeds it, and with no line there is no
// carrier to lose and no transmit ring to wait for.
#include "comm/serial_input.h"

#include "comm/serial.h"
#include "comm/serial_state.h"

namespace {

constexpr uint8_t no_character = 227;

uint16_t advance(uint16_t index) {
  return index >= serial_ring_size ? uint16_t{1} : static_cast<uint16_t>(index + 1);
}

}  // namespace

bool com_char_ready() { return serial.com_port != 0 && serial_driver.receive.count > 0; }

uint8_t com_receive() {
  serial_ring& ring = serial_driver.receive;
  // Nothing will ever arrive while no line is driven: waiting would hang.
  if (!com_char_ready()) return no_character;
  uint16_t slot = ring.out < 1 || ring.out > serial_ring_size ? uint16_t{1} : ring.out;
  uint8_t c = ring.data[slot - 1];
  ring.out = advance(slot);
  --ring.count;
  if (serial.strip_high_bit) c &= 0x7F;
  return c;
}

bool carrier_present() { return serial.com_port != 0; }

void com_drain() {}
