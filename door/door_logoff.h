// The logoff that PCBoard would have done, done by the door itself for a
// caller it dropped: the user record's date, time and minutes of the call,
// the sign-off file and caller-log lines, a PCBoard event that has come
// due, and the marks that make PCBoard exit after the call. No state of its
// own: it changes user, pcbsys and the door-run state.
#pragma once

#include <cstdint>
#include <string>

// The whole logoff; the logoff state becomes -77.
void door_logoff();

// The caller-log line of the sign-off, before its macros are expanded.
[[nodiscard]] std::string door_signoff_line();
