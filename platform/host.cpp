// The host layer on Linux, its files: DOS names onto host paths, DOS handles
// onto file descriptors, errno onto DOS error codes, and the failure seam of
// the tests. The clock and waits, the memory blocks and the process are
// host_clock.cpp, host_memory.cpp and host_process.cpp; the contract of all
// four is platform/host.h.

#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int first_handle = 5;  // DOS gives handles from 5 once 0..4 are taken
constexpr int handle_slots = 64;

struct fail_seam {
  int count = 0;
  uint16_t error = 0;
  bool lasting = false;
};

struct host_state {
  int fds[handle_slots];
  uint16_t last_error = 0;
  int last_cause = 0;  // errno or host_cause_*; 0 after a seam failure
  bool last_lasting = false;
  fail_seam fail[3];

  host_state() {
    for (int& fd : fds) fd = -1;
  }
};

host_state& state() {
  static host_state s;
  return s;
}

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
  state().last_cause = 0;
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
    case host_cause_device:
    case host_cause_foreign_link:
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

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The words of the causes a sysop meets on a BBS disk; strerror's for the
// rest.
std::string words_of_errno(int err) {
  switch (err) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the file system is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case EFBIG: return "the file is too large";
    case ENOENT: return "no such file";
    case ENOTDIR: return "no such directory";
    case EISDIR: return "a directory, not a file";
    case EIO: return "an input/output error of the device";
    case host_cause_device: return "a terminal or device, not a file";
    case host_cause_foreign_link: return "a symbolic link of another user, not followed for writing";
    default: return lower_case(strerror(err));
  }
}

std::string words_of_dos_error(uint16_t code) {
  switch (code) {
    case dos_error_file_not_found: return "no such file";
    case dos_error_path_not_found: return "no such directory";
    case dos_error_too_many_files: return "too many open files";
    case dos_error_access_denied: return "access denied";
    case dos_error_sharing:
    case dos_error_lock: return "the file is locked by another program";
    default: return "a failure of the device (DOS error " + std::to_string(code) + ")";
  }
}

// What an opened descriptor may be: never a directory, a FIFO or a socket
// (reading one would wait on another program), and only a regular file
// when the caller asks for one. 0, or the errno to refuse it with.
// A terminal or other device (a pty, a stopped serial printer) would hold
// a read or write for as long as its other side likes: refused, save the
// null device, which never waits and holds nothing.
int check_file_kind(int fd, bool regular_only) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || regular_only) return EACCES;
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return 0;
  return host_cause_device;  // block devices too: nothing of ours is one
}

// Opens without blocking (a FIFO would wait for a writer), checks the kind
// of file, then makes the descriptor blocking again. -1 with errno set.
// O_NOCTTY: a terminal named as a file never becomes the door's own. The
// kind check's own causes come back as errno's negative stand-ins.
int open_checked(const std::string& path, int flags, bool regular_only, mode_t mode = 0) {
  if ((flags & O_ACCMODE) != O_RDONLY) {
    if (int err = host_check_write_link(path); err != 0) {
      errno = err;
      return -1;
    }
  }
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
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

}  // namespace

uint16_t host_dos_error_of_errno(int err) {
  state().last_cause = err;
  switch (err) {
    case host_cause_device:
    case host_cause_foreign_link: return dos_error_access_denied;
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

int host_last_cause() { return state().last_cause; }

bool host_is_device(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  struct stat st {};
  if (stat(host_path(dos_name).c_str(), &st) != 0) return false;
  return (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && st.st_rdev != makedev(1, 3);
}

std::string host_last_error_words() {
  const int cause = state().last_cause;
  return cause != 0 ? words_of_errno(cause) : words_of_dos_error(state().last_error);
}

int host_check_write_link(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
  if (link.st_uid == geteuid()) return 0;
  struct stat target {};
  if (stat(path.c_str(), &target) == 0 && target.st_uid == link.st_uid) return 0;
  // A dangling link of another user is not followed either: it would
  // create its target wherever that user chose.
  (void)fail_with_errno(host_cause_foreign_link);
  return host_cause_foreign_link;
}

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
    if (n < 0) {
      // A short write keeps its cause too, for the report of the loss.
      (void)fail_with_errno(errno);
      return done > 0 ? done : -1;
    }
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

int host_truncate(int handle, int64_t length) {
  int fd = fd_of(handle);
  if (fd < 0) {
    state().last_error = 6;
    return -1;
  }
  int rc;
  do {
    rc = ftruncate(fd, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : -1;  // the failure of the write stays the one to tell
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
