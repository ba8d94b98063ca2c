// The output path from a clean start: a headless console of 25 rows (or a
// pretend sysop terminal that takes injected keys), every state record the
// writer reads reset, and a remote caller on port 1 whose side is recorded
// through the serial tap. Header-only, so that suites which do not link the
// runtime never see it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "call/carrier.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/printer_copy.h"
#include "state/user_state.h"
#include "files/macro_params.h"
#include "console/console.h"
#include "platform/host.h"
#include "call/status_line.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"

class output_fixture {
 public:
  // `terminal_rows` 0: headless; otherwise a pretend terminal taking keys.
  explicit output_fixture(int terminal_rows = 0) {
    close_debug_capture();
    host_console_set_test_terminal(terminal_rows);
    console_init();
    output = output_state{};
    printer_copy = printer_copy_state{};
    input = input_state{};
    door_run = door_run_state{};
    door_run.local_caller = false;
    serial = serial_state{};
    serial.com_port = 1;
    serial_driver = serial_driver_state{};
    serial_driver.send_tap = &sent;
    carrier = carrier_state{};
    pcbsys = pcbsys_state{};
    pcbsys.image.fill(' ');
    image_set_flag(pcbsys.image, pcbsys_display_flag, true);
    image_set_flag(pcbsys.image, pcbsys_alarm_flag, true);
    user = user_state{};
    pcbsetup = pcbsetup_state{};
    file_names = file_names_state{};
    macro_params = macro_params_state{};
    color_codes = color_codes_state{};
    sysop_status = status_state{};
  }
  ~output_fixture() {
    close_debug_capture();
    serial_driver.send_tap = nullptr;
    host_set_test_clock(std::nullopt);
    host_console_set_test_terminal(std::nullopt);
    // Reports go back to standard error, where other suites' death tests
    // look for them.
    host_set_local_screen_writer(nullptr);
  }
  output_fixture(const output_fixture&) = delete;
  output_fixture& operator=(const output_fixture&) = delete;

  // Everything the caller's side received, in order.
  std::string caller() const {
    std::string all;
    for (const std::string& piece : sent) all += piece;
    return all;
  }

  // Row `row` (from 1) of the local screen, all 80 columns.
  static std::string screen_row(int row) {
    std::string text;
    for (int x = 0; x < screen_columns; ++x) {
      text += static_cast<char>(screen_cell_at(host_console_screen(), x, row - 1).ch);
    }
    return text;
  }
  static uint8_t attr_at(int column, int row) {
    return screen_cell_at(host_console_screen(), column - 1, row - 1).attr;
  }

  std::vector<std::string> sent;  // one element per com_send
};
