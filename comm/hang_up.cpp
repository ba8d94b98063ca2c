// Stand-in of hang-up and off-hook: no line, nothing to do.
#include "comm/hang_up.h"

void hang_up() {}

void go_off_hook() {}
