// The caller's line on real descriptors: COMDEV's forms and their errors,
// raw mode put back at close, the carrier of lines without modem lines, the
// socket's hang-up, telnet on the wire, UTF-8 for the caller, and the
// door's own terminal known under each of its names.
#include "line/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "tests/support/emulation.h"

namespace {

std::string read_some(int fd) {
  char buffer[512];
  std::string all;
  for (int i = 0; i < 50; ++i) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) return all.append(buffer, static_cast<size_t>(n));
    usleep(10000);
  }
  return all;
}

std::string take(size_t room = 256) {
  std::string got(room, '\0');
  got.resize(host_line_read(reinterpret_cast<uint8_t*>(got.data()), room));
  return got;
}

size_t put(std::string_view text) { return host_line_write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    host_line_close();
    for (int fd : fds_) close(fd);
  }
  std::string descriptor(const char* form) const { return std::string(form) + std::to_string(fds_[0]); }
  int fds_[2] = {-1, -1};  // the door's end, the caller's end
};

TEST_F(Line, BadSettingsGiveAReasonAndOpenNothing) {
  struct row {
    std::string device;
    std::string reason;
  };
  const row rows[] = {
      {"fd:", "not a descriptor number"},
      {"fd:12x", "not a descriptor number"},
      {"telnet:-1", "not a descriptor number"},
      {"fd:999", "descriptor 999 is not open"},
      {"/nonexistent/ttyS9", "No such file or directory"},
  };
  for (const row& r : rows) {
    std::string error;
    EXPECT_FALSE(host_line_open(r.device, error)) << r.device;
    EXPECT_EQ(error, r.reason) << r.device;
    EXPECT_FALSE(host_line_is_open()) << r.device;
  }
}

TEST_F(Line, AnInheritedSocketCarriesBothWaysUntilTheCallerHangsUp) {
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("fd:"), error)) << error;
  EXPECT_EQ(host_line_kind_now(), host_line_kind::socket);
  EXPECT_NE(fcntl(fds_[0], F_GETFD) & FD_CLOEXEC, 0) << "no program the door starts keeps the call";
  EXPECT_NE(fcntl(fds_[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(take(), "") << "nothing waiting is no error";
  EXPECT_TRUE(host_line_carrier());
  ASSERT_EQ(write(fds_[1], "ab\xff", 3), 3);
  EXPECT_EQ(take(), "ab\xff");
  EXPECT_EQ(put("hello\xff"), 6u);
  EXPECT_EQ(read_some(fds_[1]), "hello\xff");
  EXPECT_TRUE(host_line_cts());
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(take(), "");
  EXPECT_TRUE(host_line_gone());
  EXPECT_FALSE(host_line_carrier());
  EXPECT_EQ(put("more"), 0u) << "a gone line takes nothing, without blocking";
}

// A telnet client's Enter is CR NUL; the NUL is no key on any form of the
// line, also when it comes in a read of its own. A NUL elsewhere stays.
TEST_F(Line, TheNulAfterACarriageReturnIsDroppedOnEveryForm) {
  for (const char* form : {"fd:", "telnet:"}) {
    SCOPED_TRACE(form);
    if (fds_[0] < 0) {  // the line closed the door's end
      close(fds_[1]);
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    }
    std::string error;
    ASSERT_TRUE(host_line_open(descriptor(form), error)) << error;
    (void)read_some(fds_[1]);  // the telnet announcement
    ASSERT_EQ(write(fds_[1], "1\r\0" "2\r", 5), 5);
    EXPECT_EQ(take(), "1\r2\r");
    ASSERT_EQ(write(fds_[1], "\0" "3\0", 3), 3);
    EXPECT_EQ(take(), std::string("3\0", 2));
    host_line_close();
    fds_[0] = -1;
  }
}

// The descriptor's file status flags as they came, after the line is
// closed, for one the door closes and for one it keeps; the open file is
// shared with the host that handed it over.
TEST_F(Line, FileStatusFlagsAsTheyCame) {
  const int host_copy = dup(fds_[0]);
  ASSERT_GE(host_copy, 0);
  const int before = fcntl(host_copy, F_GETFL);
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("fd:"), error)) << error;
  EXPECT_NE(fcntl(host_copy, F_GETFL) & O_NONBLOCK, 0);
  host_line_close();
  EXPECT_EQ(fcntl(host_copy, F_GETFL), before);
  fds_[0] = host_copy;  // the door closed its own
}

TEST_F(Line, DroppingDtrOnASocketEndsTheCall) {
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("fd:"), error)) << error;
  host_line_drop_dtr();
  EXPECT_FALSE(host_line_carrier());
  char c;
  for (int i = 0; i < 100 && read(fds_[1], &c, 1) < 0; ++i) usleep(10000);
  EXPECT_EQ(read(fds_[1], &c, 1), 0) << "the caller's side sees the end";
}

TEST_F(Line, AFullLineTakesWhatFitsAndNoMore) {
  int small = 4096;
  setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("fd:"), error)) << error;
  const std::string block(4096, 'x');
  size_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    const size_t n = put(block);
    if (n == 0) break;
    total += n;
  }
  EXPECT_GT(total, 0u);
  EXPECT_LT(total, 1000u * block.size()) << "the write never waits";
  EXPECT_TRUE(host_line_carrier()) << "a full line is not a lost one";
}

TEST_F(Line, TelnetIsSpokenOnTheWire) {
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("telnet:"), error)) << error;
  EXPECT_EQ(read_some(fds_[1]), "\xff\xfb\x01\xff\xfb\x03") << "WILL ECHO, WILL SUPPRESS-GO-AHEAD";
  ASSERT_EQ(write(fds_[1], "1\xff\xfd\x18" "2\r\n", 7), 7);
  EXPECT_EQ(take(), "12\r");
  EXPECT_EQ(read_some(fds_[1]), "\xff\xfc\x18") << "WONT TERMINAL-TYPE";
  EXPECT_EQ(put("a\xff" "b"), 3u);
  EXPECT_EQ(read_some(fds_[1]), "a\xff\xff" "b");
}

// With UTF-8 on, the upper half of code page 437 leaves as its glyphs'
// UTF-8 forms and everything else as it is; the count is of the door's
// bytes. On telnet a 255 is a no-break space, which has no 255 to double.
TEST_F(Line, UTF8SendsTheGlyphsAndLeavesControlsAndEscapesAlone) {
  struct row {
    const char* name;
    const char* form;
    std::string sent;
    std::string on_the_wire;
  };
  const row rows[] = {
      {"box corners and lines", "fd:", "\xda\xc4\xbf\xb3\xc9\xcd\xbb", "┌─┐│╔═╗"},
      {"blocks and shades", "fd:", "\xdb\xdc\xdf\xb0\xb1\xb2", "█▄▀░▒▓"},
      {"two-byte forms", "fd:", "\x80\xe1\xf8", "Çß°"},
      {"escape sequences, controls and DEL", "fd:", "\x1b[1;33mA\r\n\x07\x08\x0c\x7f",
       "\x1b[1;33mA\r\n\x07\x08\x0c\x7f"},
      {"255 on a plain line", "fd:", "a\xff" "b", "a\xc2\xa0" "b"},
      {"255 on telnet", "telnet:", "a\xff" "b", "a\xc2\xa0" "b"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    ASSERT_TRUE(host_line_open(descriptor(r.form), error)) << error;
    if (std::string(r.form) == "telnet:") (void)read_some(fds_[1]);  // the door's own options
    EXPECT_FALSE(host_line_utf8()) << "off until asked for";
    host_line_set_utf8(true);
    EXPECT_TRUE(host_line_utf8());
    EXPECT_EQ(put(r.sent), r.sent.size());
    EXPECT_EQ(read_some(fds_[1]), r.on_the_wire);
    host_line_close();  // closes the door's end
    EXPECT_FALSE(host_line_utf8()) << "a line opened anew starts in code page 437";
    close(fds_[1]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  }
}

// A full line takes part of a three-byte character: the count says the
// character went, its rest goes out first when the line has room again, and
// the caller's side reads every character whole, in order.
TEST_F(Line, UTF8CharactersCutByAFullLineArriveWhole) {
  int small = 4096;
  setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string error;
  ASSERT_TRUE(host_line_open(descriptor("fd:"), error)) << error;
  host_line_set_utf8(true);
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += (i % 3 == 0) ? 'x' : (i % 3 == 1) ? '\xdb' : '\xc4';
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "x█─";
  size_t done = 0;
  std::string received;
  char buffer[4096];
  for (int round = 0; round < 100000 && (done < sent.size() || !host_line_output_idle()); ++round) {
    done += put(std::string_view(sent).substr(done, 700));
    const ssize_t n = read(fds_[1], buffer, round % 7 == 0 ? sizeof buffer : 5);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(done, sent.size());
  EXPECT_TRUE(host_line_output_idle());
  for (ssize_t n; (n = read(fds_[1], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(received, expected);
}

TEST(LineTerminal, APtyByItsPathGoesRawAndGetsItsSettingsBack) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string path = ptsname(master);
  const int watcher = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(watcher, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);

  std::string error;
  ASSERT_TRUE(host_line_open(path, error)) << error;
  EXPECT_EQ(host_line_kind_now(), host_line_kind::terminal);
  termios raw{};
  ASSERT_EQ(tcgetattr(watcher, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before)) << "the speed is left alone";
  ASSERT_EQ(write(master, "\x13\x03\r", 3), 3);
  std::string got;
  for (int i = 0; i < 100 && got.size() < 3; ++i, usleep(10000)) got += take();
  EXPECT_EQ(got, "\x13\x03\r") << "Ctrl-S, Ctrl-C and CR reach the door as they are";

  host_line_close();
  termios after{};
  ASSERT_EQ(tcgetattr(watcher, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  // The far side hangs up: the line is gone.
  ASSERT_TRUE(host_line_open(path, error)) << error;
  close(master);
  close(watcher);
  (void)take();
  EXPECT_FALSE(host_line_carrier());
  host_line_close();
}

// The door's own terminal named as the caller's line, by /dev/tty or by its
// /dev/pts path, is the terminal the console uses and the one whose
// hang-up ends the call; another pty is a line of its own. Each case runs
// in a child that makes the pty its controlling terminal and standard
// input and output; the exit code says what the door decided.
TEST(LineTerminal, TheDoorsOwnTerminalIsKnownUnderEveryName) {
  OST_SKIP_WHERE_EMULATION_FAILS();
  enum class name { dev_tty, own_path, other_pty };
  struct row {
    const char* what;
    name device;
    bool own;
  };
  const row rows[] = {
      {"/dev/tty", name::dev_tty, true},
      {"its /dev/pts path", name::own_path, true},
      {"another pty's path", name::other_pty, false},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(
        {
          int master = -1;
          int slave = -1;
          int other_master = -1;
          int other_slave = -1;
          if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
              openpty(&other_master, &other_slave, nullptr, nullptr, nullptr) != 0 || setsid() < 0 ||
              ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0) {
            std::_Exit(9);
          }
          const std::string device = r.device == name::dev_tty    ? std::string("/dev/tty")
                                     : r.device == name::own_path ? std::string(ttyname(slave))
                                                                  : std::string(ttyname(other_slave));
          host_console_init(false);
          if (host_console_headless()) std::_Exit(7);
          std::string error;
          if (!host_line_open(device, error)) std::_Exit(8);
          const int console = host_console_headless() ? 1 : 0;  // the console let the terminal go
          const int caller = host_line_hangup_is_caller() ? 2 : 0;
          std::_Exit(console | caller);
        },
        ::testing::ExitedWithCode(r.own ? 3 : 0), "")
        << r.what << ": 1 = the console let it go, 2 = its hang-up is the caller's";
  }
}

}  // namespace
