// The output channel's state: the counters that prompts, paging and the
// line editor read (lines shown since the last pause, what stands on the
// current line of the sysop's screen) and the debug capture file. Plain
// data; the output channel owns the behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "files/text_file.h"

// The bands of line_count, which prompts, paging and the line editor test.
inline constexpr int16_t line_count_non_stop = -30000;  // the non-stop answers
inline constexpr int16_t line_count_sign_off = -10000;  // the door's own logoff
inline constexpr int16_t line_count_counted_max = 999;  // counting alone stops here
inline constexpr int16_t line_count_stopped = 1000;     // No at "More:"
inline constexpr int16_t line_count_redraw = 2000;      // redraw the prompt
inline constexpr int16_t line_count_cancelled_above = 8000;
inline constexpr int16_t line_count_cancelled = 9000;   // output just cancelled

struct output_state {
  // Lines since the last answer, in the bands above.
  int16_t line_count = 0;
  std::string current_line;  // shown since the last CR, at most 255
  // Open for appending while door_run.debug_capture is set.
  text_file capture;
};

inline output_state output;
