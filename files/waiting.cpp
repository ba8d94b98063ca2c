// The idle call and the midnight-safe delay.
#include "files/waiting.h"

#include <algorithm>

#include "files/dates.h"
#include "platform/host.h"

namespace {

constexpr int64_t second_ms = 1000;
constexpr int64_t day_ms = 86400000;
constexpr int64_t tick_ms = 10;  // millis_of_day counts hundredths

int64_t next_whole_second(int64_t epoch_ms) {
  const int64_t floor = epoch_ms >= 0 ? epoch_ms / second_ms : (epoch_ms - second_ms + 1) / second_ms;
  return (floor + 1) * second_ms;
}

// The host clock's reading at which millis_of_day first reaches `end`
// (a count of the day, perhaps past its last millisecond), seen from the
// reading `now_ms`.
int64_t epoch_when_millis_reach(int64_t end, int64_t now_ms) {
  const int64_t local = now_ms + int64_t{host_utc_offset()} * 1000;
  const int64_t of_day = ((local % day_ms) + day_ms) % day_ms;
  const int64_t reached = (end + tick_ms - 1) / tick_ms * tick_ms;  // a whole hundredth
  return now_ms + (reached - of_day);
}

}  // namespace

void set_line_service_step(service_step step) { waiting.line_service_step = step; }

void helpers_init() { waiting.multitasker = multitasker_kind::not_known; }

void give_time_slice() {
  // No multitasker to look for on this host: the first call settles it.
  if (waiting.multitasker == multitasker_kind::not_known) {
    waiting.multitasker = multitasker_kind::none;
  }
  if (waiting.line_service_step != nullptr) waiting.line_service_step();
  host_wait_until(std::min(next_whole_second(host_epoch_ms()), waiting.delay_end_ms));
}

void delay_ms(int32_t ms) {
  const int32_t start = millis_of_day();
  const int64_t end = static_cast<int64_t>(start) + ms;
  // A delay inside another (from the line's service step) ends first; the
  // outer one's end comes back after it.
  const int64_t outer_end = waiting.delay_end_ms;
  waiting.delay_end_ms = std::min(outer_end, epoch_when_millis_reach(end, host_epoch_ms()));
  while (true) {
    const int32_t now = millis_of_day();
    if (now >= end || now < start) break;
    give_time_slice();
  }
  waiting.delay_end_ms = outer_end;
}
