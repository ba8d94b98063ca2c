// The answer translation table: the input's first two bytes are the
// caller's security level, the bytes up to its first line feed the caller's
// answer, the rest the table file. A "DISP-" translation shows the file it
// names, so a table may name any file at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
#include "sysop/status_state.h"
#include "sysop/sysop_actions.h"
#include "terminal/color_codes.h"
#include "terminal/input_state.h"
#include "terminal/local_console.h"
#include "terminal/output.h"
#include "terminal/output_state.h"

namespace {

constexpr size_t answer_max = 255;  // what the line editor lets a caller type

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
  door_run.no_pause_mode = true;
  door_run.run_mode = 'K';  // no time limit
  serial = serial_state{};
  serial_driver = serial_driver_state{};
  carrier = carrier_state{};
  pcbsys = pcbsys_state{};
  pcbsys.image.fill(' ');
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  pcbsys.graphics_mode = true;
  user = user_state{};
  pcbsetup = pcbsetup_state{};
  pcbsetup.keyboard_timeout = 1;
  file_names = file_names_state{};
  macro_params = macro_params_state{};
  color_codes = color_codes_state{};
  sysop_status = status_state{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz_setup_once();
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t line_end = std::min(rest.find('\n'), rest.size());
  const std::string_view table = line_end < rest.size() ? rest.substr(line_end + 1) : std::string_view{};
  fuzz_write_file("OSTXMORE", reinterpret_cast<const uint8_t*>(table.data()), table.size());
  fresh_call();
  user.security_level = static_cast<uint16_t>(data[0] | data[1] << 8);
  input.input_line = std::string(rest.substr(0, std::min(line_end, answer_max)));
  (void)fuzz_run([] { xlat("OSTXMORE"); });
  return 0;
}
