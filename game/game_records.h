// The game's own records in the current directory: the play list of 36-byte
// records that keeps the once-a-day rule, the lock file whose existence
// closes the vault, and the winner file of colour-coded lines for a
// bulletin. Holds no state between calls; every file is opened for one
// operation, because other nodes share them. The game flow decides when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view records_play_list_name = "TMBLER.DAT";
inline constexpr std::string_view records_lock_file_name = "TMBLER.LCK";
inline constexpr uint16_t records_per_buffer = 5;
inline constexpr uint16_t records_play_size = 36;  // length byte + 35 characters
inline constexpr std::size_t records_name_max = 25;

// True when the play list holds a record of today for this caller (names
// compared on their first 25 characters, a-z upper-cased). False when the
// play list is missing or cannot be opened.
[[nodiscard]] bool played_today(std::string_view name);

// Gives the caller's record today's date, adding one when there is none.
// Writes nothing when the play list cannot be opened; a short write is lost
// without a report.
void record_play(std::string_view name);

// Replaces the lock file with its one line, "Vault Locked at HH:MM". A
// failure stops the run with a run-time error.
void write_lock_file();

// Adds the winner's line to the winner file, creating it (with an empty
// first line) when missing. False, with nothing written, when a new file
// would be needed but the caller is being dropped: the game then says
// goodbye. An empty winner-file name keeps no winner file (true). A failure
// stops the run with a run-time error.
[[nodiscard]] bool append_winner_line(std::string_view name);
