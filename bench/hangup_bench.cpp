// How soon the door is gone after the caller hangs up on a host that
// writes DOOR32.SYS. tmbldoor runs as such a host runs it: socket_hang_up
// with the caller's socket named on line 2 (standard streams /dev/null, no
// terminal, as Synchronet's and WWIV's socket doors), pty_hang_up on a pty
// the host made for it (handle -1). Each run waits for the first question,
// then the host closes its end of the line (the socket, or the pty's
// master); the time is from that close to the door's exit, which the host
// reaps. Goal: 200 ms, with no wait for a modem's carrier to come back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view first_prompt = "Do you need instructions";
constexpr int prompt_timeout_ms = 10000;
constexpr int exit_timeout_ms = 20000;

int64_t now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string door_program() {
  if (const char* named = getenv("TMBLDOOR")) return named;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "tmbldoor").string();
}

// The game's directory (the demo's game files) and the host's drop
// directory, side by side under /tmp; removed at the end.
class scratch_host {
 public:
  scratch_host() {
    char name[] = "/tmp/tmbl-hangup.XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    root_ = name;
    std::error_code ec;
    fs::create_directories(game(), ec);
    fs::create_directories(drop(), ec);
    const fs::path demo = fs::path(__FILE__).parent_path().parent_path() / "demo";
    for (const char* file : {"TMBLER.CNF", "TMBLER.SCR", "TMBLER.HLP"}) {
      fs::copy_file(demo / file, game() / file, fs::copy_options::overwrite_existing, ec);
    }
    ok_ = !ec;
  }
  ~scratch_host() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  scratch_host(const scratch_host&) = delete;
  scratch_host& operator=(const scratch_host&) = delete;
  bool ok() const { return ok_; }
  fs::path game() const { return root_ / "game"; }
  fs::path drop() const { return root_ / "node1"; }
  // A first call of the day, and the host's DOOR32.SYS naming `handle`.
  void next_call(int handle) const {
    std::error_code ec;
    fs::remove(game() / "TMBLER.DAT", ec);
    std::ofstream(drop() / "DOOR32.SYS", std::ios::binary)
        << "2\r\n" << handle << "\r\n38400\r\nBench BBS\r\n1\r\nJOHN DOE\r\n\r\n30\r\n45\r\n1\r\n1\r\n";
  }

 private:
  fs::path root_;
  bool ok_ = false;
};

// In the child: the door in the game directory, with only TERM.
[[noreturn]] void exec_door(const scratch_host& host, const std::string& program) {
  if (chdir(host.game().c_str()) != 0) _exit(126);
  const std::string drop = host.drop().string();
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("TMBLER.CNF"),
                        const_cast<char*>(drop.c_str()), nullptr};
  char* const envp[] = {const_cast<char*>("TERM=xterm"), nullptr};
  execve(argv[0], argv, envp);
  _exit(127);
}

bool read_until(int fd, std::string_view text, int timeout_ms) {
  std::string seen;
  const int64_t end = now_us() + int64_t{timeout_ms} * 1000;
  while (seen.find(text) == std::string::npos) {
    const int64_t left_ms = (end - now_us()) / 1000;
    if (left_ms <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// One call: the door up, its first question seen, then the host's end of
// the line closed. Milliseconds from the close to the exit; -1 on failure.
double one_hang_up(const scratch_host& host, const std::string& program, bool on_pty) {
  int host_end = -1;
  pid_t pid = -1;
  if (on_pty) {
    host.next_call(-1);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&host_end, nullptr, nullptr, &ws);
    if (pid == 0) exec_door(host, program);
  } else {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return -1;
    host.next_call(sockets[1]);
    pid = fork();
    if (pid == 0) {
      setsid();
      fcntl(sockets[1], F_SETFD, 0);
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      exec_door(host, program);
    }
    close(sockets[1]);
    host_end = sockets[0];
  }
  if (pid <= 0) {
    if (host_end >= 0) close(host_end);
    return -1;
  }
  double ms = -1;
  if (read_until(host_end, first_prompt, prompt_timeout_ms)) {
    const int64_t hung_up = now_us();
    close(host_end);
    host_end = -1;
    if (wait_child(pid, exit_timeout_ms)) ms = static_cast<double>(now_us() - hung_up) / 1e3;
  }
  if (host_end >= 0) close(host_end);
  if (ms < 0) (void)end_child(pid, 0);
  return ms;
}

void hang_up(benchmark::State& state, bool on_pty) {
  const scratch_host host;
  const std::string program = door_program();
  if (!host.ok()) {
    state.SkipWithError("no scratch host");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = one_hang_up(host, program, on_pty);
    if (ms < 0) {
      state.SkipWithError("the door did not come up or did not end");
      break;
    }
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
  }
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["max_ms"] = times.back();
}

void socket_hang_up(benchmark::State& state) { hang_up(state, false); }
void pty_hang_up(benchmark::State& state) { hang_up(state, true); }
BENCHMARK(socket_hang_up)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(pty_hang_up)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
