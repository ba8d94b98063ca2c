// Buffered text files over the DOS file layer, so that text files get the
// same retries, sharing and reports as every other file: open for reading,
// rewrite, append (at a Ctrl-Z end-of-text mark), line reads and writes, and
// the fast line reader. Each text_file owns its state, including the I/O
// result of its last operation; what to do about a failure is the caller's.
// Written text reaches the disk only when the buffer fills or at close.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class text_mode : uint8_t { closed, input, output };

inline constexpr uint16_t text_default_buffer_size = 128;
inline constexpr char text_eof_char = 26;  // Ctrl-Z: end-of-text mark
// The longest line any reader takes: far more than any of the door's
// formats has, so that only a binary file or a device that never ends
// (/dev/zero) passes it. Such a line stops the reader (see overlong).
inline constexpr uint32_t text_line_budget = 65536;
// I/O results besides the file layer's (0 ok, 2 missing, 65535 reported).
inline constexpr uint16_t text_result_not_open = 103;
inline constexpr uint16_t text_result_read_error = 100;
inline constexpr uint16_t text_result_write_error = 101;
inline constexpr uint16_t text_result_not_input = 104;
inline constexpr uint16_t text_result_not_output = 105;

struct text_file {
  int handle = -1;
  text_mode mode = text_mode::closed;
  std::string name;  // whole, never cut
  std::array<uint8_t, text_default_buffer_size> own_buffer{};
  uint8_t* user_buffer = nullptr;  // caller-supplied; not owned
  uint16_t buffer_size = text_default_buffer_size;
  uint16_t buffer_position = 0;
  uint16_t buffer_end = 0;
  // 0, or the failure of the last open, read, write or close: the file
  // layer's last result on a failed open (2 missing, 65535 reported), 100
  // or 101 after a failed read or a lost write, or 103/104/105 for an
  // operation on a file not open for it.
  uint16_t io_result = 0;
  // Some written block was lost (the file layer reported it); the run goes
  // on, as a lost line is not worth ending a call for.
  bool write_failed = false;
  // The last append found no file and created it.
  bool created = false;
  // Where the text of the open append began, -1 for other opens: a write
  // that fails cuts the file back there at close, so that what was
  // appended is there whole or not at all.
  int64_t append_start = -1;
  // The line being read, counted from 1, and its characters so far.
  uint32_t line_number = 1;
  uint32_t column = 0;
  bool after_cr = false;
  // A line passed text_line_budget: the readers stopped at that point, and
  // the file reads as ended from then on. line_number names the line.
  bool overlong = false;
  // A refill was refused because the caller is gone (dos_reads_cut): the
  // file reads as ended, and what was read is not the whole text.
  bool cut = false;
  // Set by a caller that reads a fixed number of lines (PCBOARD.DAT), whose
  // read is bounded already and must not stop half-way for a caller gone.
  bool fixed_length_read = false;

  uint8_t* buffer() { return user_buffer ? user_buffer : own_buffer.data(); }
};

// Prepares f for `name` (whole) with the 128-byte buffer; also stores the
// name as the file layer's current name. Closes nothing: call text_close on
// an open file first.
void assign_text(text_file& f, std::string_view name);
// Uses a caller-supplied buffer (e.g. 8704 bytes) from the next open on;
// nullptr or size 0 goes back to the file's own 128 bytes.
void text_set_buffer(text_file& f, uint8_t* buffer, uint16_t size);

// Each returns the I/O result, also kept in f.io_result. An open file is
// closed first.
[[nodiscard]] uint16_t text_reset(text_file& f);    // open for reading
[[nodiscard]] uint16_t text_rewrite(text_file& f);  // create or empty
// Opens an existing file at its Ctrl-Z mark or end, or creates it (never
// emptying one); the file stays locked against other appenders until it is
// closed, so that text written between open and close stays together. When
// a write of it fails (a full disk), close cuts the file back to where the
// append began: the text is there whole or not at all.
[[nodiscard]] uint16_t text_append(text_file& f);
uint16_t text_close(text_file& f);  // writes what the buffer holds
// Gives up an append's lock early, for a file held open for a long time (the
// debug capture); its writes at the end still go to the end, and a failed
// one is not cut back (other writers' text may follow it).
void text_release_lock(text_file& f);
// Does nothing beyond the I/O result: text reaches the disk when the buffer
// fills or at close (callers needing it on disk close the file).
uint16_t text_flush(text_file& f);

uint16_t text_write(text_file& f, std::string_view text);
uint16_t text_write_line(text_file& f, std::string_view text);  // + CR LF

// Every reader below stops at the end of the data, at a Ctrl-Z, at a line
// longer than text_line_budget (f.overlong) and when the caller is gone
// (f.cut), so that no file can hold the door or fill its memory.
// True at the end of the data or at a Ctrl-Z (also when not open for input).
[[nodiscard]] bool text_eof(text_file& f);
// The next character, or Ctrl-Z at the end (not consumed).
[[nodiscard]] char text_read_char(text_file& f);
// One line up to CR LF, LF or CR (the end consumed) or a Ctrl-Z (not
// consumed); characters beyond `max` are skipped to the line's end.
[[nodiscard]] std::string text_read_line(text_file& f, std::size_t max = 255);

// Reads one line straight from the buffer (refilled by one plain read, no
// retries, no report): LF ends it, CR is skipped, Ctrl-Z ends it. The
// one-character text Ctrl-Z means end of file (no characters before the data
// ran out or the Ctrl-Z). A line longer than count-1 characters comes back
// in pieces of count-1: nothing is lost, the next call goes on from there.
void fast_read_line(text_file& f, std::string& line, std::size_t count);
