// The host layer on Linux: DOS names onto host paths, DOS handles onto file
// descriptors, errno onto DOS error codes, the clock with the UTC offset of
// start-up, waiting with poll(2) and a self-pipe for signals, and memory blocks under their budget.

#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int first_handle = 5;  // DOS gives handles from 5 once 0..4 are taken
constexpr int handle_slots = 64;
constexpr uint32_t default_budget_kib = 640;

struct wait_source {
  int fd = -1;
  int events = 0;
};

struct fail_seam {
  int count = 0;
  uint16_t error = 0;
  bool lasting = false;
};

struct host_state {
  int fds[handle_slots];
  uint16_t last_error = 0;
  bool last_lasting = false;
  fail_seam fail[3];
  std::optional<int64_t> test_clock;
  bool offset_pinned = false;
  int32_t utc_offset = 0;
  wait_source sources[2];
  std::unordered_map<void*, uint32_t> blocks;
  uint32_t held = 0;
  uint32_t budget = 0;
  bool budget_read = false;
  host_local_writer local_writer = nullptr;
  host_wait_hook wait_hook = nullptr;
  std::optional<int64_t> test_input_at;
  host_exit_hook exit_hook = nullptr;

  host_state() {
    for (int& fd : fds) fd = -1;
  }
};

host_state& state() {
  static host_state s;
  return s;
}

int32_t offset_now() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return static_cast<int32_t>(local.tm_gmtoff);
}

// Taken when the program loads, so that a daylight-saving change during a
// call neither looks like midnight nor shifts the time by an hour.
const int32_t startup_utc_offset = offset_now();

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool path_exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that matches `component`: exactly, else without regard
// to case, else the component as written.
std::string match_component(const std::string& dir, const std::string& component) {
  std::string exact = dir.empty() || dir.back() == '/' ? dir + component : dir + "/" + component;
  if (component == "." || component == ".." || path_exists(exact)) return exact;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return exact;
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, component.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  if (found.empty()) return exact;
  return dir.empty() || dir.back() == '/' ? dir + found : dir + "/" + found;
}

bool take_failure(host_op op) {
  fail_seam& f = state().fail[static_cast<int>(op)];
  if (f.count <= 0) return false;
  --f.count;
  state().last_error = f.error;
  state().last_lasting = f.lasting;
  return true;
}

// Failures that come back however often the call is made. (A missing
// directory comes back too, but the file layer already never retries it.)
bool lasting_errno(int err) {
  switch (err) {
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

int fail_with_errno(int err) {
  state().last_error = host_dos_error_of_errno(err);
  state().last_lasting = lasting_errno(err);
  return -1;
}

// What an opened descriptor may be: never a directory, a FIFO or a socket
// (reading one would wait on another program), and only a regular file
// when the caller asks for one. 0, or the errno to refuse it with.
int check_file_kind(int fd, bool regular_only) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || regular_only) return EACCES;
  return 0;
}

// Opens without blocking (a FIFO would wait for a writer), checks the kind
// of file, then makes the descriptor blocking again. -1 with errno set.
int open_checked(const std::string& path, int flags, bool regular_only, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (int err = check_file_kind(fd, regular_only); err != 0) {
    close(fd);
    errno = err;
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

int64_t monotonic_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int lock_poll_ms = 10;

// A missing file in a missing directory is a path error, as DOS tells them
// apart: ENOENT alone cannot.
int fail_missing(const std::string& path, int err) {
  if (err == ENOENT) {
    auto slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) err = ENOTDIR;
  }
  return fail_with_errno(err);
}

int fd_of(int handle) {
  int slot = handle - first_handle;
  if (slot < 0 || slot >= handle_slots) return -1;
  return state().fds[slot];
}

int add_handle(int fd) {
  for (int slot = 0; slot < handle_slots; ++slot) {
    if (state().fds[slot] < 0) {
      state().fds[slot] = fd;
      return slot + first_handle;
    }
  }
  close(fd);
  state().last_error = dos_error_too_many_files;
  return -1;
}

// The self-pipe that host_wake_wait writes to and every wait watches. What
// the signal handlers touch.
struct wake_pipe {
  volatile sig_atomic_t read_fd = -1;
  volatile sig_atomic_t write_fd = -1;
  volatile sig_atomic_t pending = 0;
};
wake_pipe wake;

void open_wake_pipe() {
  if (wake.read_fd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then end by EINTR alone
  wake.read_fd = fds[0];
  wake.write_fd = fds[1];
}

// True when a wake came (or `readable`: the pipe holds bytes); the pipe is
// emptied and the flag cleared. Bytes are taken even without the flag, which
// a handler on another thread may have set and cleared around them, so that
// they can never make every later wait end at once.
bool take_wake(bool readable = false) {
  if (!wake.pending && !readable) return false;
  wake.pending = 0;
  char buffer[64];
  if (wake.read_fd >= 0) {
    while (read(wake.read_fd, buffer, sizeof buffer) > 0) {
    }
  }
  return true;
}

uint32_t budget() {
  host_state& s = state();
  if (!s.budget_read) {
    s.budget = default_budget_kib * 1024;
    if (const char* v = getenv("OSTMEM"); v != nullptr && *v != '\0') {
      char* end = nullptr;
      unsigned long kib = strtoul(v, &end, 10);
      if (end != v && kib > 0 && kib < 4u * 1024 * 1024) s.budget = static_cast<uint32_t>(kib * 1024);
    }
    s.budget_read = true;
  }
  return s.budget;
}

}  // namespace

uint16_t host_dos_error_of_errno(int err) {
  switch (err) {
    case ENOENT: return dos_error_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos_error_path_not_found;
    case EMFILE:
    case ENFILE: return dos_error_too_many_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY: return dos_error_access_denied;
    case EAGAIN: return dos_error_lock;
    case EBUSY: return dos_error_sharing;
    default: return dos_error_general;
  }
}

std::string host_path(std::string_view dos_name) {
  std::string name(dos_name);
  std::string path;
  size_t pos = 0;
  if (name.size() >= 2 && name[1] == ':' && isalpha(static_cast<unsigned char>(name[0]))) {
    char var[] = "DRIVE_X";
    var[6] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    const char* root = getenv(var);
    path = root != nullptr && *root != '\0' ? root : "/";
    pos = 2;
  } else if (!name.empty() && is_separator(name[0])) {
    path = "/";
  }
  bool any = false;
  while (pos <= name.size()) {
    size_t end = pos;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end > pos) {
      path = match_component(path, name.substr(pos, end - pos));
      any = true;
    }
    pos = end + 1;
  }
  if (!any && path.empty()) return ".";
  return path;
}

uint16_t host_last_error() { return state().last_error; }

int64_t host_steady_ms() { return monotonic_ms(); }

bool host_last_error_lasting() { return state().last_lasting; }

int host_open(std::string_view dos_name, int access) {
  if (take_failure(host_op::open)) return -1;
  std::string path = host_path(dos_name);
  const int kind = access & 3;
  int flags = kind == host_write_only ? O_WRONLY : kind == host_read_write ? O_RDWR : O_RDONLY;
  int fd = open_checked(path, flags, (access & host_regular_only) != 0);
  if (fd < 0) return fail_missing(path, errno);
  return add_handle(fd);
}

int host_create(std::string_view dos_name) {
  if (take_failure(host_op::open)) return -1;
  std::string path = host_path(dos_name);
  int fd = open_checked(path, O_RDWR | O_CREAT | O_TRUNC, false, 0666);
  if (fd < 0) return fail_missing(path, errno);
  return add_handle(fd);
}

int host_open_or_create(std::string_view dos_name, bool* created) {
  if (created != nullptr) *created = false;
  if (take_failure(host_op::open)) return -1;
  std::string path = host_path(dos_name);
  // Exclusive creation first, to know whether this process made the file;
  // else it is opened as it is (never emptied), or created through a
  // symbolic link whose target is missing.
  int fd = open_checked(path, O_RDWR | O_CREAT | O_EXCL, false, 0666);
  if (fd >= 0) {
    if (created != nullptr) *created = true;
    return add_handle(fd);
  }
  if (errno != EEXIST) return fail_missing(path, errno);
  fd = open_checked(path, O_RDWR | O_CREAT, false, 0666);
  if (fd < 0) return fail_missing(path, errno);
  return add_handle(fd);
}

int host_set_append(int handle) {
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status | O_APPEND) != 0) return fail_with_errno(errno);
  return 0;
}

// Open-file-description locks: they belong to the handle, so that closing
// another descriptor of the same file does not drop them, and two handles
// of one process exclude each other as two processes do.
int host_lock(int handle, bool exclusive, int wait_ms) {
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  struct flock lock {};
  lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  const int64_t deadline = monotonic_ms() + (wait_ms > 0 ? wait_ms : 0);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      // No locks on this file system: the file goes unlocked, as before.
      if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return 0;
      return fail_with_errno(errno);
    }
    if (monotonic_ms() >= deadline) break;
    struct timespec pause {0, lock_poll_ms * 1000000L};
    nanosleep(&pause, nullptr);
  }
  state().last_error = dos_error_lock;
  state().last_lasting = false;
  return -1;
}

void host_unlock(int handle) {
  int fd = fd_of(handle);
  if (fd < 0) return;
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
}

int host_close(int handle) {
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;  // invalid handle
    return -1;
  }
  state().fds[handle - first_handle] = -1;
  if (close(fd) != 0 && errno != EINTR) return fail_with_errno(errno);
  return 0;
}

int32_t host_read(int handle, void* buffer, uint16_t count) {
  if (take_failure(host_op::read)) return -1;
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : fail_with_errno(errno);
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t host_write(int handle, const void* buffer, uint16_t count) {
  if (take_failure(host_op::write)) return -1;
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  const auto* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : fail_with_errno(errno);
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t host_seek(int handle, int64_t offset, int method) {
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  int whence = method == host_seek_end ? SEEK_END : method == host_seek_current ? SEEK_CUR : SEEK_SET;
  off_t pos = lseek(fd, static_cast<off_t>(offset), whence);
  if (pos < 0) return fail_with_errno(errno);
  return static_cast<int64_t>(pos);
}

int host_delete(std::string_view dos_name) {
  std::string path = host_path(dos_name);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail_with_errno(EACCES);
  if (unlink(path.c_str()) != 0) return fail_missing(path, errno);
  return 0;
}

int host_rename(std::string_view from, std::string_view to) {
  std::string source = host_path(from);
  std::string target = host_path(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return fail_missing(source, errno);
  // File systems without the no-replace flag: a hard link refuses to replace too.
  if (link(source.c_str(), target.c_str()) != 0) return fail_missing(source, errno);
  unlink(source.c_str());
  return 0;
}

bool host_exists(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  struct stat st {};
  return stat(host_path(dos_name).c_str(), &st) == 0;
}

bool host_is_regular_file(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  struct stat st {};
  return stat(host_path(dos_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool host_is_directory(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  struct stat st {};
  return stat(host_path(dos_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool host_take_failure(host_op op) { return take_failure(op); }

void host_fail_next(host_op op, int count, uint16_t dos_error, bool lasting) {
  state().fail[static_cast<int>(op)] = fail_seam{count, dos_error, lasting};
}

int64_t host_epoch_ms() {
  if (state().test_clock) return *state().test_clock;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int32_t host_utc_offset() { return state().offset_pinned ? state().utc_offset : startup_utc_offset; }

void host_set_utc_offset(int32_t seconds_east) {
  state().utc_offset = seconds_east;
  state().offset_pinned = true;
}

host_time host_now() {
  int64_t ms = host_epoch_ms();
  int64_t local_ms = ms + static_cast<int64_t>(host_utc_offset()) * 1000;
  int64_t secs = local_ms >= 0 ? local_ms / 1000 : (local_ms - 999) / 1000;
  int64_t rem = local_ms - secs * 1000;
  time_t t = static_cast<time_t>(secs);
  struct tm parts {};
  gmtime_r(&t, &parts);
  return host_time{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     static_cast<int>(rem / 10)};
}

void host_set_test_clock(std::optional<int64_t> epoch_ms) { state().test_clock = epoch_ms; }

void host_advance_test_clock(int64_t ms) {
  if (state().test_clock) *state().test_clock += ms;
}

void host_set_wait_source(host_wait_slot slot, int fd, int events) {
  state().sources[static_cast<int>(slot)] = wait_source{fd, events};
}

void host_set_wait_hook(host_wait_hook hook) { state().wait_hook = hook; }

void host_set_test_input_at(std::optional<int64_t> epoch_ms) { state().test_input_at = epoch_ms; }

void host_wake_wait() {
  const int saved_errno = errno;
  wake.pending = 1;
  if (wake.write_fd >= 0) (void)!write(wake.write_fd, "w", 1);
  errno = saved_errno;
}

void host_end_next_wait() { wake.pending = 1; }

void host_wait_until(int64_t deadline_ms) {
  host_state& s = state();
  // The pipe is there before the wake flag is looked at: a signal after the
  // look finds the pipe, one before it has set the flag.
  open_wake_pipe();
  if (s.wait_hook != nullptr) deadline_ms = std::min(deadline_ms, s.wait_hook());
  if (take_wake()) return;
  if (s.test_clock) {
    // The scripted input arrives once: a wait that reaches its time ends
    // there, and later waits no longer stop for it.
    if (s.test_input_at && *s.test_input_at <= deadline_ms) {
      deadline_ms = *s.test_input_at;
      s.test_input_at.reset();
    }
    // Bytes already on the caller's line end the wait before the clock
    // moves, as they would end a real one.
    const wait_source& line = s.sources[static_cast<size_t>(host_wait_slot::line)];
    if (line.fd >= 0 && (line.events & host_wait_input) != 0) {
      struct pollfd p{line.fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) return;
    }
    if (deadline_ms != host_no_deadline && deadline_ms > *s.test_clock) *s.test_clock = deadline_ms;
    return;
  }
  const int64_t left = deadline_ms == host_no_deadline ? INT_MAX : deadline_ms - host_epoch_ms();
  if (left <= 0) return;
  struct pollfd fds[3];
  nfds_t n = 0;
  for (const wait_source& src : s.sources) {
    if (src.fd < 0 || src.events == 0) continue;
    short events = 0;
    if (src.events & host_wait_input) events |= POLLIN;
    if (src.events & host_wait_output) events |= POLLOUT;
    fds[n++] = pollfd{src.fd, events, 0};
  }
  const nfds_t wake_slot = n;
  if (wake.read_fd >= 0) fds[n++] = pollfd{wake.read_fd, POLLIN, 0};
  // The clock reads whole milliseconds, rounded down, so this never ends
  // before the deadline. EINTR ends the wait early too.
  const int ready = poll(n > 0 ? fds : nullptr, n, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
  (void)take_wake(ready > 0 && wake_slot < n && fds[wake_slot].revents != 0);
}

void host_wait(int ms) { host_wait_until(host_epoch_ms() + std::max(ms, 0)); }

void* host_block_alloc(uint32_t bytes) {
  host_state& s = state();
  if (bytes > budget() || s.held > budget() - bytes) return nullptr;
  void* block = calloc(bytes == 0 ? 1 : bytes, 1);
  if (block == nullptr) return nullptr;
  s.blocks[block] = bytes;
  s.held += bytes;
  return block;
}

bool host_block_free(void* block) {
  host_state& s = state();
  auto it = s.blocks.find(block);
  if (it == s.blocks.end()) return false;
  s.held -= it->second;
  s.blocks.erase(it);
  free(block);
  return true;
}

uint32_t host_block_largest() {
  uint32_t b = budget();
  return state().held >= b ? 0 : b - state().held;
}

void host_reset_memory_budget() { state().budget_read = false; }

std::optional<std::string> host_getenv(std::string_view name) {
  const char* v = getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string host_current_dir() {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size()) == nullptr) return ".";
  return std::string(buf.data());
}

bool host_setenv(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

host_descriptor host_descriptor_kind(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return host_descriptor::closed;
  if (S_ISSOCK(st.st_mode)) return host_descriptor::socket;
  if (isatty(fd) == 1) return host_descriptor::terminal;
  return host_descriptor::other;
}

void host_exit(int code) {
  if (state().exit_hook != nullptr) state().exit_hook(code);
  std::exit(code);
}

void host_set_exit_hook(host_exit_hook hook) { state().exit_hook = hook; }

void host_set_local_screen_writer(host_local_writer writer) { state().local_writer = writer; }

void host_local_screen_write(std::string_view text) {
  if (state().local_writer != nullptr) {
    state().local_writer(text);
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}
