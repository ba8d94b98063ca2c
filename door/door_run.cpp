// Program initialisation, door_start and door_exit.
#include "door/door_run.h"

#include <algorithm>
#include <optional>
#include <string>

#include "call/carrier.h"
#include "comm/hang_up.h"
#include "comm/port_open.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "call/caller_log.h"
#include "door/door_logoff.h"
#include "state/door_state.h"
#include "bbs/drop_file.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "call/pcbsetup.h"
#include "state/pcbsetup_state.h"
#include "bbs/pcbsys.h"
#include "state/pcbsys_state.h"
#include "bbs/run_time_error.h"
#include "door/runtime_hooks.h"
#include "bbs/call_time.h"
#include "call/time_limits.h"
#include "bbs/user_file.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/paths.h"
#include "files/text_file.h"
#include "files/waiting.h"
#include "platform/host.h"
#include "platform/safe_replace.h"
#include "platform/terminal_identity.h"
#include "line/signals.h"
#include "call/status_line.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "console/console.h"
#include "console/local_console.h"
#include "line/line.h"
#include "output/macros.h"
#include "output/output.h"
#include "input/prompts.h"

namespace {

constexpr uint16_t config_open_code = 10000;
constexpr size_t driver_line_max = 255;
constexpr int16_t local_minutes_allowed = 120;
constexpr int16_t local_byte_limit = 32767;
constexpr char eof_char = 26;

// A path the host cannot open is refused by name, never cut to one it can.
void check_path_length(std::string_view what, std::string_view path) {
  if (path.size() <= host_path_max) return;
  error_abort(std::string(what) + " longer than " + std::to_string(host_path_max) +
              " characters: " + std::string(path.substr(0, 40)) + "...");
}

// ---- door_start's steps -------------------------------------------------------

[[noreturn]] void usage_and_stop() {
  dos_console_write_line();
  dos_console_write_line("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
  dos_console_write_line("Example: ostrel ostrel.cnf c:\\pcb2 LOCAL");
  error_abort(" Invalid command parameters");
}

// Entry 0 of the colour table from lines 110 and 111. A file too old to
// have them reads Ctrl-Z there, which would make no colour at all: the
// built-in default then stays.
void take_default_color() {
  const std::string& color = pcbsetup.default_color;
  if (color.find(eof_char) != std::string::npos || color == ";") return;
  set_default_color(color);
}

void local_mode_defaults() {
  door_run.run_mode = 'K';
  door_run.home_dir = host_current_dir();
  door_run.connection = "Local";
  door_run.full_name = "SYSOP";
  door_run.first_name = "SYSOP";
  auto image = pcbsys_image();
  image_set_text(image, pcbsys_logon_time, 5, time_text());
  image_set_flag(image, pcbsys_alarm_flag, true);
  image_set_u16(image, pcbsys_user_record, 1);
  image_set_u16(image, pcbsys_logon_minute, minute_of_day());
  image_set_u16(image, pcbsys_minutes_allowed, local_minutes_allowed);
  image_set_u16(image, pcbsys_event_reduction, 0);
  image_set_u16(image, pcbsys_minutes_granted, 0);
  image_set_u16(image, pcbsys_minutes_added, 0);
  // No download limit for the sysop, written as PCBoard's setup writes an
  // unlimited level; the blank field would read as 8224k.
  image_set_u16(image, pcbsys_byte_limit, local_byte_limit);
  // PCBoard leaves the minutes-left field filled for a remote caller; here
  // the start-up stands in for it, so that "$TIME$" is right from the start.
  (void)minutes_left();
  image[pcbsys_conference] = 0;
  image[pcbsys_graphics] = 'N';
  pcbsys.graphics_mode = false;
  read_pcboard_dat();
  take_default_color();
  load_user();
  if (pcbsetup.local_graphics) {
    pcbsys.graphics_mode = true;
    image[pcbsys_graphics] = 'Y';
  }
}

// The first line of the game's configuration file names the serial driver.
void read_driver_line() {
  door_run.home_dir = host_current_dir();
  serial.bios_driver = true;
  serial.local_display = true;
  if (door_run.config_file == "NONE") return;
  check_config_not_directory(door_run.config_file);
  text_file config;
  assign_text(config, door_run.config_file);
  if (text_reset(config) != 0) {
    note_missing_config();
    cant_open(config_open_code);
  }
  std::string line = text_read_line(config, driver_line_max);
  (void)text_close(config);
  if (config.overlong) line_too_long(config);
  upcase_text(line);
  if (door_run.local_caller || line.empty()) return;
  if (line[0] == 'I' || line[0] == 'H') serial.bios_driver = false;
  if (line[0] == 'P') serial.local_display = false;
}

void remote_mode_start() {
  read_pcboard_sys();
  read_pcboard_dat();
  take_default_color();
  read_driver_line();
  load_user();
}

// A host that wrote DOOR32.SYS or DOOR.SYS: the caller from that file, the
// driver line as for PCBoard; the host keeps no PCBOARD.DAT or USERS.
void drop_file_host_start() {
  // Such a host's callers are all on a line, and one that the file does
  // not name yet is on standard input when that is a terminal or a socket:
  // a file that stops the start tells him there, and never shows him the
  // sysop's report.
  const host_descriptor input = host_descriptor_kind(0);
  door_run.caller_on_stdio = host_own_terminal_on_stdio() || input == host_descriptor::socket;
  read_drop_file();
  door_run.caller_on_stdio = false;
  read_driver_line();
}

// Temporary files that a crash in the middle of a rewrite left behind
// (PCBOARD.SYS in the system directory; the lock file and the
// configuration in the game's and the configuration's directories): their
// runs are over, so nobody finishes them.
// The winner file's directory follows once the game has read its name.
void remove_orphaned_temporaries() {
  remove_orphaned_temporaries_beside("");
  if (!door_run.system_dir.empty()) remove_orphaned_temporaries_beside(join_path(door_run.system_dir, "PCBOARD.SYS"));
  remove_orphaned_temporaries_beside(door_run.config_file);
}

// A path to PCBOARD.SYS itself names its directory, as a path to a
// DOOR32.SYS does: "C:\PCB\PCBOARD.SYS" is "C:\PCB", a bare name ".".
std::string system_dir_of(const std::string& argument) {
  const size_t slash = argument.find_last_of("\\/");
  std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
  upcase_text(name);
  if (name != "PCBOARD.SYS" || !file_exists(argument) || host_is_directory(argument)) return argument;
  if (slash == std::string::npos) return ".";
  // The root's separator stays: "/PCBOARD.SYS" is "/", "C:\PCBOARD.SYS" "C:\".
  const bool root = slash == 0 || (slash == 2 && argument[1] == ':');
  return argument.substr(0, root ? slash + 1 : slash);
}

// The sysop's console only where the sysop put it. The terminal he names
// (OSTCONSOLE) on any remote host; on a host that writes an exchange file
// none otherwise, because its terminals are the caller's (a pty it made
// for the door) or its own (the terminal it was started from). A PCBoard
// host's door keeps the terminal it runs on, and LOCAL the sysop's own.
bool console_named() {
  const std::optional<std::string> named = host_getenv("OSTCONSOLE");
  return !door_run.local_mode && named && !named->empty();
}

// A terminal that is (or, before the line is open, may be) the caller's:
// the line's own, or on such a host the pty it made for the door.
bool callers_terminal(int fd) {
  if (host_line_is_open()) return host_line_uses_terminal(fd);
  return drop_file.kind != drop_file_kind::none && host_own_terminal_on_stdio() && host_same_terminal(fd, 0);
}

// Before the host's files are read, so that a start that stops shows its
// report where the sysop looks.
void console_before_the_line(bool drop_file_host) {
  // BBSDEV.DRP says itself whether the sysop is at the door's terminal.
  if (drop_file_host && drop_file.kind == drop_file_kind::bbsdev_drp && !console_named()) return;
  if (door_run.local_mode || (!drop_file_host && !console_named())) {
    host_console_hold_standard_terminal(false);
  } else if (console_named()) {
    (void)host_console_use_terminal(*host_getenv("OSTCONSOLE"), callers_terminal);
  } else {
    host_console_let_go_for_good();
  }
  console_init();
}

// After BBSDEV.DRP is read: its local caller is the sysop at his own
// terminal, and a hardware line may keep the sysop's display beside it;
// every other line gets no console at all.
void console_after_bbsdev() {
  if (drop_file.kind != drop_file_kind::bbsdev_drp || console_named()) return;
  if (door_run.sysop_display_kept) {
    host_console_hold_standard_terminal(false);
  } else {
    host_console_let_go_for_good();
  }
  console_init();
}

void console_after_the_line() {
  if (!console_named()) return;
  host_console_check_terminal(callers_terminal);
}

// COMDEV=stdio in a PCBoard host's remote start (no OSTCONSOLE): the terminal the door runs on is the
// caller's, so from the first report on (a DOS error line on PCBOARD.SYS)
// nothing of the sysop's is drawn on it. Given back only when the caller
// turns out to be at the board's own keyboard after all (PCBOARD.SYS says
// "Local"); a remote caller with no port opened (PCBOARD.DAT's "NONE")
// keeps it.
bool caller_on_stdio_named() {
  if (door_run.local_mode || console_named()) return false;
  std::string comdev = host_getenv("COMDEV").value_or("");
  upcase_text(comdev);
  return comdev == "STDIO";
}

void write_capture_heading() {
  if (!door_run.debug_capture) return;
  debug_capture_write_line(date_text() + " " + time_text() + " (" + door_run.connection +
                           ") " + door_run.full_name);
}

}  // namespace

void remove_orphaned_temporaries_beside(std::string_view file) {
  const size_t slash = file.find_last_of("\\/:");
  const std::string dir = slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
  const std::string key = dir.empty() ? "." : host_path(dir);
  std::vector<std::string>& done = door_run.cleaned_dirs;
  if (std::find(done.begin(), done.end(), key) != done.end()) return;
  done.push_back(key);
  (void)host_remove_orphaned_temporaries(dir);
}

void note_missing_config() {
  const std::string& name = door_run.config_file;
  if (file_exists(name)) return;
  const size_t slash = name.find_last_of("\\/:");
  set_fatal_note(name.substr(slash == std::string::npos ? 0 : slash + 1) + " not found in " +
                 dos_shown_directory(name) + ": run tmblcfg to make it");
}

void check_config_not_directory(std::string_view name) {
  const bool directory = host_is_directory(name);
  if (!directory && !host_is_device(name)) return;
  macro_params.macro_param3 = dos_shown_name(name).substr(0, 128);
  error_abort(directory ? "$3$ is a directory, not a file" : "$3$ is a terminal or device, not a file");
}

void door_command_line(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 1) door_run.config_file = arguments[0];
  if (arguments.size() >= 2) {
    std::string dir = system_dir_of(arguments[1]);
    // Only a root ("C:\") loses its separator; a three-letter directory
    // name such as PCB is kept whole.
    if (dir.size() == 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    door_run.system_dir = dir;
  }
  if (arguments.size() >= 3 && !arguments[2].empty()) {
    const std::string& mode = arguments[2];
    door_run.run_mode = mode[0];
    door_run.no_pause_mode = mode.size() == 2 && mode[1] == 'G';
  }
}

void door_init(int argc, const char* const* argv) {
  host_signals_init();
  install_runtime_hooks();
  // Whose standard input's terminal is, the start finds out first.
  host_console_hold_standard_terminal(true);
  console_init();
  dos_file_init();
  helpers_init();
  door_args = door_args_state{};
  for (int i = 1; i < argc; ++i) door_args.arguments.emplace_back(argv[i]);
  door_run = door_run_state{};
  door_command_line(door_args.arguments);
  remove_orphaned_temporaries();
  runtime_init();
  door_run.debug_capture = false;
  serial_driver.receive = serial_ring{};
  serial_driver.transmit = serial_ring{};
}

void door_start() {
  door_run.program_name = "Ostrel";
  install_run_time_error_report();
  const std::vector<std::string>& args = door_args.arguments;
  // Known first: a start that stops at once with LOCAL is the sysop's.
  door_run.local_mode = !args.empty() && args.back() == "LOCAL";
  // BBSDEV_DRP names the exchange file: the configuration file is enough.
  const bool usage = args.size() < 2 && !(args.size() == 1 && bbsdev_drp_in_environment());
  if (usage || door_run.config_file.size() > host_path_max || door_run.system_dir.size() > host_path_max) {
    console_before_the_line(false);  // such a start is the sysop's at his terminal
  }
  if (usage) usage_and_stop();
  check_path_length("Configuration file name", door_run.config_file);
  check_path_length("System directory", door_run.system_dir);
  bool stdio_caller = false;
  if (door_run.local_mode) {
    console_before_the_line(false);
    local_mode_defaults();
  } else if (drop_file_find()) {
    console_before_the_line(true);
    drop_file_host_start();
    console_after_bbsdev();
  } else {
    console_before_the_line(false);
    stdio_caller = caller_on_stdio_named();
    if (stdio_caller) host_console_set_terminal_shared(true);
    remote_mode_start();
  }
  attr_bright();
  // A caller at the sysop's own terminal hangs up with it.
  host_set_hangup_is_caller(door_run.local_caller);
  com_open();
  if (stdio_caller && !host_line_is_open() && door_run.local_caller) host_console_set_terminal_shared(false);
  console_after_the_line();
  check_carrier();
  open_status_line();
  door_run.home_dir = host_current_dir();
  make_work_names();
  if (env_switch_on("OSTDEBUG")) open_debug_capture();
  input.input_line.clear();
  input.answer_word.clear();
  write_capture_heading();
  (void)event_check(1);
}

void door_exit() {
  const bool remote = !door_run.local_mode;
  // Such a host reads nothing back and has no files of PCBoard's for the
  // door to write: its directory is left exactly as it was.
  const bool drop_file_host = remote && drop_file.kind != drop_file_kind::none;
  if (drop_file_host) {
    pcbsys.image[pcbsys_sysop_next] = ' ';  // no exit mark in the host's directory
    pcbsetup.exit_after_call = false;
  }
  if (remote && door_run.dump_user) {
    door_logoff();
    hang_up();
    if (door_run.event_ran || pcbsetup.off_hook_after_drop) go_off_hook();
  }
  if (!drop_file_host) save_user();
  // The sysop's terminal keeps no status rows of a call that is over.
  close_status_line();
  // A drop-file host gets nothing back: the minute award and the time
  // changes were shown.
  if (remote && !drop_file_host) {
    if (door_run.dump_user) {
      write_pcboard_sys_blanked();
    } else {
      write_pcboard_sys();
    }
  }
  com_close();
  close_debug_capture();
  host_exit(0);
}
