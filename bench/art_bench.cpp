// How fast the real door shows a long display file to a remote caller on a
// socket: 10 MB of ANSI art (colours, cursor moves and block characters on
// lines of up to 79 columns) as the game's help file, timed from the
// caller's "Y" at "Do you need instructions" to the "Press (Enter)" behind
// the file; headless (no sysop terminal) and with the sysop's mirror on a
// pty. art_floor is what the machine allows: a plain C loop that, on the
// same "Y", writes the same file into the same kind of socket in 64 KiB
// writes. The figure is bytes_per_second (file bytes); bench/run-figures
// puts the three side by side. Goals: 150 MB/s headless, 130 MB/s mirrored.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/remote_door.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t art_bytes = 10 * 1000 * 1000;
constexpr int prompt_timeout_ms = 10000;
constexpr int art_timeout_ms = 60000;
constexpr std::string_view first_prompt = "Do you need instructions";
constexpr std::string_view after_file = "Press (Enter)";

// Lines of ANSI art: runs of CP437 shading and block characters, words and
// blanks, in changing colours, with cursor moves forward; at most 79
// columns a line, so that no line wraps on an 80-column screen. The same
// bytes on every run.
std::string ansi_art(size_t bytes) {
  uint32_t seed = 2027;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char glyphs[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', '\xde', '\xdd', ' '};
  const char* words[] = {"VAULT", "tumbler", "NiGHT", "-=*=-", "crack", "BBS"};
  std::string art;
  art.reserve(bytes + 256);
  while (art.size() < bytes) {
    int column = 0;
    const int width = 40 + static_cast<int>(next(40));
    while (column < width) {
      switch (next(6)) {
        case 0: art += "\x1b[" + std::to_string(30 + next(8)) + "m"; break;
        case 1: art += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + ";" +
                       std::to_string(40 + next(8)) + "m"; break;
        case 2: {
          const int n = 1 + static_cast<int>(next(6));
          if (column + n > width) break;
          art += "\x1b[" + std::to_string(n) + "C";
          column += n;
          break;
        }
        case 3: {
          const std::string w = words[next(6)];
          if (column + static_cast<int>(w.size()) > width) break;
          art += w;
          column += static_cast<int>(w.size());
          break;
        }
        default: {
          const int n = std::min(1 + static_cast<int>(next(12)), width - column);
          const char g = glyphs[next(sizeof glyphs)];
          art.append(static_cast<size_t>(n), g);
          column += n;
          break;
        }
      }
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

class art_file {
 public:
  art_file() {
    char name[] = "/tmp/tmbl-art.XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir_ = name;
    path_ = (dir_ / "ART.ANS").string();
    std::ofstream(path_, std::ios::binary) << ansi_art(art_bytes);
    std::error_code ec;
    size_ = static_cast<int64_t>(fs::file_size(path_, ec));
  }
  ~art_file() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  art_file(const art_file&) = delete;
  art_file& operator=(const art_file&) = delete;
  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }

 private:
  fs::path dir_;
  std::string path_;
  int64_t size_ = 0;
};

void show_art(benchmark::State& state, bool mirrored) {
  const remote_door::board board;
  const art_file art;
  if (art.size() <= 0) {
    state.SkipWithError("no art file");
    return;
  }
  int64_t line_bytes = 0;
  for (auto _ : state) {
    if (!board.fresh_node(art.path())) {
      state.SkipWithError("no copy of the demo node");
      break;
    }
    remote_door::door d = remote_door::start_door(board, mirrored);
    if (d.pid <= 0) {
      state.SkipWithError("the door could not be started");
      break;
    }
    if (!remote_door::read_until(d, first_prompt, prompt_timeout_ms)) {
      remote_door::end(d);
      state.SkipWithError("no first prompt on the caller's socket");
      break;
    }
    d.seen.clear();
    const int64_t start = remote_door::now_ns();
    if (!remote_door::type(d, "Y\r")) break;
    int64_t bytes = 0;
    const bool shown = remote_door::read_until(d, after_file, art_timeout_ms, &bytes);
    state.SetIterationTime(static_cast<double>(remote_door::now_ns() - start) / 1e9);
    line_bytes = bytes;
    remote_door::end(d);
    if (!shown) {
      state.SkipWithError("the file did not reach its end");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * art.size());
  state.counters["line_MB"] = static_cast<double>(line_bytes) / 1e6;
}

void art_headless(benchmark::State& state) { show_art(state, false); }
void art_mirrored(benchmark::State& state) { show_art(state, true); }

// The floor: on the caller's "Y", the file read and written into the
// socket in 64 KiB pieces by a plain C loop in a process of its own.
void art_floor(benchmark::State& state) {
  const art_file art;
  if (art.size() <= 0) {
    state.SkipWithError("no art file");
    return;
  }
  static char buffer[1 << 16];
  for (auto _ : state) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      char key[2];
      if (read(sockets[1], key, sizeof key) <= 0) _exit(1);
      const int fd = open(art.path().c_str(), O_RDONLY);
      if (fd < 0) _exit(1);
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t off = 0; off < n;) {
          const ssize_t w = write(sockets[1], buffer + off, static_cast<size_t>(n - off));
          if (w <= 0) _exit(1);
          off += w;
        }
      }
      _exit(0);
    }
    close(sockets[1]);
    if (pid <= 0) {
      close(sockets[0]);
      state.SkipWithError("no writer process");
      break;
    }
    const int64_t start = remote_door::now_ns();
    int64_t got = 0;
    if (write(sockets[0], "Y\r", 2) == 2) {
      ssize_t n;
      while (got < art.size() && (n = read(sockets[0], buffer, sizeof buffer)) > 0) got += n;
    }
    state.SetIterationTime(static_cast<double>(remote_door::now_ns() - start) / 1e9);
    close(sockets[0]);
    (void)end_child(pid, 5000);
    if (got < art.size()) {
      state.SkipWithError("the writer stopped early");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * art.size());
}

// A door that has ended must not end the benchmark with it.
[[maybe_unused]] const bool pipe_signal_ignored = (signal(SIGPIPE, SIG_IGN), true);

}  // namespace

BENCHMARK(art_floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(art_headless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(art_mirrored)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
