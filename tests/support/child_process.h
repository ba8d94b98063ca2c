// The one way test code signals and waits for a process it started: the
// suites, the benchmarks and the fuzz targets all link it, and none of them
// calls kill(), killpg() or waitpid() itself (a ctest, no_direct_signals,
// finds any such call outside this module).
//
// Why: a process id of -1 from a failed fork() or forkpty() handed to
// kill() signals every process the user may signal (as root, the whole
// machine), 0 signals the test's own process group, and waitpid() with -1
// or 0 reaps any child. Every function here refuses an id of 1 or below:
// it says so on standard error and touches nothing. A signal goes only to a
// descendant of this process, so that a stale or made-up id cannot reach
// anybody else's process.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

// Sends `sig` to `pid`, which this process started (its child, or a child
// of that child). False, with nothing sent, when the id is refused or the
// process is not a descendant; false too when kill() fails.
bool signal_child(pid_t pid, int sig);

// Sends `sig` to the whole process group of `leader`: a child that made its
// own session (setsid() in the child, as forkpty() does) and whose id is
// above 1. False, with nothing sent, for any other process.
bool signal_child_group(pid_t leader, int sig);

// Waits up to `timeout_ms` (0: only looks) for the child `pid` to end and
// reaps it: true, with its wait status in `status` and its resource usage
// in `usage` when given. False while it still runs, when it is not a child
// of this process, or when the id is refused.
bool wait_child(pid_t pid, int timeout_ms, int* status = nullptr, rusage* usage = nullptr);

// Waits up to `timeout_ms` for the child to end; then kills it (its whole
// session first when `session`, for programs that run the real one as their
// own child) and reaps it, waiting a bounded time for that too. The exit
// code, or -1 when it ended by a signal, had to be killed, could not be
// reaped, or the id is refused.
int end_child(pid_t pid, int timeout_ms, bool session = false);

// A wait status's exit code, or -1 when the process ended by a signal.
int exit_code_of(int status);
