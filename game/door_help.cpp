// The texts of tmbldoor --help and --version.
#include "game/door_help.h"

#include "bbs/drop_file.h"
#include "state/file_names.h"

namespace {

constexpr std::string_view help_text =
    "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]\n"
    "  or:  tmbldoor --help\n"
    "  or:  tmbldoor --version\n"
    "  or:  BBSDEV_DRP=FILE tmbldoor CONFIG_FILE\n"
    "Play Tumbler, a vault-cracking door game, with the caller that a PCBoard-style\n"
    "BBS handed over in SYSTEM_DIR/PCBOARD.SYS, then give the caller back with\n"
    "PCBOARD.SYS and the user record written. Start it in the game's directory.\n"
    "\n"
    "  CONFIG_FILE  the game's configuration file (TMBLER.CNF, written by tmblcfg);\n"
    "               NONE: the door runtime reads no driver line from it\n"
    "  SYSTEM_DIR   PCBoard's system directory (PCBOARD.SYS, PCBOARD.DAT, events);\n"
    "               a DOS name such as C:\\PCB is found through DRIVE_C. On a host\n"
    "               that writes DOOR32.SYS or DOOR.SYS: the directory holding it,\n"
    "               or the file itself (/srv/bbs/drop/node1/door32.sys); the same\n"
    "               for BBSDEV.DRP, which comes first\n"
    "  MODE         run mode, its first letter: - (default) or N keep the caller's\n"
    "               time limit, G logs a drop as automatic; a two-letter mode\n"
    "               ending in G (NG) also turns the More: and Enter pauses off\n"
    "  LOCAL        as the last argument: a game at the sysop's keyboard, as SYSOP,\n"
    "               without PCBOARD.SYS\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: OSTDEBUG, CAPFILE, RETRY_COUNT, COMDEV, COMBASE, COMIRQ, OVCRT,\n"
    "EXTCONF, COMSPEC, DRIVE_X, PRNDEV, OSTMEM, OSTUTF8, OSTSHELL, OSTCONSOLE,\n"
    "BBSDEV_DRP; see tmbldoor(1).\n"
    "  OSTUTF8     ON: the caller's terminal shows UTF-8, not code page 437\n"
    "  OSTSHELL    the DOS shell key F5 only when ON (off by default), and only\n"
    "              on a console of the sysop's own\n"
    "  OSTCONSOLE  the sysop's terminal (/dev/pts/7) for the status rows and keys;\n"
    "              on a DOOR32.SYS, DOOR.SYS or BBSDEV.DRP host the only console\n"
    "  BBSDEV_DRP  the host's BBSDEV.DRP: read before and instead of any other\n"
    "              exchange file; SYSTEM_DIR is then not needed\n"
    "\n"
    "Exit status: 0 after a normal end, 2 for a command line it cannot start with,\n"
    "99 after a fatal error, which is described in $door.err in the game's\n"
    "directory.\n"
    "\n"
    "Full documentation: man tmbldoor\n";

constexpr std::string_view usage_lines =
    "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]\n"
    "Try 'tmbldoor --help' for more information.\n";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The match is exact and case-sensitive: "--HELP" or "--help=x" gets no reply, and door_init then
// receives it like other arguments.
std::optional<std::string> door_help_reply(std::string_view first_argument) {
  // The explicit std::string is needed because a string_view does not convert to one implicitly.
  if (first_argument == "--help") return std::string(help_text);
  if (first_argument == "--version") {
    // TUMBLER_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time. The runtime's version comes from a fresh file_names_state, so no door start-up has to
    // come first.
    return "tmbldoor (Tumbler) " TUMBLER_VERSION "\nOstrel door runtime " + file_names_state{}.version +
           "\n";
  }
  // Not an empty string: main would take that as a reply and exit without starting the game.
  return std::nullopt;
}

std::optional<std::string> door_usage_error(const std::vector<std::string>& arguments) {
  // BBSDEV_DRP names the exchange file: the configuration file is enough.
  const bool enough = arguments.size() >= 2 || (arguments.size() == 1 && bbsdev_drp_in_environment());
  if (!enough || arguments[0] == "-h") return std::string(usage_lines);
  const std::string& last = arguments.back();
  // "local" would quietly start a remote run that waits for a caller
  // nobody handed over.
  if (last != "LOCAL" && equal_ignoring_case(last, "LOCAL")) {
    return "tmbldoor: LOCAL must be in capitals (\"" + last + "\" was given)\n" + std::string(usage_lines);
  }
  return std::nullopt;
}
