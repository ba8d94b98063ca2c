// The start and the end of a door run: program initialisation with the
// command line, door_start (a caller PCBoard handed over, or the sysop in
// local mode), and door_exit, which writes the caller's records back and,
// for a dropped caller, does the logoff that PCBoard would have done.
// State: the program's arguments; the door-run state itself is
// state/door_state.h, and every record read or written is its module's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct door_args_state {
  std::vector<std::string> arguments;  // the command line, program name left out
};

inline door_args_state door_args;

// Program initialisation, in this order: the fault and signal handling of
// the run-time start-up, the local console, the file layer (RETRY_COUNT),
// the helpers, the door-run state with the command line and runtime_init,
// the fatal-error collaborators, then debug capture off and the serial
// rings zeroed. argv[0] is the program's own name.
void door_init(int argc, const char* const* argv);

// The command line into door_run: configuration file, system directory
// (a drive root such as C:\ loses its "\"), both whole, never cut; the run mode letter and
// no_pause_mode from a third argument. Local mode is door_start's.
void door_command_line(const std::vector<std::string>& arguments);

// Everything before the game: fewer than two arguments, or a path longer
// than the host takes, end the run; then the caller (PCBOARD.SYS,
// PCBOARD.DAT, the driver line of the configuration file, the user record;
// a DOOR32.SYS or DOOR.SYS where the host keeps no PCBOARD.SYS; or the
// local-mode defaults), the port, the status line, work names, capture,
// event check.
void door_start();

// Removes the temporary files that crashed runs left beside `file`, a file
// the door writes whole by the crash-safe replace (in its directory; the
// current one for a bare name). Each directory is looked through once a run.
void remove_orphaned_temporaries_beside(std::string_view file);

// When the configuration file is not there at all: the next fatal report
// says so beside its own text, with the directory it was looked for in
// ("TMBLER.CNF not found in /srv/bbs/doors/tumbler: run tmblcfg to make it").
void note_missing_config();

// Ends the run, saying so, when the configuration file named is a
// directory, a terminal or another device (a plain open would only report
// a refused access).
void check_config_not_directory(std::string_view name);

// The normal end, exit code 0: for a dropped remote caller the logoff,
// hang-up and off-hook; the user record written back; PCBOARD.SYS written
// back (blanked after a drop, not at all in local mode); port and capture
// closed. A DOOR32.SYS or DOOR.SYS host gets nothing written back. A fatal
// error on the way ends with 99 instead.
[[noreturn]] void door_exit();
