// The carrier side of dropping a caller: check_carrier notices a lost
// carrier and sets dump_user. Stand-in until the serial line exists: the
// carrier always reads as present. Owns only the check's re-entry guard.
#pragma once

struct carrier_state {
  bool checking = false;  // re-entry guard: the check's message ends a line
};

inline carrier_state carrier;

// Called at every line end, by the key reader, the status line and once at
// start-up. Sets dump_user when the carrier stays away for a second.
void check_carrier();
