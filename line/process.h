// Programs the door starts and the directory it works in: the sysop's
// command processor run on the sysop's terminal (the DOS shell), and the
// change back to the door's own directory afterwards. No state of its own;
// the terminal's suspend and resume are the console's, what the door logs
// and shows around the shell is the sysop actions'.
#pragma once

#include <string>
#include <string_view>

// The program the shell key runs: `comspec` when it is not empty, else the
// environment's SHELL, else /bin/sh. A name with a separator is a DOS name
// (host_path); a bare name is looked up on PATH.
[[nodiscard]] std::string host_shell_program(std::string_view comspec);

// Runs `program` with no arguments and waits for it to end, however long
// that takes. The sysop's terminal is put in its normal mode for it and
// taken back (and redrawn) afterwards. The program gets standard input,
// output and error (or /dev/null for them when there is no sysop's terminal,
// so that it never talks to the caller's line) and no other descriptor,
// and the signals in their default handling. Its exit status (128 + the
// signal when a signal ended it), or -1 when it could not be started.
[[nodiscard]] int host_run_program(std::string_view program);

// Makes the DOS name the current directory; false when it cannot.
[[nodiscard]] bool host_change_dir(std::string_view dos_name);
