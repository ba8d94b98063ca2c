// The caller's record in PCBoard's USERS file: read once at start-up (with
// the security level lowered after the registration expired), written back
// whole once at the normal end of the run, the day's download room, and
// the record's dates and byte counts as the screens show them.
// State is the image in state/user_state.h; the file's path is line 29 of
// PCBOARD.DAT. Only the caller's own record is ever read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the record named by PCBOARD.SYS into user, and sets full_name (in
// remote mode), security_level and current_conference. Every failure ends
// the run: missing file (9999), record beyond the end, short record.
void load_user();

// Writes the record back to where it was read from. Unless EXTCONF is ON,
// a conference of 40 or more is put back to 0 first, here and in
// PCBOARD.SYS. Every failure ends the run.
void save_user();

// Kilobytes the caller may still download today, 0 .. 65535.
[[nodiscard]] uint16_t download_k_left();

// A YYMMDD field of the caller's record shown as MM-DD-YY.
[[nodiscard]] std::string user_date(size_t offset);
// An MBF double byte count of the caller's record in kilobytes, at most 8
// characters: a damaged record's negative count would give nine.
[[nodiscard]] std::string user_kilobytes(size_t offset);
