// The caller's line: what the UART, the modem lines and the BIOS serial
// service gave the door, on a Linux descriptor. One line at a time, named
// by COMDEV's forms: a device path (a serial port or a pty), "fd:N" (a
// descriptor the BBS handed over), "telnet:N" (the same, speaking telnet)
// or "stdio". It owns the descriptors, their saved modes and the telnet
// state; the rings, XON/XOFF and what a lost carrier means are the serial
// driver's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class host_line_kind : uint8_t {
  none,      // no line open
  serial,    // a terminal with modem lines: DCD, CTS, DTR, RTS
  terminal,  // a terminal without them (a pty)
  socket,
  stream,    // a pipe or anything else
};

// A line that takes nothing for this long counts as lost.
inline constexpr int host_line_stall_ms = 60000;

// Opens the line `device` names (see above), non-blocking and closed in any
// program the door starts; a terminal goes raw (8 bits, no echo, no line
// editing, no XON/XOFF of its own) with its speed as it was. The caller's
// line on standard input or on the sysop's own terminal takes the console's
// keyboard and mirror away. On failure false, with a one-line reason that
// names what was asked for in `error`, and nothing open.
[[nodiscard]] bool host_line_open(std::string_view device, std::string& error);
// Puts the settings back and lets the descriptors go (standard input and
// output stay open). Nothing when no line is open.
void host_line_close();
[[nodiscard]] bool host_line_is_open();
// The open line runs over `fd` too (the same file, pipe, socket or
// terminal): what is written there reaches the caller.
[[nodiscard]] bool host_line_is_on(int fd);
// True when `fd` is the terminal the caller's line runs on (its input or
// its output), however it was opened.
[[nodiscard]] bool host_line_uses_terminal(int fd);
[[nodiscard]] host_line_kind host_line_kind_now();
// SIGHUP belongs to this line: it is standard input or the controlling
// terminal.
[[nodiscard]] bool host_line_hangup_is_caller();

// The caller's terminal speaks UTF-8: from now on until the line closes,
// what the door sends goes out with the upper half of code page 437 as the
// UTF-8 forms of its glyphs (control codes and escape sequences as they
// are). Counts of bytes taken stay counts of the door's own bytes.
void host_line_set_utf8(bool on);
[[nodiscard]] bool host_line_utf8();

// Up to `room` received bytes (telnet commands already taken out); 0 when
// none are waiting or the line is gone.
size_t host_line_read(uint8_t* buffer, size_t room);
// What the line takes of `bytes` now without waiting: a count from 0 up.
size_t host_line_write(const uint8_t* bytes, size_t count);
// Nothing of ours (telnet answers, half a doubled 255) waits to go out.
[[nodiscard]] bool host_line_output_idle();

// The line reported end of file, an error or a hang-up, was shut down, or
// was given up: from now on it is gone.
[[nodiscard]] bool host_line_gone();
void host_line_give_up();
// Carrier: DCD on a serial port; elsewhere present until the line is gone.
[[nodiscard]] bool host_line_carrier();
// Clear to send: CTS on a serial port, elsewhere always.
[[nodiscard]] bool host_line_cts();
// DTR off (RTS as it is); on a socket this shuts the connection down.
void host_line_drop_dtr();
// DTR and RTS on where the line has them.
void host_line_raise_dtr();

// Tells the host's wait what to watch on the line: input always (until the
// line is gone), and room for output when `output` is true.
void host_line_watch(bool output);

// The terminal's saved mode and the descriptors' file status flags put
// back, and nothing else; async-signal-safe, for the fault path.
void host_line_restore_mode();

// Test seam: a terminal line opened from now on counts as a serial port
// with modem lines (a fake modem on the far side of a pty); false: as it is.
void host_line_set_terminal_is_modem(bool on);
// Test seam: another stall limit in milliseconds (0: the default).
void host_line_set_stall_limit(int ms);
[[nodiscard]] int host_line_stall_limit();
