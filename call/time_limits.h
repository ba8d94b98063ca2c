// The checks of the caller's time that show or log: the cut made by a
// scheduled PCBoard event, the drop when the time is gone, the warnings of
// the last minutes, and minutes granted by the game. The minutes themselves
// are bbs/call_time.h; all time fields live in the PCBOARD.SYS image, so
// PCBoard sees the result at exit. State here: the once-only event notice,
// the minutes last warned of, and the re-entry guards of the two operations
// that the output path can bring back into themselves.
#pragma once

#include <cstdint>

struct time_limits_state {
  bool event_warning_pending = true;  // the reduction notice not shown yet
  bool time_check_busy = false;
  bool adjust_busy = false;
  // The minutes left for which the disconnect warning was last considered.
  int16_t last_warned_minutes = 99;
};

inline time_limits_state time_limits;

// Cuts the caller's time to the event (showing the notice once per run).
// Mode 1: true when the event limits the caller's time; mode 0: true when
// the event time has come.
bool event_check(int mode);
// Drops the caller (dump_user) when no time is left and the run mode
// enforces the limit; logs "Time Limit Exceeded!".
void time_limit_check();
// Adds (or removes) the whole minutes of `seconds` to the minutes granted.
void adjust_time(int32_t seconds);
// "(... used, ... left) " before a prompt; full adds the minutes used.
void show_time_left(bool full);
// Warns the caller once at each of the last minutes (4 down to 0 and below)
// and makes the line editor redraw its prompt.
void check_disconnect_warning();
