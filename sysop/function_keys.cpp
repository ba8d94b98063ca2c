// Stand-in of the sysop's key table: the scan code has already been read
// off the keyboard by the caller, so dropping it here loses nothing else.
#include "sysop/function_keys.h"

void sysop_function_key(uint8_t) {}
