// Unicode back to code page 437.
#include "platform/cp437.h"

int cp437_of_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0x80; i < 0x100; ++i) {
    if (cp437_unicode[static_cast<std::size_t>(i)] == cp) return i;
  }
  return -1;
}
