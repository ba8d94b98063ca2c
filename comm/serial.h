// The serial driver as the output channel and the line input see it:
// sending a text to the caller, waiting for room in the transmit ring,
// emptying both rings when the caller's output is cancelled, and the
// service step that stands in for the UART's interrupt routine: run at
// every polling point and in every idle call, it takes what the line has
// received through the receive step (XOFF, Ctrl-K, 227, a full ring) and
// hands the transmit ring to the line as far as the line takes it without
// waiting. Owns the two 3000-character rings, XON/XOFF and the stall clocks;
// the selection flags live in state/serial_state.h, the line itself in
// line/line.h.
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
inline constexpr uint8_t serial_cancel_key = 11;          // Ctrl-K
inline constexpr uint8_t serial_drop_code = 227;          // "carrier lost" both ways

// Slots count from 1; an index of 3000 or more advances to 1.
struct serial_ring {
  uint16_t in = 1;
  uint16_t out = 1;
  uint16_t count = 0;
  std::array<uint8_t, serial_ring_size> data{};
};

inline uint16_t serial_ring_advance(uint16_t index) {
  return index >= serial_ring_size ? uint16_t{1} : static_cast<uint16_t>(index + 1);
}
// Stores one character; false (and nothing stored) when the ring is full.
bool serial_ring_put(serial_ring& ring, uint8_t c);
// Takes the oldest character; the ring must not be empty.
uint8_t serial_ring_take(serial_ring& ring);

struct serial_driver_state {
  serial_ring receive;
  serial_ring transmit;
  uint8_t xoff_char = serial_xoff;  // 255 while the key reader waits
  bool xoff_paused = false;         // the caller sent xoff_char: sending is held
  bool tx_busy = false;             // the transmit step runs: no second entry
  // Where the bytes handed to the line stand in an escape sequence (see
  // serial_escape_step): a cancel keeps what finishes one begun there.
  uint8_t tx_escape = 0;
  int64_t paused_since_ms = 0;      // when the pause began
  int64_t stalled_since_ms = 0;     // since when the line takes nothing; 0 = it does
  int escape_count = 0;             // driver letter "P": the sequence being erased
  bool bios_waiting = false;        // the BIOS driver waits for the line to take more
  bool nothing_received = false;    // the last poll of the line found nothing
  uint8_t output_kicks_unread = 0;  // output's kicks since the line was last read
  // Test seam: when set, every text com_send takes for a port is added here
  // as one element, byte for byte as the caller's side would receive it.
  std::vector<std::string>* send_tap = nullptr;
};

inline serial_driver_state serial_driver;

// Sends a text (at most 255 characters) to the caller. Nothing happens when
// com_port is 0.
void com_send(std::string_view text);
// Waits while the transmit ring holds more than 2400 characters; gives up
// when the line is lost.
void com_wait_room();
// Both rings back to their first slot with nothing held: pending output for
// the caller and the caller's typed-ahead keys are dropped.
void com_reset_rings();
// The caller's Ctrl-K: the typed-ahead keys and the pending output are
// dropped, except what keeps escape sequences whole on his terminal: the
// rest of one already begun on the line, and an unfinished one at the end
// of the ring, whose last bytes are still to be sent.
void com_cancel_rings();
// One byte through an escape sequence: 0 outside one, 1 after ESC, 2 in a
// control sequence (ESC [ ... up to its final byte).
[[nodiscard]] uint8_t serial_escape_step(uint8_t state, uint8_t c);
// The same over `n` bytes, as a step for each would leave it, without one
// for each byte of text.
[[nodiscard]] uint8_t serial_escape_state_after(uint8_t state, const uint8_t* bytes, size_t n);
// A line is open for the port and the caller is still there: what is sent
// can go out, and waiting for the line can end.
[[nodiscard]] bool com_line_open();
// The main line's polling step: runs the service step.
void com_kick();
// The service step; installed as the idle call's line step while a line is
// open. Does nothing while none is.
void com_service_step();

// What the cancel key does beyond the rings (the output channel's listing
// stops, the typed-ahead keys go): installed by the start-up. Until then
// Ctrl-K only empties the rings.
using serial_cancel_hook = void (*)();
void set_serial_cancel_hook(serial_cancel_hook hook);

// Whether a wait for the line to take the door's output, held by the
// caller's XOFF, must end now: the caller's time limit and keyboard
// time-out win over his flow control, however often he renews the pause.
// `since_ms` is when the wait began (host_epoch_ms). Installed by start-up;
// nullptr: only the pause's own release ends such a wait. When it says so,
// what the ring holds is dropped.
using serial_hold_check = bool (*)(int64_t since_ms);
void set_serial_hold_check(serial_hold_check check);
// For the waits of the drivers: true (and the ring dropped) when a wait
// that began at `since_ms` is held by XOFF and must end.
[[nodiscard]] bool serial_hold_ends(int64_t since_ms);
