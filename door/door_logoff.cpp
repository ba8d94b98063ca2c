// The door's own logoff for a dropped caller.
#include "door/door_logoff.h"

#include <string>

#include "bbs/call_time.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "call/file_copy.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/paths.h"
#include "output/color_codes.h"
#include "display/display_file.h"
#include "state/input_state.h"
#include "output/macros.h"
#include "output/output.h"
#include "state/output_state.h"

namespace {

constexpr size_t log_rule_width = 62;

std::string log_rule() { return std::string(log_rule_width, '*'); }

// The user record's accounting of the call; returns the minutes used.
int16_t account_call() {
  const std::string today = year_text() + month_text() + day_text();
  auto record = user_image();
  if (image_text(record, user_date_last_on, 6) != today) {
    image_set_text(record, user_date_last_on, 6, today);
    image_set_u16(record, user_minutes_today, 0);
  }
  image_set_text(record, user_time_last_on, 5, image_text(pcbsys.image, pcbsys_logon_time, 5));
  const call_minutes minutes =
      call_minutes_of(image_s16(pcbsys.image, pcbsys_logon_minute), minute_of_day());
  // Minutes the game awarded are not charged.
  const int32_t charged = minutes.today - image_s16(pcbsys.image, pcbsys_minutes_granted);
  image_set_u16(record, user_minutes_today, image_s16(record, user_minutes_today) + charged);
  return minutes.used;
}

// The sign-off line with the caller's name put in after the line's own
// macros are expanded: a name is data, and nothing in it is read as a macro.
std::string signoff_entry() {
  constexpr std::string_view name_macro = "$NAME$";
  std::string line = door_signoff_line();
  const size_t at = line.find(name_macro);
  std::string before = line.substr(0, at);
  std::string after = at == std::string::npos ? "" : line.substr(at + name_macro.size());
  expand_macros(before);
  expand_macros(after);
  return at == std::string::npos ? before : before + door_run.full_name + after;
}

void sign_off(int16_t minutes_used) {
  newline();
  macro_params.macro_param5 = static_cast<uint16_t>(minutes_used);
  make_log_entry("Minutes Used: $5W$", true);
  newline();
  default_color();
  log_line_literal(signoff_entry());
  log_line(log_rule());
}

void run_due_event() {
  if (!event_check(0)) return;
  make_log_entry("Scheduled Event ran at @SYSTIME@", false);
  log_line(log_rule());
  copy_file(join_path(door_run.system_dir, "EVENT.SYS"),
            join_path(door_run.system_dir, "EVENT.BAT"));
  door_run.event_ran = true;
}

void set_exit_marks() {
  uint8_t& sysop_next = pcbsys.image[pcbsys_sysop_next];
  if (sysop_next == 'X') {
    // An empty flag file; a failure has been reported by the file layer.
    int handle = dos_create(join_path(door_run.system_dir, "ENDPCB"));
    if (handle >= 0) dos_close(handle);
  }
  if (pcbsetup.exit_after_call && sysop_next == ' ') sysop_next = 'X';
}

}  // namespace

std::string door_signoff_line() {
  std::string line = "@SYSDATE@ (@SYSTIME@) ";
  if (pcbsetup.multi_node) line += "($NODE$)";
  line += " $NAME$ Off ";
  line += door_run.run_mode == 'G' ? "Automatically" : "Abnormally";
  return line;
}

void door_logoff() {
  const bool quick = !input.input_line.empty() && input.input_line[0] == 'Q';
  const int16_t minutes_used = account_call();
  output.line_count = line_count_sign_off;
  if (!quick) DISPLAY_FILE(pcbsetup.logoff_display, display_mode_signoff);
  sign_off(minutes_used);
  run_due_event();
  set_exit_marks();
  door_run.logoff_state = logoff_done;
}
