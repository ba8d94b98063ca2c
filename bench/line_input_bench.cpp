// How the door waits for a key. wait_at_prompt: the CPU time the door's
// thread spends while it sits 10 seconds at a prompt with nobody typing,
// headless and with the sysop's terminal mirrored (a pseudo-terminal here);
// the figure to watch is cpu_ms. key_to_echo: keys written to the sysop's
// terminal at random moments of the wait, timed until their echo has been
// handed to the caller's line (taken at the door's next idle call, so an
// upper bound); the figures are p50_us, p99_us and max_us. The baseline is
// the host's bare 50 ms waits, what any door waiting this way must pay.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "state/output_state.h"

namespace {

constexpr int64_t wait_seconds = 10;
constexpr int timed_keys = 1000;
constexpr int keys_per_line = 100;

std::vector<std::string> caller_side;

// A remote caller with time to spare and no keyboard time-out.
void set_up_caller() {
  bench_door_caller(false);
  serial = serial_state{};
  serial.com_port = 1;
  serial_driver = serial_driver_state{};
  serial_driver.send_tap = &caller_side;
  image_set_u16(pcbsys.image, pcbsys_logon_minute, minute_of_day());
  image_set_u16(pcbsys.image, pcbsys_minutes_allowed, 600);
  pcbsetup = pcbsetup_state{};
  input = input_state{};
  output = output_state{};
  output.line_count = 1;
}

// ---- The sysop's terminal on a pseudo-terminal --------------------------------

struct pseudo_terminal {
  int master = -1;
  bool open = false;
};

pseudo_terminal sysop_terminal;

// The console takes the pseudo-terminal as its sysop's terminal: keys come
// from its far side, and the mirror draws onto it. Standard output goes back
// to where it was, so that the results still reach the reader.
bool console_on_pseudo_terminal() {
  if (sysop_terminal.open) return true;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return false;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);
  setenv("TERM", "xterm", 0);
  int saved_out = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  host_console_set_test_terminal(std::nullopt);
  console_init();
  dup2(saved_out, STDOUT_FILENO);
  close(saved_out);
  close(slave);
  sysop_terminal = {master, !host_console_headless()};
  return sysop_terminal.open;
}

// Reads what the mirror draws, so that it never blocks on a full terminal.
void drain_master(int timeout_ms) {
  pollfd p{sysop_terminal.master, POLLIN, 0};
  char buffer[4096];
  while (poll(&p, 1, timeout_ms) > 0) {
    if (read(sysop_terminal.master, buffer, sizeof buffer) <= 0) return;
    timeout_ms = 0;
  }
}

// ---- Waiting at a prompt --------------------------------------------------------

int64_t wait_deadline_ns = 0;
int64_t idle_calls = 0;

void end_wait_at_deadline() {
  ++idle_calls;
  if (monotonic_ns() >= wait_deadline_ns) door_run.dump_user = true;
}

void wait_ten_seconds(benchmark::State& state) {
  set_up_caller();
  idle_calls = 0;
  set_line_service_step(end_wait_at_deadline);
  int64_t cpu_before = thread_cpu_us();
  int64_t wall_before = monotonic_ns();
  wait_deadline_ns = wall_before + wait_seconds * 1000000000;
  get_input(input.input_line, 255);
  state.counters["cpu_ms"] = static_cast<double>(thread_cpu_us() - cpu_before) / 1000.0;
  state.counters["wall_s"] = static_cast<double>(monotonic_ns() - wall_before) / 1e9;
  state.counters["idle_calls"] = static_cast<double>(idle_calls);
  set_line_service_step(nullptr);
}

void wait_at_prompt_headless(benchmark::State& state) {
  host_console_set_test_terminal(0);
  console_init();
  for (auto _ : state) wait_ten_seconds(state);
}

// For comparison: what the host's 50 ms waits alone cost over 10 seconds.
void bare_waits_baseline(benchmark::State& state) {
  for (auto _ : state) {
    int64_t cpu_before = thread_cpu_us();
    for (int i = 0; i < wait_seconds * 20; ++i) host_wait(50);
    state.counters["cpu_ms"] = static_cast<double>(thread_cpu_us() - cpu_before) / 1000.0;
  }
}

void wait_at_prompt_mirrored(benchmark::State& state) {
  if (!console_on_pseudo_terminal()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> done{false};
  std::thread far_side([&] {
    while (!done) drain_master(20);
  });
  for (auto _ : state) wait_ten_seconds(state);
  done = true;
  far_side.join();
}

// ---- Key to echo ------------------------------------------------------------------

struct echo_timing {
  std::atomic<int64_t> key_sent_ns{0};  // 0: no key on its way
  std::atomic<bool> door_waiting{false};
  size_t seen = 0;
  std::vector<int64_t> latencies_ns;
};

echo_timing timing;

// At every idle call: a key on its way whose echo has reached the caller's
// side is timed; then the door is known to be waiting for the next one.
void time_the_echo() {
  if (caller_side.size() > timing.seen) {
    int64_t sent = timing.key_sent_ns.exchange(0);
    if (sent != 0) timing.latencies_ns.push_back(monotonic_ns() - sent);
    timing.seen = caller_side.size();
  }
  if (timing.key_sent_ns == 0) timing.door_waiting = true;
}

// The far side: one key at a random moment of each wait, a CR now and then.
void type_keys(std::atomic<bool>& done) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_us(1000, 20000);
  for (int i = 0; i < timed_keys && !done; ++i) {
    while (!timing.door_waiting && !done) drain_master(1);
    timing.door_waiting = false;
    drain_master(0);
    usleep(static_cast<useconds_t>(pause_us(random)));
    bool line_end = (i + 1) % keys_per_line == 0;
    if (!line_end) timing.key_sent_ns = monotonic_ns();
    if (write(sysop_terminal.master, line_end ? "\r" : "a", 1) != 1) break;

  }
  while (!done) drain_master(20);
}

void key_to_echo(benchmark::State& state) {
  if (!console_on_pseudo_terminal()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    set_up_caller();
    timing.latencies_ns.clear();
    timing.seen = 0;
    set_line_service_step(time_the_echo);
    std::atomic<bool> done{false};
    std::thread far_side(type_keys, std::ref(done));
    int lines = timed_keys / keys_per_line;
    for (int i = 0; i < lines; ++i) get_input(input.input_line, 255);
    done = true;
    far_side.join();
    set_line_service_step(nullptr);
  }
  host_console_set_terminal_shared(true);  // the mirror lets the terminal go
  bench_report_latencies(state, timing.latencies_ns);
}

}  // namespace

BENCHMARK(bare_waits_baseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wait_at_prompt_headless)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wait_at_prompt_mirrored)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(key_to_echo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
