// tmbldoor: the Tumbler door. PCBoard (or the sysop, with LOCAL last on the
// command line) starts it as
//   tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]
// and the game runs from the door's start to its exit, which sets the exit
// code (0, or 99 after a fatal or run-time error). `tmbldoor --help` and
// `tmbldoor --version` answer at the shell prompt and start nothing, and so
// does a command line that cannot start a run (exit code 2).
#include <string>
#include <vector>

#include "door/door_run.h"
#include "game/door_help.h"
#include "game/game_flow.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "line/signals.h"

// The signal handlers go in before anything else of the program runs (its
// other start-up code included), so that a hang-up or a SIGTERM in the
// first moment still takes the drop path instead of ending the door.
[[gnu::constructor(101)]] static void install_signals_first() { host_signals_init(); }

int main(int argc, char** argv) {
  if (argc >= 2) {
    if (auto reply = door_help_reply(argv[1])) {
      host_standard_output_write(*reply);
      host_exit(0);
    }
  }
  // A command line no BBS gives is the sysop's mistake at a shell prompt:
  // answered at once, before anything is set up or written.
  if (auto mistake = door_usage_error(std::vector<std::string>(argv + 1, argv + argc))) {
    host_standard_error_write(*mistake);
    host_exit(door_usage_exit_code);
  }
  door_init(argc, argv);
  game_flow_main();
}
