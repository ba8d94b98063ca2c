// The door program's answers to --help and --version, in the usual GNU
// form, for a sysop at a shell prompt. A BBS never passes these words, so
// they are looked for only as the first argument, where a BBS puts the
// configuration file; every other command line goes to the door untouched.
// No state; the caller of door_help_reply prints the text and exits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exit code of a command line the door cannot run with.
inline constexpr int door_usage_exit_code = 2;

// The text to print for `first_argument` ("--help" or "--version"); none
// for anything else, which then starts the door as usual.
std::optional<std::string> door_help_reply(std::string_view first_argument);

// For a command line that no BBS would give and that cannot start a run
// (fewer than two arguments, one without BBSDEV_DRP set, "-h", "local" in
// the wrong case): the lines
// for standard error, ending in a newline. None for a command line the
// door runs with. `arguments` leaves the program's name out.
std::optional<std::string> door_usage_error(const std::vector<std::string>& arguments);
