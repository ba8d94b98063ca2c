// The hand-offs that real hosts make, as measured: each row lays out a
// host's descriptors (its pty for the door, its own terminal, /dev/null,
// a log pipe, the caller's socket and the sockets it leaks), its session
// and its exchange file in a child process, starts the door there, and
// checks the line chosen, that no sysop's console exists, that a socket
// which is the host's end of its relay is neither read, written nor
// changed, and that the host's own terminal is neither written nor set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbs/drop_file.h"
#include "console/console.h"
#include "platform/host.h"
#include "tests/support/child_process.h"
#include "tests/support/door_run_fixture.h"

namespace fs = std::filesystem;

namespace {

// What a standard descriptor is in a row. host_terminal: a terminal of
// another session; session_terminal: the controlling terminal of the
// session the host runs in, which began above the host (a sysop started
// wwivd in his terminal), so the door shares it without being near its
// leader.
enum class stream { null, door_pty, host_terminal, session_terminal, log_pipe };

// Where the door stands in its session: its leader (the host made the pty
// and execs the door), the leader's child (a shell that runs the command
// without exec), or below the host's own processes.
enum class place { leader, leaders_child, below_the_host };

struct handoff_row {
  const char* host;
  stream in, out, err;
  const char* file;      // in the node's directory
  std::string contents;  // "@" stands for the caller's socket's number
  std::vector<std::string> environment;
  std::string comdev;    // the line chosen; "@" the socket's number
  bool socket_is_relay;  // the named socket must stay untouched
  place door_place = place::leader;
};

constexpr int caller_socket_fd = 12;
constexpr int leaked_socket_fd = 251;

std::string with_socket(std::string text) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, std::to_string(caller_socket_fd));
  }
  return text;
}

class HostHandOffs : public drop_host_fixture {
 protected:
  // A pty's far side; `name` gets its slave's path.
  static int new_pty(std::string& name) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    name = ptsname(master);
    return master;
  }

  // In the child: the row's descriptors, then the door's start. What went
  // wrong is written to `report`; the exit code is 0 when nothing did.
  [[noreturn]] void run_row(const handoff_row& r, const fs::path& report) {
    std::string failures;
    const auto fail = [&failures](const std::string& what) { failures += what + "\n"; };
    (void)setsid();
    const bool host_session = r.in == stream::session_terminal;
    std::string door_pty_name, host_pty_name;
    const int door_master = new_pty(door_pty_name);
    const int host_master = new_pty(host_pty_name);
    // Opened without O_NOCTTY by the session leader: the session's
    // controlling terminal (the door's pty, or the host's own).
    const int door_pty = open(door_pty_name.c_str(), host_session ? O_RDWR | O_NOCTTY : O_RDWR);
    const int host_terminal = open(host_pty_name.c_str(), host_session ? O_RDWR : O_RDWR | O_NOCTTY);
    int log_pipe[2];
    if (door_master < 0 || host_master < 0 || door_pty < 0 || host_terminal < 0 || pipe(log_pipe) != 0) {
      fail("set-up");
    }
    // The door as many processes below the session's leader as the row
    // says; each process above waits for it and ends with its code.
    const int generations = r.door_place == place::leader ? 0 : r.door_place == place::leaders_child ? 1 : 2;
    for (int g = 0; g < generations; ++g) {
      const pid_t below = fork();
      if (below < 0) _exit(2);
      if (below > 0) _exit(end_child(below, 120000) == 0 ? 0 : 1);
    }
    const int null = open("/dev/null", O_RDWR);
    const auto fd_of = [&](stream s) {
      switch (s) {
        case stream::door_pty: return door_pty;
        case stream::host_terminal:
        case stream::session_terminal: return host_terminal;
        case stream::log_pipe: return log_pipe[1];
        default: return null;
      }
    };
    int sockets[2], leaked[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, leaked) != 0) {
      fail("sockets");
    }
    dup2(sockets[1], caller_socket_fd);
    dup2(leaked[1], leaked_socket_fd);
    // A byte on its way from the caller: a door that reads the relay's
    // socket takes it.
    (void)!write(sockets[0], "x", 1);
    const int flags_before = fcntl(caller_socket_fd, F_GETFL);
    termios host_mode_before{};
    (void)tcgetattr(host_terminal, &host_mode_before);
    for (const std::string& e : r.environment) putenv(const_cast<char*>(e.c_str()));
    bbs.write_file(std::string("DROP/") + r.file, with_socket(r.contents));
    dup2(fd_of(r.in), 0);
    dup2(fd_of(r.out), 1);
    dup2(fd_of(r.err), 2);
    host_console_set_test_terminal(25);  // a console there would show
    start({"TMBLER.CNF", "C:\\DROP"});
    const std::string chosen = host_getenv("COMDEV").value_or("");
    if (chosen != with_socket(r.comdev)) fail("line " + chosen + ", not " + with_socket(r.comdev));
    if (!host_console_headless()) fail("a sysop's console");
    char byte = 0;
    if (r.socket_is_relay) {
      if (recv(caller_socket_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 1) fail("the relay's socket was read");
      if (recv(sockets[0], &byte, 1, MSG_DONTWAIT) != -1) fail("the relay's socket was written");
      if (fcntl(caller_socket_fd, F_GETFL) != flags_before) fail("the relay's socket's flags changed");
    }
    termios host_mode_after{};
    (void)tcgetattr(host_terminal, &host_mode_after);
    if (host_mode_after.c_lflag != host_mode_before.c_lflag || host_mode_after.c_iflag != host_mode_before.c_iflag ||
        host_mode_after.c_oflag != host_mode_before.c_oflag) {
      fail("the host's terminal's mode changed");
    }
    pollfd written{host_master, POLLIN, 0};
    if (poll(&written, 1, 0) > 0 && (written.revents & POLLIN) != 0) fail("the door wrote on the host's terminal");
    std::ofstream(report) << failures;
    _exit(failures.empty() ? 0 : 1);
  }
};

std::string door32(const std::string& type, const std::string& handle, const std::string& end) {
  return type + end + handle + end + "38400" + end + "A BBS" + end + "2" + end + "Vera Vault" + end +
         "Vera" + end + "50" + end + "239" + end + "1" + end + "1" + end;
}

std::string door_sys(const std::string& port, int lines = 52) {
  std::string text = port + "\r\n";
  for (int n = 2; n <= lines; ++n) {
    text += n == 10 ? "VERA VAULT\r\n" : n == 15 ? "50\r\n" : n == 19 ? "240\r\n" : "\r\n";
  }
  return text;
}

TEST_F(HostHandOffs, EveryMeasuredHandOff) {
  using s = stream;
  const std::vector<std::string> sbbs = {"SBBSNODE=/sbbs/node1/", "SBBSCTRL=/sbbs/ctrl/"};
  const std::vector<std::string> wwiv = {"WWIV_INSTANCE=1"};
  const auto with = [](std::vector<std::string> v, const std::string& e) {
    v.push_back(with_socket(e));
    return v;
  };
  const handoff_row rows[] = {
      {"Synchronet, socket door", s::null, s::null, s::log_pipe, "DOOR32.SYS", door32("2", "@", "\n"), sbbs,
       "fd:@", false},
      {"Synchronet, socket door with COMDEV=fd:%H", s::null, s::null, s::log_pipe, "DOOR32.SYS",
       door32("2", "@", "\n"), with(sbbs, "COMDEV=fd:@"), "fd:@", false},
      {"Synchronet, stdio door", s::door_pty, s::door_pty, s::log_pipe, "DOOR32.SYS", door32("0", "-1", "\n"),
       sbbs, "stdio", false},
      {"Synchronet, stdio door, a shell without exec", s::door_pty, s::door_pty, s::log_pipe, "DOOR32.SYS",
       door32("0", "-1", "\n"), sbbs, "stdio", false, place::leaders_child},
      {"Synchronet, stdio door with GAP DOOR.SYS", s::door_pty, s::door_pty, s::log_pipe, "DOOR.SYS",
       door_sys("COM1:"), sbbs, "stdio", false},
      {"Synchronet, stdio door with the 31-line DOOR.SYS", s::door_pty, s::door_pty, s::log_pipe, "DOOR.SYS",
       door_sys("COM1:", 31), sbbs, "stdio", false},
      {"ENiGMA, door32.sys", s::door_pty, s::door_pty, s::door_pty, "door32.sys", door32("2", "-1", "\r\n"), {},
       "stdio", false},
      {"ENiGMA, DOOR.SYS", s::door_pty, s::door_pty, s::door_pty, "DOOR.SYS", door_sys("COM1:"), {}, "stdio",
       false},
      {"WWIV, socket chain under nohup", s::null, s::log_pipe, s::log_pipe, "door32.sys", door32("0", "@", "\n"),
       wwiv, "telnet:@", false, place::below_the_host},
      {"WWIV, socket chain, wwivd started in a terminal", s::session_terminal, s::session_terminal,
       s::session_terminal, "door32.sys", door32("0", "@", "\n"), wwiv, "telnet:@", false, place::below_the_host},
      {"WWIV, socket chain, wwivd's terminal of another session", s::host_terminal, s::host_terminal,
       s::host_terminal, "door32.sys", door32("0", "@", "\n"), wwiv, "telnet:@", false},
      {"WWIV, stdio chain", s::door_pty, s::door_pty, s::log_pipe, "door32.sys", door32("0", "@", "\n"), wwiv,
       "stdio", true},
      {"WWIV, stdio chain with door.sys", s::door_pty, s::door_pty, s::log_pipe, "door.sys", door_sys("COM1"),
       wwiv, "stdio", true},
      {"Magicka, socket door started from a terminal", s::host_terminal, s::host_terminal, s::host_terminal,
       "door32.sys", door32("2", "@", "\r\n"), {}, "telnet:@", false},
      {"Magicka, socket door under nohup", s::null, s::log_pipe, s::log_pipe, "door32.sys",
       door32("2", "@", "\r\n"), {}, "telnet:@", false},
      {"Magicka, stdio door", s::door_pty, s::door_pty, s::host_terminal, "door32.sys", door32("2", "@", "\r\n"),
       {}, "stdio", true},
      {"Magicka, stdio door, its script setting COMDEV=stdio", s::door_pty, s::door_pty, s::host_terminal,
       "door32.sys", door32("2", "@", "\r\n"), {"COMDEV=stdio"}, "stdio", true},
      {"Magicka, stdio door with door.sys", s::door_pty, s::door_pty, s::host_terminal, "door.sys",
       door_sys("COM1:"), {}, "stdio", true},
  };
  for (const handoff_row& r : rows) {
    SCOPED_TRACE(r.host);
    for (const auto& e : fs::directory_iterator(bbs.root() / "DROP")) fs::remove(e.path());
    const fs::path report = bbs.root() / "report.txt";
    fs::remove(report);
    EXPECT_EXIT(run_row(r, report), ::testing::ExitedWithCode(0), "") << bbs.read_file("report.txt");
  }
}

}  // namespace
