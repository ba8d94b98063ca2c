// The date and time of day as texts and counts, read from the host clock
// (local time with the start-up UTC offset, or the test clock). No state.
#pragma once

#include <cstdint>
#include <string>

std::string date_text();   // "MM-DD-YY", the year as (year - 1900) mod 100
std::string time_text();   // "HH:MM"
std::string month_text();  // "MM"
std::string day_text();    // "DD"
std::string year_text();   // "YY"

[[nodiscard]] int32_t seconds_of_day();  // 0 .. 86399
[[nodiscard]] int32_t millis_of_day();   // 0 .. 86399990, in steps of 10
[[nodiscard]] int16_t minute_of_day();   // 0 .. 1439
