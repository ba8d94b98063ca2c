// Which terminal a descriptor really is. A descriptor opened through
// /dev/tty (or /dev/console) reports that alias's own device number, not
// the terminal behind it, so comparing fstat() numbers takes one terminal
// for two; these look through the alias to the real device and the
// session it belongs to.
#pragma once

#include <sys/types.h>

// The device number of the terminal behind `fd`, seen through /dev/tty and
// /dev/console; 0 when `fd` is no terminal or its device cannot be told.
[[nodiscard]] dev_t host_terminal_device(int fd);

// The session that `fd` is the controlling terminal of, as tcgetsid()
// gives it; -1 when `fd` is no terminal or controls no session of ours.
// Unlike tcgetsid() it does not take an answer the kernel did not give:
// some emulators (qemu-user) run TIOCGSID but never copy its result back,
// and then the session comes from the terminal's foreground process group.
[[nodiscard]] pid_t host_terminal_session(int fd);

// True when both descriptors are one and the same terminal.
[[nodiscard]] bool host_same_terminal(int a, int b);

// True when `fd` is this process's controlling terminal, however it was
// opened (/dev/tty, its /dev/pts path, or inherited).
[[nodiscard]] bool host_is_controlling_terminal(int fd);
