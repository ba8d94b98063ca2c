// Copying and moving files with the memory DOS can spare: the sign-off moves
// PCBoard's event file into place with these. A copy that cannot finish
// (no memory, a full disk, a failed read) leaves no partial file behind
// except an empty one when there was no memory, and a move keeps its
// source unless the copy finished. No state; DOS errors are reported by
// the file layer, the rest goes to the caller log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint16_t copy_buffer_max = 32768;
inline constexpr uint32_t copy_memory_reserve = 2048;  // left for others
// What the touch after a rename gives for a file of 0 bytes: reading its
// first byte fails as a read past the end does.
inline constexpr uint16_t io_result_read_error = 100;
inline constexpr uint16_t io_result_write_error = 101;

// The destination is created anew; the source's date and time are not kept.
// A file copied onto itself is left alone.
void copy_file(std::string_view source, std::string_view destination);

// Renames, or copies and then deletes the source when the rename fails (the
// destination exists, or another drive). After a rename the file gets the
// current date and time and the result is the I/O result of that (0 when it
// worked); after a copy the result is 0.
uint16_t move_file(std::string_view source, std::string_view destination);
