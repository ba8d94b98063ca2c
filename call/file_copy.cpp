// The copy loop reads and writes blocks of the buffer's size until a block
// comes back short; a write that moved fewer bytes than were read is a full
// disk. Names are compared as host paths before anything is opened, since
// creating the destination would empty a source of the same name.
#include "call/file_copy.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "call/caller_log.h"
#include "files/dos_file.h"
#include "files/memory.h"
#include "platform/host.h"

namespace {

constexpr int open_read = 0;
constexpr int open_read_write = 2;
constexpr std::string_view no_buffer_entry = "Can't allocate COPY_FILE buffer!";
constexpr std::string_view no_space_entry = "Sorry, no disk space for ";

std::filesystem::path absolute_host_path(std::string_view name) {
  std::filesystem::path p = host_path(name);
  if (p.is_relative()) p = std::filesystem::path(host_current_dir()) / p;
  return p.lexically_normal();
}

bool same_file(std::string_view a, std::string_view b) {
  return absolute_host_path(a) == absolute_host_path(b);
}

// The buffer's size: 32768 bytes, or what DOS has beyond its reserve; 0
// when that is nothing.
uint16_t buffer_size() {
  int64_t spare = static_cast<int64_t>(dos_maxavail()) - copy_memory_reserve;
  return static_cast<uint16_t>(std::clamp<int64_t>(spare, 0, copy_buffer_max));
}

enum class copy_outcome { complete, read_failed, write_short };

// Moves the bytes. A read failure has been reported by the file layer; a
// write that moved fewer bytes than were read is a full disk (or a write
// the file layer reported).
// No more is read than the source's size when the copy began, so that a
// source that never ends (a device such as /dev/zero) cannot fill the disk.
copy_outcome copy_blocks(int from, int to, uint16_t size) {
  int64_t left = dos_lseek(from, 0, host_seek_end);
  if (left < 0 || dos_lseek(from, 0, host_seek_start) < 0) return copy_outcome::read_failed;
  uint8_t* buffer = nullptr;
  dos_getmem(buffer, size);
  int32_t read = 0;
  int64_t written = 0;
  do {
    const uint16_t wanted = static_cast<uint16_t>(std::min<int64_t>(size, left));
    read = wanted == 0 ? 0 : dos_read(from, buffer, wanted);
    if (read < 0) break;
    left -= read;
    dos_write(to, buffer, static_cast<uint16_t>(read));
    written = dos_file.last_result;
  } while (written == size);
  dos_freemem(buffer);
  if (read < 0) return copy_outcome::read_failed;
  return written == read ? copy_outcome::complete : copy_outcome::write_short;
}

// copy_file, telling whether the destination is a whole copy.
bool copy_complete(std::string_view source, std::string_view destination) {
  if (same_file(source, destination)) return false;
  int from = dos_open(source, open_read);
  if (from < 0) return false;
  int to = dos_create(destination);
  if (to < 0) {
    dos_close(from);
    return false;
  }
  uint16_t size = buffer_size();
  if (size < 1) {
    make_log_entry(no_buffer_entry, true);
    dos_close(from);
    dos_close(to);
    return false;
  }
  copy_outcome outcome = copy_blocks(from, to, size);
  dos_close(from);
  dos_close(to);
  if (outcome == copy_outcome::complete) return true;
  dos_delete(destination);
  if (outcome == copy_outcome::write_short) {
    make_log_entry(std::string(no_space_entry) + std::string(destination), true);
  }
  return false;
}

// Reads the first byte and writes it back, which dates the file now.
uint16_t touch(std::string_view name) {
  int handle = dos_open(name, open_read_write);
  if (handle < 0) return dos_file.last_error;
  uint8_t byte = 0;
  uint16_t result = 0;
  int32_t n = dos_read(handle, &byte, 1);
  if (n < 0) {
    result = dos_file.last_error;
  } else if (n == 0) {
    result = io_result_read_error;
  } else if (dos_lseek(handle, 0, 0) < 0) {
    result = dos_file.last_error;
  } else {
    dos_write(handle, &byte, 1);
    if (dos_file.write_failed) {
      result = dos_file.last_result < 0 ? dos_file.last_error : io_result_write_error;
    }
  }
  dos_close(handle);
  return result;
}

}  // namespace

void copy_file(std::string_view source, std::string_view destination) {
  (void)copy_complete(source, destination);
}

uint16_t move_file(std::string_view source, std::string_view destination) {
  if (dos_rename(source, destination)) return touch(destination);
  if (copy_complete(source, destination)) dos_delete(source);
  return 0;
}
