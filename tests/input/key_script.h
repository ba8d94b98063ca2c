// A door in the middle of a remote call, for driving the line input and the
// prompts with scripted keys: the test clock at noon, a sysop's test
// terminal whose keys arrive while the door waits (at given moments of the
// test clock), the caller's side recorded byte for byte, a caller with an
// hour left and ANSI colour, and a scratch caller log. Every wait ends: the
// keyboard time-out is one minute unless a test changes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/caller_screen.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "call/status_line.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"
#include "input/prompts.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/scratch_dir.h"

namespace key_script {

inline const std::string yellow = "\x1b[1;33m";
inline const std::string green = "\x1b[1;32m";
inline const std::string red = "\x1b[1;31m";
inline const std::string cyan = "\x1b[1;36m";
inline const std::string white = "\x1b[1;37m";
inline const std::string plain = "\x1b[0m";  // the default colour
inline const std::string full_beep = "\a\x18\b \b";
inline const std::string rub = "\b \b";

// Keys typed on the sysop's keyboard `at_ms` after the test began (bytes
// as the terminal sends them: UTF-8 for CP437 letters, escape sequences for
// function keys).
struct timed_keys {
  int64_t at_ms;
  std::string bytes;
};

class door_at_prompt : public ::testing::Test {
 protected:
  void SetUp() override {
    host_console_set_test_terminal(25);
    console_init();
    reset_states();
    set_time(12, 0, 0);
    current() = this;
    set_line_service_step(&door_at_prompt::on_idle);
  }

  void TearDown() override {
    set_line_service_step(nullptr);
    current() = nullptr;
    host_console_set_test_terminal(std::nullopt);
    host_set_test_input_at(std::nullopt);
    host_set_test_clock(std::nullopt);
  }

  // A remote caller on port 1 with ANSI, an hour left, output shown locally.
  void reset_states() {
    door_run = {};
    door_run.local_caller = false;
    serial = {};
    serial.com_port = 1;
    serial_driver = {};
    serial_driver.send_tap = &tap_;
    caller_screen = {};
    pcbsys = {};
    image_set_text(pcbsys.image, 0, 8, "-1 0 0-1");
    pcbsys.graphics_mode = true;
    image_set_u16(pcbsys.image, pcbsys_logon_minute, minute_of_day());
    image_set_u16(pcbsys.image, pcbsys_minutes_allowed, 60);
    pcbsetup = {};
    pcbsetup.keyboard_timeout = 1;
    user = {};
    user.image[user_page_length] = 23;
    user.image[user_expert_mode] = 'N';
    file_names = {};
    file_names.caller_log = "CALLER.LOG";
    output = {};
    output.line_count = 1;
    input = {};
    line_input = {};
    color_codes = {};
    macro_params = {};
    time_limits = {};
    sysop_status = {};
    clear_sent();
    std::filesystem::remove(scratch_.path() / "CALLER.LOG");
  }

  // The test clock (and the test's start) at this time of 1990-06-29; the
  // caller logged on at this minute.
  void set_time(int hour, int minute, int second) {
    set_test_time(1990, 6, 29, hour, minute, second);
    start_ms_ = host_epoch_ms();
    image_set_u16(pcbsys.image, pcbsys_logon_minute, minute_of_day());
  }

  // The caller's time: minutes left now (and one fewer each minute).
  static void set_minutes_left(int minutes) {
    image_set_u16(pcbsys.image, pcbsys_minutes_allowed, minutes);
  }

  // Something already on the line before the editor starts, as a prompt.
  void show_prompt(std::string_view text) {
    disp_raw(text);
    clear_sent();
  }

  void type_later(std::vector<timed_keys> script) {
    script_ = std::move(script);
    next_ = 0;
  }
  void type_now(std::string_view bytes) { host_console_inject_input(bytes); }

  int64_t elapsed_ms() const { return host_epoch_ms() - start_ms_; }
  std::string caller_log() const { return scratch_.exists("CALLER.LOG") ? scratch_.read_file("CALLER.LOG") : ""; }

  // Runs at every idle call of a waiting loop, after the keys due.
  std::function<void()> on_each_idle;
  // What the caller's side received, all texts joined.
  std::string sent() const {
    std::string all;
    for (const std::string& piece : tap_) all += piece;
    return all;
  }
  void clear_sent() { tap_.clear(); }

 private:
  static door_at_prompt*& current() {
    static door_at_prompt* fixture = nullptr;
    return fixture;
  }

  static void on_idle() {
    door_at_prompt* f = current();
    if (f == nullptr) return;
    while (f->next_ < f->script_.size() && f->script_[f->next_].at_ms <= f->elapsed_ms()) {
      host_console_inject_input(f->script_[f->next_++].bytes);
    }
    // The next key ends the wait it falls in, as a real key wakes the door.
    if (f->next_ < f->script_.size()) {
      host_set_test_input_at(f->start_ms_ + f->script_[f->next_].at_ms);
    } else {
      host_set_test_input_at(std::nullopt);
    }
    if (f->on_each_idle) f->on_each_idle();
  }

  std::vector<std::string> tap_;
  scratch_dir scratch_;
  int64_t start_ms_ = 0;
  std::vector<timed_keys> script_;
  size_t next_ = 0;
};

}  // namespace key_script
