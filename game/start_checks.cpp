// The game's files asked about in the order the game writes them.
#include "game/start_checks.h"

#include <string>
#include <vector>

#include "call/sysop_notice.h"
#include "display/display_file.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "game/game_config.h"
#include "game/game_records.h"
#include "platform/write_access.h"
#include "platform/host.h"
#include "state/door_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"

namespace {

constexpr std::string_view screen_file = "TMBLER.SCR";

bool some_variant_exists(const std::string& name) {
  for (const std::string& candidate :
       display_candidates(name, security_text(user.security_level), pcbsys.graphics_mode, pcbsys.language)) {
    if (file_exists(candidate)) return true;
  }
  return false;
}

}  // namespace

void note_missing_display_files() {
  std::string help = game_config.help_file;
  trim_right(help);
  for (const std::string& name : {std::string(screen_file), help}) {
    if (name.empty() || some_variant_exists(name)) continue;
    const size_t slash = name.find_last_of("\\/:");
    sysop_notice(name.substr(slash == std::string::npos ? 0 : slash + 1) + " not found in " + dos_shown_directory(name));
  }
}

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
