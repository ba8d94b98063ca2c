// A long display file shown to a remote caller on a socket, by the real
// door: the caller gets the same bytes whether the sysop's mirror is drawn
// on a terminal or the door runs without one (what the sysop's screen is
// kept for must never reach the caller's line), and every line of the file
// arrives whole, colours, cursor moves and line ends as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_terminal.h"

namespace {

constexpr std::string_view first_prompt = "Do you need instructions";
constexpr std::string_view after_file = "Press (Enter)";

// Lines of ANSI art: colours, cursor moves, block characters and words,
// some lines exactly 80 columns wide (they wrap on the caller's screen),
// some wider than a line the door keeps whole.
std::string ansi_art() {
  uint32_t seed = 30;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string art;
  for (int line = 0; line < 600; ++line) {
    std::string text;
    int column = 0;
    const int width = line % 7 == 0 ? 80 : 30 + static_cast<int>(next(50));
    while (column < width) {
      switch (next(4)) {
        case 0: text += "\x1b[" + std::to_string(next(2)) + ";3" + std::to_string(next(8)) + "m"; break;
        case 1: {
          const int n = 1 + static_cast<int>(next(5));
          if (column + n > width) break;
          text += "\x1b[" + std::to_string(n) + "C";
          column += n;
          break;
        }
        default: {
          const int n = std::min(1 + static_cast<int>(next(9)), width - column);
          text.append(static_cast<size_t>(n), next(3) == 0 ? ' ' : '\xdb');
          column += n;
          break;
        }
      }
    }
    art += text + "\x1b[0m\r\n";
  }
  return art;
}

class DisplayE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bbs.root() / "NODE");
    bbs.dat_line(112) = "0";  // no scheduled event
    bbs.dat_line(89) = "0";   // no keyboard time-out
    bbs.dat_line(119) = "0";  // no printer
    bbs.write_pcboard_dat();
    // Logged on now, with an hour to go.
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    bbs_caller call;
    call.logon_minute = static_cast<int16_t>(utc.tm_hour * 60 + utc.tm_min);
    char hhmm[8];
    snprintf(hhmm, sizeof hhmm, "%02d:%02d", utc.tm_hour, utc.tm_min);
    call.logon_time = hhmm;
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(call));
    bbs_user john;
    john.page_length = 0;  // no "More:" in between
    bbs.write_users({bbs_user{}, john});
    bbs.write_file("NODE/TMBLER.SCR", "A vault.\r\n");
    bbs.write_file("NODE/TMBLER.CNF",
                   "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                   "The Vault\r\nY\r\n");
    bbs.write_file("NODE/TMBLER.HLP", art);
  }

  // The door for a caller on a socket, on a pty of its own (the sysop's
  // mirror) or with /dev/null for its standard streams; what the caller
  // got from the "Y" at the first prompt to the end of the help file.
  std::string shown_to_caller(bool mirrored) {
    // Each run the caller's first of the day: no play list, no lock.
    std::error_code ec;
    for (const char* name : {"TMBLER.DAT", "TMBLER.LCK"}) std::filesystem::remove(bbs.root() / "NODE" / name, ec);
    int sockets[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return "no socket";
    std::vector<std::string> env = pty_default_environment();
    env.push_back("DRIVE_C=" + bbs.root().string());
    env.push_back("TZ=UTC");
    env.push_back("COMDEV=fd:3");
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    pty_options o;
    o.program = OST_BINARY_DIR "/tmbldoor";
    o.arguments = {"TMBLER.CNF", "C:\\PCB"};
    o.directory = (bbs.root() / "NODE").string();
    o.environment = env;
    pty_exec exec(o);
    int terminal = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    const pid_t pid = mirrored ? forkpty(&terminal, nullptr, nullptr, &ws) : fork();
    if (pid == 0) {
      if (!mirrored) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      dup2(sockets[1], 3);
      exec.run();
    }
    close(sockets[1]);
    if (pid <= 0) {
      close(sockets[0]);
      return "not started";
    }
    const int caller = sockets[0];
    std::string seen;
    const bool shown = read_until(caller, terminal, seen, first_prompt) &&
                       write(caller, "Y\r", 2) == 2 && (seen.clear(), read_until(caller, terminal, seen, after_file));
    (void)end_child(pid, 0);
    close(caller);
    if (terminal >= 0) close(terminal);
    return shown ? seen : "stopped after: " + seen.substr(0, 200);
  }

  // Reads the caller's end until `text` has come, the pty drained meanwhile.
  static bool read_until(int caller, int terminal, std::string& seen, std::string_view text) {
    const int64_t end = pty_now_ms() + pty_default_timeout_ms;
    char buffer[65536];
    while (seen.find(text) == std::string::npos) {
      const int64_t left = end - pty_now_ms();
      if (left <= 0) return false;
      pollfd p[2] = {{caller, POLLIN, 0}, {terminal, POLLIN, 0}};
      if (poll(p, terminal >= 0 ? 2 : 1, static_cast<int>(left)) <= 0) return false;
      if (terminal >= 0 && (p[1].revents & POLLIN) != 0 && read(terminal, buffer, sizeof buffer) <= 0) {
        terminal = -1;
      }
      if ((p[0].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  bbs_fixture bbs;
  const std::string art = ansi_art();
};

TEST_F(DisplayE2E, ALongAnsiFileReachesTheCallerAlikeWithAndWithoutTheMirror) {
  const std::string headless = shown_to_caller(false);
  const std::string mirrored = shown_to_caller(true);
  ASSERT_NE(headless.find(after_file), std::string::npos) << headless;
  EXPECT_TRUE(headless == mirrored) << "headless " << headless.size() << " bytes, mirrored "
                                    << mirrored.size() << ": " << mirrored.substr(0, 300);
  // The file's lines, each ended as the door ends a line, in order.
  size_t at = 0;
  size_t from = 0;
  int lines = 0;
  while (from < art.size()) {
    const size_t end = art.find("\r\n", from);
    const std::string line = art.substr(from, end - from) + "\r\n";
    at = headless.find(line, at);
    ASSERT_NE(at, std::string::npos) << "line " << lines << " is missing: " << line;
    at += line.size();
    from = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 600);
}

}  // namespace
