// The generator's answers to --help and --version, in the usual GNU form.
// Any other arguments are ignored as they always were: the generator takes
// none. No state; main prints the text and exits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text to print for `first_argument` ("--help" or "--version"); none
// for anything else, which then runs the dialogue as usual.
std::optional<std::string> cfg_help_reply(std::string_view first_argument);
