// What the real door costs while it only waits. tmbldoor sits at its first
// prompt ("Do you need instructions") for a window of 30 seconds (WAIT_SECONDS
// sets another), in four settings: a local caller (the sysop) and a remote
// caller on a socket (COMDEV=fd:3), each headless (no terminal) and mirrored
// (on a pty, 80 x 25). Figures of the door process over the window, from
// /proc: cpu_ms (time on the processor, /proc/<pid>/schedstat, to the
// nanosecond; the tick-counted utime+stime is tick_cpu_ms), cpu_percent of
// one core, wakeups_per_s (voluntary and involuntary context switches, also
// given apart). Then key to echo: keys at random moments, each timed from
// its write to the first byte of its echo (on the pty for a local caller,
// on the socket for a remote one): echo_p50_us, echo_p99_us, echo_max_us.
// A local headless door has no keyboard, so it has no echo figures. Goals:
// at most 1.1 wake-ups a second, at most 0.01 % of a core, echo p99 < 1 ms.
// The remote cases are skipped with a message where the door does not yet
// drive a caller's line on a socket.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/remote_door.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

using remote_door::door_program;
using remote_door::now_ns;
using remote_board = remote_door::board;

constexpr std::string_view first_prompt = "Do you need instructions";
constexpr int prompt_timeout_ms = 10000;
constexpr int settle_ms = 2000;  // a headless local door shows nothing: give it time
constexpr int timed_keys = 200;
constexpr int echo_timeout_ms = 2000;

int wait_seconds() {
  if (const char* v = getenv("WAIT_SECONDS")) {
    const int n = atoi(v);
    if (n > 0) return n;
  }
  return 30;
}

// ---- The door's figures from /proc ------------------------------------------------

struct process_figures {
  int64_t cpu_ns = 0;      // schedstat: time on the processor
  int64_t tick_cpu_ms = 0; // stat: utime + stime
  int64_t voluntary = 0;
  int64_t involuntary = 0;
};

bool read_figures(pid_t pid, process_figures& f) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream schedstat(dir + "/schedstat");
  if (!(schedstat >> f.cpu_ns)) return false;
  std::ifstream stat(dir + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return false;
  const long ticks = sysconf(_SC_CLK_TCK);
  f.tick_cpu_ms = (std::stoll(fields[11]) + std::stoll(fields[12])) * 1000 / ticks;
  std::ifstream status(dir + "/status");
  for (std::string l; std::getline(status, l);) {
    if (l.rfind("voluntary_ctxt_switches:", 0) == 0) f.voluntary = std::stoll(l.substr(24));
    if (l.rfind("nonvoluntary_ctxt_switches:", 0) == 0) f.involuntary = std::stoll(l.substr(27));
  }
  return true;
}

// ---- The door and its two ends ------------------------------------------------------

struct door_run {
  pid_t pid = -1;
  int terminal = -1;  // the pty's master side; -1 headless
  int caller = -1;    // the caller's end of the socket; -1 for a local caller
  std::string seen;   // what came on the end where the prompt is looked for
};

// Everything waiting on `fd` now and within `quiet_ms` of the last byte.
void drain(int fd, int quiet_ms) {
  if (fd < 0) return;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quiet_ms) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

// A fresh copy of the demo node in `dir`.
bool copy_demo(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
  fs::copy(demo, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

void exec_door(const fs::path& node, const std::string& system_dir, bool local,
               const std::string& drive_c, bool remote) {
  if (chdir(node.c_str()) != 0) _exit(126);
  const std::string program = door_program();
  std::vector<std::string> args = {program, "TMBLER.CNF", system_dir};
  if (local) args.push_back("LOCAL");
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C", "PATH=/usr/bin:/bin", "TZ=UTC"};
  if (!drive_c.empty()) env.push_back("DRIVE_C=" + drive_c);
  if (remote) env.push_back("COMDEV=fd:3");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Starts the door: local (the demo node copied to `node`) or for a remote
// caller of `board`; mirrored on a pty or headless.
door_run start_door(const fs::path& node, const remote_board* board, bool mirrored) {
  door_run door;
  const bool remote = board != nullptr;
  int sockets[2] = {-1, -1};
  if (remote && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return door;
  const std::string system_dir = remote ? "C:\\PCB" : node.string();
  const std::string drive_c = remote ? board->bbs.root().string() : "";
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  door.pid = mirrored ? forkpty(&door.terminal, nullptr, nullptr, &ws) : fork();
  if (door.pid == 0) {
    if (!mirrored) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    if (remote) dup2(sockets[1], 3);  // dup2 clears close-on-exec
    exec_door(node, system_dir, !remote, drive_c, remote);
  }
  if (remote) {
    close(sockets[1]);
    door.caller = sockets[0];
  }
  return door;
}

void end_door(door_run& door) {
  if (door.pid > 0) (void)end_child(door.pid, 0);
  if (door.terminal >= 0) close(door.terminal);
  if (door.caller >= 0) close(door.caller);
  door = door_run{};
}

// The window: the door left alone, its terminal read so that it never
// blocks on a full one.
bool measure_window(const door_run& door, process_figures& before, process_figures& after) {
  if (!read_figures(door.pid, before)) return false;
  const int64_t end = now_ns() + int64_t{wait_seconds()} * 1000000000;
  while (now_ns() < end) {
    const int left_ms = static_cast<int>((end - now_ns()) / 1000000);
    if (door.terminal >= 0) {
      drain(door.terminal, std::min(left_ms, 500));
    } else if (door.caller >= 0) {
      drain(door.caller, std::min(left_ms, 500));
    } else {
      usleep(static_cast<useconds_t>(std::min(left_ms, 500)) * 1000);
    }
  }
  return read_figures(door.pid, after);
}

// One key, then its echo's first byte: microseconds, or -1 when none came.
int64_t time_one_key(int fd, char key) {
  const int64_t sent = now_ns();
  if (write(fd, &key, 1) != 1) return -1;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, echo_timeout_ms) <= 0) return -1;
  const int64_t echoed = now_ns();
  drain(fd, 5);  // the rest of the echo, and any redraw that follows
  return (echoed - sent) / 1000;
}

// Keys at random moments, a letter and its rub-out in turn, so that the line
// never fills.
std::vector<int64_t> key_to_echo(int fd) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_us(5000, 30000);
  std::vector<int64_t> latencies;
  for (int i = 0; i < timed_keys; ++i) {
    usleep(static_cast<useconds_t>(pause_us(random)));
    const int64_t us = time_one_key(fd, i % 2 == 0 ? 'a' : '\b');
    if (us < 0) break;
    latencies.push_back(us);
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void report(benchmark::State& state, const process_figures& b, const process_figures& a,
            const std::vector<int64_t>& echo) {
  const double seconds = wait_seconds();
  const double cpu_ms = static_cast<double>(a.cpu_ns - b.cpu_ns) / 1e6;
  const double voluntary = static_cast<double>(a.voluntary - b.voluntary);
  const double involuntary = static_cast<double>(a.involuntary - b.involuntary);
  state.counters["cpu_ms"] = cpu_ms;
  state.counters["tick_cpu_ms"] = static_cast<double>(a.tick_cpu_ms - b.tick_cpu_ms);
  state.counters["cpu_percent"] = cpu_ms / (seconds * 1000) * 100;
  state.counters["wakeups_per_s"] = (voluntary + involuntary) / seconds;
  state.counters["voluntary_per_s"] = voluntary / seconds;
  state.counters["involuntary_per_s"] = involuntary / seconds;
  if (echo.empty()) return;
  auto at = [&](double q) { return static_cast<double>(echo[static_cast<size_t>(q * (echo.size() - 1))]); };
  state.counters["echo_keys"] = static_cast<double>(echo.size());
  state.counters["echo_p50_us"] = at(0.50);
  state.counters["echo_p99_us"] = at(0.99);
  state.counters["echo_max_us"] = at(1.0);
}

void wait_at_prompt(benchmark::State& state, bool remote, bool mirrored) {
  char name[] = "/tmp/tmbl-wait.XXXXXX";
  if (mkdtemp(name) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const fs::path scratch = name;
  const fs::path previous = fs::current_path();
  {
    // The board's fixture makes and leaves its own scratch folder.
    std::unique_ptr<remote_board> board = remote ? std::make_unique<remote_board>() : nullptr;
    const fs::path node = remote ? board->bbs.root() / "NODE" : scratch / "node";
    for (auto _ : state) {
      if (!copy_demo(node)) {
        state.SkipWithError("no copy of the demo node");
        break;
      }
      door_run door = start_door(node, board.get(), mirrored);
      if (door.pid <= 0) {
        state.SkipWithError("the door could not be started");
        break;
      }
      const int prompt_fd = remote ? door.caller : door.terminal;
      bool prompted = true;
      if (prompt_fd >= 0) {
        prompted = remote_door::read_fd_until(prompt_fd, door.seen, first_prompt, prompt_timeout_ms);
      } else {
        usleep(settle_ms * 1000);
      }
      if (!prompted) {
        end_door(door);
        state.SkipWithError(remote ? "no prompt on the caller's socket: COMDEV socket lines "
                                     "are not supported yet"
                                   : "the door showed no first prompt");
        break;
      }
      drain(prompt_fd, 200);
      process_figures before;
      process_figures after;
      if (!measure_window(door, before, after)) {
        end_door(door);
        state.SkipWithError("the door ended during the window");
        break;
      }
      std::vector<int64_t> echo;
      if (prompt_fd >= 0) echo = key_to_echo(prompt_fd);
      end_door(door);
      report(state, before, after, echo);
    }
    fs::current_path(previous);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

// A door that has ended must not end the benchmark with it.
[[maybe_unused]] const bool pipe_signal_ignored = (signal(SIGPIPE, SIG_IGN), true);

void local_headless(benchmark::State& state) { wait_at_prompt(state, false, false); }
void local_mirrored(benchmark::State& state) { wait_at_prompt(state, false, true); }
void remote_headless(benchmark::State& state) { wait_at_prompt(state, true, false); }
void remote_mirrored(benchmark::State& state) { wait_at_prompt(state, true, true); }

}  // namespace

BENCHMARK(local_headless)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(local_mirrored)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(remote_headless)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(remote_mirrored)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
