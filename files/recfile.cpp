// Buffered files of fixed-size records.
#include "files/recfile.h"

#include <cstring>

#include "files/dos_file.h"
#include "files/memory.h"
#include "platform/host.h"

namespace {

constexpr uint16_t buffer_limit = 65024;

void set_file_position(recfile& file, uint64_t record) {
  (void)dos_rseek(file.handle, record, file.size, host_seek_start);
}

// The whole records the file holds now; the DOS position goes back to the
// buffer's start.
uint64_t records_on_disk(recfile& file) {
  const int64_t end = dos_lseek(file.handle, 0, host_seek_end);
  set_file_position(file, file.base);
  return end > 0 ? static_cast<uint64_t>(end) / file.size : 0;
}

// Reads a whole buffer at the current DOS position (the buffer's start),
// no further than the records the file's size allows; a failed read
// (reported by the file layer) counts as no records. A caller gone for
// long enough stops the read: no records, and the file marked as cut.
void fill_buffer(recfile& file) {
  file.count = 0;
  if (dos_reads_cut()) {
    file.cut = true;
    return;
  }
  if (file.base >= file.records) file.records = records_on_disk(file);
  if (file.base >= file.records) return;
  const uint64_t left = file.records - file.base;
  const uint16_t wanted = left < file.per_buffer ? static_cast<uint16_t>(left) : file.per_buffer;
  int32_t n = dos_read(file.handle, file.buffer, static_cast<uint16_t>(wanted * file.size));
  file.count = n > 0 ? static_cast<uint16_t>(n / file.size) : 0;
}

// The read-ahead after a positioning backwards: the buffer starts up to a
// quarter buffer before the wanted record, so a short step back costs no
// disk access. True when the record is in the buffer; false when the read
// reached the end of the file before it.
bool read_around(recfile& file) {
  const uint64_t wanted = file.base;
  const uint16_t back = file.per_buffer / 4;
  recfile_seek(file, wanted > back ? wanted - back : 0);
  file.index = 0;
  fill_buffer(file);
  recfile_seek(file, wanted);
  return file.index < file.count;
}

}  // namespace

bool recfile_failed() { return recfile_globals.recfile_failed; }

void create_empty_file(std::string_view name) {
  int handle = dos_create(name);
  if (handle >= 0) dos_close(handle);
}

void create_missing_file(std::string_view name) {
  int handle = dos_open_append(name);
  if (handle >= 0) dos_close(handle);
}

void recfile_lock(recfile& file, bool exclusive) {
  if (file.handle != -1) (void)dos_lock(file.handle, exclusive);
}

void recfile_open(recfile& file, std::string_view name, uint16_t per_buffer,
                  uint16_t size) {
  file = recfile{};
  file.name = std::string(name);
  if (size == 0) {  // no record can be read or written
    recfile_globals.recfile_failed = true;
    return;
  }
  file.handle = dos_open(file.name, host_read_write);
  const uint16_t limit = buffer_limit / size;
  if (per_buffer > limit) per_buffer = limit;
  if (per_buffer == 0) per_buffer = 1;  // a size near the limit still gets one
  file.per_buffer = per_buffer;
  file.size = size;
  file.buffer_bytes = static_cast<uint16_t>(per_buffer * size);
  recfile_globals.recfile_failed = file.handle == -1;
  if (file.handle == -1) return;
  dos_getmem(file.buffer, file.buffer_bytes);
  file.records = records_on_disk(file);
}

void recfile_seek(recfile& file, uint64_t record) {
  const uint64_t end = file.base + file.count;
  if (record >= file.base && record <= end) {
    file.index = static_cast<uint16_t>(record - file.base);
    return;
  }
  if (file.dirty) recfile_flush(file);
  file.backward = record < file.base;
  file.base = record;
  file.index = 0;
  file.count = 0;
  if (file.buffer != nullptr) set_file_position(file, record);
}

uint64_t recfile_position(const recfile& file) { return file.base + file.index; }

bool recfile_eof(recfile& file) {
  if (file.buffer == nullptr) return true;
  if (file.index < file.count) return false;
  // After a positioning backwards the read-ahead may show the wanted record
  // to be the one right after the buffer; then the next buffer decides.
  if (file.backward && file.count == 0) {
    if (read_around(file)) return false;
    if (file.count < file.per_buffer) return true;
  }
  if (file.dirty) recfile_flush(file);
  file.base += file.count;
  file.index = 0;
  fill_buffer(file);
  return file.count == 0;
}

void recfile_read(recfile& file, void* destination) {
  recfile_globals.recfile_failed = recfile_eof(file);
  if (recfile_globals.recfile_failed) return;
  std::memcpy(destination, file.buffer + file.index * file.size, file.size);
  ++file.index;
}

void recfile_write(recfile& file, const void* source) {
  dos_file.write_failed = false;
  if (file.buffer == nullptr) {
    recfile_globals.recfile_failed = true;
    return;
  }
  if (file.dirty && file.index < file.per_buffer) {
    recfile_globals.recfile_failed = false;
  } else {
    recfile_flush(file);
  }
  std::memcpy(file.buffer + file.index * file.size, source, file.size);
  ++file.index;
  if (file.count < file.index) ++file.count;
  file.dirty = true;
}

void recfile_flush(recfile& file) {
  if (file.buffer == nullptr) {
    recfile_globals.recfile_failed = true;
    return;
  }
  if (file.dirty) {
    set_file_position(file, file.base);
    dos_write(file.handle, file.buffer,
              static_cast<uint16_t>(file.count * file.size));
    file.dirty = false;
    recfile_globals.recfile_failed = dos_file.write_failed;
    // What was written is in the file now, to be read back by a later scan.
    if (!dos_file.write_failed && file.base + file.count > file.records) file.records = file.base + file.count;
  } else {
    recfile_globals.recfile_failed = false;
  }
  file.base += file.index;
  file.index = 0;
  file.count = 0;
  set_file_position(file, file.base);
}

void recfile_close(recfile& file) {
  if (file.buffer == nullptr) return;
  if (file.handle != -1) {
    recfile_flush(file);
    dos_close(file.handle);
    file.handle = -1;
  }
  dos_freemem(file.buffer);
}
