// Crash-safe whole-file replacement on Linux: temporary file, fsync, rename,
// directory fsync; symbolic links followed, mode and owner kept.

#include "platform/safe_replace.h"

#include <fcntl.h>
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

// Writes, flushes and closes `fd`; 0 or an errno. The descriptor is closed
// either way.
int write_and_close(int fd, const std::string& contents) {
  int err = host_take_failure(host_op::write) ? EIO : write_all(fd, contents);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

// Creates a temporary file beside the target under a name nobody else uses.
int create_temporary(const std::string& dir, const std::string& leaf, std::string& temp) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    temp = dir + "/." + leaf + "." + std::to_string(getpid()) + "." + std::to_string(++serial) + ".tmp";
    int fd;
    do {
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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
  if (int err = resolve_target(target); err != 0) return dos_error_for(target.path, err);
  if (int err = check_writable(target); err != 0) return host_dos_error_of_errno(err);
  // Other names of the same file must see the new text too.
  if (target.exists && target.status.st_nlink > 1) return rewrite_in_place(target, contents, step);
  std::string dir = parent_of(target.path);
  std::string temp;
  int fd = create_temporary(dir, leaf_of(target.path), temp);
  if (fd < 0) {
    int err = errno;
    if (target.exists && (err == EACCES || err == EPERM)) return rewrite_in_place(target, contents, step);
    return dos_error_for(target.path, err);
  }
  if (!take_over_identity(fd, target)) {
    close(fd);
    unlink(temp.c_str());
    return rewrite_in_place(target, contents, step);
  }
  step = host_replace_step::write;
  int err = write_and_close(fd, contents);
  if (err == 0 && rename(temp.c_str(), target.path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return host_dos_error_of_errno(err);
  }
  flush_directory(dir);
  return 0;
}

}  // namespace

int host_replace_file(std::string_view dos_name, const std::string& contents,
                      host_replace_step* failed_step) {
  host_replace_step step = host_replace_step::create;
  int result = replace_file(dos_name, contents, step);
  if (failed_step != nullptr) *failed_step = result == 0 ? host_replace_step::none : step;
  return result;
}
