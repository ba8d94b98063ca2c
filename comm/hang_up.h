// Letting a dropped caller's line go at the end of the run, and keeping the
// modem off hook so that no new call rings in while PCBoard runs an event.
// No state of its own: read_modem_line leaves its line in input_line and
// collects into answer_word.
#pragma once

// Drains the line, waits for the modem (2 seconds, 5 when the connection
// differs from the port speed) and drops DTR, which stays low. Called by
// the exit after the door's own logoff.
void hang_up();
// Sends the off-hook command until the modem answers "OK" (six tries at
// most), showing the answers on the sysop's screen only. Nothing without a
// port, for a local caller, or once the line is gone. Called right after
// hang_up when an event ran or PCBOARD.DAT asks.
void go_off_hook();
// One response line of the modem into input_line: characters 32..126 up to
// a LF that follows at least two of them; empty when none is completed
// before the seconds clock moves on (a fraction of a second to a second).
void read_modem_line();
