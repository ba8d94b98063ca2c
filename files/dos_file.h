// The one road to files by handle: open, create, read, write, seek, close,
// delete, with the retries a shared BBS disk needs and the one-line DOS error
// report (sysop's screen only, then a 3-second pause). The reports that end
// the run are files/fatal_error.h, one floor up. Also the one rule by which
// every read loop gives way to a caller who has gone.
// State: last result, last error, current name, names by handle, retry
// count, when reads first saw the caller gone; the installed drop check.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Indexes into dos_operation_names (the report's "during" part).
enum dos_operation : uint8_t {
  dos_op_open = 0,
  dos_op_creat = 1,
  dos_op_close = 2,
  dos_op_times = 3,
  dos_op_read = 4,
  dos_op_write = 5,
  dos_op_rseek = 6,
  dos_op_lseek = 7,
  dos_op_lock = 8,
  dos_op_unlck = 9,
};

inline constexpr std::array<std::string_view, 10> dos_operation_names = {
    "OPEN", "CREAT", "CLOSE", "TIMES", "READ",
    "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};

inline constexpr int dos_first_named_handle = 2;
inline constexpr int dos_last_named_handle = 10;
inline constexpr uint16_t dos_default_retry_count = 5;

struct dos_file_state {
  // Result of the last DOS call: a handle, bytes moved, or the new position
  // after a seek (64 bits: files grow past 4 GiB); -1 after a reported
  // failure. After a silent failure (a missing file on open) it is the DOS
  // error code, as DOS leaves it.
  int64_t last_result = 0;
  uint16_t last_error = 0;   // DOS error code of the last failed call
  std::string current_name;  // what reports show, whole
  std::array<std::string, dos_last_named_handle + 1> handle_names;
  uint16_t retry_count = dos_default_retry_count;
  bool write_failed = false;  // last dos_write moved fewer bytes than asked
  // Files that failed for a reason no retry cures (a read-only file system,
  // a missing permission, a full disk): reported once, then silently.
  std::vector<std::string> lasting_failures;
  // When a read first found the caller gone (host_steady_ms), -1 before;
  // and how long reads may go on from then.
  int64_t drop_seen_ms = -1;
  int64_t drop_grace_ms = 1000;
};
inline dos_file_state dos_file;

// Program start: reads RETRY_COUNT once (decimal; absent, not a number, 0 or
// above 65535 gives 5) and clears the layer's state.
void dos_file_init();

// Whether the caller must be dropped (the door-run state's flag or a
// hang-up or end signal), installed by start-up; nullptr: never.
using dos_drop_check = bool (*)();
void dos_set_drop_check(dos_drop_check check);
// Every loop that reads a file asks this before each read. Once the caller
// is gone (the drop flag, SIGTERM, a hang-up) reads may go on for one more
// second in all, so that a play list of any usual size is still recorded;
// after that it is true and the loop stops as at the end of the file,
// marked as cut short, so that the door leaves within a second whatever the
// files hold.
[[nodiscard]] bool dos_reads_cut();

// Stores a name as the current file name, trailing codes <= 32 removed.
// Every operation taking a name does this first. Names are never cut: a
// name too long for the host fails its open ("DIR NOT FOUND") rather than
// naming another file.
void dos_set_current_name(std::string_view name);
// A name as the reports show it, so that the sysop can find the file: the
// host path the door uses for it, "/" between its parts and each part that
// exists spelled as it is on the disk.
[[nodiscard]] std::string dos_shown_name(std::string_view name);
// The directory a name is looked for in, shown the same way: the name's
// own directory, or the current one for a bare name; no final "/".
[[nodiscard]] std::string dos_shown_directory(std::string_view name);
// The name remembered for handles 2..10, else the current file name.
[[nodiscard]] std::string dos_name_of_handle(int handle);

// mode: 0 read, 2 read/write (plus host_regular_only for a file that must
// be a plain file); other processes keep access to the file. -1 on
// failure. A missing file gives -1 at once with no report; a busy file is
// reported and retried up to retry_count attempts (at least one); a missing
// directory, or a failure no retry cures (read-only, no permission, a full
// disk), is reported at once, with a 1-second pause instead of 3, and for
// the same file only the first time (the same holds for every operation).
[[nodiscard]] int dos_open(std::string_view name, int mode);
// The one-line report of a DOS failure on the current file, with its
// 3-second pause; for the rare roads to a file that bypass the calls below.
void dos_report(uint16_t code, dos_operation op);

// For appending to a text file that other nodes append to at the same
// time: opens the file, or creates it without ever emptying one another
// node just created, then holds an exclusive lock on it (waited for a few
// seconds; after that it goes on unlocked, with a LOCK report) until it is
// closed. Positioned as dos_seek_text_end leaves it; when that is the end
// of the file every write goes to the end (O_APPEND). *created tells
// whether the file is new. -1 (reported as dos_open's) on failure.
[[nodiscard]] int dos_open_append(std::string_view name, bool* created = nullptr);
// A lock on the whole open file, shared or exclusive, released at close.
// Waits a few seconds for other holders; then reports the conflict (33,
// during LOCK) and gives false, and the caller goes on without the lock.
bool dos_lock(int handle, bool exclusive);
inline constexpr int dos_lock_wait_ms = 5000;

// Creates or empties the file; -1 (reported) on failure.
[[nodiscard]] int dos_create(std::string_view name);
void dos_close(int handle);  // never reports
// Bytes read (0 at end of file), or -1 after a report. A read refused with
// "access denied" (a region locked by another node) is retried.
[[nodiscard]] int32_t dos_read(int handle, void* buffer, uint16_t count);
// Sets dos_file.write_failed when fewer than `count` bytes were written.
void dos_write(int handle, const void* buffer, uint16_t count);
// method: 0 from the start, 2 from the end. The new position is the last
// result (and the return value); -1 after a report. Offsets are 64-bit, so
// that a file of any size the disk holds is reached whole.
int64_t dos_lseek(int handle, int64_t offset, int method);
// Seeks to index * size, a 64-bit product: a record beyond the 65,536th or
// past 4 GiB lies where it is. -1 (reported) when the product has no place.
int64_t dos_rseek(int handle, uint64_t index, uint16_t size, int method);
// Positions a text file for appending: at its first Ctrl-Z in the last
// 128 bytes, else at its end (also when those bytes cannot be read).
void dos_seek_text_end(int handle);
void dos_delete(std::string_view name);  // never reports
// True when a directory entry of that name exists (a directory counts).
[[nodiscard]] bool file_exists(std::string_view name);
// Renames without a report; false when it failed (an existing destination
// is never replaced). The DOS error is kept as the last error.
[[nodiscard]] bool dos_rename(std::string_view from, std::string_view to);
