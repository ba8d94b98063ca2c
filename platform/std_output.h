// Plain writes to the program's standard output, for the answers to --help
// and --version, which a shell script may read or pipe, and to its standard
// error, for a refusal the host's log keeps. Owns no state; the
// door's screens go through the console, never through here.
#pragma once

#include <string_view>

// Writes the whole text; a closed or full output drops the rest quietly,
// because there is nobody left to tell.
void host_standard_output_write(std::string_view text);

// The same for standard error.
void host_standard_error_write(std::string_view text);
