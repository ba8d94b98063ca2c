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

// Today's play, checked and claimed in one step under the play list's
// exclusive lock, before the first try: a second node that starts the same
// caller meanwhile finds today's record. `failed` when the record cannot be
// written (reported in words; nothing torn is left) or the caller went
// while the list was read.
enum class play_claim { claimed, played_today, failed };
[[nodiscard]] play_claim claim_play(std::string_view name);

// Gives the caller's record today's date, adding one when there is none.
// Writes nothing when the play list cannot be opened; a failed write is
// cut back out and reported in words.
void record_play(std::string_view name);

// Replaces the lock file with its one line, "Vault Locked at HH:MM". A
// failure is reported in words (false) and the run goes on.
bool write_lock_file();

// A caller's name as the winner file holds it: a colour code behind every
// "@" and "$", so that no display of the file (a BBS's bulletin, the
// door's own) reads a code out of the name, which still shows as written;
// control characters become blanks.
inline constexpr std::string_view winner_name_colour = "@X0E";
[[nodiscard]] std::string winner_name_text(std::string_view name);

// Adds the winner's line to the winner file, creating it (with an empty
// first line) when missing. False, with nothing written, when a new file
// would be needed but the caller is being dropped: the game then says
// goodbye. An empty winner-file name keeps no winner file (true). A failure
// is reported in words, with nothing torn left in the file (true).
[[nodiscard]] bool append_winner_line(std::string_view name);
