// The logoff that PCBoard would have done, done by the door itself for a
// caller it dropped: the user record's date, time and minutes of the call,
// the sign-off file and caller-log lines, a PCBoard event that has come
// due, and the marks that make PCBoard exit after the call. No state of its
// own: it changes user, pcbsys and the door-run state.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int16_t minutes_per_day = 1440;

struct call_minutes {
  int16_t used;   // minutes of the whole call
  int16_t today;  // of them, those since midnight when the call ran past it
};

// A call from logon minute `logon` to minute `now` (minutes of the day),
// both ends counted: now - logon + 1, a day more when midnight has passed.
[[nodiscard]] call_minutes call_minutes_of(int16_t logon, int16_t now);

// The whole logoff; the logoff state becomes -77.
void door_logoff();

// The caller-log line of the sign-off, before its macros are expanded.
[[nodiscard]] std::string door_signoff_line();
