// Reading BBSDEV.DRP strictly: the text must be UTF-8 without a byte-order
// mark, lines end in CR LF or LF, and every one of the 19 lines is checked
// against the format's rules. The first fault found is the refusal; a value
// it names is shown only as plain printable text, cut short.
#include "bbs/bbsdev_drop.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "console/cp437.h"

namespace {

constexpr int line_count = 19;
constexpr size_t shown_max = 40;
constexpr int64_t seconds_per_day = 86400;

std::string refusal(int line, std::string_view what) {
  return std::string(bbsdev_drop_name) + " line " + std::to_string(line) + ": " + std::string(what);
}

// A value of the file as a refusal names it: printable ASCII as it is,
// anything else '?' (the code marks '@' and '$' and the escape included,
// so that no screen reads codes in it), cut to a length that keeps the
// line one line.
std::string shown(std::string_view value) {
  std::string out;
  for (unsigned char c : value.substr(0, shown_max)) {
    out += c >= 0x20 && c < 0x7F && c != '@' && c != '$' ? static_cast<char>(c) : '?';
  }
  if (value.size() > shown_max) out += "...";
  return out;
}

// The length of the UTF-8 sequence at `at`, 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF included);
// `cp` gets its code point.
size_t utf8_sequence(std::string_view text, size_t at, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// A text the door shows, from valid UTF-8 into code page 437: control
// characters blanked, characters without a glyph there '?', leading and
// trailing blanks dropped, cut to `max` bytes.
std::string cp437_text(std::string_view text, size_t max) {
  std::string out;
  char32_t cp = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = utf8_sequence(text, at, cp);
    at += n == 0 ? 1 : n;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      out += ' ';
    } else {
      const int byte = cp437_of_unicode(cp);
      out += byte < 0 ? '?' : static_cast<char>(byte);
    }
  }
  const size_t first = out.find_first_not_of(' ');
  out = first == std::string::npos ? std::string() : out.substr(first);
  if (out.size() > max) out.resize(max);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool digits_only(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole decimal number of digits only, at most `high`.
bool number_in(std::string_view text, uint64_t high, uint64_t& value) {
  if (!digits_only(text) || text.size() > 18) return false;
  value = 0;
  for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value <= high;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// A BCP 47 tag's shape: subtags of 1 to 8 letters and digits joined by
// '-', the first of letters alone.
bool language_tag(std::string_view tag) {
  size_t at = 0;
  bool first = true;
  while (true) {
    const size_t end = std::min(tag.find('-', at), tag.size());
    const std::string_view sub = tag.substr(at, end - at);
    if (sub.empty() || sub.size() > 8) return false;
    for (char c : sub) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!letter && !(c >= '0' && c <= '9' && !first)) return false;
    }
    first = false;
    if (end == tag.size()) return true;
    at = end + 1;
  }
}

// The file's first 19 lines, checked as text: no byte-order mark, valid
// UTF-8, no CR but the one before a line feed, no line past the limit.
std::string split_lines(std::string_view text, std::vector<std::string_view>& lines) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return refusal(1, "the file begins with a byte-order mark");
  size_t at = 0;
  while (at < text.size() && lines.size() < line_count) {
    const int n = static_cast<int>(lines.size()) + 1;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      return refusal(n, "a carriage return without a line feed after it");
    }
    char32_t cp = 0;
    for (size_t i = 0; i < line.size();) {
      const size_t length = utf8_sequence(line, i, cp);
      if (length == 0) return refusal(n, "the line is not valid UTF-8");
      i += length;
    }
    if (line.size() > bbsdev_line_max) {
      return refusal(n, "the line is longer than " + std::to_string(bbsdev_line_max) + " bytes");
    }
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.size() < line_count) {
    return refusal(static_cast<int>(lines.size()) + 1,
                   "missing: the file has " + std::to_string(lines.size()) + " lines of the " +
                       std::to_string(line_count) + " it must have");
  }
  return "";
}

std::string read_version(std::string_view v) {
  const size_t dot = v.find('.');
  if (dot == std::string_view::npos || !digits_only(v.substr(0, dot)) || !digits_only(v.substr(dot + 1))) {
    return refusal(1, "the version " + shown(v) + " is not MAJOR.MINOR");
  }
  if (v.substr(0, dot) != "1") {
    return refusal(1, "version " + shown(v) + " is not one this door reads (1.x)");
  }
  return "";
}

std::string read_line_type(std::string_view type, std::string_view parameter, bbsdev_drop& d) {
  d.line_type = std::string(type);
  if (type == "local" || type == "stdio") {
    d.line = type == "local" ? bbsdev_line_kind::local : bbsdev_line_kind::stdio;
    if (!parameter.empty()) {
      return refusal(3, "the communications type " + d.line_type + " takes no parameters, but the line holds " +
                            shown(parameter));
    }
    return "";
  }
  if (type == "socket") {
    d.line = bbsdev_line_kind::socket;
    uint64_t fd = 0;
    if (!number_in(parameter, std::numeric_limits<int>::max(), fd)) {
      return refusal(3, parameter.empty() ? std::string("the socket's descriptor is missing")
                                          : "the socket's descriptor " + shown(parameter) + " is not a number");
    }
    d.descriptor = static_cast<int>(fd);
    return "";
  }
  if (type == "serial" || type == "uart" || type == "fossil" || type == "winserial") {
    d.line = bbsdev_line_kind::hardware;
    if (parameter.empty()) return refusal(3, "the " + d.line_type + " port is missing");
    // Only a device path is a port Linux can open; an I/O base and IRQ,
    // a FOSSIL or a Windows port name is none.
    if (parameter[0] != '/') {
      return refusal(3, "the " + d.line_type + " port " + shown(parameter) +
                            " is not a device path this system can open");
    }
    d.device = std::string(parameter);
    return "";
  }
  return refusal(2, type.empty() ? std::string("the communications type is missing")
                                 : "the communications type " + shown(type) + " is not known");
}

std::string read_size(int n, std::string_view what, std::string_view text, uint32_t& out) {
  uint64_t v = 0;
  if (!number_in(text, 65535, v) || v == 0) {
    return refusal(n, "the screen " + std::string(what) + " " + shown(text) + " is not 1 to 65535");
  }
  out = static_cast<uint32_t>(v);
  return "";
}

std::string read_flag(int n, std::string_view what, std::string_view text, bool& out) {
  if (text != "Y" && text != "N") return refusal(n, std::string(what) + " " + shown(text) + " is not Y or N");
  out = text == "Y";
  return "";
}

std::string read_logoff(std::string_view text, int64_t now, bbsdev_drop& d) {
  if (text.empty()) return "";
  const std::optional<int64_t> t = bbsdev_utc_time(text);
  if (!t) return refusal(11, "the log-off time " + shown(text) + " is not RFC 3339 UTC");
  if (*t <= now) return refusal(11, "the log-off time " + shown(text) + " has already passed");
  d.logoff_time = t;
  return "";
}

std::string read_charset(std::string_view text, bbsdev_drop& d) {
  for (std::string_view name : {"UTF-8", "csUTF8"}) {
    if (same_ignoring_case(text, name)) {
      d.utf8 = true;
      return "";
    }
  }
  for (std::string_view name : {"IBM437", "cp437", "437", "csPC8CodePage437"}) {
    if (same_ignoring_case(text, name)) {
      d.utf8 = false;
      return "";
    }
  }
  return refusal(12, text.empty() ? std::string("the character set is missing")
                                  : "the character set " + shown(text) +
                                        " is not one this door sends (UTF-8 or IBM437)");
}

std::string read_level(std::string_view text, bbsdev_drop& d) {
  uint64_t v = 0;
  if (text == "sysop") {
    d.access_level = bbsdev_sysop_level;
  } else if (text == "cosysop") {
    d.access_level = bbsdev_cosysop_level;
  } else if (number_in(text, 65535, v)) {
    d.access_level = static_cast<uint16_t>(v);
  } else {
    return refusal(17, "the access level " + shown(text) + " is not a number 0 to 65535, sysop or cosysop");
  }
  return "";
}

}  // namespace

std::optional<int64_t> bbsdev_utc_time(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]Z
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
      t.back() != 'Z') {
    return std::nullopt;
  }
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  if (t.size() > 20 && (t[19] != '.' || t.size() == 21 || !digits_only(t.substr(20, t.size() - 21)))) {
    return std::nullopt;
  }
  const auto num = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<unsigned>(t[i] - '0');
    return v;
  };
  const int64_t year = num(0, 4);
  const unsigned month = num(5, 2), day = num(8, 2), hour = num(11, 2), minute = num(14, 2),
                 second = num(17, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  return days_from_civil(year, month, day) * seconds_per_day + hour * 3600 + minute * 60 + second;
}

std::optional<int16_t> bbsdev_minutes_left(const bbsdev_drop& drop, int64_t now) {
  if (!drop.logoff_time) return std::nullopt;
  const auto minute = [](int64_t s) { return s >= 0 ? s / 60 : (s - 59) / 60; };
  const int64_t left = minute(*drop.logoff_time) - minute(now);
  return static_cast<int16_t>(std::clamp<int64_t>(left, 0, std::numeric_limits<int16_t>::max()));
}

std::string bbsdev_parse(std::string_view text, int64_t now, bbsdev_drop& out) {
  out = bbsdev_drop{};
  std::vector<std::string_view> lines;
  std::string error = split_lines(text, lines);
  if (!error.empty()) return error;
  const auto line = [&](int n) { return lines[static_cast<size_t>(n - 1)]; };
  if (!(error = read_version(line(1))).empty()) return error;
  if (!(error = read_line_type(line(2), line(3), out)).empty()) return error;
  out.line_known = true;
  out.alias = cp437_text(line(4), bbsdev_name_max);
  if (out.alias.empty()) return refusal(4, "the caller's alias is empty");
  if (line(5).empty()) return refusal(5, "the caller's key is empty");
  out.key = std::string(line(5));
  if (!(error = read_size(6, "width", line(6), out.width)).empty()) return error;
  if (!(error = read_size(7, "height", line(7), out.height)).empty()) return error;
  if (!(error = read_flag(8, "ANSI", line(8), out.ansi)).empty()) return error;
  if (!(error = read_flag(9, "RIP", line(9), out.rip)).empty()) return error;
  out.cterm_version = std::string(line(10));
  if (!(error = read_logoff(line(11), now, out)).empty()) return error;
  if (!(error = read_charset(line(12), out)).empty()) return error;
  if (!line(13).empty() && !language_tag(line(13))) {
    return refusal(13, "the language " + shown(line(13)) + " is not a BCP 47 tag");
  }
  out.language = std::string(line(13));
  out.bbs_software = std::string(line(14));
  out.board_name = cp437_text(line(15), bbsdev_board_name_max);
  if (out.board_name.empty()) return refusal(15, "the board's name is empty");
  out.sysop_name = cp437_text(line(16), bbsdev_name_max);
  if (!(error = read_level(line(17), out)).empty()) return error;
  uint64_t node = 0;
  if (!number_in(line(18), 65535, node)) {
    return refusal(18, "the node " + shown(line(18)) + " is not a number 0 to 65535");
  }
  out.node = static_cast<uint32_t>(node);
  return read_flag(19, "the sysop display", line(19), out.sysop_display);
}
