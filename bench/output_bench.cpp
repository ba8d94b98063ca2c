// The output path's speed: display text with a colour code and a macro on
// every line, through disp and the line end, onto the headless console
// (ANSI interpreted into the screen model, scrolling included). 10 MB in
// all; the figure to watch is bytes_per_second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "state/serial_state.h"
#include "output/output.h"
#include "state/output_state.h"

namespace {

constexpr size_t megabyte = 1000 * 1000;
constexpr int megabytes = 10;

std::vector<std::string> display_lines() {
  const char* words[] = {"The vault", "Your guess", "The tumblers", "A click", "Silence"};
  const char* colours[] = {"@X0E", "@X0C", "@X1F", "@X0A", "@X07"};
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    lines.push_back(std::string(colours[i % 5]) + words[i % 5] +
                    " turns for $NAME$, number " + std::to_string(i) +
                    " of the evening, and the door still holds.");
  }
  return lines;
}

void set_up_door() {
  bench_headless_console();
  bench_door_caller(true);
  serial = serial_state{};
}

void disp_display_text(benchmark::State& state) {
  set_up_door();
  std::vector<std::string> lines = display_lines();
  for (auto _ : state) {
    size_t bytes = 0;
    while (bytes < megabyte) {
      for (const std::string& line : lines) {
        output.line_count = 1;  // a prompt answered now and then: no "More:" bands
        displn(line);
        bytes += line.size() + 2;
      }
    }
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(bytes));
  }
}

BENCHMARK(disp_display_text)->Iterations(megabytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
