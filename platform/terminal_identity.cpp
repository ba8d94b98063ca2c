// Which terminal a descriptor really is: the kernel's own answer for the
// device behind an alias (TIOCGDEV), the controlling terminal's number from
// /proc where that is not there, and the session a terminal controls.
#include "platform/terminal_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// A device number in the kernel's 32-bit encoding (TIOCGDEV, tty_nr):
// minor's low byte, major, then minor's high bits.
dev_t from_kernel_encoding(unsigned long long number) {
  const unsigned int major_part = static_cast<unsigned int>((number >> 8) & 0xfffu);
  const unsigned int minor_part = static_cast<unsigned int>((number & 0xffu) | ((number >> 12) & 0xfff00u));
  return makedev(major_part, minor_part);
}

// The controlling terminal's device number from /proc/self/stat (its
// seventh field); 0 when there is none.
dev_t controlling_terminal_from_proc() {
  std::FILE* f = std::fopen("/proc/self/stat", "re");
  if (f == nullptr) return 0;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The program's name may hold blanks and parentheses: fields follow the last ')'.
  const char* after_name = std::strrchr(text, ')');
  if (after_name == nullptr) return 0;
  char state = 0;
  long parent = 0, group = 0, session = 0;
  long long tty = 0;
  if (std::sscanf(after_name + 1, " %c %ld %ld %ld %lld", &state, &parent, &group, &session, &tty) != 5 ||
      tty <= 0) {
    return 0;
  }
  return from_kernel_encoding(static_cast<unsigned long long>(tty));
}

bool is_alias(dev_t device) {
  return device == makedev(5, 0) || device == makedev(5, 1);  // /dev/tty, /dev/console
}

}  // namespace

pid_t host_terminal_session(int fd) {
  int session = -1;  // an answer the kernel must overwrite
  if (ioctl(fd, TIOCGSID, &session) == 0 && session > 0) return session;
  if (isatty(fd) != 1) return -1;
  const pid_t group = tcgetpgrp(fd);
  return group > 0 ? getsid(group) : -1;
}

dev_t host_terminal_device(int fd) {
  if (fd < 0 || !isatty(fd)) return 0;
  unsigned int real = 0;
  if (ioctl(fd, TIOCGDEV, &real) == 0 && real != 0) return from_kernel_encoding(real);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  if (!is_alias(st.st_rdev)) return st.st_rdev;
  // /dev/tty is whatever terminal controls this process.
  return st.st_rdev == makedev(5, 0) ? controlling_terminal_from_proc() : 0;
}

bool host_same_terminal(int a, int b) {
  if (a < 0 || b < 0 || !isatty(a) || !isatty(b)) return false;
  // A session has one controlling terminal: two descriptors that answer
  // with the same session are that one terminal.
  const pid_t session_a = host_terminal_session(a);
  if (session_a >= 0 && session_a == host_terminal_session(b)) return true;
  const dev_t device_a = host_terminal_device(a);
  return device_a != 0 && device_a == host_terminal_device(b);
}

bool host_is_controlling_terminal(int fd) {
  if (fd < 0 || !isatty(fd)) return false;
  const pid_t session = host_terminal_session(fd);
  if (session >= 0 && session == getsid(0)) return true;
  const dev_t device = host_terminal_device(fd);
  return device != 0 && device == controlling_terminal_from_proc();
}
