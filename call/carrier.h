// The carrier side of dropping a caller: check_carrier notices a lost
// carrier (the line's, or a hang-up signal) and sets dump_user. Owns only
// the check's re-entry guard; the carrier itself is the serial driver's.
#pragma once

struct carrier_state {
  bool checking = false;  // re-entry guard: the check's message ends a line
};

inline carrier_state carrier;

// Called at every line end, by the key reader, the status line and once at
// start-up. Sets dump_user when the carrier stays away for a second.
void check_carrier();
