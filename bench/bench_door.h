// The set-up the in-process benchmarks share: a headless console, the
// door's state for a caller whose output is shown on the local screen in
// colour, the clocks they time with, a display file's worth of screen lines,
// and the report of timed latencies. Each benchmark adds what it measures on
// top.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsys_state.h"
#include "console/console.h"
#include "console/local_console.h"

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

inline int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// CPU time of the calling thread only (a far side run on a helper thread is
// not the door), user and system, to the nanosecond rather than in
// scheduler ticks.
inline int64_t thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// Screen lines with colour codes and a macro on every fourth line, at least
// `bytes` long; with `long_lines`, every tenth line long enough to go out in
// pieces.
inline std::string bench_screen_text(size_t bytes, bool long_lines) {
  const char* colours[] = {"@X0E", "@X0C", "@X1F", "@X0A", "@X07", "@X4F"};
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    std::string line = colours[i % 6];
    line += "The tumblers turn, line " + std::to_string(i) + " @X0Bof the vault's long story";
    if (i % 4 == 0) line += " for $NAME$";
    if (long_lines && i % 10 == 0) line += std::string(150, '=');
    text += line + "\r\n";
  }
  return text;
}

// Key-to-echo latencies (nanoseconds, sorted here) as the counters keys,
// p50_us, p99_us and max_us.
inline void bench_report_latencies(benchmark::State& state, std::vector<int64_t>& latencies_ns) {
  std::vector<int64_t>& l = latencies_ns;
  if (l.empty()) return;
  std::sort(l.begin(), l.end());
  auto at = [&](double q) {
    return static_cast<double>(l[static_cast<size_t>(q * static_cast<double>(l.size() - 1))]) / 1000.0;
  };
  state.counters["keys"] = static_cast<double>(l.size());
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = at(1.0);
}
