// Heap texts: a counted text in a block of its own, length byte, characters
// and a guard byte copying the length, so that a write past the end is
// caught when the text is freed. State: the blocks held, and a test budget.
// Failures stop the program through run_time_error (203, 204).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

using heap_text = uint8_t*;  // nullptr when there is none

// Frees the old text of `p`, then stores `text` (cut to 255) in a new block.
void savestr(heap_text& p, std::string_view text);
// savestr of p's present text followed by `text` (cut to 128).
void savestr_append(heap_text& p, std::string_view text);
// Checks the guard byte (run-time error 204 when it differs, or when p is
// no heap text at all), frees the block and sets p to null; nothing for a
// null pointer.
void free_heap_text(heap_text& p);
// The text held, "" for a null pointer.
[[nodiscard]] std::string heap_text_string(heap_text p);

struct heap_text_state {
  // Every block held, with its size: a damaged length byte can then never
  // send the guard check outside the block.
  std::unordered_map<const uint8_t*, uint16_t> blocks;
  uint32_t bytes_held = 0;
  uint32_t budget = 0xFFFFFFFFu;  // test seam: room the heap may give
};
inline heap_text_state heap_texts;
