// A PCBoard system directory in a scratch folder, as a board would have it:
// PCBOARD.DAT laid out as PCBoard's setup writes it, a USERS file of 400-byte
// records with MBF byte counts, and a PCBOARD.SYS for a caller. The drive C:
// of the door's names is the scratch folder, so the system directory is
// C:\PCB. Also: the test clock set to a local date and time, and a capture
// of the local-screen writer. Its code stands on the host layer only, so
// that every suite can link it; the report hooks are header-only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/report_hooks.h"  // install_report_hooks
#include "tests/support/scratch_dir.h"

// What PCBOARD.SYS says about the caller. Defaults: a remote caller at
// 14400 with ANSI, user record 2, logged on at 20:00 with 60 minutes.
struct bbs_caller {
  std::string flags = "-1 0 0-1";  // display, printer, page bell, alarm
  char sysop_next = ' ';
  std::string error_correction = "-1";
  char graphics = 'Y';
  std::string port_speed = "38400";
  std::string connection = "14400";
  std::string user_record_bytes;  // overrides user_record when not empty
  uint16_t user_record = 2;
  std::string first_name = "JOHN";
  std::string password = "TUMBLE";  // in the bytes the door leaves alone
  int16_t logon_minute = 20 * 60;
  int16_t minutes_added = 0;
  std::string logon_time = "20:00";
  int16_t minutes_allowed = 60;
  int16_t byte_limit = 100;
  uint8_t conference = 0;
  int16_t event_reduction = 0;
  int16_t minutes_granted = 0;
  std::string language = "";
  std::string full_name = "JOHN DOE";
  int16_t minutes_left = 60;
};

// One USERS record; bytes the door does not interpret are filled with a
// pattern so that a test sees whether they were carried through.
struct bbs_user {
  std::string name = "JOHN DOE";
  std::string city = "SPRINGFIELD, IL";
  std::string password = "TUMBLE";
  std::string data_phone = "217-555-0100";
  std::string home_phone = "217-555-0199";
  std::string date_last_on = "900628";
  std::string time_last_on = "19:45";
  char expert = 'N';
  uint8_t security = 20;
  uint16_t times_on = 42;
  uint8_t page_length = 23;
  uint16_t uploads = 3;
  uint16_t downloads = 7;
  int64_t bytes_today = 10240;
  std::string comment1 = "LIKES VAULTS";
  std::string comment2 = "";
  int16_t minutes_today = 12;
  std::string expiry = "000000";
  uint8_t expired_security = 10;
  uint8_t last_conference = 0;
  int64_t total_downloaded = 2500000;
  int64_t total_uploaded = 512000;
  uint8_t conference_high = ' ';
  uint8_t shown_conference = 0;
  uint8_t work_file_number = 2;
  uint16_t extra_download = 0;
};

// An MBF double holding a whole number (0 .. 2^55), as PCBoard stores
// byte counts.
std::string mbf_double_bytes(int64_t value);

class bbs_fixture {
 public:
  bbs_fixture();   // C:\PCB with PCBOARD.DAT lines, nothing written yet
  ~bbs_fixture();  // DRIVE_C as it was
  bbs_fixture(const bbs_fixture&) = delete;
  bbs_fixture& operator=(const bbs_fixture&) = delete;

  static constexpr std::string_view system_dir = "C:\\PCB";
  const std::filesystem::path& root() const { return scratch_.path(); }
  std::filesystem::path pcb_dir() const { return root() / "PCB"; }

  // PCBOARD.DAT, line n counted from 1 (lines past the end are added).
  std::string& dat_line(int n);
  std::vector<std::string> dat;
  void write_pcboard_dat() const;

  static std::string user_record(const bbs_user& u);        // 400 bytes
  void write_users(const std::vector<bbs_user>& users) const;
  static std::string pcboard_sys(const bbs_caller& c);      // 128 bytes
  void write_pcboard_sys(std::string_view bytes) const;

  // Whole files by host name relative to the scratch folder.
  void write_file(std::string_view name, std::string_view bytes) const;
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const { return scratch_.exists(name); }

 private:
  scratch_dir scratch_;
  std::string old_drive_c_;
  bool had_drive_c_ = false;
};

// The test clock at a local date and time (UTC offset pinned to 0).
void set_test_time(int year, int month, int day, int hour, int minute, int second = 0);
// Milliseconds since the epoch of a date and time in UTC.
int64_t epoch_ms_of(int year, int month, int day, int hour, int minute, int second = 0);

// Collects what is written to the local screen while it lives.
class local_screen_capture {
 public:
  local_screen_capture();
  ~local_screen_capture();
  std::string text() const;
};
