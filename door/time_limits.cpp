// Time limits and events, in whole minutes on the PC's clock.
#include "door/time_limits.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "door/caller_log.h"
#include "door/door_state.h"
#include "door/image_fields.h"
#include "door/pcbsetup_state.h"
#include "door/pcbsys_state.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "sysop/status_state.h"
#include "terminal/output.h"

namespace {

constexpr int minutes_per_day = 1440;
constexpr int16_t no_event = 9999;

constexpr std::string_view event_notice =
    "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.";
constexpr std::string_view full_time_notice =
    "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ";
constexpr std::string_view short_time_notice = "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ";

int16_t field(size_t offset) { return image_s16(pcbsys.image, offset); }
void set_field(size_t offset, int32_t value) { image_set_u16(pcbsys_image(), offset, value); }

// A sum of minutes as the 16-bit fields hold it: held at the ends of the
// range rather than wrapped (a large award would otherwise read as a
// negative time and drop the caller at once).
int16_t held_in_field(int32_t minutes) {
  return static_cast<int16_t>(std::clamp<int32_t>(minutes, INT16_MIN, INT16_MAX));
}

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

// Now, moved past midnight when the call began before it.
int call_minute() {
  int now = minute_of_day();
  return now < field(pcbsys_logon_minute) ? now + minutes_per_day : now;
}

}  // namespace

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

bool event_check(int mode) {
  if (!pcbsetup.event_active) return false;
  if (!pcbsetup.event_no_reduction) {
    int16_t to_event = minutes_to_event();
    int16_t left = minutes_left();
    if (to_event < left) {
      if (time_limits.event_warning_pending) {
        macro_params.macro_param5 = static_cast<uint16_t>(to_event);
        displn(event_notice);
        time_limits.event_warning_pending = false;
      }
      set_field(pcbsys_event_reduction, field(pcbsys_event_reduction) + to_event - left);
    }
  }
  if (mode == 1) return minutes_left() >= minutes_to_event();
  return minutes_to_event() + pcbsetup.event_buffer < 1;
}

void time_limit_check() {
  if (time_limits.time_check_busy) return;
  time_limits.time_check_busy = true;
  bool enforced = door_run.run_mode == '-' || door_run.run_mode == 'N';
  if (enforced && !sysop_status.chat_active && minutes_left() <= 0 && !door_run.dump_user) {
    door_run.dump_user = true;
    newline();
    make_log_entry("Time Limit Exceeded!", true);
  }
  time_limits.time_check_busy = false;
}

void adjust_time(int32_t seconds) {
  if (time_limits.adjust_busy) return;
  time_limits.adjust_busy = true;
  const int32_t minutes = seconds / 60;
  set_field(pcbsys_minutes_granted, held_in_field(field(pcbsys_minutes_granted) + minutes));
  if (minutes > 0) event_check(1);
  time_limits.adjust_busy = false;
}

// The notice shows the minutes-left field, which only minutes_left keeps
// current: worked out first, so that the first notice of a run (before any
// time check, and in local mode, where nobody filled the field) is right.
void show_time_left(bool full) {
  (void)minutes_left();
  disp(full ? full_time_notice : short_time_notice);
}
