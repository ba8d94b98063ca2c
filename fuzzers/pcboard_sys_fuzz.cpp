// PCBOARD.SYS and the caller's record in USERS: the first 200 bytes of the
// input are PCBOARD.SYS (a newer BBS may write more than 128), the rest is
// USERS. Read, derived, and written back.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "state/door_state.h"
#include "state/file_names.h"
#include "call/pcbsetup.h"
#include "state/pcbsetup_state.h"
#include "bbs/pcbsys.h"
#include "bbs/user_file.h"
#include "fuzzers/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t sys_part = 200;
  fuzz_setup_once();
  const size_t sys_size = std::min(size, sys_part);
  fuzz_write_file("PCBOARD.SYS", data, sys_size);
  fuzz_write_file("USERS", data + sys_size, size - sys_size);
  fuzz_write_file("$DOOR.BAT", nullptr, 0);
  door_run = door_run_state{};
  door_run.system_dir = ".";  // the scratch directory
  door_run.run_mode = '-';
  (void)fuzz_run([] {
    runtime_init();
    pcbsetup.users_path = "USERS";
    read_pcboard_sys();
    load_user();
    save_user();
    write_pcboard_sys();
    write_pcboard_sys_blanked();
  });
  return 0;
}
