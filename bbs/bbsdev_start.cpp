// Start-up on a host that writes BBSDEV.DRP: the file read strictly, the
// caller's line taken from it as it names it (no guessing), and the
// caller, his character set, screen height and log-off time taken into
// the run. Nothing is written back to the file.
#include <optional>
#include <string>

#include "bbs/bbsdev_drop.h"
#include "bbs/drop_file.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/macro_params.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "platform/terminal_identity.h"
#include "state/door_state.h"
#include "state/serial_state.h"

namespace {

// The door's own limit for a call whose file names no log-off time: the
// same as a game at the sysop's keyboard.
constexpr int16_t own_minutes_allowed = 120;
// PCBoard's page length leaves the screen's last two rows to the "More:"
// question (23 on a screen of 25).
constexpr uint32_t rows_kept_from_page = 2;
constexpr uint32_t page_length_max = 255;
constexpr int standard_input = 0, standard_output = 1, standard_error = 2;

// Standard error is the sysop's (the host's log, or a terminal that is
// neither the caller's nor the console's, where the report shows anyway).
bool standard_error_apart() {
  const host_descriptor kind = host_descriptor_kind(standard_error);
  if (kind == host_descriptor::other) return true;
  return kind == host_descriptor::terminal && !host_same_terminal(standard_error, standard_input) &&
         !host_same_terminal(standard_error, standard_output);
}

// The start stops with one line: in $door.err and on the sysop's screen
// through the fatal report, which tells a caller whose line is known only
// that the door could not start, and on standard error where that is
// apart from the caller's line. The line is outside input: it goes in as
// a macro's value, so that nothing in it is read as a code.
[[noreturn]] void refuse(const std::string& line) {
  if (standard_error_apart()) host_standard_error_write(line + "\n");
  macro_params.macro_param3 = line;
  error_abort("$3$");
}

bool set_comdev(const std::string& value) { return host_setenv("COMDEV", value); }

// A socket's line: telnet, but Synchronet has taken the telnet out of the
// sockets it hands a door.
std::string socket_line(int descriptor) {
  const bool plain = host_getenv("SBBSNODE").has_value() && host_getenv("SBBSCTRL").has_value();
  return (plain ? "fd:" : "telnet:") + std::to_string(descriptor);
}

// The line the file names, as COMDEV; COMDEV already set wins. A line
// the door cannot have is refused, naming the file's line.
void choose_line(const bbsdev_drop& d, bool comdev_set) {
  door_run.local_caller = false;
  serial.com_port = 1;  // COMDEV's port, whose settings always make one
  if (comdev_set) return;
  const std::string prefix = std::string(bbsdev_drop_name) + " line ";
  switch (d.line) {
    case bbsdev_line_kind::local:
      // The sysop at his own keyboard: the console, as with LOCAL.
      door_run.local_caller = true;
      serial.com_port = 0;
      return;
    case bbsdev_line_kind::stdio: {
      const host_descriptor input = host_descriptor_kind(standard_input);
      if (input != host_descriptor::terminal && input != host_descriptor::socket) {
        refuse(prefix + "2: stdio, but standard input is neither a terminal nor a socket");
      }
      if (!set_comdev("stdio")) refuse("Can't set COMDEV for the caller's line");
      return;
    }
    case bbsdev_line_kind::socket: {
      if (host_descriptor_kind(d.descriptor) != host_descriptor::socket) {
        refuse(prefix + "3: descriptor " + std::to_string(d.descriptor) + " is not an open socket");
      }
      if (!set_comdev(socket_line(d.descriptor))) refuse("Can't set COMDEV for the caller's line");
      return;
    }
    case bbsdev_line_kind::hardware:
      if (!set_comdev(d.device)) refuse("Can't set COMDEV for the caller's line");
      return;
  }
}

// A file refused after it has named the caller's line: the report tells
// him there. A local caller is the sysop, who reads the report himself; a
// serial port is not taken over just to say goodbye on it.
void name_line_for_report(const bbsdev_drop& d, bool comdev_set) {
  if (comdev_set) return;
  if (d.line == bbsdev_line_kind::local) {
    door_run.caller_known = true;
    door_run.local_caller = true;
    door_run.caller_on_stdio = false;
  } else if (d.line == bbsdev_line_kind::socket &&
             host_descriptor_kind(d.descriptor) == host_descriptor::socket) {
    (void)set_comdev(socket_line(d.descriptor));
  } else if (d.line == bbsdev_line_kind::hardware) {
    door_run.caller_on_stdio = false;
  }
}

drop_file_caller caller_of(const bbsdev_drop& d, int64_t now) {
  drop_file_caller c;
  c.local = d.line == bbsdev_line_kind::local;
  c.full_name = d.alias;
  c.bbs_name = d.board_name;
  c.sysop_name = d.sysop_name;
  c.security = d.access_level;
  c.minutes_left = bbsdev_minutes_left(d, now).value_or(own_minutes_allowed);
  c.graphics = d.ansi ? 'Y' : 'N';
  if (d.node > 0) c.node = std::to_string(d.node);
  const uint32_t page = d.height > rows_kept_from_page ? d.height - rows_kept_from_page : 0;
  c.page_length = static_cast<int16_t>(page > page_length_max ? page_length_max : page);
  return c;
}

}  // namespace

void read_bbsdev_drop() {
  if (drop_file.path.size() > host_path_max) {
    error_abort("Exchange file name longer than " + std::to_string(host_path_max) + " characters");
  }
  const std::string text = drop_file_read(drop_file.path);
  const int64_t now = host_epoch_ms() / 1000;
  bbsdev_drop d;
  const std::string refusal = bbsdev_parse(text, now, d);
  const std::optional<std::string> comdev = host_getenv("COMDEV");
  const bool comdev_set = comdev && !comdev->empty();
  if (!refusal.empty()) {
    if (d.line_known) name_line_for_report(d, comdev_set);
    refuse(refusal);
  }
  choose_line(d, comdev_set);
  door_run.caller_known = true;
  // The character set the file names, in place of OSTUTF8.
  if (!host_setenv("OSTUTF8", d.utf8 ? "ON" : "OFF")) refuse("Can't set OSTUTF8 for the caller's line");
  // The sysop's display beside the caller's on the door's own terminal:
  // never beside a caller on standard input or a socket (that terminal is
  // the caller's or the host's), and never where the file says N. A local
  // caller's console is his own screen. The start lets the terminal go
  // (or keeps a terminal the sysop named) once the file is read.
  door_run.sysop_display_kept = d.line == bbsdev_line_kind::local ||
                                (d.line == bbsdev_line_kind::hardware && d.sysop_display);
  drop_file_take_caller(caller_of(d, now), door_run.local_caller ? "Local" : "");
}
