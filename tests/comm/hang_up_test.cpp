// Hang-up and off-hook on real lines: the modem's settling time and the
// dropped call on a socket, and a fake Hayes modem on the far side of a pty
// that echoes or keeps silent. The test clock runs the waits; the modem
// answers inside the door's idle call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "comm/hang_up.h"
#include "comm/port_open.h"
#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "line/line.h"
#include "state/input_state.h"
#include "console/local_console.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/line_fixture.h"

namespace {

class HangUp : public ::testing::Test {
 protected:
  void SetUp() override {
    set_test_time(1990, 6, 29, 20, 0, 10);
    line_test_set_up();
    pcbsys = {};
    pcbsetup = {};
    pcbsetup.off_hook_command = "ATH1M0";
    input = {};
  }
  void TearDown() override { line_test_tear_down(); }
  static std::string screen_row(int y) {
    std::string row;
    for (int x = 0; x < 80; ++x) row += static_cast<char>(screen_cell_at(host_console_screen(), x, y).ch);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
};

TEST_F(HangUp, TheModemGetsTwoOrFiveSecondsThenTheCallEnds) {
  struct row {
    const char* name;
    const char* port_speed;
    const char* connection;
    int64_t wait_ms;
  };
  const row rows[] = {
      {"the connection at the port's speed", "38400", "38400", 2000},
      {"an error-correcting connection", "38400", "14400", 5000},
  };
  for (const row& r : rows) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("COMDEV", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    image_set_text(pcbsys.image, pcbsys_port_speed, 5, r.port_speed);
    image_set_text(pcbsys.image, pcbsys_connection, 5, r.connection);
    com_open();
    const int64_t start = host_epoch_ms();
    hang_up();
    EXPECT_GE(host_epoch_ms() - start, r.wait_ms) << r.name;
    EXPECT_LT(host_epoch_ms() - start, r.wait_ms + 1000) << r.name;
    char c;
    EXPECT_EQ(read(fds[1], &c, 1), 0) << r.name << ": the caller's side sees the end";
    go_off_hook();
    EXPECT_EQ(screen_row(0), "") << r.name << ": no modem behind a line that is gone";
    host_line_close();
    close(fds[1]);
  }
}

// The caller's side already closed: nothing is left to settle, and the
// call ends without the modem's wait.
TEST_F(HangUp, ALineThatIsGoneEndsAtOnce) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  setenv("COMDEV", ("fd:" + std::to_string(fds[0])).c_str(), 1);
  com_open();
  close(fds[1]);
  for (int i = 0; i < 100 && com_line_open(); ++i) com_kick();  // the door sees the end
  ASSERT_FALSE(com_line_open());
  const int64_t start = host_epoch_ms();
  hang_up();
  EXPECT_LT(host_epoch_ms() - start, 2000);
}

// A Hayes modem on the far side of a pty, answering each command line that
// ends with CR: its echo first when it echoes, then "OK" unless it keeps
// silent. A bare CR gets nothing.
class FakeModem : public HangUp {
 protected:
  void SetUp() override {
    HangUp::SetUp();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    setenv("COMDEV", ptsname(master_), 1);
    // Shows when an answer has reached the door's side of the pty.
    watcher_ = open(ptsname(master_), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watcher_, 0);
    host_line_set_terminal_is_modem(true);
    com_open();
    current() = this;
    set_line_service_step([] {
      current()->answer();
      com_service_step();
    });
  }
  void TearDown() override {
    HangUp::TearDown();
    host_line_set_terminal_is_modem(false);
    close(watcher_);
    close(master_);
  }

  void answer() {
    char buffer[256];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\r') {
          typed_ += buffer[i];
          continue;
        }
        if (typed_.empty()) continue;
        ++commands;
        std::string reply;
        if (echoes) reply += typed_ + "\r\n";
        if (!result.empty()) reply += "\r\n" + result + "\r\n";
        typed_.clear();
        if (reply.empty()) continue;
        ASSERT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        pollfd p{watcher_, POLLIN, 0};
        poll(&p, 1, 5000);
      }
    }
  }

  static FakeModem*& current() {
    static FakeModem* modem = nullptr;
    return modem;
  }

  bool echoes = true;
  std::string result = "OK";  // empty: silent
  int commands = 0;

 private:
  int master_ = -1;
  int watcher_ = -1;
  std::string typed_;
};

TEST_F(FakeModem, AnEchoingModemThatAnswersOkTakesOneAttempt) {
  go_off_hook();
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(screen_row(0), "Going Off-Hook ...OK");
  EXPECT_EQ(input.input_line, "OK");
}

TEST_F(FakeModem, ASilentModemCostsSixAttempts) {
  echoes = false;
  result.clear();
  go_off_hook();
  EXPECT_EQ(commands, 6);
  EXPECT_EQ(screen_row(0), "Going Off-Hook ...");
}

// The same pty as a caller's terminal (a pty has no modem lines): the
// modem commands never go out, and nothing waits for an answer.
TEST_F(HangUp, NoModemCommandsOnALineWithoutAModem) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  for (const std::string& comdev : {std::string(ptsname(master)), "fd:" + std::to_string(fds[0])}) {
    setenv("COMDEV", comdev.c_str(), 1);
    com_open();
    const int64_t start = host_epoch_ms();
    go_off_hook();
    EXPECT_LT(host_epoch_ms() - start, 1000) << comdev;
    EXPECT_EQ(screen_row(0), "") << comdev;
    com_drain();
    host_line_close();
  }
  char buffer[256];
  EXPECT_LE(read(master, buffer, sizeof buffer), 0) << "the pty's caller got a modem command";
  EXPECT_LE(read(fds[1], buffer, sizeof buffer), 0) << "the socket's caller got a modem command";
  close(master);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(FakeModem, AOneCharacterAnswerIsNoLine) {
  result = "0";  // a numeric result code
  go_off_hook();
  EXPECT_EQ(commands, 6);
}

}  // namespace
