// Numbers as texts and back, text edits, environment switches and the
// run-time error hook.
#include "files/helpers.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/host.h"

namespace {

struct helpers_state {
  run_time_error_handler handler = nullptr;
};
helpers_state helpers;

constexpr size_t max_text = 255;
constexpr size_t digits_cut = 128;
constexpr size_t pad_cut = 80;
constexpr size_t replace_cut = 128;
constexpr int replace_limit = 10;
constexpr size_t switch_cut = 20;
constexpr size_t real_cut = 20;

// The cast matters where char is signed: codes above 127 would be negative and count as blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The digits of text read as one number; 0 when it needs more than 31 bits.
uint32_t digits_number(std::string_view text) {
  text = text.substr(0, std::min(text.size(), digits_cut));
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value is below 2^31 before the next multiplication and even 128
    // digits cannot overflow the 64 bits.
    if (value > 0x7FFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string int_text(int16_t n) { return std::to_string(n); }

// The cut keeps the leading characters, sign included: 123456789 gives "12345678" and -12345678
// gives "-1234567".
std::string long_text(int32_t n) { return std::to_string(n).substr(0, 8); }

std::string word_text(uint16_t n) { return std::to_string(n); }

std::string real_text(double value, int width, int decimals) {
  width = std::clamp(width, 0, static_cast<int>(real_cut));
  decimals = std::clamp(decimals, 0, static_cast<int>(real_cut));
  // Room for the longest result: a double can have 309 digits before the point, and a sign, the
  // point and 20 decimals come on top.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  return std::string(buffer).substr(0, real_cut);
}

std::string hex_word(uint16_t n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(n));
  return buffer;
}

std::string two_digits(int32_t n) {
  // The magnitude: a negative number would give no digit at all.
  int64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  // 1990 gives '9' from 199 % 10 and '0' from 1990 % 10; -7 gives "07".
  return {static_cast<char>('0' + (m / 10) % 10), static_cast<char>('0' + m % 10)};
}

int16_t digits_value(std::string_view text) {
  // Values above 32767 come out negative: "40000" gives -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(digits_number(text) & 0xFFFFu));
}

uint16_t digits_word(std::string_view text) {
  return static_cast<uint16_t>(digits_number(text) & 0xFFFFu);
}

bool bits_set(uint8_t a, uint8_t b) { return (a & b) != 0; }

bool parse_int16(std::string_view text, int16_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Nothing left after the blanks and sign, as in "" or "-", is no number.
  if (i == text.size()) return false;
  int32_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    // 32768 must pass here because it is valid after a minus sign. Stopping above it also keeps n
    // * 10 + 9 within 327689, far from overflowing.
    if (n > 32768) return false;
  }
  if (negative) n = -n;
  // Turns away 32768 without a minus sign, which the check in the loop let through.
  if (n > 32767) return false;
  value = static_cast<int16_t>(n);
  return true;
}

// The result is a view into the caller's characters and is valid only as long as they are.
std::string_view cut_text(std::string_view text, size_t max) {
  return text.substr(0, std::min(text.size(), max));
}

void upcase_text(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void trim_right(std::string& text) {
  while (!text.empty() && is_blank(text.back())) text.pop_back();
}

void trim_left(std::string& text) {
  size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  text.erase(0, first);
}

void blank_controls(std::string& text) {
  for (char& c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = ' ';
  }
}

std::string plain_text(std::string text) {
  // Blanking must come first: trim_right stops at code 127, and drops it only once it has become a
  // space.
  blank_controls(text);
  trim_right(text);
  return text;
}

std::string pad_text(std::string_view text, int width) {
  std::string result(text.substr(0, std::min(text.size(), pad_cut)));
  size_t target = static_cast<size_t>(std::clamp(width, 0, static_cast<int>(pad_cut)));
  // The body runs once even for a text already at the width, and resize then cuts the extra space:
  // "ABCDE" at width 3 gives "ABC", "AB" at width 5 gives "AB" and three spaces.
  do {
    result += ' ';
  } while (result.size() < target);
  result.resize(std::min(result.size(), target));
  return result;
}

void replace_text(std::string& text, std::string_view find,
                  std::string_view replacement) {
  find = find.substr(0, std::min(find.size(), replace_cut));
  replacement = replacement.substr(0, std::min(replacement.size(), replace_cut));
  if (find.empty()) return;
  // The limit is what ends the loop when the replacement contains find: "A" replaced by "AA" would
  // otherwise match forever.
  for (int i = 0; i < replace_limit; ++i) {
    size_t at = text.find(find);
    if (at == std::string::npos) break;
    text.replace(at, find.size(), replacement);
    // Cutting in each round bounds the growth, and the next search sees only the text that was
    // kept.
    if (text.size() > max_text) text.resize(max_text);
  }
}

bool env_switch_on(std::string_view name) {
  std::optional<std::string> value = host_getenv(name);
  if (!value) return false;
  std::string text = value->substr(0, switch_cut);
  upcase_text(text);
  // Blanks are not trimmed, so "on" counts but "ON " does not.
  return text == "ON";
}

void set_run_time_error_handler(run_time_error_handler handler) {
  helpers.handler = handler;
}

// Callers rely on this not returning: savestr writes through its block right after the null check.
// A handler that does return therefore falls through to the message and the exit.
void run_time_error(int code) {
  if (helpers.handler != nullptr) helpers.handler(code);
  host_local_screen_write("Runtime error " + std::to_string(code) + "\r\n");
  host_exit(99);
}
