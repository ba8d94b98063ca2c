// Taking the caller's port over at start-up and handing it back at exit or
// after a fatal error. Stand-in until the serial driver proper arrives: no
// line is opened, so only the selection flags change. The flags live in
// comm/serial_state.h; the rings are comm/serial.h's.
#pragma once

// With a local caller no port is used (com_port 0). Called once by the
// door's start-up.
void com_open();
// Hands the port back; afterwards anything still sent goes the BIOS way
// (bios_driver on). Called by the exit and by the fatal-error report.
void com_close();
