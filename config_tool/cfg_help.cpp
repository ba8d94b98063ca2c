// The texts of tmblcfg --help and --version.
#include "config_tool/cfg_help.h"

namespace {

// The adjacent literals join into one string, so each line needs its own \n. The doubled
// backslashes in the printf example reach the screen as a plain \n, which the user's shell command
// then turns into an Enter.
constexpr std::string_view help_text =
    "Usage: tmblcfg\n"
    "  or:  tmblcfg --help\n"
    "  or:  tmblcfg --version\n"
    "Ask the eleven settings of the Tumbler door game and write its configuration\n"
    "file (TMBLER.CNF, or the name given as the first answer) in the current\n"
    "directory. Enter takes the default that a question shows. With standard input\n"
    "not a terminal the answers are read as plain lines, so that a script can give\n"
    "them: printf '\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n' | tmblcfg writes all the defaults.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 after a save or a declined save (\"Aborted!\"); 1 when the input\n"
    "ends before the last answer, and 130 after Ctrl-C (nothing is written then);\n"
    "N after \"I/O error N on file NAME\".\n"
    "\n"
    "Full documentation: man tmblcfg\n";

}  // namespace

// Matches the whole argument, case included: "--Help", "--help=x" or an empty argument gets no
// reply.
std::optional<std::string> cfg_help_reply(std::string_view first_argument) {
  if (first_argument == "--help") return std::string(help_text);
  // TUMBLER_VERSION must be a macro that expands to a string literal, because it is joined to its
  // neighbours at compile time; a bare number or a variable would not build.
  if (first_argument == "--version") return std::string("tmblcfg (Tumbler) " TUMBLER_VERSION "\n");
  return std::nullopt;
}
