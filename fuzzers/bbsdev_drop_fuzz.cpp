// BBSDEV.DRP's strict reader: any bytes as the file, read as of a fixed
// moment. A refusal is one line naming a line of the file; a file read
// whole gives an alias and board name the door can show (no control
// characters, within their fields) and a time left that the 16-bit
// minutes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/bbsdev_drop.h"

namespace {

// 2026-08-29T19:00:00Z.
constexpr int64_t now = 1788030000;

bool plain(const std::string& text, size_t max) {
  if (text.size() > max) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bbsdev_drop drop;
  const std::string refusal = bbsdev_parse(text, now, drop);
  if (!refusal.empty()) {
    if (refusal.rfind("BBSDEV.DRP line ", 0) != 0 || refusal.find_first_of("\r\n") != std::string::npos) {
      std::abort();
    }
    return 0;
  }
  if (drop.alias.empty() || !plain(drop.alias, bbsdev_name_max) ||
      !plain(drop.board_name, bbsdev_board_name_max) || !plain(drop.sysop_name, bbsdev_name_max)) {
    std::abort();
  }
  if (drop.width < 1 || drop.width > 65535 || drop.height < 1 || drop.height > 65535) std::abort();
  const std::optional<int16_t> left = bbsdev_minutes_left(drop, now);
  if (left && *left < 0) std::abort();
  if (drop.line == bbsdev_line_kind::hardware && (drop.device.empty() || drop.device[0] != '/')) std::abort();
  return 0;
}
