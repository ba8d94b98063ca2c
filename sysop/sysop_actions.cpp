// The sysop's actions. The shell runs through the host layer's process
// service; the door waits for it without serving the caller's line, so the
// caller's time goes on but nothing reaches him. The translation table is
// read line by line through the text-file driver, lines cut at 129
// characters, and the first line that fits the caller wins.
#include "sysop/sysop_actions.h"

#include <string>

#include "comm/serial_input.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/pcbsys_state.h"
#include "call/readbas.h"
#include "state/user_state.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "line/process.h"
#include "state/status_state.h"
#include "display/display_file.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"
#include "input/prompts.h"

namespace {

constexpr std::string_view exited_entry = "Sysop exited to DOS at @SYSTIME@";
constexpr std::string_view back_entry = "Sysop back from DOS at @SYSTIME@";
constexpr std::string_view return_hint = "Type EXIT to return to ";
constexpr std::string_view not_started = " Can't start the command processor: ";
constexpr std::string_view lock_out_entry = "Automatic Lock-Out completed!";
constexpr std::string_view dump_entry = "Automatic Disconnect Completed!";
constexpr std::string_view file_question = "Input from what file:";
constexpr std::string_view file_suffix = "(Enter)=none? ";
constexpr std::string_view display_prefix = "DISP-";

void close_input_file() {
  (void)text_close(sysop_actions.input_file);
  sysop_status.input_file_open = false;
}

// The table's translation of answer_word for this caller, or nothing.
std::optional<std::string> find_translation(const std::string& table) {
  text_file t;
  assign_text(t, table);
  if (text_reset(t) != 0) return std::nullopt;
  // The table's comments decide READBAS's too from now on.
  readbas.comment_char = ';';
  std::optional<std::string> found;
  while (!found && !text_eof(t)) {
    std::string line = text_read_line(t, xlat_line_max);
    if (t.io_result != 0) break;
    if (size_t comment = line.find(';'); comment != std::string::npos) line.resize(comment);
    trim_right(line);
    if (line.empty()) continue;
    // Unsigned: a level written above 32767 must not turn negative and let
    // every caller in.
    uint16_t minimum = digits_word(split_word(line));
    std::string word = split_word(line);
    if (user.security_level >= minimum && word == input.answer_word) found = line;
  }
  (void)text_close(t);
  return found;
}

// A "DISP-" translation: the file named next is shown with macros, and
// what follows it is the translation.
std::string show_translation_file(std::string translation) {
  translation.erase(0, display_prefix.size());
  std::string file = split_word(translation);
  DISP_MACFILE(file);
  if (output.line_count >= line_count_stopped) {
    // The pause's own answer must not take the rest of the caller's.
    std::string rest = input.input_line;
    press_enter();
    input.input_line = rest;
  }
  return translation;
}

}  // namespace

void drop_to_dos() {
  full_window();
  clear_window();
  newline();
  newline();
  make_log_entry(exited_entry, true);
  com_drain();
  console_device_write_line();
  console_device_write_line(std::string(return_hint) + door_run.program_name);
  const std::string program = host_shell_program(file_names.comspec);
  const bool started = host_run_program(program) >= 0;
  if (!host_change_dir(door_run.home_dir)) run_time_error(run_time_path_not_found);
  clear_window();
  if (!started) console_device_write_line(std::string(not_started) + program);
  output.line_count = 1;
  newline();
  newline();
  make_log_entry(back_entry, true);
  newline();
  request_redisplay();
}

void lock_out() {
  if (door_run.local_caller) return;
  user.image[user_security] = 0;
  // On a line of its own, not behind the answer being typed.
  if (where_x() > 1) newline();
  make_log_entry(lock_out_entry, true);
  door_run.dump_user = true;
}

void dump_caller() {
  make_log_entry(dump_entry, false);
  display_file("OSTDUMP");
  door_run.dump_user = true;
}

void input_from_file() {
  if (sysop_status.input_file_open) {
    close_input_file();
    return;
  }
  newline();
  prompt(file_question, file_suffix);
  // The question wrote over the line being edited: it is drawn again.
  request_redisplay();
  sysop_actions.missing_input_file.clear();
  if (input.input_line.empty()) return;
  if (file_exists(input.input_line)) {
    assign_text(sysop_actions.input_file, input.input_line);
    sysop_status.input_file_open = text_reset(sysop_actions.input_file) == 0;
  } else {
    sysop_actions.missing_input_file = input.input_line;
  }
  input.input_line.clear();
}

std::optional<uint8_t> input_file_key() {
  text_file& f = sysop_actions.input_file;
  if (door_run.dump_user || text_eof(f)) {
    close_input_file();
    return std::nullopt;
  }
  auto key = static_cast<uint8_t>(text_read_char(f));
  return key == key_drop ? key_none : key;
}

void xlat(std::string_view table_name) {
  next_word();
  std::string table(table_name.substr(0, xlat_table_name_max));
  if (!input.answer_word.empty() && !table.empty()) {
    if (!pcbsys.language.empty() && file_exists(table + pcbsys.language)) table += pcbsys.language;
    std::optional<std::string> translation;
    if (file_exists(table)) translation = find_translation(table);
    if (translation) {
      debug_capture_write_line("[xlat: from=" + input.answer_word + " to=" + *translation + " " +
                               input.input_line + "]");
      input.answer_word = *translation;
      if (input.answer_word.rfind(display_prefix, 0) == 0) {
        input.answer_word = show_translation_file(input.answer_word);
      }
    }
  }
  unget_word();
}
