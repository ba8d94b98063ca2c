// Notices for the sysop alone, such as a start-up warning: on his screen,
// and on standard error where that is his (a BBS's log). Never on the caller's line, nor on a terminal the caller is on.
// No state.
#pragma once

#include <string_view>

// Standard error is open and the sysop's: neither the caller's line nor a
// terminal the caller sits at, and not the screen the sysop reads the
// door's own lines on.
[[nodiscard]] bool standard_error_is_sysops();

// The line on the sysop's screen (the local screen only), and on standard
// error where that is his.
void sysop_notice(std::string_view line);
