// Time limits, events and the last minutes' warnings.
#include "call/time_limits.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "bbs/call_time.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "state/status_state.h"
#include "output/output.h"

namespace {

constexpr std::string_view event_notice =
    "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.";
constexpr std::string_view full_time_notice =
    "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ";
constexpr std::string_view short_time_notice = "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ";
constexpr std::string_view warning_text = "$RED$Warning: Automatic disconnect in ($5W$) minute";

int16_t field(size_t offset) { return image_s16(pcbsys.image, offset); }
void set_field(size_t offset, int32_t value) { image_set_u16(pcbsys_image(), offset, value); }

}  // namespace

bool event_check(int mode) {
  if (!pcbsetup.event_active) return false;
  if (!pcbsetup.event_no_reduction) {
    int16_t to_event = minutes_to_event();
    int16_t left = minutes_left();
    if (to_event < left) {
      if (time_limits.event_warning_pending) {
        // Inside the event buffer already: no minutes are left before it,
        // and $5W$ would show a negative count as 65535 and below.
        macro_params.macro_param5 = static_cast<uint16_t>(to_event < 0 ? 0 : to_event);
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

void check_disconnect_warning() {
  int16_t left = minutes_left();
  if (left == time_limits.last_warned_minutes || door_run.run_mode != '-') return;
  time_limits.last_warned_minutes = left;
  if (left >= 5) return;
  clear_line(0);
  macro_params.macro_param5 = static_cast<uint16_t>(left < 0 ? 0 : left);
  disp(warning_text);
  displn_raw(left == 1 ? "! " : "s! ");
  beep();
  request_redisplay();
}
