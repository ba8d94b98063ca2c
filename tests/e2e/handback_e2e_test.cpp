// The host's line given back as it came: the real tmbldoor on an inherited
// socket that the host (this test) shares, as Magicka's socket doors and
// WWIV's socket chains do, ended every way a door ends. Afterwards the
// socket's file status flags are those it had, so the host's blocking read
// blocks rather than spins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/caller_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr) << file;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string door32(int handle) {
  return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nMagicka 0.9\r\n2\r\nVera Lockwood\r\nvlock\r\n10\r\n240\r\n1\r\n1\r\n";
}

// What the caller's far side has received so far, read without waiting long.
std::string read_some(int fd, std::string& seen, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) > 0) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) seen.append(buf, static_cast<size_t>(n));
  }
  return seen;
}

bool wait_for(int fd, std::string& seen, const std::string& text, int timeout_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (read_some(fd, seen, 20).find(text) != std::string::npos) return true;
  }
  return false;
}

enum class ending { normal, hang_up, sigterm, sighup, fatal, fault };

TEST(HandBackE2E, AnInheritedSocketsFlagsAreAsTheyCameOnEveryExit) {
  const std::string faketime = program_on_path("faketime");
  ASSERT_FALSE(faketime.empty()) << "faketime is needed (./test installs it)";
  struct row {
    const char* name;
    ending how;
    int exit_code;
  };
  const row rows[] = {
      {"normal end", ending::normal, 0},    {"the caller hangs up", ending::hang_up, 0},
      {"SIGTERM", ending::sigterm, 0},      {"SIGHUP", ending::sighup, 0},
      {"a fatal error", ending::fatal, 99},   {"a fault (SIGSEGV)", ending::fault, 99},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir scratch;
    const fs::path node = scratch.path() / "node1";
    const fs::path game = scratch.path() / "game";
    fs::create_directories(node);
    fs::create_directories(game);
    if (r.how != ending::fatal) {
      write_file(game / "TMBLER.CNF", "INTERRUPT\r\nA golden key\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nN\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
    }
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int host = sockets[1];  // the host's descriptor, shared with the door's
    const int flags_before = fcntl(host, F_GETFL);
    write_file(node / "door32.sys", door32(host));
    pty_options o = door_pty_options(faketime, {"1990-06-29 14:05:00"}, {"TMBLER.CNF", node.string()}, game,
                                      scratch.path());
    pty_exec program(o);
    const pid_t pid = fork();
    if (pid == 0) {
      // Magicka's socket door: standard streams not the caller's, no
      // controlling terminal, the socket inherited.
      setsid();
      fcntl(host, F_SETFD, 0);
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      program.run();
    }
    ASSERT_GT(pid, 0);
    const int caller = sockets[0];
    std::string seen;
    if (r.how == ending::fatal) {
      EXPECT_TRUE(wait_for(caller, seen, "The door could not start")) << seen;
    } else {
      ASSERT_TRUE(wait_for(caller, seen, "Do you need instructions")) << seen;
    }
    switch (r.how) {
      case ending::normal:
        // The quickest whole game: the answer to every question a wrong guess.
        (void)!write(caller, "\r", 1);
        for (int t = 0; t < 3; ++t) {
          for (const char* question : {"Enter digit number one", "Enter digit number two", "Enter digit number three"}) {
            ASSERT_TRUE(wait_for(caller, seen, question)) << seen;
            seen.clear();
            (void)!write(caller, "0\r", 2);
          }
          if (t < 2) {
            ASSERT_TRUE(wait_for(caller, seen, "Want to try again")) << seen;
            (void)!write(caller, "\r", 1);
          }
        }
        ASSERT_TRUE(wait_for(caller, seen, "Press Enter to Return to BBS")) << seen;
        (void)!write(caller, "\r", 1);
        break;
      case ending::hang_up: shutdown(caller, SHUT_WR); break;
      case ending::sigterm: ASSERT_TRUE(signal_child(pid, SIGTERM)); break;
      case ending::sighup: ASSERT_TRUE(signal_child(pid, SIGHUP)); break;
      case ending::fault: ASSERT_TRUE(signal_child(pid, SIGSEGV)); break;
      case ending::fatal: break;
    }
    EXPECT_EQ(end_child(pid, 60000), r.exit_code) << seen;
    EXPECT_EQ(fcntl(host, F_GETFL), flags_before);
    EXPECT_EQ(fcntl(host, F_GETFL) & O_NONBLOCK, 0);
    if (r.how != ending::hang_up) {
      // The host's own blocking read waits for the caller's next byte.
      read_some(caller, seen, 100);
      timeval limit{0, 200 * 1000};
      ASSERT_EQ(setsockopt(host, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
      char byte = 0;
      const auto before = std::chrono::steady_clock::now();
      EXPECT_EQ(read(host, &byte, 1), -1);
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
      EXPECT_GE(waited.count(), 150) << "the read did not block";
    }
    close(caller);
    close(host);
  }
}

}  // namespace
