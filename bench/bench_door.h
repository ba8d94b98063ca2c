// The set-up the in-process benchmarks share: a headless console, and the
// door's state for a caller whose output is shown on the local screen in
// colour. Each benchmark adds what it measures on top.
#pragma once

#include "door/door_state.h"
#include "door/image_fields.h"
#include "door/pcbsys_state.h"
#include "platform/console.h"
#include "terminal/local_console.h"

inline void bench_headless_console() {
  host_console_set_test_terminal(0);
  console_init();
}

// A fresh door run and PCBOARD.SYS image: display on, graphics on.
inline void bench_door_caller(bool local_caller) {
  door_run = door_run_state{};
  door_run.local_caller = local_caller;
  door_run.full_name = "JOHN DOE";
  pcbsys = pcbsys_state{};
  pcbsys.image.fill(' ');
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  pcbsys.graphics_mode = true;
}
