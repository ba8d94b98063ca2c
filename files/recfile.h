// Files of fixed-size records (the play list, PCBoard's node file) read and
// written through a buffer of several records, with positioning by record
// number. A scan costs one DOS read per buffer, and a short step back to
// re-read or overwrite a record just passed needs no disk access. Each value
// owns its buffer (a memory block); the one shared flag is recfile_failed.
// DOS access, retries and reports are the DOS file layer's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct recfile {
  std::string name;      // whole, never cut
  int handle = -1;       // -1 when opening failed
  uint16_t per_buffer = 0;
  uint16_t size = 0;     // bytes per record
  uint16_t buffer_bytes = 0;
  uint8_t* buffer = nullptr;  // none when opening failed or after close
  // Record numbers are 64-bit: a file of any size the disk holds has its
  // every record where it lies.
  uint64_t base = 0;     // record number at the start of the buffer
  uint16_t index = 0;    // place in the buffer of the next record
  uint16_t count = 0;    // records the buffer holds
  bool dirty = false;    // holds written records not yet on disk
  bool backward = true;  // last positioning outside the buffer went back
  // Records the file's size allows: reads stop there, so that a device
  // that never ends (/dev/zero) or a file that grows as it is read cannot
  // hold the door. Looked at again whenever a read reaches it.
  uint64_t records = 0;
  // A read stopped because the caller is gone (dos_reads_cut): what was
  // not read is unknown, so nothing must be decided from the scan.
  bool cut = false;
};

struct recfile_state {
  bool recfile_failed = false;
};
inline recfile_state recfile_globals;

// Whether the last open, read, write or flush of any record file failed.
[[nodiscard]] bool recfile_failed();

// Creates the file (an existing one is emptied) and closes it at once.
void create_empty_file(std::string_view name);
// Creates the file when it is missing; never empties one (another node
// may just have created it and written its first record).
void create_missing_file(std::string_view name);
// Opens an existing file for reading and writing. A missing file (no report)
// or any failure leaves recfile_failed set and no buffer; such a value needs
// no recfile_close, and every other operation on it does nothing harmful.
// per_buffer is cut so that the buffer stays within 65024 bytes.
void recfile_open(recfile& file, std::string_view name, uint16_t per_buffer,
                  uint16_t size);
// Locks the whole open file until recfile_close, shared for a scan or
// exclusive for a search-then-write, so that two nodes never both decide on
// the same place. After a few seconds' wait it goes on unlocked (reported).
void recfile_lock(recfile& file, bool exclusive);
void recfile_seek(recfile& file, uint64_t record);
[[nodiscard]] uint64_t recfile_position(const recfile& file);
// True when there is no record at the current position; may read a buffer.
// Also true, with file.cut set, when the caller is gone and reads must stop.
[[nodiscard]] bool recfile_eof(recfile& file);
// Copies one record out and steps on; at the end sets recfile_failed and
// leaves the destination unchanged.
void recfile_read(recfile& file, void* destination);
// Copies one record in at the current position and steps on; a write past
// the last record appends.
void recfile_write(recfile& file, const void* source);
// Writes the buffer out; a short write sets recfile_failed.
void recfile_flush(recfile& file);
// Flushes, closes and gives the buffer back. Dropping a value without it
// loses the records not yet flushed.
void recfile_close(recfile& file);
