// The host layer on Linux, its memory blocks: zero-filled blocks under the
// budget that OSTMEM sets, the room a DOS program would have had. The
// contract is platform/host.h.

#include "platform/host.h"

#include <cstdlib>
#include <unordered_map>

namespace {

constexpr uint32_t default_budget_kib = 640;

struct memory_state {
  std::unordered_map<void*, uint32_t> blocks;
  uint32_t held = 0;
  uint32_t budget = 0;
  bool budget_read = false;
};

memory_state& state() {
  static memory_state s;
  return s;
}

uint32_t budget() {
  memory_state& s = state();
  if (!s.budget_read) {
    s.budget = default_budget_kib * 1024;
    if (const char* v = getenv("OSTMEM"); v != nullptr && *v != '\0') {
      char* end = nullptr;
      unsigned long kib = strtoul(v, &end, 10);
      if (end != v && kib > 0 && kib < 4u * 1024 * 1024) s.budget = static_cast<uint32_t>(kib * 1024);
    }
    s.budget_read = true;
  }
  return s.budget;
}

}  // namespace

void* host_block_alloc(uint32_t bytes) {
  memory_state& s = state();
  if (bytes > budget() || s.held > budget() - bytes) return nullptr;
  void* block = calloc(bytes == 0 ? 1 : bytes, 1);
  if (block == nullptr) return nullptr;
  s.blocks[block] = bytes;
  s.held += bytes;
  return block;
}

bool host_block_free(void* block) {
  memory_state& s = state();
  auto it = s.blocks.find(block);
  if (it == s.blocks.end()) return false;
  s.held -= it->second;
  s.blocks.erase(it);
  free(block);
  return true;
}

uint32_t host_block_largest() {
  uint32_t b = budget();
  return state().held >= b ? 0 : b - state().held;
}

void host_reset_memory_budget() { state().budget_read = false; }
