// The answer the caller typed last and the keys waiting to be read: shared
// by the line input, the prompts, the output writer (which queues the
// sysop's keys) and the serial driver's cancel key. Plain data; the line
// input owns the behaviour.
#pragma once

#include <cstdint>
#include <string>

struct input_state {
  std::string input_line;   // the answer line, at most 255 characters
  std::string answer_word;  // first word taken off input_line, at most 255
  int16_t answer_value = 0; // the value of the digits in answer_word
  std::string type_ahead;   // keys waiting, at most 128
};

inline input_state input;
