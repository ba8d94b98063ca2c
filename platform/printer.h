// The printer port, as the BIOS printer service gave it: characters handed
// to printer port n (counted from 1) reach /dev/lp<n-1>, or the file or
// device that PRNDEV names. A printer that cannot be opened, refuses a
// write or takes more than a few seconds reports a time-out, as the BIOS
// did. Owns the open descriptor of the printer; knows nothing of the log.
#pragma once

#include <string_view>

// Sends the bytes to printer port `port` (1 = the first). False on a
// time-out: the bytes not yet taken are lost, and the next call opens the
// printer afresh.
[[nodiscard]] bool host_print(int port, std::string_view bytes);
// Closes the printer, so that a changed PRNDEV is read again (tests).
void host_printer_close();
