// The names of the files the runtime itself uses, formed once at start-up
// from the system directory, the environment, PCBOARD.DAT and the user
// record (see call/pcbsetup.h). Plain data; nothing changes them during
// the run.
#pragma once

#include <string>

struct file_names_state {
  std::string version = "3.2 of 05-14-90";  // shown in fatal-error reports
  std::string pcboard_sys;  // <system dir>\PCBOARD.SYS
  std::string door_bat;     // <system dir>\$DOOR.BAT
  std::string comspec;      // COMSPEC, whole
  std::string caller_log;   // line 30 (+ node number); empty = no log file
  std::string scratch;      // "$SCRATCH$": work-file number + extension
  std::string mail;         // "$MAIL$": the same as the scratch file
  std::string result;       // "$R$": \$DOOR.RES
  std::string capture;      // debug capture file
};

inline file_names_state file_names;
