// Waiting without spinning: the idle call every waiting loop makes, and a
// delay that survives midnight. State: the multitasker kind (always none
// here after the first call), the line's service step, which the
// communications code installs so that the line is served while we wait,
// and the end of the delay under way. What ends a wait early is the host's.
#pragma once

#include <cstdint>

enum class multitasker_kind { not_known, desqview, second, none };

using service_step = void (*)();
// The step that serves the caller's line; nullptr (the default) for none.
// It runs right before the wait: when it takes in received bytes it calls
// host_end_next_wait, so that the wait ends at once for them.
void set_line_service_step(service_step step);

// Runs the line's service step, then sleeps until something happens: input
// on the local keyboard or the caller's line, room on the line while it has
// output to take, a hang-up signal, or the first deadline of the end of a
// running delay_ms, the key decoder's lone-Esc pause and the next whole
// second of the clock. Nothing that waits for a key needs a finer clock.
void give_time_slice();
// Waits until millis_of_day reaches its start value plus `ms`, or reads less
// than at the start (midnight passed), calling give_time_slice on each pass.
void delay_ms(int32_t ms);

// Program start (the helpers' work area): the multitasker kind goes back to
// not yet known; installed hooks and heap texts are kept.
void helpers_init();

struct waiting_state {
  multitasker_kind multitasker = multitasker_kind::not_known;
  service_step line_service_step = nullptr;
  // When the delay under way ends, as host_epoch_ms reads it; INT64_MAX: none.
  int64_t delay_end_ms = INT64_MAX;
};
inline waiting_state waiting;
