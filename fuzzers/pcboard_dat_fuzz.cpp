// PCBOARD.DAT through READBAS: every line the door keeps, the version test,
// the file names taken from it.
#include <cstddef>
#include <cstdint>

#include "state/door_state.h"
#include "call/pcbsetup.h"
#include "call/readbas.h"
#include "fuzzers/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("PCBOARD.DAT", data, size);
  door_run = door_run_state{};
  door_run.system_dir = ".";  // the scratch directory
  (void)fuzz_run([] {
    runtime_init();
    read_pcboard_dat();
    make_work_names();
  });
  closefile();
  return 0;
}
