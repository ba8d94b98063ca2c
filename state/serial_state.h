// The serial driver's selection flags, set during start-up from
// PCBOARD.DAT, PCBOARD.SYS and the game's driver line, and read wherever
// output or input decides how to reach the caller. Plain data; the driver
// owns the rings and the behaviour. Whether a caller is on the line at all
// is the door-run state's local_caller (state/door_state.h).
#pragma once

#include <cstdint>

struct serial_state {
  uint16_t com_port = 0;        // 1..8, 0 = no port
  bool bios_driver = true;      // BIOS driver; false = interrupt driver
  bool local_display = true;    // the door shows its output locally
  bool ignore_cts = false;      // send without waiting for CTS
  bool strip_high_bit = false;  // clear bit 7 of received characters
};

inline serial_state serial;
