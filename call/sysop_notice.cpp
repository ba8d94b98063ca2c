// The notices, placed by who is at the door's terminal and its line.
#include "call/sysop_notice.h"

#include <string>

#include "console/console.h"
#include "line/line.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "platform/terminal_identity.h"

bool standard_error_is_sysops() {
  if (host_descriptor_kind(2) == host_descriptor::closed || host_line_is_on(2)) return false;
  // The terminal on standard input where the console has let it go (a
  // host's pty made for the caller, or the host's own terminal) or the
  // sysop named another: the caller's, or nobody's the sysop reads.
  if (!host_console_on_standard_streams() && host_same_terminal(2, 0)) return false;
  // The console's own terminal: the sysop reads the screen drawn there,
  // and one that the console has let go to the caller is the caller's.
  if (!host_console_is_console_terminal(2)) return true;
  return host_console_headless() && !host_console_terminal_shared();
}

void sysop_notice(std::string_view line) {
  host_local_screen_write(std::string(line) + "\r\n");
  if (standard_error_is_sysops()) host_standard_error_write(std::string(line) + "\n");
}
