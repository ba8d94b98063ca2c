// How fast the door comes up and how much memory it takes. tmbldoor runs in
// local mode on a pty (80 x 25) in a scratch copy of the demo node, as the
// sysop would start it. start_to_first_prompt: from the fork to the moment
// "Do you need instructions" reaches the sysop's terminal (manual time),
// the door then killed; whole_lost_game: a lost game typed ahead, to the
// door's exit. peak_rss_KiB is the kernel's peak resident size of the door
// process (its rusage as it ends, the figure getrusage(RUSAGE_CHILDREN)
// reports for it), door_cpu_ms the processor time the door itself used.
// Goals: 5 ms to the prompt, 4096 KiB.
// remote_start_headless and remote_start_mirrored: the door for a remote
// caller on a socket (bench/remote_door.h), without a sysop terminal and
// with the sysop's mirror on a pty, from the fork to the first prompt on
// the caller's socket. start_floor: on the same socket, a C program that
// opens and reads the same files and writes the same first screen
// (bench/start_floor.c); bench/run-figures gives the ratios. Goals: 1.5
// times the floor headless, 2 times mirrored.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/remote_door.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view first_prompt = "Do you need instructions";
constexpr int prompt_timeout_ms = 10000;
constexpr int game_timeout_ms = 30000;
// No instructions, three wrong tries with "try again" answered by Enter,
// then Enter at the goodbye question.
constexpr std::string_view lost_game_keys = "\r0\r0\r0\r\r0\r0\r0\r\r0\r0\r0\r\r";

int64_t now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The door beside this benchmark's folder in the build tree, unless
// TMBLDOOR names another one.
std::string door_program() {
  if (const char* named = getenv("TMBLDOOR")) return named;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "tmbldoor").string();
}

// A scratch copy of the demo node, made afresh for every run so that each
// one starts as the first game of the day; removed at the end.
class scratch_node {
 public:
  scratch_node() {
    char name[] = "/tmp/tmbl-bench.XXXXXX";
    if (mkdtemp(name) != nullptr) dir_ = name;
  }
  ~scratch_node() {
    clear();
    std::error_code ec;
    if (!dir_.empty()) fs::remove(dir_, ec);
  }
  scratch_node(const scratch_node&) = delete;
  scratch_node& operator=(const scratch_node&) = delete;
  const fs::path& dir() const { return dir_; }
  // False when the copy could not be made.
  [[nodiscard]] bool reset() const {
    if (dir_.empty()) return false;
    clear();
    std::error_code ec;
    const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
    fs::copy(demo, dir_, fs::copy_options::recursive, ec);
    return !ec;
  }

 private:
  void clear() const {
    std::error_code ec;
    if (dir_.empty()) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_, ec)) {
      fs::remove_all(entry.path(), ec);
    }
  }

  fs::path dir_;
};

struct door_child {
  pid_t pid = -1;
  int master = -1;
  std::string output;
};

door_child start_door(const scratch_node& node, const std::string& program) {
  door_child door;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  door.pid = forkpty(&door.master, nullptr, nullptr, &ws);
  if (door.pid == 0) {
    if (chdir(node.dir().c_str()) != 0) _exit(126);
    const std::string system_dir = node.dir().string();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("TMBLER.CNF"),
                          const_cast<char*>(system_dir.c_str()), const_cast<char*>("LOCAL"),
                          nullptr};
    char* const envp[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("LANG=C"),
                          const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  return door;
}

// Reads what the door writes until `text` has come (true) or the timeout,
// or the end of its output.
bool read_until(door_child& door, std::string_view text, int timeout_ms) {
  const int64_t end = now_us() + int64_t{timeout_ms} * 1000;
  while (door.output.find(text) == std::string::npos) {
    const int64_t left_ms = (end - now_us()) / 1000;
    if (left_ms <= 0) return false;
    pollfd p{door.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(door.master, buffer, sizeof buffer);
    if (n <= 0) return false;
    door.output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Ends the door (with `sig`, or 0 to let it end by itself), reading its
// output meanwhile so that it never blocks on a full terminal. Its usage;
// ru_maxrss is -1 when it could not be waited for.
rusage end_door(door_child& door, int sig) {
  rusage usage{};
  usage.ru_maxrss = -1;
  if (door.pid <= 0) return usage;  // never started: nothing to signal
  if (sig != 0) (void)signal_child(door.pid, sig);
  (void)read_until(door, "\x01never\x01", sig != 0 ? 0 : game_timeout_ms);
  if (sig == 0) (void)signal_child(door.pid, SIGKILL);  // a no-op unless it is stuck
  int status = 0;
  if (!wait_child(door.pid, game_timeout_ms, &status, &usage)) usage.ru_maxrss = -1;
  close(door.master);
  return usage;
}

double cpu_ms(const rusage& usage) {
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The counters of a benchmark: the highest peak of all runs, the mean
// processor time.
struct door_figures {
  long peak_kib = 0;
  double cpu_ms_sum = 0;
  int runs = 0;
  void add(const rusage& usage) {
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    cpu_ms_sum += cpu_ms(usage);
    ++runs;
  }
  void report(benchmark::State& state) const {
    state.counters["peak_rss_KiB"] = static_cast<double>(peak_kib);
    state.counters["door_cpu_ms"] = runs > 0 ? cpu_ms_sum / runs : 0;
  }
};

// A fresh copy of the demo node for the next run; false (and the benchmark
// marked) when none could be made.
bool fresh_node(benchmark::State& state, const scratch_node& node) {
  if (node.reset()) return true;
  state.SkipWithError("no scratch copy of the demo node");
  return false;
}

void start_to_first_prompt(benchmark::State& state) {
  const scratch_node node;
  const std::string program = door_program();
  door_figures figures;
  for (auto _ : state) {
    if (!fresh_node(state, node)) break;
    const int64_t start = now_us();
    door_child door = start_door(node, program);
    if (door.pid <= 0) {
      state.SkipWithError("the door could not be started");
      break;
    }
    const bool prompted = read_until(door, first_prompt, prompt_timeout_ms);
    state.SetIterationTime(static_cast<double>(now_us() - start) / 1e6);
    figures.add(end_door(door, SIGKILL));
    if (!prompted) {
      state.SkipWithError("the door showed no first prompt");
      break;
    }
  }
  figures.report(state);
}
BENCHMARK(start_to_first_prompt)->UseManualTime()->Unit(benchmark::kMillisecond);

void whole_lost_game(benchmark::State& state) {
  const scratch_node node;
  const std::string program = door_program();
  door_figures figures;
  for (auto _ : state) {
    if (!fresh_node(state, node)) break;
    const int64_t start = now_us();
    door_child door = start_door(node, program);
    if (door.pid <= 0) {
      state.SkipWithError("the door could not be started");
      break;
    }
    if (!read_until(door, first_prompt, prompt_timeout_ms)) {
      (void)end_door(door, SIGKILL);
      state.SkipWithError("the door showed no first prompt");
      break;
    }
    if (write(door.master, lost_game_keys.data(), lost_game_keys.size()) < 0) break;
    const rusage usage = end_door(door, 0);
    state.SetIterationTime(static_cast<double>(now_us() - start) / 1e6);
    figures.add(usage);
    if (door.output.find("Returning to:") == std::string::npos) {
      state.SkipWithError("the game did not reach its end");
      break;
    }
  }
  figures.report(state);
}
BENCHMARK(whole_lost_game)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- A remote caller's start, and its floor ------------------------------------------

// One start of `program` on a fresh node, to the first prompt on the
// caller's socket, then killed: true when the prompt came, with the time it
// took, the program's usage and what the caller was sent.
struct remote_start_result {
  bool prompted = false;
  int64_t elapsed_us = 0;
  rusage usage{};
  bool usage_known = false;
  std::string screen;
};

remote_start_result run_to_prompt(const remote_door::board& board, bool mirrored,
                                  const std::string& program, const std::vector<std::string>& args) {
  remote_start_result r;
  if (!board.fresh_node()) return r;
  const int64_t start = now_us();
  remote_door::door d = remote_door::start(board, mirrored, program, args);
  if (d.pid <= 0) return r;
  r.prompted = remote_door::read_until(d, first_prompt, prompt_timeout_ms);
  r.elapsed_us = now_us() - start;
  r.screen = d.seen;
  const pid_t pid = d.pid;
  d.pid = -1;
  (void)signal_child(pid, SIGKILL);
  int status = 0;
  r.usage_known = wait_child(pid, game_timeout_ms, &status, &r.usage);
  remote_door::end(d);
  return r;
}

// Times one start; false (the benchmark marked) when no prompt came.
bool time_remote_start(benchmark::State& state, const remote_door::board& board, bool mirrored,
                       const std::string& program, const std::vector<std::string>& args,
                       door_figures& figures) {
  const remote_start_result r = run_to_prompt(board, mirrored, program, args);
  state.SetIterationTime(static_cast<double>(r.elapsed_us) / 1e6);
  if (r.usage_known) figures.add(r.usage);
  if (!r.prompted) state.SkipWithError("no first prompt on the caller's socket");
  return r.prompted;
}

const std::vector<std::string> door_args = {"TMBLER.CNF", "C:\\PCB"};

void remote_start(benchmark::State& state, bool mirrored) {
  const remote_door::board board;
  const std::string program = remote_door::door_program();
  door_figures figures;
  for (auto _ : state) {
    if (!time_remote_start(state, board, mirrored, program, door_args, figures)) break;
  }
  figures.report(state);
}

void remote_start_headless(benchmark::State& state) { remote_start(state, false); }
void remote_start_mirrored(benchmark::State& state) { remote_start(state, true); }
BENCHMARK(remote_start_headless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(remote_start_mirrored)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void start_floor(benchmark::State& state) {
  const remote_door::board board;
  door_figures figures;
  // The door's first screen as it reached the caller, for the floor to
  // write.
  const std::string screen =
      run_to_prompt(board, false, remote_door::door_program(), door_args).screen;
  if (screen.find(first_prompt) == std::string::npos) {
    state.SkipWithError("the door showed no first prompt");
    return;
  }
  const fs::path screen_file = board.bbs.root() / "FIRST.SCR";
  board.bbs.write_file("FIRST.SCR", screen);
  const fs::path pcb = board.bbs.pcb_dir();
  const fs::path node = board.node();
  const std::vector<std::string> args = {
      screen_file.string(),           (pcb / "PCBOARD.SYS").string(),  (pcb / "PCBOARD.DAT").string(),
      (node / "TMBLER.CNF").string(), (pcb / "MAIN" / "USERS").string(), (node / "TMBLER.SCR").string()};
  for (auto _ : state) {
    if (!time_remote_start(state, board, false, OST_START_FLOOR, args, figures)) break;
  }
  figures.report(state);
}
BENCHMARK(start_floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
