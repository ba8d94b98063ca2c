// Finding a DOOR32.SYS or DOOR.SYS, turning it into the run's state, and
// choosing the caller's line from it.
#include "bbs/drop_file.h"

#include <optional>
#include <string>
#include <utility>

#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/call_time.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/paths.h"

namespace {

constexpr std::string_view bbsdev_name = "BBSDEV.DRP";
constexpr std::string_view door32_name = "DOOR32.SYS";
constexpr std::string_view door_sys_name = "DOOR.SYS";
constexpr std::string_view default_sysop_name = "SYSOP";
constexpr std::string_view default_board_name = "the BBS";
// The caller log these hosts do not keep, in the game's directory.
constexpr std::string_view caller_log_name = "CALLER";
// A caller who walks away does not hold the node for his whole time.
constexpr int16_t keyboard_timeout_minutes = 5;

std::string upper(std::string_view text) {
  std::string s(text);
  upcase_text(s);
  return s;
}

// The last component of a DOS or host name.
std::string last_component(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string first_word(const std::string& name) {
  return name.substr(0, name.find(' '));
}

// Where a PCBOARD.SYS's fields would be, for the code that reads them.
void fill_pcbsys(const drop_file_caller& c, const std::string& connection) {
  auto image = pcbsys_image();
  image_set_flag(image, pcbsys_display_flag, c.display);
  image_set_flag(image, pcbsys_printer_flag, c.printer);
  image_set_flag(image, pcbsys_page_bell_flag, c.page_bell);
  image_set_flag(image, pcbsys_alarm_flag, c.alarm);
  image[pcbsys_sysop_next] = ' ';
  image_set_flag(image, pcbsys_error_correction, c.error_correction);
  image[pcbsys_graphics] = static_cast<uint8_t>(c.graphics);
  image_set_text(image, pcbsys_port_speed, 5, connection);
  image_set_text(image, pcbsys_connection, 5, connection);
  image_set_u16(image, pcbsys_user_record, c.record_number);
  image_set_text(image, pcbsys_first_name, 15, first_word(c.full_name));
  // The call's time starts now, with the minutes the host left it.
  image_set_u16(image, pcbsys_logon_minute, minute_of_day());
  image_set_u16(image, pcbsys_minutes_added, 0);
  image_set_text(image, pcbsys_logon_time, 5, time_text());
  image_set_u16(image, pcbsys_minutes_allowed, c.minutes_left);
  image_set_u16(image, pcbsys_byte_limit, c.byte_limit);
  image[pcbsys_conference] = 0;
  image_set_u16(image, pcbsys_event_reduction, 0);
  image_set_u16(image, pcbsys_minutes_granted, 0);
  image_set_text(image, pcbsys_language, 4, "");
  image_set_text(image, pcbsys_full_name, 25, c.full_name);
  (void)minutes_left();
  pcbsys.graphics_mode = c.graphics == 'Y';
  pcbsys.language.clear();
}

// A record of the host's own user file would hold these; nobody reads it
// back, so the bytes the door does not know stay blank or zero.
void fill_user(const drop_file_caller& c) {
  user = user_state{};
  auto record = user_image();
  for (auto [offset, width] : {std::pair{user_city, 24}, {user_password, 12},
                               {user_data_phone, 13}, {user_home_phone, 13},
                               {user_date_last_on, 6}, {user_time_last_on, 5},
                               {user_comment1, 30}, {user_comment2, 30}}) {
    image_set_text(record, offset, static_cast<size_t>(width), "");
  }
  image_set_text(record, user_city, 24, c.city);
  image_set_text(record, user_data_phone, 13, c.data_phone);
  image_set_text(record, user_home_phone, 13, c.home_phone);
  image_set_text(record, user_date_last_on, 6, c.last_date_on);
  record[user_expert_mode] = c.expert ? 'Y' : 'N';
  const uint8_t level = static_cast<uint8_t>(c.security > 255 ? 255 : c.security);
  record[user_security] = level;
  record[user_expired_security] = level;
  image_set_text(record, user_expiry_date, 6, "000000");  // never expires
  image_set_u16(record, user_times_on, c.times_on);
  record[user_page_length] = static_cast<uint8_t>(c.page_length);
  image_set_u16(record, user_uploads, c.uploads);
  image_set_u16(record, user_downloads, c.downloads);
  record[user_conference_high] = ' ';
  user.security_level = c.security;
  user.current_conference = 0;
  user.record_number = c.record_number;
}

// One node's PCBoard settings with no event, and what the file adds.
void fill_setup(const drop_file_caller& c) {
  pcbsetup.sysop_name = c.sysop_name.empty() ? std::string(default_sysop_name) : c.sysop_name;
  pcbsetup.board_name = c.bbs_name.empty() ? std::string(default_board_name) : c.bbs_name;
  pcbsetup.multi_node = !c.node.empty();
  pcbsetup.node_number = c.node.empty() ? "1" : c.node;
  pcbsetup.keyboard_timeout = keyboard_timeout_minutes;
  pcbsetup.event_active = false;
  // Relative to the game's directory, the current one, for all its nodes.
  file_names.caller_log = std::string(caller_log_name);
  if (pcbsetup.multi_node) file_names.caller_log += pcbsetup.node_number;
  serial.strip_high_bit = c.graphics == '7';
}

// The connection text: the speed where PCBoard's five characters hold it,
// else "Net" (a socket or pty, or a speed too long for them). Never
// "Local": such a host's callers are all on a line.
std::string connection_text(const drop_file_caller& c) {
  const bool digits = !c.speed.empty() && c.speed.size() <= 5 &&
                      c.speed.find_first_not_of("0123456789") == std::string::npos;
  const bool zero = c.speed.find_first_not_of('0') == std::string::npos;
  return digits && !zero ? c.speed.substr(c.speed.find_first_not_of('0')) : "Net";
}

}  // namespace

drop_file_line choose_caller_line(const caller_handoff& h) {
  drop_file_line line;
  // The line is always COMDEV on such a host, never a UART: port 1, whose
  // settings always make a port, whatever COMn: the file names (COM5: and
  // COM6: have none, and no port would leave the caller's terminal to the
  // sysop's screen).
  line.com_port = 1;
  if (h.comdev_set) return line;
  const std::string n = std::to_string(h.named_fd);
  const bool named = h.named_fd > 0;
  if (h.own_terminal) {
    line.comdev = "stdio";
  } else if (named && !h.named_serial && h.named_kind == host_descriptor::socket) {
    line.comdev = (h.plain_sockets ? "fd:" : "telnet:") + n;
  } else if (named && h.named_serial && h.named_kind == host_descriptor::terminal) {
    line.comdev = "fd:" + n;
  } else if (h.stdin_kind == host_descriptor::socket) {
    line.comdev = "stdio";
  } else if (named && h.named_kind == host_descriptor::closed) {
    line.error = "Descriptor " + n + " of " + h.file +
                 " is not open, and standard input is neither the door's own terminal nor a socket";
  } else {
    line.error = "No caller's line: standard input is neither the door's own terminal nor a socket";
  }
  return line;
}

caller_handoff drop_file_handoff(const drop_file_caller& caller, bool comdev_set,
                                 host_descriptor handle_kind, bool own_terminal,
                                 host_descriptor stdin_kind, bool plain_sockets) {
  caller_handoff h;
  h.comdev_set = comdev_set;
  h.own_terminal = own_terminal;
  h.stdin_kind = stdin_kind;
  h.plain_sockets = plain_sockets;
  // Type 0 on a socket: a host that calls every caller local hands the
  // telnet connection over all the same. DOOR.SYS names no descriptor.
  const int type = caller.connection_type;
  if (caller.handle > 0 && (type == 0 || type == 1 || type == 2)) {
    h.named_fd = caller.handle;
    h.named_kind = handle_kind;
    h.named_serial = type == 1;
  }
  return h;
}

bool bbsdev_drp_in_environment() {
  const std::optional<std::string> named = host_getenv("BBSDEV_DRP");
  return named && !named->empty();
}

bool drop_file_find() {
  drop_file = drop_file_state{};
  if (bbsdev_drp_in_environment()) {
    drop_file.kind = drop_file_kind::bbsdev_drp;
    drop_file.path = *host_getenv("BBSDEV_DRP");
    door_run.system_dir = dir_part(drop_file.path).empty() ? "." : dir_part(drop_file.path);
    return true;
  }
  const std::string& dir = door_run.system_dir;
  if (dir.empty() || file_exists(join_path(dir, "PCBOARD.SYS"))) return false;
  const std::string named = upper(last_component(dir));
  if ((named == bbsdev_name || named == door32_name || named == door_sys_name) && file_exists(dir)) {
    drop_file.kind = named == bbsdev_name   ? drop_file_kind::bbsdev_drp
                     : named == door32_name ? drop_file_kind::door32_sys
                                            : drop_file_kind::door_sys;
    drop_file.path = dir;
    // A bare file name is in the current directory, not the root.
    door_run.system_dir = dir_part(dir).empty() ? "." : dir_part(dir);
    return true;
  }
  for (auto [name, kind] : {std::pair{bbsdev_name, drop_file_kind::bbsdev_drp},
                            {door32_name, drop_file_kind::door32_sys},
                            {door_sys_name, drop_file_kind::door_sys}}) {
    std::string path = join_path(dir, name);
    if (file_exists(path)) {
      drop_file.kind = kind;
      drop_file.path = path;
      return true;
    }
  }
  return false;
}

void read_drop_file() {
  if (drop_file.kind == drop_file_kind::bbsdev_drp) {
    read_bbsdev_drop();
    return;
  }
  if (drop_file.path.size() > host_path_max) {
    error_abort("Exchange file name longer than " + std::to_string(host_path_max) + " characters");
  }
  const std::string text = drop_file_read(drop_file.path);
  drop_file_caller caller;
  std::string error;
  // WWIV writes the time left on line 9 of DOOR32.SYS in seconds.
  const bool wwiv = host_getenv("WWIV_INSTANCE").has_value();
  if (!drop_file_parse(drop_file.kind, text, caller, error, wwiv)) error_abort(error);

  const std::optional<std::string> comdev = host_getenv("COMDEV");
  const bool comdev_set = comdev && !comdev->empty();
  const host_descriptor handle_kind =
      caller.handle > 0 && caller.handle <= 65535 ? host_descriptor_kind(static_cast<int>(caller.handle))
                                                  : host_descriptor::closed;
  // Synchronet has taken the telnet out of the socket it hands a door.
  const bool synchronet = host_getenv("SBBSNODE").has_value() && host_getenv("SBBSCTRL").has_value();
  const drop_file_line line = choose_caller_line(drop_file_handoff(
      caller, comdev_set, handle_kind, host_own_terminal_on_stdio(), host_descriptor_kind(0), synchronet));
  if (!line.error.empty()) error_abort(line.error);
  if (!line.comdev.empty() && !host_setenv("COMDEV", line.comdev)) {
    error_abort("Can't set COMDEV for the caller's line");
  }

  door_run.local_caller = false;
  serial.com_port = line.com_port;
  drop_file_take_caller(caller);
}

void drop_file_take_caller(const drop_file_caller& caller, const std::string& connection_named) {
  const std::string connection = connection_named.empty() ? connection_text(caller) : connection_named;
  door_run.connection = connection;
  door_run.full_name = caller.full_name;
  door_run.first_name = first_word(caller.full_name).substr(0, 15);
  fill_pcbsys(caller, connection);
  fill_user(caller);
  fill_setup(caller);
}

std::string drop_file_read(const std::string& path) {
  constexpr uint16_t read_open_code = 9999;
  constexpr uint16_t read_chunk = 4096;
  constexpr size_t read_limit = 64 * 1024;
  int handle = open_or_abort(path, host_read_only, read_open_code);
  std::string text;
  char chunk[read_chunk];
  for (int32_t n; text.size() < read_limit && (n = dos_read(handle, chunk, read_chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(n));
  }
  dos_close(handle);
  return text;
}
