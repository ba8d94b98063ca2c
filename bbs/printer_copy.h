// The printer copy: texts sent to the printer port that PCBOARD.DAT names,
// either because the sysop switched the copy of all output on or because
// PCBOARD.SYS asks for the caller log on paper. Owns the copy's switch; the
// port itself is the host layer's.
#pragma once

#include <string_view>

struct printer_copy_state {
  bool on = false;  // every emitted text also goes to the printer
};

inline printer_copy_state printer_copy;

// Sends the text to the printer port of PCBOARD.DAT (0 = none). A printer
// that times out ends the printing: the rest of the text is lost, and the
// PCBOARD.SYS printer flag and the printer copy are switched off.
void print_text(std::string_view text);
