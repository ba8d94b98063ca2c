// A display file with colour codes, colour words and macros, shown to a
// remote caller on a headless console without pauses.
#include <cstddef>
#include <cstdint>

#include "fuzzers/fuzz_support.h"
#include "display/display_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("TMBLER.SCR", data, size);
  fuzz_fresh_call();
  (void)fuzz_run([] { display_file("TMBLER.SCR"); });
  return 0;
}
