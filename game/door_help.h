// The door program's answers to --help and --version, in the usual GNU
// form, for a sysop at a shell prompt. A BBS never passes these words, so
// they are looked for only as the first argument, where a BBS puts the
// configuration file; every other command line goes to the door untouched.
// No state; the caller of door_help_reply prints the text and exits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text to print for `first_argument` ("--help" or "--version"); none
// for anything else, which then starts the door as usual.
std::optional<std::string> door_help_reply(std::string_view first_argument);
