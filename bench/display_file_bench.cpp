// Display-file speed: a 1 MB file of screen lines with colour codes, a macro
// on every fourth line and some lines long enough to go out in pieces, shown
// with display_file onto the headless console (ANSI interpreted into the
// screen model, scrolling included) in local mode and non-stop, so that no
// "More:" or time limit stops it. The figure to watch is bytes_per_second (file bytes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_door.h"
#include "state/user_state.h"
#include "display/display_file.h"
#include "state/output_state.h"
#include "input/prompts.h"

namespace {

constexpr size_t file_bytes = 1000 * 1000;

class bench_file {
 public:
  bench_file() : dir_(std::filesystem::temp_directory_path() / "ost-display-bench") {
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "BENCH.TXT").string();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bench_screen_text(file_bytes, true);
    size_ = std::filesystem::file_size(path_);
  }
  ~bench_file() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& name() const { return path_; }  // absolute: a DOS name as written
  size_t size() const { return size_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
  size_t size_ = 0;
};

void set_up_door() {
  bench_headless_console();
  bench_door_caller(true);
  door_run.local_mode = true;
  door_run.run_mode = 'K';
  user = user_state{};
  user.security_level = 20;
}

void display_file_output(benchmark::State& state) {
  set_up_door();
  bench_file file;
  for (auto _ : state) {
    // Non-stop, as after an "NS" answer: a count that climbed to 1000
    // would read as a stopped listing.
    output.line_count = line_count_non_stop;
    display_file(file.name());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

BENCHMARK(display_file_output)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
