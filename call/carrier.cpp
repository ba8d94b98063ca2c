// The carrier check. A caller on the line has the carrier the driver
// reports; a hang-up signal (the caller's terminal closed, or SIGTERM from
// the BBS) counts as the carrier gone at once for every kind of caller, the
// sysop at the local keyboard included.
#include "call/carrier.h"

#include "comm/serial_input.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "files/helpers.h"
#include "files/waiting.h"
#include "line/line.h"
#include "line/signals.h"
#include "output/output.h"

namespace {

bool carrier_lost() { return host_caller_gone() || (!door_run.local_caller && !carrier_present()); }

}  // namespace

void check_carrier() {
  if (carrier.checking) return;
  carrier.checking = true;
  if (!door_run.dump_user && door_run.logoff_state != logoff_done && carrier_lost()) {
    // A modem's carrier may come back after a glitch; a socket or a pty
    // that reported end of file or a reset never does: the drop is now.
    if (!host_caller_gone() && host_line_kind_now() == host_line_kind::serial) delay_ms(1000);
    if (carrier_lost()) {
      if (!door_run.local_caller && (door_run.run_mode == '-' || door_run.run_mode == 'N')) {
        newline();
        make_log_entry("Carrier Lost ...", true);
      }
      door_run.dump_user = true;
    }
  }
  carrier.checking = false;
}
