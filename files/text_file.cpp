// Buffered text files over the DOS file layer.
#include "files/text_file.h"

#include <algorithm>

#include "files/dos_file.h"
#include "platform/host.h"

namespace {

constexpr uint8_t lf = 10;
constexpr uint8_t cr = 13;
constexpr uint8_t ctrl_z = 26;

uint16_t set_result(text_file& f, uint16_t result) {
  f.io_result = result;
  return result;
}

// Whether the file may be refilled: not once the caller is gone (for
// longer than the reads' grace).
bool may_refill(text_file& f) {
  if (f.fixed_length_read) return true;
  if (f.cut || dos_reads_cut()) {
    f.cut = true;
    f.buffer_position = f.buffer_end = 0;
    return false;
  }
  return true;
}

// Fills the buffer for reading; a failed read (reported by the file layer)
// reads as the end of the file and leaves the disk read error as the I/O
// result, for the callers that must stop on it.
void text_input(text_file& f) {
  if (!may_refill(f)) return;
  int32_t n = dos_read(f.handle, f.buffer(), f.buffer_size);
  if (n < 0) f.io_result = text_result_read_error;
  f.buffer_end = n > 0 ? static_cast<uint16_t>(n) : 0;
  f.buffer_position = 0;
}

// Writes what the buffer holds; a lost block is reported by the file layer.
void text_output(text_file& f) {
  if (f.buffer_position > 0) {
    dos_write(f.handle, f.buffer(), f.buffer_position);
    if (dos_file.write_failed) {
      f.write_failed = true;
      f.io_result = text_result_write_error;
    }
  }
  f.buffer_position = 0;
  f.buffer_end = 0;
}

// The common end of every open: the I/O result and the buffer emptied.
uint16_t text_open(text_file& f, int handle, text_mode mode) {
  f.handle = handle;
  f.buffer_position = 0;
  f.buffer_end = 0;
  f.write_failed = false;
  f.line_number = 1;
  f.column = 0;
  f.after_cr = false;
  f.overlong = false;
  f.cut = false;
  f.append_start = -1;
  if (handle < 0) {
    f.mode = text_mode::closed;
    return set_result(f, static_cast<uint16_t>(dos_file.last_result));
  }
  f.mode = mode;
  return set_result(f, 0);
}

void close_if_open(text_file& f) {
  if (f.mode != text_mode::closed) text_close(f);
}

// 0 when f is open in `mode`, else the result that says why not.
uint16_t check_mode(const text_file& f, text_mode mode) {
  if (f.mode == text_mode::closed) return text_result_not_open;
  if (f.mode != mode) {
    return mode == text_mode::input ? text_result_not_input
                                    : text_result_not_output;
  }
  return 0;
}

// A byte that would make the line longer than any reader takes: the file
// is overlong from here on, and the byte is never read.
int within_budget(text_file& f, int c) {
  if (c == lf || c == cr || c == ctrl_z || f.column < text_line_budget) return c;
  f.overlong = true;
  return -1;
}

// The next byte without consuming it, refilling the buffer; -1 at the end.
int peek_byte(text_file& f) {
  if (f.overlong) return -1;
  if (f.buffer_position >= f.buffer_end) text_input(f);
  if (f.buffer_position >= f.buffer_end) return -1;
  return within_budget(f, f.buffer()[f.buffer_position]);
}

// The refill of the fast reader: one plain read, no retries, no report.
int fast_peek_byte(text_file& f) {
  if (f.overlong) return -1;
  if (f.buffer_position >= f.buffer_end && may_refill(f)) {
    int32_t n = host_read(f.handle, f.buffer(), f.buffer_size);
    f.buffer_end = n > 0 ? static_cast<uint16_t>(n) : 0;
    f.buffer_position = 0;
  }
  if (f.buffer_position >= f.buffer_end) return -1;
  return within_budget(f, f.buffer()[f.buffer_position]);
}

// Consumes the byte just peeked, counting lines and the line's length. A
// line ends at LF, or at a CR when `cr_ends` (the fast reader skips CRs);
// CR LF is one line end.
void take_byte(text_file& f, int c, bool cr_ends = true) {
  ++f.buffer_position;
  const bool ends = c == lf || (c == cr && cr_ends);
  if (ends) {
    if (!(c == lf && f.after_cr)) ++f.line_number;
    f.column = 0;
  } else {
    ++f.column;
  }
  f.after_cr = c == cr && cr_ends;
}

}  // namespace

void assign_text(text_file& f, std::string_view name) {
  f.handle = -1;
  f.mode = text_mode::closed;
  f.name = std::string(name);
  f.buffer_position = 0;
  f.buffer_end = 0;
  f.io_result = 0;
  f.write_failed = false;
  f.fixed_length_read = false;
  dos_set_current_name(f.name);
}

void text_set_buffer(text_file& f, uint8_t* buffer, uint16_t size) {
  if (buffer == nullptr || size == 0) {
    f.user_buffer = nullptr;
    f.buffer_size = text_default_buffer_size;
  } else {
    f.user_buffer = buffer;
    f.buffer_size = size;
  }
  f.buffer_position = 0;
  f.buffer_end = 0;
}

uint16_t text_reset(text_file& f) {
  close_if_open(f);
  return text_open(f, dos_open(f.name, host_read_only), text_mode::input);
}

uint16_t text_rewrite(text_file& f) {
  close_if_open(f);
  return text_open(f, dos_create(f.name), text_mode::output);
}

// Other nodes append to the same files (the caller log, the winner file):
// the file layer opens or creates without emptying, locks the file until
// it is closed, and makes writes at the end go to the end.
uint16_t text_append(text_file& f) {
  close_if_open(f);
  uint16_t result = text_open(f, dos_open_append(f.name, &f.created), text_mode::output);
  if (f.handle >= 0) f.append_start = host_seek(f.handle, 0, host_seek_current);
  return result;
}

uint16_t text_close(text_file& f) {
  if (f.mode == text_mode::closed) return set_result(f, text_result_not_open);
  set_result(f, 0);
  if (f.mode == text_mode::output) text_output(f);
  if (f.write_failed && f.append_start >= 0) (void)host_truncate(f.handle, f.append_start);
  f.append_start = -1;
  dos_close(f.handle);
  f.handle = -1;
  f.mode = text_mode::closed;
  f.buffer_position = 0;
  f.buffer_end = 0;
  return f.io_result;
}

void text_release_lock(text_file& f) {
  if (f.mode != text_mode::closed) host_unlock(f.handle);
  // Others append between its writes now: a failure cuts nothing back.
  f.append_start = -1;
}

uint16_t text_flush(text_file& f) {
  return set_result(f, check_mode(f, text_mode::output));
}

uint16_t text_write(text_file& f, std::string_view text) {
  if (uint16_t bad = check_mode(f, text_mode::output)) return set_result(f, bad);
  set_result(f, 0);
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t room = f.buffer_size - f.buffer_position;
    std::size_t part = std::min(room, text.size() - done);
    std::copy_n(text.data() + done, part, f.buffer() + f.buffer_position);
    f.buffer_position = static_cast<uint16_t>(f.buffer_position + part);
    done += part;
    if (f.buffer_position == f.buffer_size) text_output(f);
  }
  return f.io_result;
}

uint16_t text_write_line(text_file& f, std::string_view text) {
  if (uint16_t result = text_write(f, text)) return result;
  return text_write(f, "\r\n");
}

bool text_eof(text_file& f) {
  if (uint16_t bad = check_mode(f, text_mode::input)) {
    set_result(f, bad);
    return true;
  }
  int c = peek_byte(f);
  return c < 0 || c == ctrl_z;
}

char text_read_char(text_file& f) {
  if (uint16_t bad = check_mode(f, text_mode::input)) {
    set_result(f, bad);
    return text_eof_char;
  }
  set_result(f, 0);
  int c = peek_byte(f);
  if (c < 0 || c == ctrl_z) return text_eof_char;
  take_byte(f, c);
  return static_cast<char>(c);
}

std::string text_read_line(text_file& f, std::size_t max) {
  std::string line;
  if (uint16_t bad = check_mode(f, text_mode::input)) {
    set_result(f, bad);
    return line;
  }
  set_result(f, 0);
  for (int c = peek_byte(f); c >= 0 && c != ctrl_z; c = peek_byte(f)) {
    take_byte(f, c);
    if (c == lf) break;
    if (c == cr) {
      if (peek_byte(f) == lf) take_byte(f, lf);
      break;
    }
    if (line.size() < max) line.push_back(static_cast<char>(c));
  }
  return line;
}

void fast_read_line(text_file& f, std::string& line, std::size_t count) {
  line.clear();
  if (uint16_t bad = check_mode(f, text_mode::input)) {
    set_result(f, bad);
    line.assign(1, text_eof_char);
    return;
  }
  // A count below 2 could hold no character and would never move on.
  const std::size_t max = std::max<std::size_t>(count, 2) - 1;
  for (int c = fast_peek_byte(f); c >= 0; c = fast_peek_byte(f)) {
    if (c == cr) {
      take_byte(f, c, false);
      continue;
    }
    if (c == lf || c == ctrl_z) {
      take_byte(f, c, false);
      if (c == lf || !line.empty()) return;
      break;  // a Ctrl-Z before any character: the end of the text
    }
    if (line.size() == max) return;  // the rest comes with the next call
    line.push_back(static_cast<char>(c));
    take_byte(f, c, false);
  }
  if (line.empty()) line.assign(1, text_eof_char);
}
