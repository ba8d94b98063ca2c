// The arithmetic of the caller's minutes on the PC's clock: minutes used and
// left, minutes until PCBoard's scheduled event, and a call's minutes across
// midnight. No state of its own: the time fields live in the PCBOARD.SYS
// image and the event settings in pcbsetup. Nothing here shows or logs; the
// checks that do are call/time_limits.h.
#pragma once

#include <cstdint>

inline constexpr int16_t minutes_per_day = 1440;

struct call_minutes {
  int16_t used;   // minutes of the whole call
  int16_t today;  // of them, those since midnight when the call ran past it
};

// A call from logon minute `logon` to minute `now` (minutes of the day),
// both ends counted: now - logon + 1, a day more when midnight has passed.
[[nodiscard]] call_minutes call_minutes_of(int16_t logon, int16_t now);

// A sum of minutes as the 16-bit fields hold it: held at the ends of the
// range rather than wrapped (a large award would otherwise read as a
// negative time and drop the caller at once).
[[nodiscard]] int16_t held_in_field(int32_t minutes);

// Minutes since the logon minute, across midnight.
[[nodiscard]] int16_t minutes_on();
// Minutes left; also stored in the minutes-left field. May be 0 or less.
int16_t minutes_left();
// Minutes until the caller must be off for the event; 9999 with none.
[[nodiscard]] int16_t minutes_to_event();
