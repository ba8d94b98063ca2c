// The suites under emulation: the cross check builds them for another
// architecture and runs them under qemu-user, whose path OST_EMULATOR
// names (ctest sets it in a cross build). A program of this build that a
// test starts must then run under the emulator as well, which no kernel
// here does by itself; and a few tests cannot be true under it, for faults
// of the emulator's own: they are named in one list with the reason, and
// skipped (saying why) only there.
#pragma once

#include <string>
#include <vector>

// The emulator's path under emulation; empty on the machine's own
// architecture.
std::string emulator();

// True when `path` is a program of the architecture this test program was
// built for (an ELF file of its machine and class).
bool is_own_architecture(const std::string& path);

// The argument vector that runs `argv` (its program first): with the
// emulator in front where the program is of this build's architecture and
// an emulator is set, unchanged otherwise.
std::vector<std::string> emulated_argv(std::vector<std::string> argv);

// `path` quoted for /bin/sh, the emulator in front where it needs one.
std::string emulated_command(const std::string& path);

// True when process `pid`, whose /proc/PID/stat names `stat_name`, runs the
// program called `name`: by that name, or under emulation the emulator
// running it (whose command line's second word names it).
bool process_runs(int pid, const std::string& stat_name, const std::string& name);

// The reason the emulator cannot run the current test truly, or nullptr:
// always nullptr outside emulation.
const char* emulation_cannot_run_this_test();

// At the top of a test in the list: skips it under emulation, saying why.
#define OST_SKIP_WHERE_EMULATION_FAILS()                                   \
  do {                                                                     \
    if (const char* ost_reason = emulation_cannot_run_this_test())         \
      GTEST_SKIP() << "under emulation: " << ost_reason;                   \
  } while (false)
