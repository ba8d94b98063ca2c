/* The floor of the door's start: a plain C program that does the least any
   door must do before its first prompt. It opens and reads each file named
   after the first argument (the drop file, the board's configuration, the
   game's configuration, the user record, the opening screen), then writes
   the file named first (the bytes of the door's first screen, up to its
   prompt) to the caller's socket, descriptor 3, and waits there until the
   caller goes. start_bench times it beside the door. */
#include <fcntl.h>
#include <unistd.h>

static char buffer[65536];

int main(int argc, char** argv) {
  int i;
  int fd;
  ssize_t n;
  if (argc < 2) return 2;
  for (i = 2; i < argc; ++i) {
    fd = open(argv[i], O_RDONLY);
    if (fd < 0) return 1;
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
  fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    if (write(3, buffer, (size_t)n) != n) return 1;
  }
  close(fd);
  while (read(3, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
