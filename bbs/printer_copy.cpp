// The printer copy, switched off by a printer that stops answering.
#include "bbs/printer_copy.h"

#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "platform/printer.h"

void print_text(std::string_view text) {
  if (pcbsetup.printer_port == 0) return;
  if (host_print(pcbsetup.printer_port, text)) return;
  image_set_flag(pcbsys.image, pcbsys_printer_flag, false);
  printer_copy.on = false;
}
