#include "call/time_limits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bbs/call_time.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "call/pcbsetup.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/dates.h"
#include "files/macro_params.h"
#include "platform/host.h"
#include "state/status_state.h"
#include "output/output.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/emulation.h"
#include "tests/support/scratch_dir.h"

namespace {

int16_t field(size_t offset) { return image_s16(pcbsys.image, offset); }
void set_field(size_t offset, int value) { image_set_u16(pcbsys_image(), offset, value); }

class TimeLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    door_run = door_run_state{};
    runtime_init();
    sysop_status = status_state{};
    macro_params = macro_params_state{};
  }
  void TearDown() override { host_set_test_clock(std::nullopt); }

  // A call begun at hh:mm with `allowed` minutes, all other time fields 0.
  static void logon(int hour, int minute, int allowed) {
    set_field(pcbsys_logon_minute, hour * 60 + minute);
    set_field(pcbsys_minutes_allowed, allowed);
    for (size_t f : {pcbsys_minutes_added, pcbsys_event_reduction, pcbsys_minutes_granted}) {
      set_field(f, 0);
    }
  }
  static void now(int hour, int minute, int day = 29) { set_test_time(1990, 6, day, hour, minute, 30); }
  static void event(const char* time, int buffer, bool no_reduction = false) {
    pcbsetup.event_active = true;
    pcbsetup.event_time = time;
    pcbsetup.event_buffer = static_cast<int16_t>(buffer);
    pcbsetup.event_no_reduction = no_reduction;
  }
  // The call of the event cases: logon 01:00 with 120 minutes, now 01:10,
  // event at 02:00 with 5 minutes of buffer: 45 minutes to the event.
  static void event_call() {
    logon(1, 0, 120);
    now(1, 10);
    event("02:00", 5);
  }
};

TEST_F(TimeLimitsTest, MinutesOnAndLeft) {
  struct row {
    const char* name;
    int logon_h, logon_m, allowed;
    int now_h, now_m, now_day;
    int added, reduction, granted;
    int16_t on, left;
  };
  const row rows[] = {
      {"same hour", 20, 0, 60, 20, 10, 29, 0, 0, 0, 10, 50},
      {"across midnight", 23, 50, 30, 0, 5, 30, 0, 0, 0, 15, 15},
      {"logon at midnight", 0, 0, 1440, 23, 59, 29, 0, 0, 0, 1439, 1},
      {"every field counts", 20, 0, 60, 20, 10, 29, 5, -10, 3, 10, 48},
      {"time used up", 20, 0, 10, 20, 25, 29, 0, 0, 0, 25, -15},
  };
  for (const row& r : rows) {
    logon(r.logon_h, r.logon_m, r.allowed);
    set_field(pcbsys_minutes_added, r.added);
    set_field(pcbsys_event_reduction, r.reduction);
    set_field(pcbsys_minutes_granted, r.granted);
    now(r.now_h, r.now_m, r.now_day);
    EXPECT_EQ(minutes_on(), r.on) << r.name;
    EXPECT_EQ(minutes_left(), r.left) << r.name;
    EXPECT_EQ(field(pcbsys_minutes_left), r.left) << r.name << ": stored for $TIME$";
  }
}

TEST_F(TimeLimitsTest, EventCheck) {
  struct row {
    const char* name;
    const char* event_time;
    int buffer;
    bool no_reduction;
    int logon_h, logon_m, allowed, now_h, now_m;
    int16_t to_event, reduction, left;
    bool mode1;
  };
  const row rows[] = {
      {"event cuts the call", "02:00", 5, false, 1, 0, 120, 1, 10, 45, -65, 45, true},
      {"no reduction wanted", "02:00", 5, true, 1, 0, 120, 1, 10, 45, 0, 110, true},
      {"event tomorrow", "00:30", 0, false, 22, 0, 240, 22, 0, 150, -90, 150, true},
      {"event after the time runs out", "04:30", 5, false, 20, 0, 60, 20, 10, 495, 0, 50, false},
      {"9:30 is minute 0", "9:30", 5, false, 1, 0, 2000, 1, 10, 1365, -625, 1365, true},
      {"blanks before the hour", " 2:00", 5, false, 1, 0, 120, 1, 10, 45, -65, 45, true},
  };
  for (const row& r : rows) {
    time_limits = time_limits_state{};
    logon(r.logon_h, r.logon_m, r.allowed);
    now(r.now_h, r.now_m);
    event(r.event_time, r.buffer, r.no_reduction);
    EXPECT_EQ(minutes_to_event(), r.to_event) << r.name;
    EXPECT_EQ(event_check(1), r.mode1) << r.name;
    EXPECT_EQ(field(pcbsys_event_reduction), r.reduction) << r.name;
    EXPECT_EQ(minutes_left(), r.left) << r.name;
    bool reduced = r.reduction != 0;
    EXPECT_EQ(time_limits.event_warning_pending, !reduced) << r.name;
    if (reduced) {
      EXPECT_EQ(macro_params.macro_param5, r.to_event) << r.name << ": $5W$";
    }
  }
}

TEST_F(TimeLimitsTest, NoEventActive) {
  logon(1, 0, 120);
  now(1, 10);
  pcbsetup.event_active = false;
  EXPECT_EQ(minutes_to_event(), 9999);
  EXPECT_FALSE(event_check(1));
  EXPECT_FALSE(event_check(0));
  EXPECT_EQ(field(pcbsys_event_reduction), 0);
}

TEST_F(TimeLimitsTest, ModeZeroAnswersWhetherTheEventTimeHasCome) {
  event_call();
  struct row {
    int hour, minute;
    bool due;
  };
  for (row r : {row{1, 54, false}, row{1, 59, false}, row{2, 0, true}, row{2, 30, true}}) {
    now(r.hour, r.minute);
    EXPECT_EQ(event_check(0), r.due) << r.hour << ":" << r.minute;
  }
}

TEST_F(TimeLimitsTest, TheReductionNoticeIsShownOnce) {
  event_call();
  event_check(1);
  EXPECT_FALSE(time_limits.event_warning_pending);
  EXPECT_EQ(macro_params.macro_param5, 45);
  macro_params.macro_param5 = 1234;
  set_field(pcbsys_minutes_granted, 30);  // room for the event to cut again
  event_check(1);
  EXPECT_EQ(macro_params.macro_param5, 1234) << "no second notice";
  EXPECT_EQ(minutes_left(), 45) << "the cut itself is made every time";
}

// An event 2 minutes ahead with a 5-minute buffer: the caller is already
// inside the buffer, so the notice says 0, and the time ends at once.
TEST_F(TimeLimitsTest, InsideTheEventBufferTheNoticeShowsZero) {
  logon(1, 0, 120);
  now(1, 58);
  event("02:00", 5);
  ASSERT_EQ(minutes_to_event(), -3);
  event_check(1);
  EXPECT_EQ(macro_params.macro_param5, 0);
  EXPECT_EQ(minutes_left(), -3) << "the cut itself is as before";
  door_run.run_mode = '-';
  time_limit_check();
  EXPECT_TRUE(door_run.dump_user);
}

// What the caller sees, through the debug capture, and what the log gets.
TEST_F(TimeLimitsTest, TheNoticeAndTheDropAsShownAndLogged) {
  scratch_dir scratch;
  file_names.capture = "CAPTURE.OUT";
  file_names.caller_log = "CALLER";
  open_debug_capture();
  ASSERT_TRUE(door_run.debug_capture);
  event_call();
  event_check(1);
  set_field(pcbsys_minutes_granted, 30);
  event_check(1);
  door_run.run_mode = 'N';
  now(1, 56);  // four minutes after the event cut the time to 45
  time_limit_check();
  close_debug_capture();
  std::string shown = scratch.read_file("CAPTURE.OUT");
  const std::string notice =
      "Time limit reduced from (110) because an event is scheduled in 45 minutes.\r\n";
  EXPECT_NE(shown.find(notice), std::string::npos) << shown;
  EXPECT_EQ(shown.find(notice), shown.rfind(notice)) << "shown once: " << shown;
  EXPECT_NE(shown.find("Time Limit Exceeded!"), std::string::npos) << shown;
  EXPECT_NE(scratch.read_file("CALLER").find("      Time Limit Exceeded!"), std::string::npos);
}

// The notices read the minutes-left field, which nothing may have filled
// yet (two blanks in a local run before the first time check).
TEST_F(TimeLimitsTest, TimeNoticeWorksOutTheMinutesLeftFirst) {
  struct row {
    const char* name;
    bool full;
    const char* shown;
  };
  const row rows[] = {
      {"full", true, "(10 used, 50 left) "},
      {"short", false, "(50 left) "},
  };
  file_names.capture = "CAPTURE.OUT";
  for (const row& r : rows) {
    scratch_dir scratch;
    open_debug_capture();
    ASSERT_TRUE(door_run.debug_capture) << r.name;
    logon(20, 0, 60);
    now(20, 10);
    pcbsys_image()[pcbsys_minutes_left] = ' ';
    pcbsys_image()[pcbsys_minutes_left + 1] = ' ';
    show_time_left(r.full);
    close_debug_capture();
    EXPECT_EQ(scratch.read_file("CAPTURE.OUT"), r.shown) << r.name;
  }
}

TEST_F(TimeLimitsTest, AdjustTime) {
  struct row {
    const char* name;
    int32_t seconds;
    int16_t granted;
    bool event_checked;
  };
  const row rows[] = {
      {"ten minutes", 600, 10, true},
      {"less than a minute", 59, 0, false},
      {"two minutes off", -120, -2, false},
      {"toward zero", -119, -1, false},
      {"less than a minute off", -59, 0, false},
  };
  for (const row& r : rows) {
    time_limits = time_limits_state{};
    event_call();  // an event check would cut the time to the event
    adjust_time(r.seconds);
    EXPECT_EQ(field(pcbsys_minutes_granted), r.granted) << r.name;
    EXPECT_EQ(field(pcbsys_event_reduction) != 0, r.event_checked) << r.name;
    EXPECT_FALSE(time_limits.adjust_busy) << r.name;
  }
}

// A hand-edited award of 32767 minutes: the fields hold at their top
// instead of wrapping to a negative time that would drop the caller.
TEST_F(TimeLimitsTest, LargeAwardsHoldAtTheTopOfTheField) {
  adjust_time(int32_t{32767} * 60);
  EXPECT_EQ(field(pcbsys_minutes_granted), 32767);
  adjust_time(int32_t{32767} * 60);
  EXPECT_EQ(field(pcbsys_minutes_granted), 32767);
  EXPECT_EQ(minutes_left(), 32767);
  EXPECT_EQ(field(pcbsys_minutes_left), 32767);
  time_limit_check();
  EXPECT_FALSE(door_run.dump_user);
}

TEST_F(TimeLimitsTest, AnEventTakesBackAGrantedHour) {
  event_call();
  event_check(1);  // the end of start-up
  ASSERT_EQ(minutes_left(), 45);
  adjust_time(3600);
  EXPECT_EQ(field(pcbsys_minutes_granted), 60);
  EXPECT_EQ(minutes_left(), 45);
}

TEST_F(TimeLimitsTest, ReentryGuards) {
  event_call();
  time_limits.adjust_busy = true;
  adjust_time(600);
  EXPECT_EQ(field(pcbsys_minutes_granted), 0);

  logon(20, 0, 10);
  now(20, 30);
  door_run.run_mode = '-';
  time_limits.time_check_busy = true;
  time_limit_check();
  EXPECT_FALSE(door_run.dump_user);
}

TEST_F(TimeLimitsTest, TimeLimitCheck) {
  struct row {
    const char* name;
    char run_mode;
    bool chat;
    int allowed;  // now is 10 minutes after logon
    bool dropped;
  };
  const row rows[] = {
      {"no time left", '-', false, 10, true},
      {"less than none", '-', false, 5, true},
      {"run mode N enforces", 'N', false, 10, true},
      {"a minute left", '-', false, 11, false},
      {"local mode K does not act", 'K', false, 0, false},
      {"run mode G does not act", 'G', false, 0, false},
      {"run mode R does not act", 'R', false, 0, false},
      {"not while chatting", '-', true, 0, false},
  };
  for (const row& r : rows) {
    door_run.dump_user = false;
    door_run.run_mode = r.run_mode;
    sysop_status.chat_active = r.chat;
    logon(20, 0, r.allowed);
    now(20, 10);
    time_limit_check();
    EXPECT_EQ(door_run.dump_user, r.dropped) << r.name;
    EXPECT_FALSE(time_limits.time_check_busy) << r.name;
  }
}

// The host takes its UTC offset when the program starts, so the clocks
// going forward in the middle of a call neither add an hour to it nor look
// like midnight. The check runs in a fresh process that starts in a zone
// with daylight-saving time.
TEST(TimeClockTest, ADaylightSavingChangeDuringACallChangesNothing) {
  OST_SKIP_WHERE_EMULATION_FAILS();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  EXPECT_EXIT(
      {
        // 00:50 UTC on 31 March 2024; the clocks in that zone go forward at 01:00 UTC.
        host_set_test_clock(epoch_ms_of(2024, 3, 31, 0, 50));
        image_set_u16(pcbsys_image(), pcbsys_logon_minute, minute_of_day());
        image_set_u16(pcbsys_image(), pcbsys_minutes_allowed, 60);
        host_advance_test_clock(20 * 60 * 1000);
        host_exit(minutes_on() == 20 && minutes_left() == 40 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  GTEST_FLAG_SET(death_test_style, "fast");
}

}  // namespace
