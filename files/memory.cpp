// Memory blocks on the host layer's budget, counted in 16-byte paragraphs.
#include "files/memory.h"

#include <cstring>
#include <string>

#include "platform/host.h"

namespace {

constexpr uint32_t paragraph = 16;

uint32_t paragraph_bytes(uint32_t size) {
  return (size + paragraph - 1) / paragraph * paragraph;
}

// What DOS reports as the largest block: whole paragraphs only.
uint32_t largest_block() { return host_block_largest() / paragraph * paragraph; }

}  // namespace

void dos_getmem(void*& p, uint16_t size) {
  // A request of 0 bytes still takes one paragraph, so that p is a real
  // block that dos_freemem can give back.
  const uint32_t bytes = size == 0 ? paragraph : paragraph_bytes(size);
  void* block = host_block_alloc(bytes);
  if (block == nullptr) {
    host_local_screen_write("\r\ndos_getmem: Can't allocate " + std::to_string(size) +
                            " bytes.\r\nLargest available block is " +
                            std::to_string(largest_block()) + " bytes.");
    host_exit(99);
  }
  std::memset(block, 0, size);
  p = block;
}

void dos_freemem(void*& p) {
  if (p == nullptr) return;
  if (!host_block_free(p)) {
    host_local_screen_write("dos_freemem: dispose failure\r\n");
    host_exit(99);
  }
  p = nullptr;
}

uint32_t dos_maxavail() { return largest_block(); }
