// The caller's side of the serial driver as the key reader sees it: is a
// received character waiting, take it, is the carrier there, let the
// transmit ring empty. Stand-in until the driver proper arrives: no line is
// driven, so characters come only from the receive ring (which nothing
// fills yet but a test) and the carrier is never seen to drop.
#pragma once

#include <cstdint>

// True when a received character is waiting; false when com_port is 0.
[[nodiscard]] bool com_char_ready();
// The next received character; 227 when none can come (no port open, or
// the carrier went away while waiting).
[[nodiscard]] uint8_t com_receive();
// The modem's carrier detect; false when com_port is 0.
[[nodiscard]] bool carrier_present();
// Waits until the transmit ring is empty.
void com_drain();
