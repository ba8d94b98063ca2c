// Joining and splitting DOS file names, and the NAME.EXT wildcard match.
#include "files/paths.h"

#include <algorithm>

#include "files/helpers.h"

namespace {

constexpr size_t pattern_cut = 13;
constexpr size_t name_cut = 12;
constexpr size_t no_dot_span = 9;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The pattern from p against the name from n; the name's last character
// is the end mark, so a position past it never matches.
bool match_from(std::string_view pattern, size_t p, std::string_view name, size_t n) {
  const size_t end_mark = name.size() - 1;
  while (true) {
    if (p >= pattern.size()) return n == end_mark;
    if (n > end_mark) return false;
    if (pattern[p] == name[n]) {
      ++p, ++n;
    } else if (n == end_mark) {
      return false;
    } else if (pattern[p] == '?') {
      ++p, ++n;
    } else if (pattern[p] == '*') {
      if (p + 1 == pattern.size()) return true;
      for (; n < end_mark; ++n) {
        if (match_from(pattern, p + 1, name, n)) return true;
      }
      return false;
    } else {
      return false;
    }
  }
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  // Whole, however long: a path cut short would name another place.
  std::string result(dir);
  // An empty directory gives "\" + name: the root, which the result-file
  // name relies on.
  if (result.empty() || !is_separator(result.back())) result += '\\';
  // The directory keeps the case the sysop gave it: the host matches names
  // without regard to case anyway, and reports then name the directory as
  // it is on the disk.
  std::string upper(name);
  upcase_text(upper);
  return result + upper;
}

std::string concat_path(std::string_view dir, std::string_view name,
                        std::string_view ext) {
  std::string result(dir);
  result += name;
  result += ext;
  upcase_text(result);
  return result;
}

std::string dir_part(std::string_view path) {
  size_t last = path.find_last_of("\\/:");
  if (last == std::string_view::npos) return "";
  std::string result(path.substr(0, last + 1));
  if (is_separator(result.back())) result.pop_back();
  return result;
}

std::string strip_path(std::string_view name) {
  std::string original(name);
  std::string split = original;
  std::replace(split.begin(), split.end(), '/', '\\');
  if (split.empty()) return original;
  bool absolute = split.size() <= 2 || split[1] == ':' ||
                  split[0] == '\\';
  if (!absolute || static_cast<unsigned char>(split[0]) < 'A') return original;
  size_t last = split.find_last_of("\\:");
  return last == std::string::npos ? split : split.substr(last + 1);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  if (pattern == "*." && cut_text(name, no_dot_span).find('.') == std::string_view::npos) {
    return true;
  }
  std::string_view pat = cut_text(pattern, pattern_cut);
  std::string text(cut_text(cut_text(name, pattern_cut), name_cut));
  if (text.empty() || text.back() != ' ') text += ' ';
  upcase_text(text);
  return match_from(pat, 0, text, 0);
}
