// The sysop's function keys, cursor keys and Alt keys, handed over by the
// key reader and the output writer after the 0 of an extended local key:
// the switches written back to PCBoard, time changes, chat, the sysop's
// actions, the memory line, the ten typed texts and the status views. No
// state of its own; the views' state is the status line's.
#pragma once

#include <cstdint>

// Scan codes of the keys the table knows.
enum sysop_key : uint8_t {
  sysop_key_alt_i = 23,
  sysop_key_alt_p = 25,
  sysop_key_alt_f = 33,
  sysop_key_alt_x = 45,
  sysop_key_alt_b = 48,
  sysop_key_alt_n = 49,
  sysop_key_alt_m = 50,
  sysop_key_f2 = 60,
  sysop_key_f3 = 61,
  sysop_key_f4 = 62,
  sysop_key_f5 = 63,
  sysop_key_f7 = 65,
  sysop_key_f8 = 66,
  sysop_key_f9 = 67,
  sysop_key_f10 = 68,
  sysop_key_home = 71,
  sysop_key_up = 72,
  sysop_key_pgup = 73,
  sysop_key_down = 80,
  sysop_key_pgdn = 81,
  sysop_key_shift_f1 = 84,
  sysop_key_shift_f10 = 93,
};

// `code` is the second code (the scan code) of an extended local key. Acts
// on it, then redraws the status line: the help view after Home, the areas
// after PgUp, the user view after PgDn, the normal view after any other.
void sysop_function_key(uint8_t code);
