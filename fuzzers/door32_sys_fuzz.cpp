// DOOR32.SYS, the exchange file of hosts that keep no PCBoard files, parsed
// and read as a start reads it.
#include <cstddef>
#include <cstdint>

#include "fuzzers/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_drop_file(drop_file_kind::door32_sys, "DOOR32.SYS", data, size);
  return 0;
}
