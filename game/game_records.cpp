// The play list, the lock file and the winner file.
#include "game/game_records.h"

#include <algorithm>
#include <array>
#include <string>

#include "state/door_state.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "files/recfile.h"
#include "files/text_file.h"
#include "game/game_config.h"
#include "platform/safe_replace.h"

namespace {

constexpr std::size_t record_text_max = 35;
constexpr std::size_t date_length = 8;  // MM-DD-YY
constexpr std::size_t name_start = 9;   // after the date and its comma

using play_record = std::array<uint8_t, records_play_size>;

// The caller as the play list knows him: the first 25 characters, a-z
// upper-cased. Trailing blanks go too, because the stored names are
// compared after theirs are trimmed: a name whose 25th character is a blank
// would otherwise never be found, and could play every day.
std::string play_list_key(std::string_view name) {
  std::string key(name.substr(0, records_name_max));
  upcase_text(key);
  trim_right(key);
  return key;
}

// The record's text; a length byte above 35 counts as 35.
std::string record_text(const play_record& record) {
  std::size_t length = std::min<std::size_t>(record[0], record_text_max);
  return std::string(reinterpret_cast<const char*>(record.data() + 1), length);
}

// The characters from the tenth on, at most `max` of them.
std::string name_part(const std::string& text, std::size_t max) {
  return text.size() > name_start ? text.substr(name_start, max) : std::string();
}

// Opens the play list at its first record, locked (shared to read it,
// exclusive to change it) until it is closed; false (and closed) when it
// cannot be opened.
bool open_play_list(recfile& file, bool exclusive) {
  recfile_open(file, records_play_list_name, records_per_buffer, records_play_size);
  if (recfile_failed()) {
    recfile_close(file);
    return false;
  }
  recfile_lock(file, exclusive);
  recfile_seek(file, 0);
  return true;
}

// Reads on until the caller's record has been read (true) or the file ends.
bool find_caller(recfile& file, const std::string& key) {
  while (!recfile_eof(file)) {
    play_record record{};
    recfile_read(file, record.data());
    std::string who = name_part(record_text(record), records_name_max);
    trim_right(who);
    upcase_text(who);
    if (who == key) return true;
  }
  return false;
}

play_record today_record(const std::string& key) {
  std::string text = pad_text(date_text() + "," + key, static_cast<int>(record_text_max));
  play_record record{};
  record[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + 1);
  return record;
}

std::string winner_line(std::string_view name) {
  return "@X0E" + std::string(name) + " @X0Cbroke the vault at@X0E " + time_text() + " @X0Con @X0E" +
         date_text() + "@X0C.";
}

}  // namespace

bool played_today(std::string_view name) {
  std::string key = play_list_key(name);
  if (!file_exists(records_play_list_name)) return false;
  recfile file;
  if (!open_play_list(file, false)) return false;
  std::string today = date_text();
  bool found = false;
  // The whole file is read: two nodes may have added the same caller.
  while (!recfile_eof(file)) {
    play_record record{};
    recfile_read(file, record.data());
    std::string text = record_text(record);
    trim_right(text);
    if (text.substr(0, date_length) != today) continue;
    std::string who = name_part(text, record_text_max);
    upcase_text(who);
    if (who == key) found = true;
  }
  recfile_close(file);
  return found;
}

void record_play(std::string_view name) {
  std::string key = play_list_key(name);
  // Created without emptying: another node may have just made it.
  if (!file_exists(records_play_list_name)) create_missing_file(records_play_list_name);
  recfile file;
  // One step under the lock, from the search to the write: two nodes can
  // never both decide that the caller has no record.
  if (!open_play_list(file, true)) return;
  // Found: step back so that the write replaces it; else the write appends
  // (over a last record cut short, which was never counted).
  const bool found = find_caller(file, key);
  // A scan cut short by a caller gone long since knows nothing of the
  // records it did not read: writing would add a second record, or land
  // on another caller's.
  if (file.cut) {
    recfile_close(file);
    return;
  }
  if (found) recfile_seek(file, recfile_position(file) - 1);
  play_record record = today_record(key);
  recfile_write(file, record.data());
  recfile_flush(file);
  recfile_close(file);
}

void write_lock_file() {
  dos_set_current_name(records_lock_file_name);
  int err = host_replace_file(dos_file.current_name, "Vault Locked at " + time_text() + "\r\n");
  if (err != 0) run_time_error(config_io_error(err, true));
}

bool append_winner_line(std::string_view name) {
  std::string file_name = game_config.winner_file;
  trim_right(file_name);
  if (file_name.empty()) return true;
  const std::string line = winner_line(name);
  if (!file_exists(file_name)) {
    if (door_run.dump_user) return false;
    // A new file appears whole, with its empty first line, or not at all;
    // when another node made it first, the line is appended to that one.
    dos_set_current_name(file_name);
    bool existed = false;
    int err = host_create_whole_file(dos_file.current_name, "\r\n" + line + "\r\n", &existed);
    if (err != 0) {
      dos_report(static_cast<uint16_t>(err), dos_op_creat);
      run_time_error(config_io_error(err, true));
    }
    if (!existed) return true;
  }
  text_file file;
  assign_text(file, file_name);
  uint16_t io = text_append(file);
  if (io != 0) run_time_error(config_text_open_error(io, true));
  (void)text_write_line(file, line);
  (void)text_close(file);
  if (file.write_failed) run_time_error(config_error_disk_write);
  return true;
}
