// PCBoard's node status file, any length and any bytes, as the sysop's
// node list and the chat-request look read it on a remote call.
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
#include "sysop/chat.h"
#include "sysop/status_state.h"
#include "terminal/color_codes.h"
#include "terminal/input_state.h"
#include "terminal/local_console.h"
#include "terminal/output.h"
#include "terminal/output_state.h"

namespace {

void fresh_call() {
  static bool console_ready = false;
  if (!console_ready) {
    host_console_set_test_terminal(0);
    console_init();
    console_ready = true;
  }
  output = output_state{};
  output.line_count = 1;
  input = input_state{};
  door_run = door_run_state{};
  door_run.run_mode = 'K';  // no time limit
  serial = serial_state{};
  serial_driver = serial_driver_state{};
  carrier = carrier_state{};
  pcbsys = pcbsys_state{};
  pcbsys.image.fill(' ');
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  pcbsys.graphics_mode = true;
  user = user_state{};
  // A long list pauses at "More:"; its key wait ends by the keyboard
  // time-out, a minute of the standing test clock.
  user.image[user_page_length] = 10;
  pcbsetup = pcbsetup_state{};
  pcbsetup.keyboard_timeout = 1;
  pcbsetup.node_status_path = "NODES.DAT";
  pcbsetup.multi_node = true;
  pcbsetup.node_number = "2";
  file_names = file_names_state{};
  macro_params = macro_params_state{};
  color_codes = color_codes_state{};
  sysop_status = status_state{};
  chat = chat_state{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("NODES.DAT", data, size);
  fresh_call();
  (void)fuzz_run([] {
    show_node_status();
    check_chat_request();
  });
  return 0;
}
