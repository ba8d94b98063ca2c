// Heap texts in blocks of length + 2 bytes: length, characters, guard.
#include "files/heap_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/helpers.h"
#include "platform/host.h"

namespace {

// 255 is the most the single length byte can count, so a block never needs more than 257 bytes.
constexpr size_t heap_text_cut = 255;
constexpr size_t append_cut = 128;
constexpr uint32_t low_heap_margin = 100;
constexpr int heap_overflow = 203;
constexpr int invalid_pointer = 204;

// A budget lowered below what is already held gives 0; the bare unsigned subtraction would wrap to
// a huge room.
uint32_t heap_room() {
  return heap_texts.budget > heap_texts.bytes_held
             ? heap_texts.budget - heap_texts.bytes_held
             : 0;
}

// Gives nullptr both when the budget is spent and when the real heap refuses. The block is entered
// in the table here because free_heap_text accepts only pointers it finds there.
uint8_t* take_block(uint16_t bytes) {
  if (bytes > heap_room()) return nullptr;
  uint8_t* block = new (std::nothrow) uint8_t[bytes];
  if (block == nullptr) return nullptr;
  heap_texts.blocks[block] = bytes;
  heap_texts.bytes_held += bytes;
  return block;
}

}  // namespace

void savestr(heap_text& p, std::string_view text) {
  // The text may be p's own, so it is copied before p is freed.
  std::string kept(text.substr(0, std::min(text.size(), heap_text_cut)));
  free_heap_text(p);
  const uint16_t length = static_cast<uint16_t>(kept.size());
  // This only warns: with room 150 and length 60, 150 < 160 prints the line, yet the 62 bytes are
  // still taken.
  if (heap_room() < length + low_heap_margin) {
    host_local_screen_write("out of heap, savestr: [" + kept + "]\r\n");
  }
  uint8_t* block = take_block(static_cast<uint16_t>(length + 2));
  if (block == nullptr) run_time_error(heap_overflow);
  block[0] = static_cast<uint8_t>(length);
  std::memcpy(block + 1, kept.data(), length);
  block[length + 1] = static_cast<uint8_t>(length);
  p = block;
}

// The joined text passes through savestr's own cut, so 200 characters held plus 128 more keep the
// first 255.
void savestr_append(heap_text& p, std::string_view text) {
  savestr(p, heap_text_string(p) +
                 std::string(text.substr(0, std::min(text.size(), append_cut))));
}

void free_heap_text(heap_text& p) {
  if (p == nullptr) return;
  auto held = heap_texts.blocks.find(p);
  // The lookup comes before p[0] is read, since a pointer that is not in the table may not be
  // readable.
  if (held == heap_texts.blocks.end()) run_time_error(invalid_pointer);
  const uint16_t size = held->second;
  // For "abc" the size is 5, and both p[0] and p[4] must be 3.
  if (p[0] + 2u != size || p[size - 1] != p[0]) run_time_error(invalid_pointer);
  heap_texts.blocks.erase(held);
  heap_texts.bytes_held -= size;
  delete[] p;
  p = nullptr;
}

std::string heap_text_string(heap_text p) {
  if (p == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
