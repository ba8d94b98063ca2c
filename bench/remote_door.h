// The real door for a remote caller on a socket, as the benchmarks that
// time it whole start it: a scratch board (C:\PCB, the caller on COM2 with
// "More:" pauses off, no event) with the demo game in its node directory,
// the door started there with the socket as descriptor 3 (COMDEV=fd:3),
// headless (standard input and output on /dev/null) or with the sysop's
// mirror on a pty of 80 x 25; reading either end while the other is kept
// drained, so that the door never blocks on a full one.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/child_process.h"

namespace remote_door {

namespace fs = std::filesystem;

inline int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The door beside the benchmarks' folder in the build tree, unless
// TMBLDOOR names another one.
inline std::string door_program() {
  if (const char* named = getenv("TMBLDOOR")) return named;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "tmbldoor").string();
}

inline fs::path demo_dir() { return fs::path(__FILE__).parent_path().parent_path() / "demo"; }

// The board: kept for a whole benchmark; the node directory is copied
// afresh for every run (first game of the day).
struct board {
  bbs_fixture bbs;
  board() {
    bbs.dat_line(112) = "0";
    bbs.write_pcboard_dat();
    // Logged on now (the door runs with TZ=UTC): the hour lasts through
    // the benchmark whatever the time of day.
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    bbs_caller caller;
    caller.logon_minute = static_cast<int16_t>(utc.tm_hour * 60 + utc.tm_min);
    char hhmm[8];
    snprintf(hhmm, sizeof hhmm, "%02d:%02d", utc.tm_hour, utc.tm_min);
    caller.logon_time = hhmm;
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(caller));
    bbs_user user;
    user.page_length = 0;  // no "More:" pauses: a long file goes out whole
    bbs.write_file("PCB/MAIN/USERS", bbs_fixture::user_record(user) + bbs_fixture::user_record(user));
  }
  fs::path node() const { return bbs.root() / "NODE"; }
  // The demo game copied into the node directory, `help` (when given) as
  // its help file. False when that could not be done.
  [[nodiscard]] bool fresh_node(const std::string& help = {}) const {
    std::error_code ec;
    fs::remove_all(node(), ec);
    fs::create_directories(node(), ec);
    fs::copy(demo_dir(), node(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    if (!help.empty()) {
      fs::copy_file(help, node() / "TMBLER.HLP", fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
  }
};

struct door {
  pid_t pid = -1;
  int terminal = -1;  // the pty's master side; -1 headless
  int caller = -1;    // the caller's end of the socket
  std::string seen;   // what came to the caller
};

// Starts `program` in the node directory with `args` after the program
// name, for a caller on a fresh socket; on a pty when `mirrored`.
inline door start(const board& b, bool mirrored, const std::string& program,
                  const std::vector<std::string>& args) {
  door d;
  int sockets[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return d;
  const std::string node = b.node().string();
  const std::string drive_c = "DRIVE_C=" + b.bbs.root().string();
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  d.pid = mirrored ? forkpty(&d.terminal, nullptr, nullptr, &ws) : fork();
  if (d.pid == 0) {
    if (!mirrored) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    dup2(sockets[1], 3);  // dup2 clears close-on-exec
    if (chdir(node.c_str()) != 0) _exit(126);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C", "PATH=/usr/bin:/bin", "TZ=UTC",
                                    "COMDEV=fd:3", drive_c};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(sockets[1]);
  if (d.pid <= 0) {
    close(sockets[0]);
    if (d.terminal >= 0) close(d.terminal);
    d.terminal = -1;
    return d;
  }
  d.caller = sockets[0];
  return d;
}

// The door for the demo game: TMBLER.CNF and the board's system directory.
inline door start_door(const board& b, bool mirrored) {
  return start(b, mirrored, door_program(), {"TMBLER.CNF", "C:\\PCB"});
}

// Reads the caller's end until `text` has come (true), the time-out or the
// end; the pty, when there is one, is drained meanwhile. Only the last
// stretch of what came is searched, and at most `keep` bytes are kept.
inline bool read_until(door& d, std::string_view text, int timeout_ms, int64_t* bytes = nullptr,
                       size_t keep = 1 << 16) {
  const int64_t end = now_ns() + int64_t{timeout_ms} * 1000000;
  static char buffer[1 << 16];
  size_t searched = 0;
  while (d.seen.find(text, searched) == std::string::npos) {
    searched = d.seen.size() >= text.size() ? d.seen.size() - text.size() + 1 : 0;
    if (d.seen.size() > keep) {
      d.seen.erase(0, d.seen.size() - text.size());
      searched = 0;
    }
    const int64_t left_ms = (end - now_ns()) / 1000000;
    if (left_ms <= 0) return false;
    pollfd p[2] = {{d.caller, POLLIN, 0}, {d.terminal, POLLIN, 0}};
    if (poll(p, d.terminal >= 0 ? 2 : 1, static_cast<int>(left_ms)) <= 0) return false;
    if (d.terminal >= 0 && (p[1].revents & POLLIN) != 0) {
      if (read(d.terminal, buffer, sizeof buffer) <= 0) d.terminal = -1 - d.terminal;
    }
    if ((p[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = read(d.caller, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (bytes != nullptr) *bytes += n;
    d.seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Sends keys as the caller.
inline bool type(const door& d, std::string_view keys) {
  return write(d.caller, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

inline void end(door& d) {
  if (d.pid > 0) (void)end_child(d.pid, 0);
  if (d.terminal < -1) d.terminal = -1 - d.terminal;
  if (d.terminal >= 0) close(d.terminal);
  if (d.caller >= 0) close(d.caller);
  d = door{};
}

}  // namespace remote_door
