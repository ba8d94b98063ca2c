// The settings the door keeps from PCBoard's PCBOARD.DAT, by the line they
// are read from. Plain data, zero until start-up reads the file (see
// call/pcbsetup.h) and never written after that. Serial settings taken from
// the same file (port, CTS, 7-bit receive) live in state/serial_state.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct pcbsetup_state {
  std::string sysop_name;           // line 2, "$SYSOP$"
  bool local_graphics = false;      // line 5, ANSI graphics in local mode
  std::string users_path;           // line 29, exactly as written
  std::string security_list_path;   // line 33, file-security list
  std::string node_status_path;     // line 41
  std::string logoff_display;       // line 47, shown when a caller is dropped
  std::string off_hook_command;     // line 56, modem command
  bool off_hook_after_drop = false; // line 61
  bool keep_all_characters = false; // line 71, no line-noise filtering
  bool exit_after_call = false;     // line 78, sets the exit mark
  bool check_expiry = false;        // line 81, registration expiry
  bool esc_setting = false;         // line 82, line input and the Esc key
  int16_t keyboard_timeout = 0;     // line 89, minutes, 0 = none
  bool multi_node = false;          // line 90
  std::string node_number;          // line 91, "$NODE$"
  int16_t node_chat_poll = 0;       // line 93, seconds
  std::string board_name;           // line 94, "@BOARDNAME@"
  std::string work_extension = ".ZIP";  // line 96, at most 4 characters
  std::array<std::string, 10> shift_keys;  // lines 97-106, Shift-F1..F10
  std::string default_color;        // line 111 + ";" + line 110, at most 12
  bool event_active = false;        // line 112
  std::string event_time;           // line 113, HH:MM
  int16_t event_buffer = 0;         // line 114, minutes off before the event
  bool event_no_reduction = false;  // line 116
  int16_t printer_port = 0;         // line 119, 0 = none
  int16_t highest_conference = 0;   // not in the file: always 0
  bool loaded = false;              // the file has been read (an empty line is then a value)
};

inline pcbsetup_state pcbsetup;
