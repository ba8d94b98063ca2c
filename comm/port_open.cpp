// The port's set-up and the opening of the caller's line.
#include "comm/port_open.h"

#include <optional>
#include <string>

#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/waiting.h"
#include "platform/host.h"
#include "line/line.h"
#include "line/signals.h"

namespace {

constexpr uint16_t port_max = 8;
constexpr uint16_t irq_max = 15;  // the AT's second interrupt controller included
// How long a fatal report waits for the line to take its one line.
constexpr int64_t tell_caller_ms = 3000;
constexpr int tell_caller_step_ms = 20;

struct port_default {
  uint16_t base;
  uint16_t irq;
};

// Indexed by port number; 5 and 6 have no standard address.
constexpr port_default default_table[port_max + 1] = {
    {0, 0},     {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
    {0, 0},     {0, 0},     {0x2E8, 5}, {0x3E8, 5},
};

// The number formed by the decimal digits of the variable, every other
// character ignored; 0 when there are none. A number too big for 16 bits
// can be no address or IRQ: it reads as 0 too.
uint32_t environment_digits(const char* name) {
  const std::optional<std::string> value = host_getenv(name);
  if (!value) return 0;
  uint32_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') continue;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > 0xFFFF) return 0;
  }
  return n;
}

void find_port_settings() {
  if (serial.com_port > port_max) {  // beyond the table: no port
    serial.com_port = 0;
    return;
  }
  if (serial.com_port < 1) return;
  uint32_t base = environment_digits("COMBASE");
  if (base == 0) base = default_table[serial.com_port].base;
  uint32_t irq = environment_digits("COMIRQ");
  if (irq == 0) irq = default_table[serial.com_port].irq;
  if (irq > irq_max) irq = 0;
  serial_port.com_base = static_cast<uint16_t>(base);
  serial_port.com_irq = static_cast<uint16_t>(irq);
  if (base == 0 || irq == 0) {
    serial.com_port = 0;
    return;
  }
  serial_port.irq_vector = static_cast<uint16_t>(irq < 8 ? 8 + irq : 0x70 + irq - 8);
  serial_port.irq_bit = static_cast<uint16_t>(1u << irq);
}

// COMDEV when it is set, else the port's serial device.
std::string line_device(bool& named) {
  const std::optional<std::string> comdev = host_getenv("COMDEV");
  named = comdev && !comdev->empty();
  return named ? *comdev : "/dev/ttyS" + std::to_string(serial.com_port - 1);
}

// The line for the port. A line that cannot be had ends the start.
void open_line() {
  if (host_line_is_open()) return;
  bool named = false;
  const std::string device = line_device(named);
  std::string reason;
  if (!host_line_open(device, reason)) {
    macro_params.macro_param3 =
        named ? "COMDEV=" + device : "COM" + std::to_string(serial.com_port) + " (" + device + ")";
    macro_params.macro_param4 = reason;
    error_abort("Can't open the caller's line $3$: $4$");
  }
  // OSTUTF8=ON: the caller's terminal speaks UTF-8, not code page 437. The
  // line converts as bytes leave the ring, so the rings, the capture and
  // the sysop's screen keep the door's own bytes.
  host_line_set_utf8(env_switch_on("OSTUTF8"));
  set_line_service_step(com_service_step);
  // A caller on standard input or on our controlling terminal hangs up
  // with a SIGHUP.
  if (host_line_hangup_is_caller()) host_set_hangup_is_caller(true);
}

void open_interrupt_driver() {
  com_setup();
  if (serial.com_port == 0) return;
  serial_port.routine_installed = true;
  // Characters taken in while the driver went in are not the caller's
  // answer to anything yet.
  serial_driver.receive = serial_ring{};
}

void close_interrupt_driver() {
  if (serial_port.com_base == com_base_never_set || !serial_port.routine_installed) return;
  com_drain();
  serial_port.routine_installed = false;
}

}  // namespace

void com_setup() {
  serial_driver.xoff_paused = false;
  find_port_settings();
  com_reset_rings();
  if (serial.com_port != 0) open_line();
  raise_dtr();
}

void com_open() {
  if (door_run.local_caller) serial.com_port = 0;
  if (serial.bios_driver) {
    com_setup();
  } else {
    open_interrupt_driver();
  }
}

void com_close() {
  if (!serial.bios_driver) close_interrupt_driver();
  serial.bios_driver = true;
}

bool com_open_for_report() {
  // The sysop at his own keyboard: LOCAL, or a caller PCBOARD.SYS calls
  // local. Before a file has said so, the default proves nothing.
  if (host_line_is_open() || door_run.local_mode || (door_run.caller_known && door_run.local_caller)) {
    return false;
  }
  // Only a line COMDEV names, or standard input where the caller is known
  // to be there: a serial port of the board's own is not taken over (DTR
  // raised) just to say goodbye on it.
  bool named = false;
  std::string device = line_device(named);
  if (!named && door_run.caller_on_stdio) {
    device = "stdio";
    named = true;
  }
  if (!named) return false;
  std::string reason;
  if (!host_line_open(device, reason)) return false;
  // The output path stays off the line: the report is the sysop's, and the
  // caller gets only his one line, straight. Nor is a carrier asked of a
  // line the door never started on (the report's lines would log it lost).
  serial.com_port = 0;
  door_run.local_caller = true;
  return true;
}

void com_tell_caller(std::string_view text) {
  if (!host_line_is_open()) return;
  const std::string bytes = std::string(text) + "\r\n";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t end = host_epoch_ms() + tell_caller_ms;
  size_t sent = 0;
  while (!host_line_gone() && host_epoch_ms() < end) {
    sent += host_line_write(data + sent, bytes.size() - sent);
    if (sent == bytes.size() && host_line_output_idle()) break;
    host_line_watch(true);
    host_wait(tell_caller_step_ms);
  }
  // Nothing reads the line any more: the caller's keys must not wake every
  // wait of the report's end (the sysop's delay would spin on them).
  host_set_wait_source(host_wait_slot::line, -1, 0);
}

void drop_dtr() {
  if (serial.com_port != 0) host_line_drop_dtr();
}

void raise_dtr() {
  if (serial.com_port != 0) host_line_raise_dtr();
}
