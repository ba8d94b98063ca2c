// The DOS-console ANSI interpreter onto the screen model, fed in pieces
// whose sizes the input chooses (a sequence may be split anywhere).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console_ansi.h"
#include "console/console_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static console_screen screen;
  screen_reset(screen, 25 + data[0] % 26);
  ansi_state ansi;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t piece = 1 + data[0] % 7;
  for (size_t at = 0; at < bytes.size(); at += piece) ansi_feed(ansi, screen, bytes.substr(at, piece));
  return 0;
}
