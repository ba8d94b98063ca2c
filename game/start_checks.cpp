// The game's files asked about in the order the game writes them.
#include "game/start_checks.h"

#include <string>
#include <vector>

#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "game/game_config.h"
#include "game/game_records.h"
#include "platform/write_access.h"
#include "state/door_state.h"

void check_game_files_writable() {
  std::vector<std::string> names = {std::string(records_play_list_name)};
  std::string winner = game_config.winner_file;
  trim_right(winner);
  if (!winner.empty()) names.push_back(winner);
  // An existing lock file closes the vault before anything is written.
  if (game_config.lock_after_win == "Y" && !file_exists(records_lock_file_name)) {
    names.emplace_back(records_lock_file_name);
  }
  names.push_back(door_run.config_file);
  for (const std::string& name : names) {
    const std::string reason = host_write_refusal(name);
    if (reason.empty()) continue;
    // Both as data: a name or a path is never read as macros.
    macro_params.macro_param3 = dos_shown_name(name);
    macro_params.macro_param4 = reason;
    fatal_error("$3$ cannot be written: $4$");
  }
}
