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
#include "platform/host.h"
#include "platform/safe_replace.h"
#include "call/write_failure.h"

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
  return "@X0E" + winner_name_text(name) + " @X0Cbroke the vault at@X0E " + time_text() + " @X0Con @X0E" +
         date_text() + "@X0C.";
}

// The end of an open play list whose record could not be written goes back
// to where it was, so that no torn record is left at its end.
void write_record_or_cut_back(recfile& file, const play_record& record, int64_t old_size) {
  recfile_write(file, record.data());
  recfile_flush(file);
  if (!recfile_failed()) return;
  const std::string cause = host_last_error_words();
  if (old_size >= 0) (void)host_truncate(file.handle, old_size);
  report_write_failure(records_play_list_name, cause);
}

// The bytes of the open play list; the position goes back to its start,
// where the open left it.
int64_t play_list_size(recfile& file) {
  const int64_t size = host_seek(file.handle, 0, host_seek_end);
  (void)host_seek(file.handle, 0, host_seek_start);
  return size;
}

// The play list opened for a change, created when missing; false, with the
// failure reported, when it cannot be.
bool open_play_list_to_change(recfile& file) {
  if (!file_exists(records_play_list_name)) create_missing_file(records_play_list_name);
  if (!open_play_list(file, true)) {
    report_write_failure(records_play_list_name);
    return false;
  }
  return true;
}

}  // namespace

std::string winner_name_text(std::string_view name) {
  std::string text;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      text.push_back(' ');  // a line end would split the winner's line
      continue;
    }
    text.push_back(c);
    // A colour code right behind the "@" or "$" that could begin a code:
    // no display reads a code from here on, and the colour is the one the
    // name stands in already, so the name shows as it is written.
    if (c == '@' || c == '$') text += winner_name_colour;
  }
  return text;
}

play_claim claim_play(std::string_view name) {
  std::string key = play_list_key(name);
  recfile file;
  if (!open_play_list_to_change(file)) return play_claim::failed;
  const int64_t old_size = play_list_size(file);
  // Under the exclusive lock from the search to the write: a second node
  // starting the same caller waits, then finds today's record.
  const std::string today = date_text();
  bool found = false;
  uint64_t at = 0;
  bool played = false;
  while (!recfile_eof(file)) {
    play_record record{};
    recfile_read(file, record.data());
    std::string text = record_text(record);
    trim_right(text);
    std::string who = name_part(text, records_name_max);
    trim_right(who);
    upcase_text(who);
    if (who != key) continue;
    if (text.substr(0, date_length) == today) played = true;
    if (!found) at = recfile_position(file) - 1;
    found = true;
  }
  if (file.cut) {
    recfile_close(file);
    return play_claim::failed;
  }
  if (played) {
    recfile_close(file);
    return play_claim::played_today;
  }
  recfile_seek(file, found ? at : recfile_position(file));
  write_record_or_cut_back(file, today_record(key), found ? -1 : old_size);
  const bool failed = recfile_failed();
  recfile_close(file);
  return failed ? play_claim::failed : play_claim::claimed;
}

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
  recfile file;
  // Created without emptying (another node may have just made it); one
  // step under the lock, from the search to the write: two nodes can never
  // both decide that the caller has no record.
  if (!open_play_list_to_change(file)) return;
  const int64_t old_size = play_list_size(file);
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
  write_record_or_cut_back(file, today_record(key), found ? -1 : old_size);
  recfile_close(file);
}

bool write_lock_file() {
  dos_set_current_name(records_lock_file_name);
  int err = host_replace_file(dos_file.current_name, "Vault Locked at " + time_text() + "\r\n");
  if (err != 0) report_write_failure(records_lock_file_name);
  return err == 0;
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
      report_write_failure(file_name);
      return true;
    }
    if (!existed) return true;
  }
  // A line that cannot be written is left out whole (the append cuts the
  // file back) and named with its cause; the game goes on.
  text_file file;
  assign_text(file, file_name);
  if (text_append(file) != 0) {
    report_write_failure(file_name);
    return true;
  }
  (void)text_write_line(file, line);
  (void)text_close(file);
  if (file.write_failed) report_write_failure(file_name);
  return true;
}
