// The write checks through faccessat with the effective user, which is what
// the writes themselves will be judged by.
#include "platform/write_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/host.h"

namespace {

std::string user_name() {
  const uid_t uid = geteuid();
  if (const passwd* p = getpwuid(uid); p != nullptr && p->pw_name != nullptr) return p->pw_name;
  return std::to_string(uid);
}

// strerror's words with a lower-case first letter, to stand inside a line;
// a refusal of rights says whose rights they were.
std::string words_of(int err, std::string_view program) {
  std::string words = std::strerror(err);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  if (err == EACCES || err == EPERM) words += " (" + std::string(program) + " runs as user " + user_name() + ")";
  return words;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string host_write_refusal(std::string_view dos_name, std::string_view program) {
  const std::string path = host_path(dos_name);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? std::string() : words_of(errno, program);
  }
  if (errno != ENOENT) return words_of(errno, program);
  const std::string dir = parent_of(path);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const std::string shown = dir.front() == '/' ? dir : host_current_dir() + (dir == "." ? "" : "/" + dir);
    return "the directory " + shown + " does not exist";
  }
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  return words_of(errno, program);
}
