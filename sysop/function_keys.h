// The sysop's function keys, cursor keys and Alt keys, handed over by the
// key reader and the output writer after the 0 of an extended local key.
// Stand-in until the key table arrives: the code is taken and dropped.
#pragma once

#include <cstdint>

// `code` is the second code (the scan code) of an extended local key.
void sysop_function_key(uint8_t code);
