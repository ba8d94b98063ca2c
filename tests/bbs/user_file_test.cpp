/*
 * Checks loading and saving of a caller's 400-byte record in a USERS file of three. SetUp writes
 * the files and reads PCBOARD.DAT, which gives the path. A test then puts a user number into the
 * PCBOARD.SYS image and calls load_user, which fills the global user image; save_user writes that
 * image back to the same place. User numbers count from 1, so record n starts at byte (n - 1) *
 * 400. Loads and saves that must end the run happen in a child process.
 */
#include "bbs/user_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "state/door_state.h"
#include "state/image_fields.h"
#include "call/pcbsetup.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "platform/host.h"
#include "tests/support/bbs_fixture.h"

namespace {

constexpr const char* users_file = "PCB/MAIN/USERS";

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("EXTCONF");
    set_test_time(1990, 6, 29, 20, 10);
    install_report_hooks();
    door_run = door_run_state{};
    door_run.system_dir = std::string(bbs_fixture::system_dir);
    runtime_init();
    users[0].name = "SYSOP";
    users[0].security = 110;
    users[2].name = "MARY SMITH";
    users[2].last_conference = 7;
    bbs.write_users(users);
    bbs.write_pcboard_dat();
    read_pcboard_dat();
  }
  void TearDown() override {
    unsetenv("EXTCONF");
    host_set_test_clock(std::nullopt);
  }

  // Takes the place of read_pcboard_sys: load_user gets the number from this image, so no
  // PCBOARD.SYS file is needed.
  void caller_is(uint16_t number) { image_set_u16(pcbsys_image(), pcbsys_user_record, number); }
  void load(uint16_t number) {
    caller_is(number);
    load_user();
  }

  bbs_fixture bbs;
  std::vector<bbs_user> users = std::vector<bbs_user>(3);
};

TEST_F(UserFileTest, LoadUserReadsTheCallersRecord) {
  image_set_text(pcbsys_image(), pcbsys_full_name, 25, "MARY SMITH");
  pcbsetup.users_path += "   ";  // as written on the line, trailing blanks and all
  load(3);
  EXPECT_EQ(image_text(user.image, 0, 400), bbs.read_file(users_file).substr(800, 400));
  EXPECT_EQ(door_run.full_name, "MARY SMITH");
  EXPECT_EQ(user.security_level, 20);
  EXPECT_EQ(user.current_conference, 7);
  EXPECT_EQ(user.record_number, 3);
}

// In local mode the name already in door_run stands, while the rest of the record is loaded as
// usual.
TEST_F(UserFileTest, LocalModeKeepsTheSysopsName) {
  door_run.local_mode = true;
  door_run.full_name = "SYSOP";
  load(1);
  EXPECT_EQ(door_run.full_name, "SYSOP");
  EXPECT_EQ(user.security_level, 110);
}

// The reports count records from 0. Number 4 becomes record 3, whose start at 1200 is exactly the
// end of the file, so the seek passes and the read gets 0 bytes; number 5 lies past the end.
// Number 0 becomes -1, which is 65535 in 16 bits.
TEST_F(UserFileTest, RecordsThatCannotBeReadEndTheRun) {
  struct row {
    const char* name;
    uint16_t number;
    const char* report;
  };
  const row rows[] = {
      {"just past the last record", 4, "READ FAILURE, FN=/.*/PCB/MAIN/USERS B=400 N=0 P=1200"},
      {"beyond the end", 5, "ATTEMPTED READ BEYOND EOF, FN=/.*/PCB/MAIN/USERS N=4 EOF=3"},
      {"user number 0", 0, "ATTEMPTED READ BEYOND EOF, FN=/.*/PCB/MAIN/USERS N=65535 EOF=3"},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(load(r.number), ::testing::ExitedWithCode(99), r.report) << r.name;
  }
  std::string file = bbs.read_file(users_file);
  // The third record starts at 800, so 1150 bytes leave 350 of its 400.
  bbs.write_file(users_file, file.substr(0, 1150));
  EXPECT_EXIT(load(3), ::testing::ExitedWithCode(99),
              "READ FAILURE, FN=/.*/PCB/MAIN/USERS B=400 N=350 P=800")
      << "last record cut short";
  EXPECT_EQ(bbs.read_file(users_file), file.substr(0, 1150)) << "nothing written back";
  std::filesystem::remove(bbs.root() / users_file);
  EXPECT_EXIT(load(1), ::testing::ExitedWithCode(99), "\\[9999\\] Can't open: /.*/PCB/MAIN/USERS");
}

// Dates are compared as YYMMDD with two-digit years. On 2 January 2000 today is 000102, which
// comes before 991230, so that caller counts as unexpired. On 1 January 2011 today is 110101,
// which comes after 101231, and the level drops from 20 to 10.
TEST_F(UserFileTest, RegistrationExpiry) {
  struct row {
    const char* name;
    bool check;
    const char* expiry;
    int year, month, day;
    uint16_t level;
  };
  const row rows[] = {
      {"never expires", true, "000000", 1999, 12, 31, 20},
      {"expired yesterday", true, "991230", 1999, 12, 31, 10},
      {"the expiry day still counts", true, "991231", 1999, 12, 31, 20},
      {"check turned off", false, "991230", 1999, 12, 31, 20},
      {"90s dates look unexpired in 2000", true, "991230", 2000, 1, 2, 20},
      {"expired in 2011", true, "101231", 2011, 1, 1, 10},
      {"a 2000s date begins with 0: never expires", true, "010101", 2003, 1, 1, 20},
  };
  for (const row& r : rows) {
    users[1].expiry = r.expiry;
    bbs.write_users(users);
    set_test_time(r.year, r.month, r.day, 12, 0);
    pcbsetup.check_expiry = r.check;
    load(2);
    EXPECT_EQ(user.security_level, r.level) << r.name;
  }
}

TEST_F(UserFileTest, SaveUserRewritesOnlyTheCallersRecordWhole) {
  std::string before = bbs.read_file(users_file);
  load(2);
  image_set_u16(user_image(), user_minutes_today, 77);
  user.image[300] = 0x5A;  // a byte the door never interprets
  save_user();
  std::string after = bbs.read_file(users_file);
  ASSERT_EQ(after.size(), 1200u);
  EXPECT_EQ(after.substr(0, 400), before.substr(0, 400));
  EXPECT_EQ(after.substr(400, 400), image_text(user.image, 0, 400));
  EXPECT_EQ(after.substr(800), before.substr(800));
}

// As the rows show, conference numbers from 40 up are kept only with EXTCONF set to on, in small
// letters or capitals. Otherwise save_user puts 0 into the record, the PCBOARD.SYS image and the
// user state, and a blank into the high byte.
TEST_F(UserFileTest, ExtendedConferences) {
  struct row {
    const char* name;
    uint8_t conference;
    const char* extconf;  // nullptr: unset
    uint8_t saved_conference;
    uint8_t saved_high;
  };
  const row rows[] = {
      {"45 without EXTCONF", 45, nullptr, 0, ' '},
      {"45 with EXTCONF=1", 45, "1", 0, ' '},
      {"45 with EXTCONF=on", 45, "on", 45, 1},
      {"45 with EXTCONF=ON", 45, "ON", 45, 1},
      {"40 without EXTCONF", 40, nullptr, 0, ' '},
      {"39 is never changed", 39, nullptr, 39, 1},
  };
  for (const row& r : rows) {
    users[1].last_conference = r.conference;
    users[1].conference_high = 1;
    bbs.write_users(users);
    if (r.extconf) setenv("EXTCONF", r.extconf, 1); else unsetenv("EXTCONF");
    load(2);
    pcbsys.image[pcbsys_conference] = r.conference;
    save_user();
    std::string saved = bbs.read_file(users_file).substr(400, 400);
    EXPECT_EQ(static_cast<uint8_t>(saved[192]), r.saved_conference) << r.name;
    EXPECT_EQ(static_cast<uint8_t>(saved[389]), r.saved_high) << r.name;
    EXPECT_EQ(pcbsys.image[pcbsys_conference], r.saved_conference) << r.name;
    EXPECT_EQ(user.current_conference, r.saved_conference) << r.name;
  }
}

TEST_F(UserFileTest, RecordsThatCannotBeWrittenEndTheRun) {
  load(3);
  std::string file = bbs.read_file(users_file);
  // One record is left, so record 3, which is number 2 counted from 0, would leave a gap behind
  // the end.
  bbs.write_file(users_file, file.substr(0, 400));
  EXPECT_EXIT(save_user(), ::testing::ExitedWithCode(99),
              "ATTEMPTED WRITE BEYOND EOF, FN=/.*/PCB/MAIN/USERS N=2 EOF=1");
  std::filesystem::remove(bbs.root() / users_file);
  EXPECT_EXIT(save_user(), ::testing::ExitedWithCode(99), "\\[9998\\] Can't open: /.*/PCB/MAIN/USERS");
}

// The result is the limit plus the extra kilobytes, less today's bytes, cut to whole kilobytes:
// 100 + 20 less 10240 bytes gives 110, and 102400 - 1 bytes gives 99. It stays between 0 and
// 65535, so 32767 + 65535 = 98302 becomes 65535. The 3000000000 does not fit a signed 32-bit
// number.
TEST_F(UserFileTest, DownloadKilobytesLeft) {
  struct row {
    const char* name;
    int16_t limit;
    uint16_t extra;
    int64_t bytes_today;
    uint16_t expected;
  };
  const row rows[] = {
      {"over the limit", 100, 0, 150000, 0},
      {"extra allowance", 100, 20, 10240, 110},
      {"nothing downloaded", 100, 0, 0, 100},
      {"part of a kilobyte left is cut", 100, 0, 1, 99},
      {"no limit at all", 0, 0, 0, 0},
      {"capped at 65535", 32767, 65535, 0, 65535},
      {"a count too large to read counts as 0", 100, 0, 3000000000, 100},
  };
  for (const row& r : rows) {
    users[1].bytes_today = r.bytes_today;
    users[1].extra_download = r.extra;
    bbs.write_users(users);
    load(2);
    image_set_u16(pcbsys_image(), pcbsys_byte_limit, r.limit);
    EXPECT_EQ(download_k_left(), r.expected) << r.name;
  }
}

}  // namespace
