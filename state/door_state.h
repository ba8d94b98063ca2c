// The door-run state: who the caller is, how the door was started, and
// where the run stands (dropped, logged off, event ran). Plain data owned by
// the start-up and exit of a run; every layer reads it. The caller's time
// lives in the PCBOARD.SYS image (state/pcbsys_state.h), not here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t logoff_pending = -99;  // logoff state from the start
inline constexpr int16_t logoff_done = -77;     // after the door's own logoff

struct door_run_state {
  std::string program_name = "Havelin";  // at most 20 characters
  bool local_mode = false;     // last argument "LOCAL"
  bool local_caller = true;    // no caller on the serial line
  // PCBOARD.SYS has said whether its caller is local; until then
  // local_caller is only the default and a caller may be on the line (an
  // exchange file's caller is never local).
  bool caller_known = false;
  // A fatal report finds the caller on standard input when COMDEV names
  // no line: a drop-file host's terminal or socket, before the file has
  // chosen the line.
  bool caller_on_stdio = false;
  // The game has begun showing itself to the caller: a fatal report from
  // now on says goodbye to him; before it, that the door could not start.
  bool game_begun = false;
  // BBSDEV.DRP: the sysop's display stays on the door's own terminal (a
  // caller at the sysop's keyboard, or a hardware line with the display on).
  bool sysop_display_kept = false;
  bool dump_user = false;      // the caller must be dropped; never cleared
  char run_mode = '-';         // first character of the third argument
  bool no_pause_mode = false;  // third argument of two characters ending in G
  std::string config_file;     // whole, as given
  std::string system_dir;      // whole; a drive root loses its "\"
  std::string home_dir;        // current directory at start-up, whole
  std::string full_name;       // at most 30 characters
  std::string first_name;      // at most 20 characters
  std::string connection;      // at most 8 characters, e.g. "14400" or "Local"
  bool debug_capture = false;  // the debug capture file is open
  int32_t start_time = 0;      // seconds since midnight at program start
  int16_t logoff_state = logoff_pending;
  bool event_ran = false;      // an event was due at the door's own logoff
  // Directories already rid of the temporary files crashed runs left.
  std::vector<std::string> cleaned_dirs;
};

inline door_run_state door_run;
