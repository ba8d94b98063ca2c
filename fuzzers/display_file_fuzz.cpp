// A display file with colour codes, colour words and macros, shown to a
// remote caller on a headless console without pauses.
#include <cstddef>
#include <cstdint>

#include "comm/carrier.h"
#include "comm/serial.h"
#include "comm/serial_state.h"
#include "door/door_state.h"
#include "door/file_names.h"
#include "door/image_fields.h"
#include "door/pcbsetup_state.h"
#include "door/pcbsys_state.h"
#include "door/user_state.h"
#include "files/macro_params.h"
#include "fuzzers/fuzz_support.h"
#include "platform/console.h"
#include "sysop/status_line.h"
#include "sysop/status_state.h"
#include "terminal/color_codes.h"
#include "terminal/display_file.h"
#include "terminal/input_state.h"
#include "terminal/local_console.h"
#include "terminal/output.h"
#include "terminal/output_state.h"

namespace {

void fresh_output() {
  static bool console_ready = false;
  if (!console_ready) {
    host_console_set_test_terminal(0);
    console_init();
    console_ready = true;
  }
  output = output_state{};
  input = input_state{};
  door_run = door_run_state{};
  door_run.no_pause_mode = true;
  door_run.run_mode = 'K';  // no time limit: the listing is never cut short
  serial = serial_state{};
  serial_driver = serial_driver_state{};
  carrier = carrier_state{};
  pcbsys = pcbsys_state{};
  pcbsys.image.fill(' ');
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  pcbsys.graphics_mode = true;
  user = user_state{};
  pcbsetup = pcbsetup_state{};
  // A key wait ("@MORE@") ends by the keyboard time-out, a minute of the
  // standing test clock: no key ever comes.
  pcbsetup.keyboard_timeout = 1;
  file_names = file_names_state{};
  macro_params = macro_params_state{};
  color_codes = color_codes_state{};
  sysop_status = status_state{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("TMBLER.SCR", data, size);
  fresh_output();
  (void)fuzz_run([] { display_file("TMBLER.SCR"); });
  return 0;
}
