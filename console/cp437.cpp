// Unicode back to code page 437, and code page 437 on to UTF-8.
#include "console/cp437.h"

// Maps between CP437 bytes and Unicode through cp437_unicode, taking values below 0x80 as ASCII;
// the way back scans the upper half and gives -1 when nothing matches.
int cp437_of_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0x80; i < 0x100; ++i) {
    if (cp437_unicode[static_cast<std::size_t>(i)] == cp) return i;
  }
  return -1;
}

std::size_t cp437_utf8_length(uint8_t c) {
  if (c < 0x80) return 1;
  return cp437_unicode[c] < 0x800 ? 2 : 3;
}

void cp437_append_utf8(std::string& out, uint8_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  const char32_t cp = cp437_unicode[c];
  if (cp < 0x800) {
    // U+00E9 becomes C3 here, then A9 below.
    out += static_cast<char>(0xc0 | (cp >> 6));
  } else {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
  }
  out += static_cast<char>(0x80 | (cp & 0x3f));
}
