// The game's configuration file: read, clamped as the game does, written
// back whole and read again.
#include <cstddef>
#include <cstdint>

#include "state/door_state.h"
#include "fuzzers/fuzz_support.h"
#include "game/game_config.h"
#include "game/game_flow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("TMBLER.CNF", data, size);
  door_run = door_run_state{};
  door_run.config_file = "TMBLER.CNF";
  (void)fuzz_run([] {
    read_config();
    clamp_config();
    rewrite_config();
    read_config();
  });
  return 0;
}
