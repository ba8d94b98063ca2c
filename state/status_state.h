// The sysop's side of the door: whether the status line is drawn, whether
// the sysop is chatting with the caller (no time limit, no keyboard
// time-out), whether keys come from a sysop's input file, and what the
// status rows show. Plain data, which lower layers test; the status line,
// chat and sysop actions own the behaviour.
#pragma once

#include <cstdint>

struct status_state {
  bool status_shown = false;
  bool chat_active = false;
  bool input_file_open = false;
  uint8_t last_view = 0;      // the view drawn last (status_view_normal)
  int32_t area_start = 0;     // first conference of the areas view: 0, 70, 140 ...
  char activity_code = '0';   // '7' while chatting
};

inline status_state sysop_status;
