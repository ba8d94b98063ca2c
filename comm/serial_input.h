// The caller's side of the serial driver as the key reader sees it: is a
// received character waiting, take it, is the carrier there, let the
// transmit ring empty. Every one of them runs the service step first, so
// the line is read at each polling point. Before a line is opened (the
// rings driven directly, as the suites do) nothing can arrive and nothing
// has been lost. No state of its own: the rings are comm/serial.h's.
#pragma once

#include <cstdint>

// True when a received character is waiting; false when com_port is 0.
[[nodiscard]] bool com_char_ready();
// The next received character, waiting for it; 227 when none can come (no
// port, no line, or the carrier went away while waiting). The interrupt
// driver clears bit 7 when strip_high_bit is set; the BIOS driver never.
[[nodiscard]] uint8_t com_receive();
// The carrier: DCD on a serial port, elsewhere the line still there; false
// when com_port is 0 or after a hang-up signal.
[[nodiscard]] bool carrier_present();
// Interrupt driver: waits until the transmit ring is empty (or the line is
// lost). BIOS driver: nothing to wait for.
void com_drain();
