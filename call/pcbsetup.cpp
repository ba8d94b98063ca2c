// runtime_init, read_pcboard_dat and make_work_names.
#include "call/pcbsetup.h"

#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/readbas.h"
#include "call/sysop_notice.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/paths.h"
#include "files/macro_params.h"
#include "platform/host.h"
#include "state/input_state.h"

namespace {

constexpr int pcboard_dat_lines = 150;
constexpr std::string_view version_warning = "Warning: not tested with this version of PCBoard!";

std::string env_text(std::string_view name) {
  std::optional<std::string> value = host_getenv(name);
  return value ? *value : std::string();
}

// A line that names a file or directory, whole: a path cut short would
// name another place.
void read_path_line(std::string& path) { path = readbas_line(std::numeric_limits<int>::max()); }

// The port line: its 4th character, "E" as in NONE giving no port, any
// other its code less that of "0". A line too short to have one: no port.
uint16_t port_of(std::string_view line) {
  if (line.size() < 4 || line[3] == 'E') return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(line[3]) - '0');
}

// Reads one line of PCBOARD.DAT into where it belongs.
struct dat_line {
  int line;
  void (*read)();
};

// Every line the door keeps, in file order; all others are skipped.
constexpr dat_line dat_lines[] = {
    {2, [] { readbas_text(pcbsetup.sysop_name); }},
    {5, [] { pcbsetup.local_graphics = readbas_flag(); }},
    {29, [] { read_path_line(pcbsetup.users_path); }},
    {30, [] { read_path_line(file_names.caller_log); }},
    {33, [] { read_path_line(pcbsetup.security_list_path); }},
    {41, [] { read_path_line(pcbsetup.node_status_path); }},
    {47, [] { read_path_line(pcbsetup.logoff_display); }},
    {52, [] { readbas_skip(1); serial.com_port = port_of(input.answer_word); }},
    {56, [] { readbas_text(pcbsetup.off_hook_command); }},
    {57, [] { serial.ignore_cts = readbas_flag(); }},
    {61, [] { pcbsetup.off_hook_after_drop = readbas_flag(); }},
    {71, [] { pcbsetup.keep_all_characters = readbas_flag(); }},
    {78, [] { pcbsetup.exit_after_call = readbas_flag(); }},
    {81, [] { pcbsetup.check_expiry = readbas_flag(); }},
    {82, [] { pcbsetup.esc_setting = readbas_flag(); }},
    {89, [] { pcbsetup.keyboard_timeout = readbas_number(); }},
    {90, [] { pcbsetup.multi_node = readbas_flag(); }},
    {91, [] { readbas_text(pcbsetup.node_number); }},
    {93, [] { pcbsetup.node_chat_poll = readbas_number(); }},
    {94, [] { readbas_text(pcbsetup.board_name); }},
    {96, [] {
       // An older file without this line keeps the default extension; an
       // empty line is the sysop's choice of none.
       std::string ext = readbas_line(5);
       if (ext != readbas_eof_value) pcbsetup.work_extension = ext;
     }},
    {97, [] { readbas_text(pcbsetup.shift_keys[0]); }},
    {98, [] { readbas_text(pcbsetup.shift_keys[1]); }},
    {99, [] { readbas_text(pcbsetup.shift_keys[2]); }},
    {100, [] { readbas_text(pcbsetup.shift_keys[3]); }},
    {101, [] { readbas_text(pcbsetup.shift_keys[4]); }},
    {102, [] { readbas_text(pcbsetup.shift_keys[5]); }},
    {103, [] { readbas_text(pcbsetup.shift_keys[6]); }},
    {104, [] { readbas_text(pcbsetup.shift_keys[7]); }},
    {105, [] { readbas_text(pcbsetup.shift_keys[8]); }},
    {106, [] { readbas_text(pcbsetup.shift_keys[9]); }},
    // Line 110 is held until line 111 comes, which goes in front of it.
    {110, [] { readbas_text(pcbsetup.default_color); }},
    {111, [] {
       std::string high;
       readbas_text(high);
       pcbsetup.default_color = (high + ";" + pcbsetup.default_color).substr(0, 12);
     }},
    {112, [] { pcbsetup.event_active = readbas_flag(); }},
    {113, [] { pcbsetup.event_time = readbas_value(8); }},
    {114, [] { pcbsetup.event_buffer = readbas_number(); }},
    {116, [] { pcbsetup.event_no_reduction = readbas_flag(); }},
    {119, [] { pcbsetup.printer_port = readbas_number(); }},
};

// The version line must show 14 as its 21st and 22nd characters.
void check_version_line() {
  input.answer_word = readbas_value(256);
  const std::string& v = input.answer_word;
  if (v.size() < 22 || v[20] != '1' || v[21] != '4') sysop_notice(version_warning);
}

// The lines every PCBoard layout the door knows has; those after it came
// with later versions, and their absence keeps a default.
constexpr int last_required_line = 94;

// The file names the door takes from PCBOARD.DAT, by line.
struct name_line {
  int line;
  std::string* name;
};

// A name that DOS would refuse: control characters (a binary file read as
// text) or the characters that no file name may hold.
bool valid_file_name(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\"<>|*?").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

// Ends the run, naming the file and the line; nothing is logged to a
// caller log that the file did not give (or gave as no valid name).
[[noreturn]] void bad_pcboard_dat(std::string_view path, int line, std::string_view what) {
  file_names.caller_log.clear();
  macro_params.macro_param3 = dos_shown_name(path).substr(0, 128);
  macro_params.macro_param5 = static_cast<uint16_t>(line);
  error_abort(std::string(what));
}

// Returns the first line the file did not have (0 when it had them all).
int read_setting_lines() {
  int first_missing = 0;
  const dat_line* next = std::begin(dat_lines);
  for (int line = 2; line <= pcboard_dat_lines; ++line) {
    if (first_missing == 0 && readbas_eof()) first_missing = line;
    if (next != std::end(dat_lines) && next->line == line) {
      next->read();
      ++next;
    } else {
      readbas_skip(1);
    }
  }
  return first_missing;
}

// The names must be names before anything opens or creates them.
void check_file_names(std::string_view path) {
  const name_line names[] = {
      {29, &pcbsetup.users_path},
      {30, &file_names.caller_log},
      {33, &pcbsetup.security_list_path},
      {41, &pcbsetup.node_status_path},
      {47, &pcbsetup.logoff_display},
  };
  for (const name_line& n : names) {
    std::string name = *n.name;
    trim_right(name);
    if (!valid_file_name(name)) bad_pcboard_dat(path, n.line, "Invalid file name in line $5W$ of $3$");
  }
}

}  // namespace

void runtime_init() {
  pcbsys = pcbsys_state{};
  pcbsys.image.fill(' ');
  image_set_text(pcbsys_image(), pcbsys_display_flag, 2, "-1");
  image_set_text(pcbsys_image(), pcbsys_port_speed, 5, "19200");
  image_set_text(pcbsys_image(), pcbsys_connection, 5, "Local");
  user = user_state{};
  pcbsetup = pcbsetup_state{};
  input = input_state{};
  readbas.comment_char = '#';
  time_limits = time_limits_state{};
  door_run.full_name.clear();
  door_run.first_name.clear();
  door_run.logoff_state = logoff_pending;
  door_run.start_time = seconds_of_day();

  file_names = file_names_state{};
  file_names.pcboard_sys = join_path(door_run.system_dir, "PCBOARD.SYS");
  file_names.door_bat = join_path(door_run.system_dir, "$DOOR.BAT");
  file_names.comspec = env_text("COMSPEC");
}

void read_pcboard_dat() {
  std::string path = join_path(door_run.system_dir, "PCBOARD.DAT");
  if (!openfile(path)) cant_open(108);
  // 150 lines of at most the readers' budget: read whole even for a caller
  // gone, as the way out needs the settings.
  readbas.file.fixed_length_read = true;
  check_version_line();
  const int first_missing = read_setting_lines();
  closefile();
  if (first_missing != 0 && first_missing <= last_required_line)
    bad_pcboard_dat(path, first_missing, "$3$ ends before line $5W$");
  check_file_names(path);
  pcbsetup.loaded = true;
  if (pcbsetup.multi_node) file_names.caller_log += pcbsetup.node_number;
  serial.strip_high_bit = pcbsys.image[pcbsys_graphics] == '7';
}

void make_work_names() {
  file_names.scratch = word_text(user.image[user_work_file_number]) + pcbsetup.work_extension;
  upcase_text(file_names.scratch);
  file_names.mail = file_names.scratch;
  file_names.result = "\\$DOOR.RES";
  std::optional<std::string> capfile = host_getenv("CAPFILE");
  if (capfile && !capfile->empty()) {
    file_names.capture = *capfile;
  } else {
    std::string node = pcbsetup.multi_node ? pcbsetup.node_number : "";
    file_names.capture = "DEBUG" + node + ".OUT";
  }
}
