// Large buffers taken as memory blocks and given back after each use: the
// record-file, copy, display-file and READBAS buffers. Blocks come from the
// host layer's budget in 16-byte paragraphs and are zero-filled. A block
// that cannot be had, or given back, ends the program with exit code 99
// after a report on the local screen only. No state beyond the host's.
#pragma once

#include <cstdint>

// Stores a zero-filled block of `size` bytes in p; never returns without one.
void dos_getmem(void*& p, uint16_t size);
// Gives p's block back and sets p to null; a null p is left alone.
void dos_freemem(void*& p);
// The largest block a following dos_getmem can obtain, in bytes.
[[nodiscard]] uint32_t dos_maxavail();

// The same for typed pointers (uint8_t* buffers, records).
template <typename T>
void dos_getmem(T*& p, uint16_t size) {
  void* block = p;
  dos_getmem(block, size);
  p = static_cast<T*>(block);
}
template <typename T>
void dos_freemem(T*& p) {
  void* block = p;
  dos_freemem(block);
  p = static_cast<T*>(block);
}
