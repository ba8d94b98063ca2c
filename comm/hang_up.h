// Letting a dropped caller's line go at the end of the run, and keeping the
// modem off hook so that no new call rings in while PCBoard runs an event.
// Stand-in until the serial line exists: with no line there is nothing to
// hang up or take off hook, so both do nothing. No state.
#pragma once

// Drains the line, waits for the modem and drops DTR. Called by the exit
// after the door's own logoff.
void hang_up();
// Sends the off-hook command until the modem answers "OK" (six tries at
// most). Called right after hang_up when an event ran or PCBOARD.DAT asks.
void go_off_hook();
