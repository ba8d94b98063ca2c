// The serial driver as the output channel and the line input see it:
// sending a text to the caller, waiting for room in the transmit ring, and
// emptying both rings when the caller's output is cancelled. Owns the two
// 3000-character rings and the XOFF character. Stand-in until the driver
// proper arrives: nothing reaches a line yet, but what would be sent can be
// tapped by tests. The selection flags live in comm/serial_state.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t serial_ring_size = 3000;
inline constexpr uint16_t serial_send_wait_level = 2700;  // com_send waits above
inline constexpr uint16_t serial_room_level = 2400;       // com_wait_room waits above
inline constexpr uint8_t serial_xoff = 19;                // Ctrl-S

// Slots count from 1; an index of 3000 or more advances to 1.
struct serial_ring {
  uint16_t in = 1;
  uint16_t out = 1;
  uint16_t count = 0;
  std::array<uint8_t, serial_ring_size> data{};
};

struct serial_driver_state {
  serial_ring receive;
  serial_ring transmit;
  uint8_t xoff_char = serial_xoff;  // 255 while the key reader waits
  // Test seam: when set, every text com_send takes for a port is added here
  // as one element, byte for byte as the caller's side would receive it.
  std::vector<std::string>* send_tap = nullptr;
};

inline serial_driver_state serial_driver;

// Sends a text (at most 255 characters) to the caller. Nothing happens when
// com_port is 0.
void com_send(std::string_view text);
// Waits while the transmit ring holds more than 2400 characters.
void com_wait_room();
// Both rings back to their first slot with nothing held: pending output for
// the caller and the caller's typed-ahead keys are dropped.
void com_reset_rings();
