// Date and time texts and counts from the host clock.
#include "files/dates.h"

#include "files/helpers.h"
#include "platform/host.h"

// Each of these three texts reads the clock anew, so joining them could mix two days at midnight.
std::string month_text() { return two_digits(host_now().month); }
std::string day_text() { return two_digits(host_now().day); }
std::string year_text() { return two_digits(host_now().year - 1900); }

std::string date_text() {
  host_time now = host_now();  // one reading, so the parts agree at midnight
  return two_digits(now.month) + "-" + two_digits(now.day) + "-" +
         two_digits(now.year - 1900);
}

std::string time_text() {
  // With two readings, 10:59 turning into 11:00 between them could come out as 10:00.
  host_time now = host_now();
  return two_digits(now.hour) + ":" + two_digits(now.minute);
}

int32_t seconds_of_day() {
  host_time now = host_now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

int32_t millis_of_day() {
  host_time now = host_now();
  return now.hour * 3600000 + now.minute * 60000 + now.second * 1000 +
         now.hundredths * 10;
}

// Starts again from 0 at midnight: call_minute adds 1440 when the value is below the logon minute,
// so 5 after a logon at 1430 counts as 1445.
int16_t minute_of_day() {
  host_time now = host_now();
  return static_cast<int16_t>(now.hour * 60 + now.minute);
}
