// What DOS's Ctrl-C vector and a DOS run-time's fault traps gave the
// door, on Linux signals: faults of the program reach one report with a DOS
// run-time error number and a place in the code, on a stack of their own and
// bounded by an alarm; SIGTERM and SIGHUP (but for the sysop's own terminal
// hanging up) mark the caller gone; SIGINT, SIGPIPE and SIGXFSZ (a file-size
// limit) do nothing. Owns the handlers, the
// fault stack and the map of the loaded code; what a report shows and what a
// gone caller means is the door's.
#pragma once

#include <cstdint>

// Run-time error numbers a fault is reported with.
inline constexpr int host_error_division_by_zero = 200;
inline constexpr int host_error_invalid_pointer = 204;  // SIGABRT: the heap's checks
inline constexpr int host_error_float = 207;
inline constexpr int host_error_overflow = 215;
inline constexpr int host_error_protection = 216;  // SIGSEGV, SIGBUS, SIGILL

// A fault gives at most this long to its report (whose last step waits 15
// seconds for the sysop); then the program ends with exit code 99 whatever
// the report is doing.
inline constexpr unsigned host_fault_alarm_seconds = 18;

// Called on the fault stack with the error number and the place (see
// host_code_place). It must not return; if it does, the default report
// follows. A second fault while it runs ends the program at once with 99.
using host_fault_handler = void (*)(int error_code, uint32_t place);

// Program start: maps the loaded code, sets up the fault stack and the
// handlers. May be called again; a hang-up already noted stays noted. Until a fault handler is set a fault writes "Runtime error N
// PC=XXXX:XXXX" to standard error and ends the program with exit code 99.
void host_signals_init();
void host_set_fault_handler(host_fault_handler handler);  // nullptr: default

// Whether SIGHUP always means that the caller hung up: the caller's line is
// the controlling terminal or standard input (a local run, a caller at the
// BBS's own keyboard, a door run on the BBS's pty). Otherwise a SIGHUP means
// the caller too (a host ends a socket caller's door so), except when the
// controlling terminal is the sysop's and has hung up: then it only takes
// the sysop's console away. SIGTERM always means the caller is gone.
void host_set_hangup_is_caller(bool caller);
// A SIGTERM, or a SIGHUP that meant the caller, has come: from now on the
// caller's carrier is to read as absent.
[[nodiscard]] bool host_caller_gone();

// The place of a code address, the same on every run: its offset within the
// loaded program (or library) that holds it, or the address itself when no
// loaded object holds it.
[[nodiscard]] uint32_t host_code_place(uintptr_t address);
// The place `level` calls up from the function calling this one (0: in that
// function, 1: in its caller ...); 0 when the stack is not that deep.
[[nodiscard]] uint32_t host_call_place(int level);

// Test seam: another bound for the fault's report (0: the default).
void host_set_fault_alarm(unsigned seconds);

// Tests: every signal back to its default, the fault stack off, the state
// cleared.
void host_signals_reset();
