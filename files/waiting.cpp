// The idle call and the midnight-safe delay.
#include "files/waiting.h"

#include "files/dates.h"
#include "platform/host.h"

namespace {
constexpr int time_slice_ms = 50;
}

void set_line_service_step(service_step step) { waiting.line_service_step = step; }

void helpers_init() { waiting.multitasker = multitasker_kind::not_known; }

void give_time_slice() {
  // No multitasker to look for on this host: the first call settles it.
  if (waiting.multitasker == multitasker_kind::not_known) {
    waiting.multitasker = multitasker_kind::none;
  }
  if (waiting.line_service_step != nullptr) waiting.line_service_step();
  host_wait(time_slice_ms);
}

void delay_ms(int32_t ms) {
  const int32_t start = millis_of_day();
  const int64_t end = static_cast<int64_t>(start) + ms;
  while (true) {
    const int32_t now = millis_of_day();
    if (now >= end || now < start) return;
    give_time_slice();
  }
}
