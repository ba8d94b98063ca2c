// Reading the lines of DOOR32.SYS and DOOR.SYS. Hosts differ in the
// details (CR LF or LF, a missing last line, blanks where a number should
// be, extra lines), so every line is optional text: a line that is only
// informative takes a default, and a line the door cannot do without makes
// the file malformed, with a reason that names the line but quotes nothing
// of it (the file is outside input).
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/drop_file.h"
#include "files/helpers.h"

namespace {

// The lines as the readers see them; `overlong` gets the number of the
// first one (of those any reader looks at) past drop_file_line_max.
std::vector<std::string> split_lines(std::string_view text, int& overlong) {
  std::vector<std::string> lines;
  size_t at = 0;
  overlong = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (overlong == 0 && lines.size() < drop_file_lines_read && line.size() > drop_file_line_max) {
      overlong = static_cast<int>(lines.size()) + 1;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' ||
                             line.back() == 26)) {
      line.pop_back();
    }
    size_t first = line.find_first_not_of(" \t");
    lines.push_back(first == std::string::npos ? std::string() : line.substr(first));
    at = end + 1;
  }
  return lines;
}

// Line n counted from 1; "" when the file is shorter.
struct file_lines {
  std::vector<std::string> lines;
  const std::string& operator[](int n) const {
    static const std::string none;
    return n >= 1 && static_cast<size_t>(n) <= lines.size() ? lines[n - 1] : none;
  }
  bool has(int n) const { return n >= 1 && static_cast<size_t>(n) <= lines.size(); }
};

// A whole decimal number, an optional minus sign first; false for anything
// else (an empty line included) or a value beyond 64 bits' reach.
bool whole_number(std::string_view text, int64_t& value) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  value = negative ? -n : n;
  return true;
}

int64_t clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// An informative number: the default when the line is not one.
int64_t number_or(const std::string& line, int64_t fallback, int64_t low, int64_t high) {
  int64_t v = 0;
  return whole_number(line, v) ? clamp(v, low, high) : fallback;
}

bool yes(const std::string& line, bool fallback) {
  if (line.empty()) return fallback;
  return line[0] == 'Y' || line[0] == 'y';
}

// MM-DD-YY as the user record keeps it, YYMMDD; "" when it is not a date.
std::string record_date(const std::string& line) {
  if (line.size() != 8 || line[2] != '-' || line[5] != '-') return "";
  std::string date = line.substr(6, 2) + line.substr(0, 2) + line.substr(3, 2);
  for (char c : date) {
    if (c < '0' || c > '9') return "";
  }
  return date;
}

struct reader {
  const file_lines& lines;
  std::string_view file;
  std::string& error;

  bool fail(int n, std::string_view what, std::string_view problem) {
    error = "Line " + std::to_string(n) + " of " + std::string(file) + " (" + std::string(what) +
            ") " + std::string(problem);
    return false;
  }
  bool number(int n, std::string_view what, int64_t& value) {
    if (!lines.has(n)) return fail(n, what, "is missing");
    if (!whole_number(lines[n], value)) return fail(n, what, "is not a number");
    return true;
  }
  // The caller's name, its control characters blanked once here, so that
  // every file keeps one line per entry and no sequence reaches a screen.
  static std::string plain_name(std::string text) {
    text = plain_text(std::move(text));
    trim_left(text);
    return text;
  }
  bool name(int real, int alias, std::string& out) {
    out = plain_name(lines[real]);
    if (out.empty()) out = plain_name(lines[alias]);
    if (out.empty()) {
      error = "The caller's name in " + std::string(file) + " (line " + std::to_string(real) +
              ", or the alias on line " + std::to_string(alias) + ") is missing";
      return false;
    }
    if (out.size() > drop_file_name_max) {
      error = "The caller's name in " + std::string(file) + " is longer than " +
              std::to_string(drop_file_name_max) + " characters";
      return false;
    }
    return true;
  }
};

constexpr int64_t int16_high = std::numeric_limits<int16_t>::max();
constexpr int64_t int16_low = std::numeric_limits<int16_t>::min();

bool parse_door32(const file_lines& lines, drop_file_caller& c, std::string& error,
                  bool seconds_left) {
  reader r{lines, "DOOR32.SYS", error};
  int64_t type = 0, security = 0, minutes = 0;
  if (!r.number(1, "connection type", type)) return false;
  c.connection_type = static_cast<int>(clamp(type, -1, 255));
  c.local = type == 0;
  // A "local" host may still name the caller's socket there (WWIV does).
  if (c.local) {
    c.handle = number_or(lines[2], -1, -1, std::numeric_limits<int64_t>::max());
  } else if (!r.number(2, "connection handle", c.handle)) {
    return false;
  }
  c.speed = lines[3];
  c.bbs_name = lines[4];
  c.record_number = static_cast<uint16_t>(number_or(lines[5], 1, 1, 65535));
  if (!r.name(6, 7, c.full_name)) return false;
  if (!r.number(8, "security level", security)) return false;
  c.security = static_cast<uint16_t>(clamp(security, 0, 65535));
  if (!r.number(9, "minutes left", minutes)) return false;
  if (seconds_left) minutes /= 60;
  c.minutes_left = static_cast<int16_t>(clamp(minutes, int16_low, int16_high));
  c.graphics = number_or(lines[10], 0, 0, 255) == 0 ? 'N' : 'Y';
  int64_t node = number_or(lines[11], 0, 0, 65535);
  if (node > 0) c.node = std::to_string(node);
  return true;
}

// "COM0:" .. "COMnn:", the colon optional, any letter case.
bool com_port_of(const std::string& line, int64_t& port) {
  if (line.size() < 4) return false;
  std::string head = line.substr(0, 3);
  for (char& ch : head) ch = static_cast<char>(ch & ~0x20);
  if (head != "COM") return false;
  std::string digits = line.substr(3);
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  return whole_number(digits, port) && port >= 0;
}

bool parse_door_sys(const file_lines& lines, drop_file_caller& c, std::string& error) {
  reader r{lines, "DOOR.SYS", error};
  int64_t port = 0, security = 0, minutes = 0, seconds = 0;
  if (!lines.has(1)) return r.fail(1, "port", "is missing");
  if (!com_port_of(lines[1], port)) return r.fail(1, "port", "is not COMn:");
  c.local = port == 0;
  c.com_port = static_cast<uint16_t>(port >= 1 && port <= 8 ? port : 1);
  c.speed = lines[2];
  int64_t node = number_or(lines[4], 0, 0, 65535);
  if (node > 0) c.node = std::to_string(node);
  c.display = yes(lines[6], true);
  c.printer = yes(lines[7], false);
  c.page_bell = yes(lines[8], false);
  c.alarm = yes(lines[9], true);
  if (!r.name(10, 36, c.full_name)) return false;
  c.city = lines[11];
  c.home_phone = lines[12];
  c.data_phone = lines[13];
  // Line 14 is the caller's password: never read.
  if (!r.number(15, "security level", security)) return false;
  c.security = static_cast<uint16_t>(clamp(security, 0, 65535));
  c.times_on = static_cast<uint16_t>(number_or(lines[16], 0, 0, 65535));
  c.last_date_on = record_date(lines[17]);
  // Minutes left, else the seconds left in whole minutes.
  if (!whole_number(lines[19], minutes)) {
    if (whole_number(lines[18], seconds)) {
      minutes = seconds / 60;
    } else if (!r.number(19, "minutes left", minutes)) {
      return false;
    }
  }
  c.minutes_left = static_cast<int16_t>(clamp(minutes, int16_low, int16_high));
  const std::string& graphics = lines[20];
  c.graphics = graphics == "GR" ? 'Y' : graphics == "7E" ? '7' : 'N';
  c.page_length = static_cast<int16_t>(
      number_or(lines[21], drop_file_default_page_length, 0, 255));
  c.expert = yes(lines[22], false);
  c.record_number = static_cast<uint16_t>(number_or(lines[26], 1, 1, 65535));
  c.uploads = static_cast<uint16_t>(number_or(lines[28], 0, 0, 65535));
  c.downloads = static_cast<uint16_t>(number_or(lines[29], 0, 0, 65535));
  c.byte_limit = static_cast<int16_t>(number_or(lines[31], 0, 0, int16_high));
  c.sysop_name = lines[35];
  c.error_correction = yes(lines[38], false);
  return true;
}

}  // namespace

bool drop_file_parse(drop_file_kind kind, std::string_view text, drop_file_caller& caller,
                     std::string& error, bool seconds_left) {
  caller = drop_file_caller{};
  error.clear();
  int overlong = 0;
  const file_lines lines{split_lines(text, overlong)};
  // Named as such: cut, it would read as a wrong or missing value.
  if (overlong > 0 && kind != drop_file_kind::none) {
    error = "Line " + std::to_string(overlong) + " of " +
            (kind == drop_file_kind::door32_sys ? "DOOR32.SYS" : "DOOR.SYS") + " is over " +
            std::to_string(drop_file_line_max) + " characters";
    return false;
  }
  if (kind == drop_file_kind::door32_sys) return parse_door32(lines, caller, error, seconds_left);
  if (kind == drop_file_kind::door_sys) return parse_door_sys(lines, caller, error);
  error = "No exchange file";
  return false;
}
