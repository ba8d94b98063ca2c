// The output channel's counters that prompts, paging and the line editor
// read: lines shown since the last pause, and what stands on the current
// line of the sysop's screen. Plain data; the output channel owns the
// behaviour.
#pragma once

#include <cstdint>
#include <string>

struct output_state {
  // Lines since the last answer. Bands: negative = non-stop, 1000-1999 =
  // stopped, 2000 and more = redraw the prompt, 9000 = cancelled.
  int16_t line_count = 0;
  std::string current_line;  // shown since the last CR, at most 255
};

inline output_state output;
