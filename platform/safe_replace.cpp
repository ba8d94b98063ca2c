// Crash-safe whole files on Linux: an unnamed (O_TMPFILE) or uniquely named
// temporary file, fsync, then a rename over the old file or a link that
// refuses to replace, and a directory fsync; symbolic links followed, mode
// and owner kept; the temporary files of crashed runs removed.

#include "platform/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host.h"
#include "platform/write_all.h"

namespace {

constexpr int max_link_depth = 40;  // as the kernel's own limit for a path
constexpr int max_name_tries = 100;

struct replace_target {
  std::string path;       // the file itself, symbolic links resolved
  bool exists = false;
  struct stat status {};  // of the existing file
};

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing file in a missing directory is a path error, as DOS tells them
// apart: ENOENT alone cannot.
int dos_error_for(const std::string& path, int err) {
  if (err == ENOENT) {
    struct stat st {};
    if (stat(parent_of(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) err = ENOTDIR;
  }
  return host_dos_error_of_errno(err);
}

// Follows symbolic links to the file they finally name, which may not exist
// yet (a dangling link is written through to its target). 0 or an errno.
int resolve_target(replace_target& target) {
  for (int depth = 0; depth < max_link_depth; ++depth) {
    if (lstat(target.path.c_str(), &target.status) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(target.status.st_mode)) {
      target.exists = true;
      if (S_ISDIR(target.status.st_mode)) return EISDIR;
      return S_ISREG(target.status.st_mode) ? 0 : EACCES;
    }
    char buffer[4096];
    ssize_t n = readlink(target.path.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == static_cast<ssize_t>(sizeof buffer)) return ENAMETOOLONG;
    std::string link(buffer, static_cast<size_t>(n));
    target.path = link.front() == '/' ? link : parent_of(target.path) + "/" + link;
  }
  return ELOOP;
}

// The whole text, or an errno; the tests' write failures land here too.
int write_contents(int fd, std::string_view contents) {
  return host_take_failure(host_op::write) ? EIO : write_all(fd, contents);
}

// Writes, flushes and closes `fd`; 0 or an errno. The descriptor is closed
// either way.
int write_and_close(int fd, const std::string& contents) {
  int err = write_contents(fd, contents);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

// The temporary names: ".LEAF.PID.N.tmp", so that the next start can tell
// whose a left-over one was.
std::string temporary_name(const std::string& dir, const std::string& leaf) {
  static unsigned serial = 0;
  return dir + "/." + leaf + "." + std::to_string(getpid()) + "." + std::to_string(++serial) + ".tmp";
}

// Creates a temporary file beside the target under a name nobody else uses.
int create_temporary(const std::string& dir, const std::string& leaf, std::string& temp) {
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    temp = temporary_name(dir, leaf);
    int fd;
    do {
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A file in `dir` without a name (O_TMPFILE): a crash while it is written
// leaves nothing behind. -1 with errno where the file system has no such
// files (errno then EOPNOTSUPP, EISDIR or EINVAL) or the directory refuses.
int open_unnamed(const std::string& dir) {
  int fd;
  do {
    fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool no_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT; }

// Gives the complete unnamed file the name `name`; EEXIST when that is
// taken (an existing file is never replaced). 0 or an errno.
int name_unnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Names the unnamed file with a fresh temporary name.
int name_temporary(int fd, const std::string& dir, const std::string& leaf, std::string& temp) {
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    temp = temporary_name(dir, leaf);
    int err = name_unnamed(fd, temp);
    if (err != EEXIST) {
      if (err != 0) temp.clear();
      return err;
    }
  }
  temp.clear();
  return EEXIST;
}

// Gives the temporary file the old file's owner and mode; false when the
// owner cannot be kept (not ours to give away).
bool take_over_identity(int fd, const replace_target& target) {
  if (!target.exists) return true;
  const struct stat& old = target.status;
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  return fchmod(fd, old.st_mode & 07777) == 0;
}

void flush_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // file systems that cannot flush a directory have nothing to flush
  close(fd);
}

// The fallback where the directory or the owner forbid a new file: the old
// file is emptied and written in place, keeping its identity.
int rewrite_in_place(const replace_target& target, const std::string& contents,
                     host_replace_step& step) {
  int fd;
  do {
    fd = open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error_for(target.path, errno);
  step = host_replace_step::write;
  int err = write_and_close(fd, contents);
  return err == 0 ? 0 : host_dos_error_of_errno(err);
}

// A file we may not write stays as it is, as it would for a plain rewrite:
// the directory's permission to rename over it is not enough.
int check_writable(const replace_target& target) {
  if (!target.exists || faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

// The steps of host_replace_file; `step` follows them for its report.
int replace_file(std::string_view dos_name, const std::string& contents, host_replace_step& step) {
  replace_target target;
  target.path = host_path(dos_name);
  if (int err = host_check_write_link(target.path); err != 0) return host_dos_error_of_errno(err);
  if (int err = resolve_target(target); err != 0) return dos_error_for(target.path, err);
  if (int err = check_writable(target); err != 0) return host_dos_error_of_errno(err);
  // Other names of the same file must see the new text too.
  if (target.exists && target.status.st_nlink > 1) return rewrite_in_place(target, contents, step);
  std::string dir = parent_of(target.path);
  const std::string leaf = leaf_of(target.path);
  std::string temp;
  // Unnamed until complete where the file system allows; a named temporary
  // file elsewhere (the next start removes one that a crash left).
  int fd = open_unnamed(dir);
  const bool unnamed = fd >= 0;
  if (!unnamed && no_unnamed_files(errno)) fd = create_temporary(dir, leaf, temp);
  if (fd < 0) {
    int err = errno;
    if (target.exists && (err == EACCES || err == EPERM)) return rewrite_in_place(target, contents, step);
    return dos_error_for(target.path, err);
  }
  if (!take_over_identity(fd, target)) {
    close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    return rewrite_in_place(target, contents, step);
  }
  step = host_replace_step::write;
  int err = write_contents(fd, contents);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (err == 0 && unnamed) err = name_temporary(fd, dir, leaf, temp);
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && rename(temp.c_str(), target.path.c_str()) != 0) err = errno;
  if (err != 0) {
    if (!temp.empty()) unlink(temp.c_str());
    return host_dos_error_of_errno(err);
  }
  flush_directory(dir);
  return 0;
}

// The steps of host_create_whole_file.
int create_whole(std::string_view dos_name, const std::string& contents, bool& existed) {
  const std::string path = host_path(dos_name);
  if (int err = host_check_write_link(path); err != 0) return host_dos_error_of_errno(err);
  const std::string dir = parent_of(path);
  std::string temp;
  int fd = open_unnamed(dir);
  const bool unnamed = fd >= 0;
  if (!unnamed && no_unnamed_files(errno)) fd = create_temporary(dir, leaf_of(path), temp);
  if (fd < 0) return dos_error_for(path, errno);
  int err = write_contents(fd, contents);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (err == 0) {
    if (unnamed) {
      err = name_unnamed(fd, path);
    } else if (link(temp.c_str(), path.c_str()) != 0) {
      err = errno;  // a hard link refuses to replace, as the unnamed file's does
    }
  }
  close(fd);
  if (!temp.empty()) unlink(temp.c_str());
  if (err == EEXIST) {
    existed = true;
    return 0;
  }
  if (err != 0) return dos_error_for(path, err);
  flush_directory(dir);
  return 0;
}

// The process number in a temporary name ".LEAF.PID.N.tmp"; 0 when the
// name is not one of ours.
pid_t temporary_owner(const std::string& name) {
  constexpr std::string_view suffix = ".tmp";
  if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const size_t serial_dot = stem.find_last_of('.');
  if (serial_dot == std::string::npos || serial_dot == 0) return 0;
  const size_t pid_dot = stem.find_last_of('.', serial_dot - 1);
  if (pid_dot == std::string::npos || pid_dot == 0) return 0;
  const std::string serial = stem.substr(serial_dot + 1);
  const std::string pid = stem.substr(pid_dot + 1, serial_dot - pid_dot - 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(serial) || !digits(pid)) return 0;
  return static_cast<pid_t>(std::stol(pid));
}

bool process_gone(pid_t pid) {
  if (pid == getpid()) return true;  // this run has written none yet
  return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

int host_create_whole_file(std::string_view dos_name, const std::string& contents, bool* existed) {
  bool was_there = false;
  int result = create_whole(dos_name, contents, was_there);
  if (existed != nullptr) *existed = was_there;
  return result;
}

int host_remove_orphaned_temporaries(std::string_view dos_dir) {
  const std::string dir = dos_dir.empty() ? "." : host_path(dos_dir);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const pid_t owner = temporary_owner(name);
    if (owner <= 0 || !process_gone(owner)) continue;
    struct stat st {};
    if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dirfd(d), name.c_str(), 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

int host_replace_file(std::string_view dos_name, const std::string& contents,
                      host_replace_step* failed_step) {
  host_replace_step step = host_replace_step::create;
  int result = replace_file(dos_name, contents, step);
  if (failed_step != nullptr) *failed_step = result == 0 ? host_replace_step::none : step;
  return result;
}
