// DOOR32.SYS, the exchange file of hosts that keep no PCBoard files: parsed as
// it stands (as WWIV's seconds too, for DOOR32.SYS), then found and read
// as a start does, which chooses the caller's line from it. COMDEV is set
// beforehand, so that the line chosen never reaches the process's own
// descriptors.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/drop_file.h"
#include "state/door_state.h"
#include "fuzzers/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  drop_file_caller caller;
  std::string error;
  (void)drop_file_parse(drop_file_kind::door32_sys, text, caller, error);
  (void)drop_file_parse(drop_file_kind::door32_sys, text, caller, error, true);
  fuzz_write_file("DOOR32.SYS", data, size);
  setenv("COMDEV", "stdio", 1);
  fuzz_fresh_call();
  door_run.system_dir = ".";  // the scratch directory
  (void)fuzz_run([] {
    if (drop_file_find()) read_drop_file();
  });
  return 0;
}
