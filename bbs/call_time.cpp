// Minutes of the call, moved past midnight when the clock reads less than
// at logon.
#include "bbs/call_time.h"

#include <algorithm>
#include <string_view>

#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/dates.h"

namespace {

constexpr int16_t no_event = 9999;

int16_t field(size_t offset) { return image_s16(pcbsys.image, offset); }
void set_field(size_t offset, int32_t value) { image_set_u16(pcbsys_image(), offset, value); }

// A pair of the event time as a decimal number: leading blanks allowed,
// anything else not a digit (or no digit at all) makes it 0.
int pair_value(std::string_view text, size_t start) {
  std::string_view pair = start < text.size() ? text.substr(start, 2) : std::string_view{};
  while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
  if (pair.empty()) return 0;
  int value = 0;
  for (char c : pair) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Minute `now` of the day, moved past midnight when the call began before it.
int past_midnight(int logon, int now) { return now < logon ? now + minutes_per_day : now; }

// Now, moved past midnight when the call began before it.
int call_minute() { return past_midnight(field(pcbsys_logon_minute), minute_of_day()); }

}  // namespace

int16_t held_in_field(int32_t minutes) {
  return static_cast<int16_t>(std::clamp<int32_t>(minutes, INT16_MIN, INT16_MAX));
}

call_minutes call_minutes_of(int16_t logon, int16_t now) {
  const bool midnight_passed = now < logon;
  const int used = past_midnight(logon, now) - logon + 1;
  const int today = now - (midnight_passed ? 0 : logon) + 1;
  return {static_cast<int16_t>(used), static_cast<int16_t>(today)};
}

int16_t minutes_on() { return static_cast<int16_t>(call_minute() - field(pcbsys_logon_minute)); }

int16_t minutes_left() {
  int32_t left = field(pcbsys_minutes_allowed) - minutes_on() + field(pcbsys_event_reduction) +
                 field(pcbsys_minutes_granted) + field(pcbsys_minutes_added);
  const int16_t held = held_in_field(left);
  set_field(pcbsys_minutes_left, held);
  return held;
}

int16_t minutes_to_event() {
  if (!pcbsetup.event_active) return no_event;
  int logon = field(pcbsys_logon_minute);
  int event = pair_value(pcbsetup.event_time, 0) * 60 + pair_value(pcbsetup.event_time, 3);
  if (event < logon) event += minutes_per_day;
  int t = call_minute() + pcbsetup.event_buffer;
  return static_cast<int16_t>(event - t);
}
