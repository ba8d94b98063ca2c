// Plain writes to the program's standard output, for the answers to --help
// and --version, which a shell script may read or pipe, and to standard
// error, for the usage and the reports a BBS keeps in its own log. Owns no
// state; the door's screens go through the console, never through here.
#pragma once

#include <string_view>

// Writes the whole text; a closed or full output drops the rest quietly,
// because there is nobody left to tell.
void host_standard_output_write(std::string_view text);

// The same on standard error.
void host_standard_error_write(std::string_view text);

// True when both descriptors are open on one and the same file, pipe,
// socket or terminal (a terminal seen through /dev/tty included).
[[nodiscard]] bool host_same_open_file(int a, int b);
