// Dates, times and waiting on the test clock.
#include "files/dates.h"
#include "files/waiting.h"

#include <gtest/gtest.h>

#include "platform/host.h"

namespace {

// Milliseconds since the epoch of a UTC date and time.
int64_t epoch_ms(int y, int m, int d, int hh, int mm, int ss, int ms = 0) {
  // Days are counted in years that start in March, so January and February belong to the year
  // before and a leap day falls last. For 2000-01-01, y becomes 1999, era 4, yoe 399, doy 306 and
  // doe 146037, which gives 10957 days since 1970.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to land in the era
  // below.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return ((days * 24 + hh) * 60 + mm) * 60000 + ss * 1000 + ms;
}

// The offset, the test clock and the waiting state are global, so each test starts from known
// values and puts them back for the next one.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_offset_ = host_utc_offset();
    host_set_utc_offset(0);
    waiting = waiting_state{};
  }
  void TearDown() override {
    host_set_test_clock(std::nullopt);
    host_set_utc_offset(saved_offset_);
    waiting = waiting_state{};
  }
  int32_t saved_offset_ = 0;
};

TEST_F(ClockTest, DateAndTimeTexts) {
  struct row { const char* name; int64_t at; const char* date; const char* time; };
  const row rows[] = {
      {"1990", epoch_ms(1990, 6, 29, 7, 5, 9), "06-29-90", "07:05"},
      {"2000", epoch_ms(2000, 1, 1, 23, 59, 59), "01-01-00", "23:59"},
      {"2024", epoch_ms(2024, 12, 31, 0, 0, 0), "12-31-24", "00:00"},
  };
  for (const row& r : rows) {
    host_set_test_clock(r.at);
    EXPECT_EQ(date_text(), r.date) << r.name;
    // The three parts joined must agree with the whole date text, so a change to one alone shows
    // up here.
    EXPECT_EQ(month_text() + "-" + day_text() + "-" + year_text(), r.date) << r.name;
    EXPECT_EQ(time_text(), r.time) << r.name;
  }
}

TEST_F(ClockTest, DateUsesTheStartUpOffset) {
  host_set_test_clock(epoch_ms(1990, 6, 29, 23, 30, 0));
  // An hour east of UTC turns 23:30 into 00:30 of the next day, so the date has to move along with
  // the time.
  host_set_utc_offset(3600);
  EXPECT_EQ(date_text(), "06-30-90");
  EXPECT_EQ(time_text(), "00:30");
}

TEST_F(ClockTest, CountsOfTheDay) {
  host_set_test_clock(epoch_ms(1990, 6, 29, 13, 45, 30, 678));
  EXPECT_EQ(seconds_of_day(), 13 * 3600 + 45 * 60 + 30);
  // The millisecond count steps in hundredths of a second, so 678 ms reads as 670.
  EXPECT_EQ(millis_of_day(), 13 * 3600000 + 45 * 60000 + 30 * 1000 + 670);
  EXPECT_EQ(minute_of_day(), 13 * 60 + 45);
}

int service_calls = 0;
void count_service() { ++service_calls; }

TEST_F(ClockTest, TimeSliceServesTheLineThenSleepsToTheNextWholeSecond) {
  const int64_t start = epoch_ms(1990, 6, 29, 12, 0, 0, 300);
  host_set_test_clock(start);
  EXPECT_EQ(waiting.multitasker, multitasker_kind::not_known);
  give_time_slice();  // no service step installed: only the wait
  EXPECT_EQ(host_epoch_ms() - start, 700);
  service_calls = 0;
  set_line_service_step(count_service);
  // The clock now stands on a whole second, and the slice still waits a full one: 700 + 1000 =
  // 1700.
  give_time_slice();
  EXPECT_EQ(service_calls, 1);
  EXPECT_EQ(host_epoch_ms() - start, 1700);
  EXPECT_EQ(waiting.multitasker, multitasker_kind::none);
}

// A delay ends when millis_of_day (in hundredths) reaches its end, not at
// the next whole second; the seconds between only cost a wake-up each.
TEST_F(ClockTest, DelayEndsOnTimeWithAWakeUpASecond) {
  struct row {
    const char* name;
    int start_ms;  // into the second 12:00:00
    int32_t delay;
    int64_t waited;
    int slices;
  };
  // From 700 ms, a delay of 500 wakes at the whole second and again at 1200, two slices. A delay
  // of 505 ends at 510, the first hundredth not below it.
  const row rows[] = {
      {"500 ms from a whole second", 0, 500, 500, 1},
      {"500 ms across a second", 700, 500, 500, 2},
      {"2 s from a whole second", 0, 2000, 2000, 2},
      {"2 s from within a second", 300, 2000, 2000, 3},
      {"an end between hundredths waits for the next one", 0, 505, 510, 1},
      {"a start between hundredths counts from its hundredth", 5, 500, 495, 1},
      {"nothing", 0, 0, 0, 0},
      {"less than nothing", 0, -5, 0, 0},
  };
  set_line_service_step(count_service);
  for (const row& r : rows) {
    const int64_t start = epoch_ms(1990, 6, 29, 12, 0, 0, r.start_ms);
    host_set_test_clock(start);
    service_calls = 0;
    delay_ms(r.delay);
    EXPECT_EQ(host_epoch_ms() - start, r.waited) << r.name;
    EXPECT_EQ(service_calls, r.slices) << r.name;
    EXPECT_EQ(waiting.delay_end_ms, INT64_MAX) << r.name << ": no deadline is left behind";
  }
}

TEST_F(ClockTest, DelayEndsAtMidnight) {
  const int64_t start = epoch_ms(1990, 6, 29, 23, 59, 59, 900);
  host_set_test_clock(start);
  // The count of the day falls back to 0 at midnight and could not reach an end past it, so the
  // delay stops there, about 100 ms on, instead of running its full minute.
  delay_ms(60000);
  const int64_t waited = host_epoch_ms() - start;
  EXPECT_GE(waited, 100);
  EXPECT_LT(waited, 150);
  EXPECT_LT(millis_of_day(), 50);
}

}  // namespace
