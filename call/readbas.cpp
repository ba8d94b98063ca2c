// READBAS over the text-file driver.
#include "call/readbas.h"

#include <limits>

#include "call/caller_log.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/memory.h"
#include "platform/host.h"
#include "state/input_state.h"

namespace {

constexpr char cr = 13;
constexpr char lf = 10;

bool file_open() { return readbas.buffer != nullptr; }

// A line past the readers' budget is no setting of any of these files (a
// binary file, a device that never ends): the run ends, naming it.
void check_line_length() {
  if (readbas.file.overlong) line_too_long(readbas.file);
}

// The whole of the next line, or the end-of-file value.
std::string next_line() {
  std::string line;
  fast_read_line(readbas.file, line, std::numeric_limits<std::size_t>::max());
  check_line_length();
  return line;
}

bool is_eof_value(std::string_view text) { return text == readbas_eof_value; }

char read_char() {
  char c = text_read_char(readbas.file);
  check_line_length();
  return c;
}

// Skips the rest of a comment line. A Ctrl-Z stays unread: it ends the
// text, and the next field read returns the end-of-file value.
void skip_to_line_end(char c) {
  while (c != lf && c != text_eof_char) c = read_char();
}

}  // namespace

bool openfile(std::string_view name) {
  if (name.empty()) return false;
  if (file_open()) {
    make_log_entry("?READBAS: openfile " + std::string(name) + " during " +
                       readbas.name + "!",
                   true);
    closefile();
  }
  readbas.name = std::string(name);
  assign_text(readbas.file, name);
  dos_getmem(readbas.buffer, readbas_buffer_size);
  text_set_buffer(readbas.file, readbas.buffer, readbas_buffer_size);
  if (text_reset(readbas.file) != 0) {
    text_set_buffer(readbas.file, nullptr, 0);
    dos_freemem(readbas.buffer);
    return false;
  }
  return true;
}

void closefile() {
  if (!file_open()) return;
  (void)text_close(readbas.file);
  text_set_buffer(readbas.file, nullptr, 0);
  dos_freemem(readbas.buffer);
}

bool readbas_eof() { return !file_open() || text_eof(readbas.file); }

std::string readbas_line(int size) {
  if (!file_open()) return std::string(readbas_eof_value);
  std::string line = next_line();
  if (size < 1) size = 1;
  if (line.size() > static_cast<size_t>(size - 1)) line.resize(size - 1);
  return line;
}

std::string readbas_value(int size) {
  std::string text = readbas_line(size);
  if (is_eof_value(text)) return text;
  trim_left(text);
  size_t comment = text.find(readbas.comment_char);
  if (comment != std::string::npos) {
    text.resize(comment);
    trim_right(text);
  }
  return text;
}

bool readbas_flag() {
  std::string line = readbas_line(256);
  return !line.empty() && (line[0] == '-' || line[0] == 'Y');
}

int16_t readbas_number() {
  int16_t value = 0;
  return parse_int16(readbas_line(10), value) ? value : 0;
}

void readbas_text(std::string& text) { text = readbas_line(255); }

void readbas_skip(int count) {
  for (int i = 0; i < count; ++i) input.answer_word = readbas_value(255);
}

std::string readbas_field(int max) {
  if (readbas_eof()) return std::string(readbas_eof_value);
  std::string field;
  char c = read_char();
  for (;;) {
    while (c == ' ') c = read_char();
    if (c != readbas.comment_char) break;
    skip_to_line_end(c);
    c = read_char();
  }
  while (c != ',' && c != cr && c != lf && c != text_eof_char) {
    if (max > 0 && field.size() >= static_cast<size_t>(max)) {
      field.back() = c;
    } else if (max > 0) {
      field.push_back(c);
    }
    c = read_char();
  }
  if (c == cr) (void)read_char();  // its LF
  return field;
}

std::string readbas_dir_field() {
  std::string field = readbas_field(host_path_max);
  upcase_text(field);
  if (!field.empty() && field.back() == '\\') field.pop_back();
  return field;
}

int16_t readbas_number_field() { return digits_value(readbas_field(10)); }
