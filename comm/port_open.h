// Taking the caller's port over at start-up and handing it back at exit or
// after a fatal error: the port's base address and IRQ (which decide only
// whether there is a port at all: the line itself is COMDEV, else
// /dev/ttyS<port-1>), the host line opened once, and DTR. Owns the port
// settings below; the flags are state/serial_state.h's, the rings
// comm/serial.h's, the descriptor line/line.h's.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint16_t com_base_never_set = 0xFFFF;

struct serial_port_state {
  uint16_t com_base = com_base_never_set;  // the UART's I/O address
  uint16_t com_irq = 0;                     // interrupt request line
  uint16_t irq_vector = 0;                  // its interrupt vector
  uint16_t irq_bit = 0;                     // its bit in the interrupt controller's mask
  bool routine_installed = false;           // the interrupt driver is in (the vector saved)
};

inline serial_port_state serial_port;

// With a local caller no port is used (com_port 0). Otherwise the driver's
// set-up, which opens the line; a line that cannot be opened ends the run
// through the fatal-error path with a one-line report naming the setting.
// Called once by the door's start-up.
void com_open();
// Hands the port back (the interrupt driver lets its ring drain first);
// afterwards anything still sent goes the BIOS way, on the same line, which
// stays open until the program ends. Called by the exit and by the
// fatal-error report.
void com_close();
// Both drivers' set-up: the port's address and IRQ from COMBASE and COMIRQ
// (decimal digits, everything else ignored) or the default table, the
// no-port rule, both rings emptied, the line opened, DTR and RTS raised.
void com_setup();
// For a fatal report at start-up: opens the caller's line when the door
// knows it (the line COMDEV names, else standard input where the caller
// is known to be on it) but has not opened it yet, unless the sysop is at
// his own keyboard (LOCAL, or PCBOARD.SYS says "Local"); quietly (a line
// that cannot be had stays closed). True
// when it is open now and the door had not started on it; the port is then
// none, so that nothing of the report goes out on the line.
[[nodiscard]] bool com_open_for_report();
// The text and CR LF straight onto the line, as far as it takes them
// within a few seconds; nothing when no line is open.
void com_tell_caller(std::string_view text);
// DTR off, RTS as it is (on a socket: the connection shut down). Nothing
// when com_port is 0.
void drop_dtr();
// DTR and RTS on. Nothing when com_port is 0.
void raise_dtr();
