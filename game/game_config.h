// The game's configuration file: eleven plain text lines, one value each,
// read once at start and written back whole after a win. Owns game_config,
// the values in force for the run. The clamps of max_number and tries are the
// game flow's; the runtime reads line 1 for itself at start-up. A file that
// cannot be read or written, or a bad number, stops the run (run_time_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much of each text line is held; a longer line is cut there.
inline constexpr std::size_t config_comm_driver_max = 35;
inline constexpr std::size_t config_prize_max = 62;
inline constexpr std::size_t config_text_max = 35;  // lines 7, 8, 10, 11
// The winner file's name (line 6) is held whole, however long: a name cut
// short would name another file, and the game writes to it.
inline constexpr std::size_t config_board_name_max = 28;

// Classic run-time error numbers the configuration stops with.
inline constexpr int config_error_disk_read = 100;
inline constexpr int config_error_disk_write = 101;
inline constexpr int config_error_invalid_number = 106;

struct game_config_values {
  std::string comm_driver;  // line 1; only the runtime uses it
  std::string prize;
  int16_t extra_minutes = 0;
  int16_t max_number = 0;
  int16_t tries = 0;
  std::string winner_file;
  std::string lock_after_win;  // exactly "Y" turns it on
  std::string help_file;
  std::string board_name;      // carried along, used by nothing
  std::string give_hints;      // exactly "Y" turns it on
  std::string last_winner;     // empty: nobody yet
};

inline game_config_values game_config;

// Fills game_config from the file named by door_run.config_file. Lines end
// with CR LF, CR or LF; a Ctrl-Z ends the file; past the end a number reads
// as 0 and a text as empty. A number is the next word after any blanks and
// line ends (so an empty number line takes the next line's value); a word
// that is not a signed decimal in -32768..32767 stops the run with 106.
// A directory of that name, an empty file and a line past the readers'
// budget each stop the run with an error that says so. When the caller
// has gone (and reads are cut short), the carrier check notes the drop and
// game_config stays as it was. Once the winner file is named, the
// temporary files crashed runs left beside it go (once a run).
void read_config();

// The run-time error that the game's file work stops with. A missing file
// or directory, too many open files and a refused access keep their DOS
// numbers; anything else is a disk read or a disk write error.
[[nodiscard]] int config_io_error(int dos_error, bool writing);
// The same for a text file that did not open, from its I/O result.
[[nodiscard]] int config_text_open_error(uint16_t io_result, bool writing);

// Writes the eleven values back to the same file, replacing it whole so
// that a crash leaves the old file or the new one. A missing file is made
// anew. A failure leaves the old file whole and is reported in words.
void rewrite_config();
