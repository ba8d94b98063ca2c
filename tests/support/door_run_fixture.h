// A door run on a realistic board, for the tests of the start, the exit
// and the logoff: a fresh program's state, the board's files with a remote
// caller (record 2 of USERS, the sysop being record 1), and the start from a
// command line. Header-only, so that only the suites that link the whole
// runtime see it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/serial.h"
#include "state/serial_state.h"
#include "door/door_run.h"
#include "bbs/run_time_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "console/console.h"
#include "platform/host.h"
#include "line/line.h"
#include "line/signals.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/output_state.h"
#include "tests/support/bbs_fixture.h"

class door_run_fixture : public ::testing::Test {
 protected:
  static inline const std::vector<std::string> remote_args = {"TMBLER.CNF", "C:\\PCB"};
  static inline const std::vector<std::string> local_args = {"TMBLER.CNF", "C:\\PCB", "LOCAL"};
  static constexpr const char* sys_file = "PCB/PCBOARD.SYS";
  static constexpr const char* users_file = "PCB/MAIN/USERS";
  static constexpr const char* log_file = "PCB/MAIN/CALLER2";  // node 2 of a multi-node board

  // A caller-log line as the file holds it.
  static std::string log_text(std::string_view text) { return pad_text(text, 62) + "\r\n"; }
  static std::string stars() { return log_text(std::string(62, '*')); }

  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }

  void SetUp() override {
    set_test_time(1990, 6, 29, 20, 10);
    host_console_set_test_terminal(0);
    for (const char* name : {"OSTDEBUG", "CAPFILE", "EXTCONF", "COMBASE", "COMIRQ"}) unsetenv(name);
    // The remote caller's line: a pty whose far side the fixture holds.
    modem_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(modem_, 0);
    ASSERT_EQ(grantpt(modem_), 0);
    ASSERT_EQ(unlockpt(modem_), 0);
    fcntl(modem_, F_SETFL, fcntl(modem_, F_GETFL) | O_NONBLOCK);
    setenv("COMDEV", ptsname(modem_), 1);
    reset_program();
    bbs_user sysop;
    sysop.name = "JANE SYSOP";
    sysop.security = 110;
    sysop.date_last_on = "900629";
    users = {sysop, bbs_user{}, bbs_user{}};
  }
  void TearDown() override {
    remove_run_time_error_report();
    host_signals_reset();
    serial_driver.send_tap = nullptr;
    host_set_test_clock(std::nullopt);
    host_console_set_test_terminal(std::nullopt);
    host_line_close();
    unsetenv("COMDEV");
    if (modem_ >= 0) close(modem_);
  }

  // What a fresh program holds before its initialisation runs.
  static void reset_program() {
    host_line_close();
    serial = serial_state{};
    serial_driver = serial_driver_state{};
    color_codes = color_codes_state{};
    output = output_state{};
    sysop_status = status_state{};
    macro_params = macro_params_state{};
  }

  void write_board() {
    bbs.write_pcboard_dat();
    bbs.write_users(users);
    bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(caller));
    bbs.write_file("TMBLER.CNF", driver_line + "\r\n99\r\n");
  }

  static void start(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"TMBLDOOR"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    door_init(static_cast<int>(argv.size()), argv.data());
    door_start();
  }

  std::string user_record(int number) const {
    return bbs.read_file(users_file).substr((number - 1) * 400, 400);
  }

  bbs_fixture bbs;
  bbs_caller caller;
  std::vector<bbs_user> users;
  std::string driver_line = "BIOS";
  int modem_ = -1;  // the far side of the caller's line
};

// A start on a host that writes an exchange file: no COMDEV from the test
// machine, the host's drop directory C:\DROP, and a game configuration of
// the BIOS driver's line only.
class drop_host_fixture : public door_run_fixture {
 protected:
  void SetUp() override {
    door_run_fixture::SetUp();
    unsetenv("COMDEV");
    std::filesystem::create_directories(bbs.root() / "DROP");
    bbs.write_file("TMBLER.CNF", "BIOS\r\n99\r\n");
  }
  void TearDown() override {
    unsetenv("COMDEV");
    door_run_fixture::TearDown();
  }
};
