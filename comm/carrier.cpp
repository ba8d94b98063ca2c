// Stand-in of the carrier check: with no serial line there is no carrier to
// lose, so the check keeps only its guard and never drops the caller.
#include "comm/carrier.h"

void check_carrier() {
  if (carrier.checking) return;
  carrier.checking = true;
  carrier.checking = false;
}
