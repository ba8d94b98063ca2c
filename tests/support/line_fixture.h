// What the tests of a real caller's line share: a remote caller on COM1
// with the serial driver and port in their start state over a headless
// 25-row console, and everything put back afterwards (the line closed, the
// service step, COMDEV, the console and the clock). Each test opens the
// line it needs and sets the rest of the door's state itself.
#pragma once

#include <stdlib.h>

#include <optional>

#include "comm/port_open.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "line/line.h"
#include "console/local_console.h"

inline void line_test_set_up() {
  host_console_set_test_terminal(25);
  console_init();
  door_run = {};
  door_run.local_caller = false;
  serial = {};
  serial.com_port = 1;
  serial_driver = {};
  serial_port = {};
}

inline void line_test_tear_down() {
  set_line_service_step(nullptr);
  host_line_close();
  unsetenv("COMDEV");
  host_console_set_test_terminal(std::nullopt);
  host_set_test_clock(std::nullopt);
}
