// The caller's time during the door run: minutes used and left, the cut
// made by a scheduled PCBoard event, the drop when the time is gone, and
// minutes granted by the game. All time fields live in the PCBOARD.SYS
// image, so PCBoard sees the result at exit. State here: the once-only
// event notice and the re-entry guards of the two operations that the
// output path can bring back into themselves.
#pragma once

#include <cstdint>

struct time_limits_state {
  bool event_warning_pending = true;  // the reduction notice not shown yet
  bool time_check_busy = false;
  bool adjust_busy = false;
};

inline time_limits_state time_limits;

// Minutes since the logon minute, across midnight.
[[nodiscard]] int16_t minutes_on();
// Minutes left; also stored in the minutes-left field. May be 0 or less.
int16_t minutes_left();
// Minutes until the caller must be off for the event; 9999 with none.
[[nodiscard]] int16_t minutes_to_event();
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
