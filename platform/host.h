// The host layer: the services that DOS and the PC BIOS gave the door,
// mapped onto Linux. Files by DOS name, the clock with the start-up UTC
// offset, waiting without spinning, memory blocks under a budget, the
// environment, and the local-screen writer. With the sysop's terminal
// (console/) and the caller's line (line/) it is the only code that calls
// the operating system; it owns the handle table, the test clock and the
// failure seam, and knows nothing of the modules above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- DOS error codes the file layer reports -------------------------------
inline constexpr uint16_t dos_error_file_not_found = 2;
inline constexpr uint16_t dos_error_path_not_found = 3;
inline constexpr uint16_t dos_error_too_many_files = 4;
inline constexpr uint16_t dos_error_access_denied = 5;
inline constexpr uint16_t dos_error_sharing = 32;
inline constexpr uint16_t dos_error_lock = 33;
inline constexpr uint16_t dos_error_general = 31;

// The one place that turns an errno value into a DOS error code. It also
// keeps the errno as the cause that host_last_error_words tells.
uint16_t host_dos_error_of_errno(int err);

// The cause of the last failure in words a sysop reads in a log: "no space
// left on the device", "permission denied", "a terminal or device, not a
// file". For the failures of the test seam, the words of its DOS error.
[[nodiscard]] std::string host_last_error_words();

// Causes of our own, beside the errno values, for host_last_error_words.
// A terminal or other device where a file was named, and a symbolic link
// that the rule below will not follow for writing.
inline constexpr int host_cause_device = -2;
inline constexpr int host_cause_foreign_link = -3;
// The last failure's errno or host_cause_*; 0 after a failure of the seam.
[[nodiscard]] int host_last_cause();
// True when the name is a terminal or other device (links followed), the
// null device excepted: what the door refuses to read or write as a file.
[[nodiscard]] bool host_is_device(std::string_view dos_name);

// Whether a file may be written through the name `path` (a host path): a
// symbolic link is followed for writing only where the kernel's protected
// symlinks rule would follow it, that is when the door's user owns the
// link or the link's owner owns what it points to. 0, or
// host_cause_foreign_link (made the last failure, access denied).
int host_check_write_link(const std::string& path);

// ---- Names ----------------------------------------------------------------
// Turns a DOS name into a host path: "\" and "/" separate; "X:" is the
// directory in DRIVE_X (or "/"); a leading separator is the root; anything
// else is relative. Each component is matched exactly, else without regard
// to case, else used as written.
std::string host_path(std::string_view dos_name);
// The longest name the host can open (PATH_MAX less its terminating NUL).
// Paths are used whole up to this length; a longer one names no file here.
inline constexpr size_t host_path_max = 4095;

// ---- Files by handle -------------------------------------------------------
// Handles are small numbers from 5 upward, as DOS gives them. Every call
// returns -1 on failure and leaves the DOS error in host_last_error().
uint16_t host_last_error();

enum host_access { host_read_only = 0, host_write_only = 1, host_read_write = 2 };
// Added to an access mode: refuse anything but a regular file (a display
// file that is a FIFO or a device would block or never end).
inline constexpr int host_regular_only = 0x100;

// Whether the last failure is one that no retry can cure: a read-only file
// system, a missing permission, a full disk, a file too large, a name that
// is no file. A busy file (a lock, the test seam's errors) is not lasting.
bool host_last_error_lasting();
enum host_seek_method { host_seek_start = 0, host_seek_current = 1, host_seek_end = 2 };

// Never blocks: a FIFO or a socket is refused (access denied), as is a
// directory; with host_regular_only so is every other kind of non-file.
[[nodiscard]] int host_open(std::string_view dos_name, int access);
[[nodiscard]] int host_create(std::string_view dos_name);       // an existing file is emptied
// Opens for reading and writing, creating the file when it is missing
// without ever emptying one that another process has just created.
// *created tells which happened.
int host_open_or_create(std::string_view dos_name, bool* created);
// From now on every write of the handle goes to the end of the file,
// whatever other processes write meanwhile (O_APPEND). 0 or -1.
int host_set_append(int handle);
// A lock on the whole file, shared (readers) or exclusive (writers), held
// until it is released or the handle closed. Other holders are waited for
// up to wait_ms; then -1 with the lock-conflict error (33).
int host_lock(int handle, bool exclusive, int wait_ms);
void host_unlock(int handle);
int host_close(int handle);                        // 0 or -1
[[nodiscard]] int32_t host_read(int handle, void* buffer, uint16_t count);
[[nodiscard]] int32_t host_write(int handle, const void* buffer, uint16_t count);
[[nodiscard]] int64_t host_seek(int handle, int64_t offset, int method);  // new position
// Cuts the open file to `length` bytes (a text whose write failed half-way
// taken back out). 0 or -1.
int host_truncate(int handle, int64_t length);
[[nodiscard]] int host_delete(std::string_view dos_name);        // 0 or -1
[[nodiscard]] int host_rename(std::string_view from, std::string_view to);  // refuses to replace
bool host_exists(std::string_view dos_name);       // a directory counts
// True when the name is a plain file (symbolic links followed): not a
// directory, a FIFO, a socket or a device.
bool host_is_regular_file(std::string_view dos_name);
// True when the name is a directory (symbolic links followed).
bool host_is_directory(std::string_view dos_name);

// Test seam: the next `count` calls of the given kind fail with `dos_error`
// before reaching the host. Linux never answers with a sharing error, so this
// is how retries and reports are exercised.
enum class host_op { open, read, write };
// `lasting` makes the failures read as host_last_error_lasting().
void host_fail_next(host_op op, int count, uint16_t dos_error, bool lasting = false);
// For platform modules that reach files by other roads (the crash-safe
// replace): true, with the seam's error as the last error, when the seam
// fails this call.
bool host_take_failure(host_op op);

// ---- Clock -----------------------------------------------------------------
struct host_time {
  int year;        // e.g. 1990
  int month;       // 1..12
  int day;         // 1..31
  int hour;        // 0..23
  int minute;      // 0..59
  int second;      // 0..59
  int hundredths;  // 0..99
};

// Local time, read with the UTC offset in force when the program started.
host_time host_now();
// Milliseconds since the Unix epoch (the test clock when one is set).
int64_t host_epoch_ms();
// Milliseconds of a steady clock that no test clock moves and no clock
// change turns back: for budgets of real time, such as how long a read may
// go on after the caller has gone.
int64_t host_steady_ms();

// Test clock: while set, the clock reads this value and every wait advances
// it instead of sleeping, so tests never wait for real seconds.
void host_set_test_clock(std::optional<int64_t> epoch_ms);
void host_advance_test_clock(int64_t ms);
// The UTC offset (seconds east) used for local time; tests may pin it.
void host_set_utc_offset(int32_t seconds_east);
int32_t host_utc_offset();

// ---- Waiting ---------------------------------------------------------------
// Up to two sources can end a wait early: the local keyboard and the caller's
// line. Their owners set what to watch before each wait (fd -1: nothing).
enum class host_wait_slot { keyboard = 0, line = 1 };
enum host_wait_events { host_wait_input = 1, host_wait_output = 2 };
void host_set_wait_source(host_wait_slot slot, int fd, int events);

// A wait with no deadline of its own.
inline constexpr int64_t host_no_deadline = INT64_MAX;

// Run at the start of every wait (the test clock's too), before the sources
// are polled: the console draws its mirror and takes in the keys already
// typed, so that waiting input does not end the next wait at once. It
// returns the time (as host_epoch_ms reads it) by which the wait must end
// for its own sake, such as a lone Esc to be settled, or host_no_deadline.
using host_wait_hook = int64_t (*)();
void host_set_wait_hook(host_wait_hook hook);

// Waits until host_epoch_ms reaches `deadline_ms` (or the hook's deadline,
// when that comes first), returning early when a watched source becomes
// ready or host_wake_wait is called. Never spins; with the test clock it
// only advances the clock, to the first deadline or the test's input time.
void host_wait_until(int64_t deadline_ms);
// host_wait_until(now + ms).
void host_wait(int ms);

// Ends the wait under way at once, or the next one when none is: for the
// hang-up signals, so that a signal that comes just before a wait begins
// still ends it. Async-signal-safe.
void host_wake_wait();

// The next wait ends at once. For a source's owner that has just taken in
// input of its own, where no wait will see it (the line's service step,
// which runs right before the wait, receiving bytes): the door then answers
// them now rather than at the wait's deadline.
void host_end_next_wait();

// Test clock: a scripted input that arrives at this time ends the first
// wait that reaches it, as a ready source ends a real wait. nullopt: none.
void host_set_test_input_at(std::optional<int64_t> epoch_ms);

// ---- Memory blocks ---------------------------------------------------------
// Zero-filled blocks under a budget of 640 KiB (OSTMEM sets it in KiB).
// nullptr when the budget has no room for `bytes`.
[[nodiscard]] void* host_block_alloc(uint32_t bytes);
[[nodiscard]] bool host_block_free(void* block);  // false for a pointer it never gave
uint32_t host_block_largest();      // room left in the budget, in bytes
void host_reset_memory_budget();    // reread OSTMEM (tests)

// ---- Environment and process -----------------------------------------------
std::optional<std::string> host_getenv(std::string_view name);
std::string host_current_dir();
// Sets a variable for this program and the programs it starts; false when
// the name is empty or holds "=", or the host refuses.
bool host_setenv(std::string_view name, std::string_view value);

// What an inherited descriptor is, as a BBS hands a connection to a door:
// not open, a socket, a terminal (serial line or pty), or anything else.
enum class host_descriptor { closed, socket, terminal, other };
[[nodiscard]] host_descriptor host_descriptor_kind(int fd);
// True when standard input and output are one terminal and that terminal
// belongs to the door's own session: a pty a host made for this door (it
// made the door, or the shell that runs the door's command, that pty's
// session leader), not a terminal the host itself runs on (of another
// session, or of the session the host was started in, further up).
[[nodiscard]] bool host_own_terminal_on_stdio();
[[noreturn]] void host_exit(int code);
// A seed from the operating system's random source (getrandom), so that
// two runs started at the same instant draw unrelated numbers. Where the
// source cannot be had it falls back to the clock mixed with the process
// id, which is still unlike another node's.
[[nodiscard]] uint32_t host_random_seed();
// Fuzzing seam: called by host_exit with the code before the program ends;
// a hook that does not return (it unwinds) keeps the process alive. nullptr:
// none.
using host_exit_hook = void (*)(int code);
void host_set_exit_hook(host_exit_hook hook);

// ---- Local screen ----------------------------------------------------------
// Messages meant for the sysop's screen only (DOS error reports, memory-block
// reports, the version warning). The console installs its writer; until then
// the text goes to standard error, never to standard output.
using host_local_writer = void (*)(std::string_view text);
void host_set_local_screen_writer(host_local_writer writer);
void host_local_screen_write(std::string_view text);
