// The caller's line on a socket (an inherited descriptor, the interrupt
// driver). display_file_to_socket: a 1 MB display file shown to a remote
// caller whose side a thread drains, the sysop's screen kept as well
// (headless); the figure is bytes_per_second (file bytes). key_to_echo: the
// caller's side types a key at a random moment of each wait and times it
// until the door's echo comes back; p50_us, p99_us, max_us. silent_caller:
// the CPU time of the door's thread while a remote caller sits 10 seconds
// at a prompt typing nothing; cpu_ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "comm/port_open.h"
#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/waiting.h"
#include "console/console.h"
#include "line/line.h"
#include "display/display_file.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "state/output_state.h"

namespace {

constexpr size_t file_bytes = 1000 * 1000;
constexpr int timed_keys = 1000;
constexpr int keys_per_line = 100;
constexpr int64_t silent_seconds = 10;

int caller_fd = -1;  // the caller's end of the socket

// A remote caller on the interrupt driver over a fresh socket pair.
bool open_caller_line() {
  bench_headless_console();
  host_line_close();
  if (caller_fd >= 0) close(caller_fd);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  caller_fd = fds[1];
  setenv("COMDEV", ("fd:" + std::to_string(fds[0])).c_str(), 1);
  bench_door_caller(false);
  serial = serial_state{};
  serial.com_port = 1;
  serial.bios_driver = false;
  serial_driver = serial_driver_state{};
  image_set_u16(pcbsys.image, pcbsys_logon_minute, minute_of_day());
  image_set_u16(pcbsys.image, pcbsys_minutes_allowed, 600);
  pcbsetup = pcbsetup_state{};
  user = user_state{};
  user.security_level = 20;
  input = input_state{};
  output = output_state{};
  output.line_count = 1;
  com_open();
  return host_line_is_open();
}

void display_file_to_socket(benchmark::State& state) {
  if (!open_caller_line()) {
    state.SkipWithError("no socket");
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ost-line-bench";
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "BENCH.TXT").string();
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bench_screen_text(file_bytes, false);
  const size_t size = std::filesystem::file_size(name);
  std::atomic<bool> done{false};
  std::atomic<int64_t> drained{0};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd p{caller_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(caller_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      drained += n;
    }
  });
  for (auto _ : state) {
    output.line_count = line_count_non_stop;
    display_file(name);
    com_drain();
  }
  done = true;
  reader.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["line_MB"] = static_cast<double>(drained.load()) / 1e6;
  std::filesystem::remove_all(dir);
}

// ---- Key to echo ------------------------------------------------------------------

void key_to_echo(benchmark::State& state) {
  if (!open_caller_line()) {
    state.SkipWithError("no socket");
    return;
  }
  std::vector<int64_t> latencies;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
      std::mt19937 random(7);
      std::uniform_int_distribution<int> pause_us(1000, 20000);
      char buffer[4096];
      for (int i = 0; i < timed_keys && !done; ++i) {
        usleep(static_cast<useconds_t>(pause_us(random)));
        while (read(caller_fd, buffer, sizeof buffer) > 0) {
        }
        const bool line_end = (i + 1) % keys_per_line == 0;
        const int64_t sent = monotonic_ns();
        if (write(caller_fd, line_end ? "\r" : "a", 1) != 1) break;
        pollfd p{caller_fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        if (!line_end) latencies.push_back(monotonic_ns() - sent);
      }
    });
    fcntl(caller_fd, F_SETFL, fcntl(caller_fd, F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < timed_keys / keys_per_line; ++i) get_input(input.input_line, 255);
    done = true;
    caller.join();
  }
  bench_report_latencies(state, latencies);
}

// ---- A silent caller --------------------------------------------------------------

int64_t deadline_ns = 0;

void silent_caller(benchmark::State& state) {
  if (!open_caller_line()) {
    state.SkipWithError("no socket");
    return;
  }
  for (auto _ : state) {
    set_line_service_step([] {
      com_service_step();
      if (monotonic_ns() >= deadline_ns) door_run.dump_user = true;
    });
    const int64_t cpu_before = thread_cpu_us();
    deadline_ns = monotonic_ns() + silent_seconds * 1000000000;
    get_input(input.input_line, 255);
    state.counters["cpu_ms"] = static_cast<double>(thread_cpu_us() - cpu_before) / 1000.0;
    set_line_service_step(com_service_step);
  }
}

}  // namespace

BENCHMARK(display_file_to_socket)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(key_to_echo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(silent_caller)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
