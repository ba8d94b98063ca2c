// The file-security check over READBAS's comma fields. Directories are
// compared the way DOS resolves them, without regard to letter case or to
// which separator was written, so that no spelling of a protected
// directory slips past its entry.
#include "display/file_access.h"

#include <algorithm>
#include <string>

#include "call/caller_log.h"
#include "state/door_state.h"
#include "call/readbas.h"
#include "state/user_state.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/paths.h"
#include "input/line_input.h"
#include "output/output.h"
#include "state/output_state.h"
#include "input/prompts.h"

namespace {

constexpr uint16_t list_open_code = 701;
constexpr std::string_view password_question = "$YELLOW$Enter password for ($3$) access: ";
constexpr std::string_view wrong_password_entry = "Incorrect password given for ($4$)";

std::string with_backslashes(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

// The directory of the name as the list writes directories.
std::string list_form_dir(std::string_view name) {
  std::string dir = with_backslashes(dir_part(name));
  upcase_text(dir);
  return dir;
}

struct list_entry {
  std::string dir;
  std::string pattern;
  uint16_t level = 0;
  std::string password;
};

list_entry read_entry() {
  list_entry e;
  e.dir = readbas_dir_field();
  e.pattern = readbas_dir_field();
  e.level = static_cast<uint16_t>(readbas_number_field());
  e.password = readbas_dir_field();
  return e;
}

void refuse(std::string_view text) {
  make_log_entry(text, true);
  pause_if_shown();
}

}  // namespace

bool access_pattern_match(std::string_view pattern, std::string_view base) {
  return pattern.empty() || wildcard_match(pattern, base);
}

bool file_access(std::string_view name, std::string_view list) {
  // A host without a file-security list (DOOR32.SYS, DOOR.SYS) lets no
  // file be shown on request: a caller's name or text asking for one must
  // neither show it nor stop the door.
  if (list.empty()) return false;
  std::string_view first = name;
  std::string dir = list_form_dir(first);
  std::string base = strip_path(with_backslashes(first));
  if (!openfile(list)) {
    dos_set_current_name(list);
    cant_open(list_open_code);
  }
  while (!readbas_eof()) {
    list_entry e = read_entry();
    if (!e.dir.empty() && e.dir != dir) continue;
    if (!access_pattern_match(e.pattern, base)) continue;
    closefile();
    bool any_file = e.pattern.empty() || e.pattern == "*.*";
    return password_check(any_file ? base : e.pattern, e.level, e.password, download_refusal);
  }
  closefile();
  return true;
}

bool password_check(std::string_view shown_name, uint16_t level, std::string_view password,
                    std::string_view refusal) {
  if (user.security_level < level) {
    macro_params.macro_param3 = std::string(shown_name.substr(0, access_name_max));
    refuse(std::string(refusal) + " ($3$)");
    return false;
  }
  if (password.empty()) return true;
  macro_params.macro_param3 = std::string(shown_name.substr(0, access_name_max));
  disp(password_question);
  // Dots for echo: the password never reaches a screen or the capture.
  std::string answer;
  edit_line(answer, password_answer_max, false);
  newline();
  // The line has ended: nothing of the password may stay for a redraw.
  output.current_line.clear();
  if (answer.empty() || door_run.dump_user) return false;
  upcase_text(answer);
  bool right = answer == password;
  std::fill(answer.begin(), answer.end(), '\0');
  if (right) return true;
  macro_params.macro_param4 = std::string(shown_name.substr(0, access_name_max));
  refuse(wrong_password_entry);
  return false;
}
