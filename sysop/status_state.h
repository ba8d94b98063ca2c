// The sysop-side flags that lower layers test: whether the status line is
// drawn, whether the sysop is chatting with the caller (no time limit, no
// keyboard time-out), and whether keys come from a sysop's input file.
// Plain data; the status line, chat and sysop actions own the behaviour.
#pragma once

struct status_state {
  bool status_shown = false;
  bool chat_active = false;
  bool input_file_open = false;
};

inline status_state sysop_status;
