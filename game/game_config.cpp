// The game's configuration file, read through the text-file layer and
// written back whole through the host's crash-safe replace.
#include "game/game_config.h"

#include <string_view>

#include "call/carrier.h"
#include "call/write_failure.h"
#include "door/door_run.h"
#include "state/door_state.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/text_file.h"
#include "platform/safe_replace.h"

namespace {

constexpr char lf = 10;
constexpr char cr = 13;
constexpr char ctrl_z = text_eof_char;
constexpr std::size_t number_word_max = 32;
constexpr int first_dos_kept_error = 2;  // file not found ..
constexpr int last_dos_kept_error = 5;   // .. access denied

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The text-file reader gives characters one at a time; one character read
// ahead (after a CR, or the end of a number) can be given back.
struct config_reader {
  text_file file;
  int pushed = -1;
  bool number_missing = false;  // a number was looked for at the end of the file
};

[[noreturn]] void stop_reading(config_reader& r, int code) {
  (void)text_close(r.file);
  run_time_error(code);
}

// The next character, Ctrl-Z at the end of the text. A failed read (which
// the file layer has reported) also looks like the end there; it stops the
// run instead, as half a configuration must not be played with.
char next_char(config_reader& r) {
  if (r.pushed >= 0) {
    char c = static_cast<char>(r.pushed);
    r.pushed = -1;
    return c;
  }
  char c = text_read_char(r.file);
  if (c == ctrl_z && r.file.overlong) {
    (void)text_close(r.file);
    line_too_long(r.file);
  }
  if (c == ctrl_z && !r.file.cut && (r.file.io_result != 0 || dos_file.last_result == -1))
    stop_reading(r, config_error_disk_read);
  return c;
}

void give_back(config_reader& r, char c) { r.pushed = static_cast<unsigned char>(c); }

// One line, of which the first `max` characters are kept; the line end is
// used up (CR LF, CR or LF), a Ctrl-Z is not.
std::string read_text(config_reader& r, std::size_t max) {
  std::string line;
  for (char c = next_char(r); c != ctrl_z; c = next_char(r)) {
    if (c == lf) break;
    if (c == cr) {
      char after = next_char(r);
      if (after != lf) give_back(r, after);
      break;
    }
    if (line.size() < max) line.push_back(c);
  }
  return line;
}

// The next word after any blanks and line ends, read as a number; then the
// rest of the line it stood on is skipped. 0 at the end of the file.
int16_t read_number(config_reader& r) {
  char c = next_char(r);
  while (c != ctrl_z && is_blank(c)) c = next_char(r);
  if (c == ctrl_z) {
    r.number_missing = true;
    return 0;
  }
  std::string word;
  for (;;) {
    word.push_back(c);
    if (word.size() == number_word_max) break;
    c = next_char(r);
    if (is_blank(c)) {
      give_back(r, c);
      break;
    }
  }
  int16_t value = 0;
  if (!parse_int16(word, value)) stop_reading(r, config_error_invalid_number);
  (void)read_text(r, 0);
  return value;
}

// A text as it goes into its line: cut to what is held, and without the
// characters that would end the line or the file early (a winner's name is
// the only value that does not come from this file).
std::string line_text(std::string_view text, std::size_t max) {
  std::string line(text.substr(0, max));
  for (char& c : line) {
    if (c == cr || c == lf || c == ctrl_z) c = ' ';
  }
  return line;
}

std::string config_contents(const game_config_values& v) {
  std::string text;
  auto line = [&text](std::string_view value) {
    text.append(value);
    text.append("\r\n");
  };
  line(line_text(v.comm_driver, config_comm_driver_max));
  line(line_text(v.prize, config_prize_max));
  line(int_text(v.extra_minutes));
  line(int_text(v.max_number));
  line(int_text(v.tries));
  line(line_text(v.winner_file, std::string::npos));
  line(line_text(v.lock_after_win, config_text_max));
  line(line_text(v.help_file, config_text_max));
  line(line_text(v.board_name, config_board_name_max));
  line(line_text(v.give_hints, config_text_max));
  line(line_text(v.last_winner, config_text_max));
  return text;
}

}  // namespace

int config_io_error(int dos_error, bool writing) {
  if (dos_error >= first_dos_kept_error && dos_error <= last_dos_kept_error) return dos_error;
  return writing ? config_error_disk_write : config_error_disk_read;
}

// A reported open leaves 65535 as the I/O result; the file layer keeps the
// DOS error apart.
int config_text_open_error(uint16_t io_result, bool writing) {
  return config_io_error(io_result == 65535 ? dos_file.last_error : io_result, writing);
}

void read_config() {
  config_reader r;
  check_config_not_directory(door_run.config_file);
  assign_text(r.file, door_run.config_file);
  if (uint16_t io = text_reset(r.file); io != 0) {
    note_missing_config();
    run_time_error(config_text_open_error(io, false));
  }
  // Nothing at all would play "between 1 and 1", a win on every entry.
  if (text_eof(r.file) && !r.file.cut) {
    if (r.file.io_result != 0) stop_reading(r, config_error_disk_read);
    (void)text_close(r.file);
    macro_params.macro_param3 = dos_shown_name(door_run.config_file).substr(0, 128);
    error_abort("$3$ is empty: run tmblcfg to make it");
  }
  game_config_values v;
  v.comm_driver = read_text(r, config_comm_driver_max);
  v.prize = read_text(r, config_prize_max);
  v.extra_minutes = read_number(r);
  v.max_number = read_number(r);
  v.tries = read_number(r);
  // A file cut short before its numbers would play a vault of 1 to 1 that
  // 1 1 1 always opens, as an empty one would.
  if (r.number_missing && !r.file.cut) {
    (void)text_close(r.file);
    macro_params.macro_param3 = dos_shown_name(door_run.config_file).substr(0, 128);
    error_abort("$3$ ends before line 5: run tmblcfg to make it");
  }
  v.winner_file = read_text(r, text_line_budget);
  v.lock_after_win = read_text(r, config_text_max);
  v.help_file = read_text(r, config_text_max);
  v.board_name = read_text(r, config_board_name_max);
  v.give_hints = read_text(r, config_text_max);
  v.last_winner = read_text(r, config_text_max);
  (void)text_close(r.file);
  // Half a configuration is never played with: the caller is gone, and the
  // carrier check says so for the steps that follow.
  if (r.file.cut) {
    check_carrier();
    return;
  }
  game_config = v;
  // The winner file is written by the crash-safe create, whose temporary
  // file a killed run may have left in that file's directory.
  std::string winner = v.winner_file;
  trim_right(winner);
  if (!winner.empty()) remove_orphaned_temporaries_beside(winner);
}

void rewrite_config() {
  // The name as the file layer holds it, so that the file read is the one
  // written.
  dos_set_current_name(door_run.config_file);
  int err = host_replace_file(dos_file.current_name, config_contents(game_config));
  // The old file stays whole; the sysop learns why the winner is not in it.
  if (err != 0) report_write_failure(door_run.config_file);
}
