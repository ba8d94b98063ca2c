// tmbldoor: the Tumbler door. PCBoard (or the sysop, with LOCAL last on the
// command line) starts it as
//   tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]
// and the game runs from the door's start to its exit, which sets the exit
// code (0, or 99 after a fatal or run-time error). `tmbldoor --help` and
// `tmbldoor --version` answer at the shell prompt and start nothing.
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
  door_init(argc, argv);
  game_flow_main();
}
