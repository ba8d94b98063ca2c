// Sending and the service step. The interrupt driver queues into the
// transmit ring and lets the service step hand it to the line; the BIOS
// driver writes each text straight through, waiting as the BIOS did, and
// for the driver letter "P" shows on the sysop's console what the BIOS
// serial service showed there, escape sequences rubbed out again.
#include "comm/serial.h"

#include <algorithm>
#include <cstring>

#include "comm/caller_screen.h"
#include "state/serial_state.h"
#include "files/waiting.h"
#include "platform/host.h"
#include "line/line.h"
#include "line/signals.h"
#include "console/console.h"
#include "console/local_console.h"

namespace {

constexpr int reads_per_step = 16;  // a flood cannot hold the door in one step
constexpr size_t read_size = 4096;
constexpr uint8_t esc = 27;
constexpr uint16_t serial_kick_level = 2048;
constexpr uint8_t output_kicks_per_read = 4;

serial_cancel_hook cancel_hook = nullptr;
serial_hold_check hold_check = nullptr;

void serve_line(bool read_now);

void cancel() {
  if (cancel_hook != nullptr) {
    cancel_hook();
  } else {
    com_cancel_rings();
  }
}

// The interrupt driver's receive step, for one character the line took in.
// Characters with a line error or a break never get here: the host's
// terminal driver drops them.
void receive_step(uint8_t c) {
  serial_driver_state& d = serial_driver;
  if (d.xoff_paused) {
    d.xoff_paused = false;  // any character resumes sending, and is dropped
  } else if (c == d.xoff_char) {
    d.xoff_paused = true;
    d.paused_since_ms = host_epoch_ms();
  } else if (c == serial_cancel_key) {
    cancel();
  } else if (c != serial_drop_code) {
    (void)serial_ring_put(d.receive, c);  // a full ring drops it
  }
}

// The BIOS driver's poll: every character stored while there is room,
// shown on the console for the driver letter "P" as the BIOS showed it.
void bios_store(uint8_t c) {
  if (!serial.local_display) console_device_write_char(static_cast<char>(c));
  (void)serial_ring_put(serial_driver.receive, c);
}

void take_received() {
  uint8_t buffer[read_size];
  for (int i = 0; i < reads_per_step; ++i) {
    const size_t n = host_line_read(buffer, sizeof buffer);
    serial_driver.nothing_received = i == 0 && n == 0;
    if (n == 0) return;
    // What came in is looked at before the door sleeps again.
    host_end_next_wait();
    for (size_t k = 0; k < n; ++k) {
      if (serial.bios_driver) {
        bios_store(buffer[k]);
      } else {
        receive_step(buffer[k]);
      }
    }
  }
}

bool clear_to_send() { return serial.ignore_cts || host_line_cts(); }

// Keeps the stall clock: a line that takes nothing of a waiting ring for
// the stall limit is lost.
void note_progress(bool waiting, bool moved, int64_t now) {
  serial_driver_state& d = serial_driver;
  if (!waiting || moved) {
    d.stalled_since_ms = 0;
  } else if (d.stalled_since_ms == 0) {
    d.stalled_since_ms = now == 0 ? 1 : now;
  } else if (now - d.stalled_since_ms >= host_line_stall_limit()) {
    host_line_give_up();
  }
}

// The transmit step: as much of the ring as the line takes now.
void transmit_step() {
  serial_driver_state& d = serial_driver;
  if (d.tx_busy) return;
  d.tx_busy = true;
  serial_ring& ring = d.transmit;
  const int64_t now = host_epoch_ms();
  // A pause the caller never ends does not hold the door for ever.
  if (d.xoff_paused && now - d.paused_since_ms >= host_line_stall_limit()) d.xoff_paused = false;
  bool moved = false;
  bool cts = true;
  while (ring.count > 0 && !d.xoff_paused && (cts = clear_to_send())) {
    if (ring.out < 1 || ring.out > serial_ring_size) ring.out = 1;
    const size_t start = ring.out - 1u;
    const size_t run = std::min<size_t>(ring.count, serial_ring_size - start);
    const size_t n = host_line_write(&ring.data[start], run);
    if (n == 0) break;
    moved = true;
    d.tx_escape = serial_escape_state_after(d.tx_escape, &ring.data[start], n);
    ring.out = static_cast<uint16_t>((start + n) % serial_ring_size + 1);
    ring.count = static_cast<uint16_t>(ring.count - n);
  }
  // An empty ring starts again at its first slot, so that the next run
  // goes out in one write and not in two around the ring's end.
  if (ring.count == 0) ring.in = ring.out = 1;
  note_progress(ring.count > 0 && !d.xoff_paused, moved, now);
  d.tx_busy = false;
  host_line_watch(ring.count > 0 && !d.xoff_paused && cts);
}

// As serial_ring_put character by character, a stretch at a time: what
// fits goes in, in order, and a full ring drops the rest.
void put_run(serial_ring& ring, std::string_view text) {
  if (ring.count >= serial_ring_size) return;
  size_t left = std::min<size_t>(text.size(), serial_ring_size - ring.count);
  const char* from = text.data();
  while (left > 0) {
    if (ring.in < 1 || ring.in > serial_ring_size) ring.in = 1;
    const size_t start = ring.in - 1u;
    const size_t n = std::min(left, serial_ring_size - start);
    std::memcpy(&ring.data[start], from, n);
    from += n;
    left -= n;
    ring.in = static_cast<uint16_t>((start + n) % serial_ring_size + 1);
    ring.count = static_cast<uint16_t>(ring.count + n);
  }
}

// Output's own kick: the ring to the line, and the line read on every few
// kicks only while it has nothing to give (a read that finds nothing costs
// as much as the write), so that XOFF, Ctrl-K or a hang-up from the caller
// is still seen within a few kilobytes of output.
void output_kick() {
  serial_driver_state& d = serial_driver;
  if (d.nothing_received && ++d.output_kicks_unread < output_kicks_per_read) {
    serve_line(false);
    return;
  }
  d.output_kicks_unread = 0;
  serve_line(true);
}

void interrupt_send(std::string_view text) {
  serial_driver_state& d = serial_driver;
  if (d.transmit.count > serial_send_wait_level) com_wait_room();
  if (!com_line_open()) return;
  put_run(d.transmit, text);
  // The UART took characters as they came; a host line is better given
  // them two kilobytes at a time (each write costs the reader a wake-up).
  // Whatever is left goes at the next polling point: every wait for a key
  // drains the ring first, and every idle call serves the line.
  if (d.transmit.count >= serial_kick_level) output_kick();
}

// What the BIOS serial service showed of a text on the sysop's screen for
// the driver letter "P", each escape sequence rubbed out after its final
// letter: BS, space, BS for ESC and each character behind it.
void show_as_bios(std::string_view text) {
  int& k = serial_driver.escape_count;
  for (char ch : text) {
    console_device_write_char(ch);
    const auto c = static_cast<uint8_t>(ch);
    if (c == esc) {
      k = 1;
    } else if (k > 0) {
      ++k;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        for (int i = 0; i < k; ++i) console_device_write("\b \b");
        k = 0;
      }
    }
  }
}

// The BIOS waited for the UART to take each character; its status is not
// looked at. While the line takes nothing the door idles (the wait wakes
// when the line has room), and after the stall limit the line is lost.
void bios_send(std::string_view text) {
  if (!serial.local_display) show_as_bios(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  int64_t progress_at = host_epoch_ms();
  while (left > 0 && com_line_open()) {
    const size_t n = host_line_write(bytes, left);
    if (n > 0) {
      bytes += n;
      left -= n;
      progress_at = host_epoch_ms();
      continue;
    }
    if (host_epoch_ms() - progress_at >= host_line_stall_limit()) {
      host_line_give_up();
      break;
    }
    serial_driver.bios_waiting = true;
    give_time_slice();
    serial_driver.bios_waiting = false;
  }
}

// The caller's screen is read back only for a sysop's action on a terminal
// of his; with none there it is not kept, and when one comes after all it
// starts blank, as what the caller was shown meanwhile is not known.
bool caller_screen_unknown = false;

void feed_caller_screen(std::string_view text) {
  if (!host_console_screens_kept()) {
    caller_screen_unknown = true;
    return;
  }
  if (caller_screen_unknown) {
    caller_screen = ansi_screen{};
    caller_screen_unknown = false;
  }
  ansi_feed(caller_screen.ansi, caller_screen.screen, text);
}

}  // namespace

bool serial_ring_put(serial_ring& ring, uint8_t c) {
  if (ring.count >= serial_ring_size) return false;
  if (ring.in < 1 || ring.in > serial_ring_size) ring.in = 1;
  ring.data[ring.in - 1u] = c;
  ring.in = serial_ring_advance(ring.in);
  ++ring.count;
  return true;
}

uint8_t serial_ring_take(serial_ring& ring) {
  if (ring.out < 1 || ring.out > serial_ring_size) ring.out = 1;
  const uint8_t c = ring.data[ring.out - 1u];
  ring.out = serial_ring_advance(ring.out);
  --ring.count;
  return c;
}

bool com_line_open() {
  return serial.com_port != 0 && host_line_is_open() && !host_line_gone() && !host_caller_gone();
}

void com_send(std::string_view text) {
  serial_driver.xoff_char = serial_xoff;
  if (serial.com_port == 0) return;
  text = text.substr(0, 255);
  if (serial_driver.send_tap) serial_driver.send_tap->emplace_back(text);
  feed_caller_screen(text);
  if (!com_line_open()) return;
  if (serial.bios_driver) {
    bios_send(text);
  } else {
    interrupt_send(text);
  }
}

void com_wait_room() {
  // The clock is read only when there is a wait: this runs at every line.
  if (serial_driver.transmit.count <= serial_room_level) return;
  const int64_t since = host_epoch_ms();
  while (serial_driver.transmit.count > serial_room_level && com_line_open()) {
    if (serial_hold_ends(since)) return;
    com_kick();
    if (serial_driver.transmit.count > serial_room_level && com_line_open()) give_time_slice();
  }
}

void com_reset_rings() {
  for (serial_ring* ring : {&serial_driver.receive, &serial_driver.transmit}) {
    ring->in = 1;
    ring->out = 1;
    ring->count = 0;
  }
  serial_driver.tx_escape = 0;
}

uint8_t serial_escape_step(uint8_t state, uint8_t c) {
  constexpr uint8_t after_esc = 1;
  constexpr uint8_t in_control = 2;
  if (c == esc) return after_esc;
  if (state == after_esc) return c == '[' ? in_control : 0;
  if (state == in_control && c >= 0x20 && c <= 0x3F) return in_control;  // parameters, intermediates
  return 0;  // a final byte, or a control that ends the sequence
}

// From the last Esc among the bytes (or from `state` where there is none)
// only until a sequence has ended, since no Esc comes after that.
uint8_t serial_escape_state_after(uint8_t state, const uint8_t* bytes, size_t n) {
  if (const void* last = memrchr(bytes, esc, n)) {
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(last) - bytes);
    bytes += at;
    n -= at;
  }
  for (size_t i = 0; i < n; ++i) {
    state = serial_escape_step(state, bytes[i]);
    if (state == 0) break;
  }
  return state;
}

void com_cancel_rings() {
  serial_driver_state& d = serial_driver;
  std::string held;
  for (serial_ring copy = d.transmit; copy.count > 0;) held += static_cast<char>(serial_ring_take(copy));
  d.receive = serial_ring{};
  d.transmit = serial_ring{};
  // The rest of a sequence the line has begun.
  size_t at = 0;
  uint8_t state = d.tx_escape;
  while (at < held.size() && state != 0) state = serial_escape_step(state, static_cast<uint8_t>(held[at++]));
  std::string kept = held.substr(0, at);
  // An unfinished one at the end: its final byte is still to come.
  size_t begun = std::string::npos;
  for (size_t i = at; i < held.size(); ++i) {
    state = serial_escape_step(state, static_cast<uint8_t>(held[i]));
    if (held[i] == static_cast<char>(esc)) begun = i;
    if (state == 0) begun = std::string::npos;
  }
  if (begun != std::string::npos) kept += held.substr(begun);
  for (char c : kept) (void)serial_ring_put(d.transmit, static_cast<uint8_t>(c));
}

void com_kick() { serve_line(true); }

// The idle call's step comes right after the key reader's own poll and
// right before the wait: a read that found nothing a moment ago need not be
// made again (anything that came since ends the wait at once).
void com_service_step() {
  const bool read_now = !serial_driver.nothing_received;
  serial_driver.nothing_received = false;
  serve_line(read_now);
}

namespace {

void serve_line(bool read_now) {
  if (serial.com_port == 0 || !host_line_is_open()) return;
  serial_driver_state& d = serial_driver;
  if (!host_line_gone() && read_now) take_received();
  if (host_line_gone() || host_caller_gone()) {
    // Nothing will ever go out: the waits for room and for the drain end.
    d.transmit.in = d.transmit.out = 1;
    d.transmit.count = 0;
    d.xoff_paused = false;
    host_line_watch(false);
    return;
  }
  if (serial.bios_driver) {
    host_line_watch(d.bios_waiting);
  } else {
    transmit_step();
  }
}

}  // namespace

void set_serial_cancel_hook(serial_cancel_hook hook) { cancel_hook = hook; }

void set_serial_hold_check(serial_hold_check check) { hold_check = check; }

bool serial_hold_ends(int64_t since_ms) {
  serial_driver_state& d = serial_driver;
  if (!d.xoff_paused || hold_check == nullptr || !hold_check(since_ms)) return false;
  // The caller is being dropped: what he held back never goes out.
  d.transmit.in = d.transmit.out = 1;
  d.transmit.count = 0;
  d.xoff_paused = false;
  host_line_watch(false);
  return true;
}
