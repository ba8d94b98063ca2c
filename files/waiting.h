// Waiting without spinning: the idle call every waiting loop makes, and a
// delay that survives midnight. State: the multitasker kind (always none
// here after the first call) and the line's service step, which the
// communications code installs so that the line is served while we wait.
#pragma once

#include <cstdint>

enum class multitasker_kind { not_known, desqview, second, none };

using service_step = void (*)();
// The step that serves the caller's line; nullptr (the default) for none.
void set_line_service_step(service_step step);

// Runs the line's service step, then waits up to 50 ms for input on the
// local keyboard or the caller's line.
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
};
inline waiting_state waiting;
