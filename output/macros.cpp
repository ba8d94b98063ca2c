#include "output/macros.h"

#include <array>
#include <optional>
#include <string_view>

#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "bbs/mbf.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/call_time.h"
#include "bbs/user_file.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "output/color_codes.h"
#include "state/output_state.h"
#include "state/terminal_hooks.h"

namespace {

// ---- The table ----------------------------------------------------------------

enum class macro_id {
  param2, param3, param4, param5, param6, param7, param8,
  connection, port_speed, com_port, result_file, door_nam, first_name,
  scratch_file, mail_file, sysop, full_name, conf, time_left, node, conf_num,
  board_name, byte_limit, bytes_left, city, data_phone, day_bytes, dl_bytes,
  dl_files, exp_date, home_phone, in_conf, last_date_on, last_time_on,
  num_calls, num_times_on, security, sys_date, sys_time, time_limit,
  time_used, up_bytes, up_files, last_msg_no, msg_count, yes, no, play,
  color_word,
  // Acting entries.
  disp, cls, clreol, nonstop, more, ifmember, at_x,
};

struct macro_row {
  std::string_view name;
  macro_id id;
  int color = 0;  // colour-table entry of a colour word
};

// The order decides which names are expanded first: a name that a value
// brings in is expanded only when its row comes later.
constexpr std::array<macro_row, 67> macro_table = {{
    {"$2$", macro_id::param2},
    {"$3$", macro_id::param3},
    {"$4$", macro_id::param4},
    {"$5W$", macro_id::param5},
    {"$6W$", macro_id::param6},
    {"$7L$", macro_id::param7},
    {"$8S$", macro_id::param8},
    {"$C$", macro_id::connection},
    {"$B$", macro_id::port_speed},
    {"$N$", macro_id::com_port},
    {"$R$", macro_id::result_file},
    {"$@$", macro_id::door_nam},
    {"$FIRST$", macro_id::first_name},
    {"$SCRATCH$", macro_id::scratch_file},
    {"$MAIL$", macro_id::mail_file},
    {"$SYSOP$", macro_id::sysop},
    {"$NAME$", macro_id::full_name},
    {"$CONF$", macro_id::conf},
    {"$TIME$", macro_id::time_left},
    {"$NODE$", macro_id::node},
    {"$CONFNUM$", macro_id::conf_num},
    {"@BOARDNAME@", macro_id::board_name},
    {"@BYTELIMIT@", macro_id::byte_limit},
    {"@BYTESLEFT@", macro_id::bytes_left},
    {"@CITY@", macro_id::city},
    {"@DATAPHONE@", macro_id::data_phone},
    {"@DAYBYTES@", macro_id::day_bytes},
    {"@DLBYTES@", macro_id::dl_bytes},
    {"@DLFILES@", macro_id::dl_files},
    {"@EXPDATE@", macro_id::exp_date},
    {"@FIRST@", macro_id::first_name},
    {"@HOMEPHONE@", macro_id::home_phone},
    {"@INCONF@", macro_id::in_conf},
    {"@LASTDATEON@", macro_id::last_date_on},
    {"@LASTTIMEON@", macro_id::last_time_on},
    {"@NUMCALLS@", macro_id::num_calls},
    {"@NUMTIMESON@", macro_id::num_times_on},
    {"@SECURITY@", macro_id::security},
    {"@SYSDATE@", macro_id::sys_date},
    {"@SYSTIME@", macro_id::sys_time},
    {"@TIMELEFT@", macro_id::time_left},
    {"@TIMELIMIT@", macro_id::time_limit},
    {"@TIMEUSED@", macro_id::time_used},
    {"@UPBYTES@", macro_id::up_bytes},
    {"@UPFILES@", macro_id::up_files},
    {"@USER@", macro_id::full_name},
    {"$LASTMSGNO$", macro_id::last_msg_no},
    {"$MSGCOUNT$", macro_id::msg_count},
    {"$YES$", macro_id::yes},
    {"$NO$", macro_id::no},
    {"$DISP-", macro_id::disp},
    {"$RED$", macro_id::color_word, 1},
    {"$GREEN$", macro_id::color_word, 2},
    {"$YELLOW$", macro_id::color_word, 3},
    {"$BLUE$", macro_id::color_word, 4},
    {"$MAGENTA$", macro_id::color_word, 5},
    {"$CYAN$", macro_id::color_word, 6},
    {"$WHITE$", macro_id::color_word, 7},
    {"$GRAY$", macro_id::color_word, 8},
    {"$DEFAULT$", macro_id::color_word, 0},
    {"@CLS@", macro_id::cls},
    {"$CLREOL$", macro_id::clreol},
    {"$NONSTOP$", macro_id::nonstop},
    {"@MORE@", macro_id::more},
    {"$IFMEMBER-", macro_id::ifmember},
    {"$PLAY$", macro_id::play},
    {"@X", macro_id::at_x},
}};

constexpr std::string_view cls_value = "\x1b[2J\f";

// ---- Values ---------------------------------------------------------------------

std::string trimmed(std::string text) {
  trim_right(text);
  return text;
}

std::string pcbsys_text(size_t offset, size_t width) {
  return trimmed(image_text(pcbsys.image, offset, width));
}

// A text the caller typed into his record (the city, the phones): one line
// of plain text, whatever the user file holds.
std::string callers_text(size_t offset, size_t width) {
  return plain_text(image_text(user.image, offset, width));
}

// Values that are the caller's own data: put into the text as they stand
// and never read again as macros or colour codes.
constexpr bool callers_data(macro_id id) {
  switch (id) {
    case macro_id::first_name: case macro_id::full_name: case macro_id::city:
    case macro_id::data_phone: case macro_id::home_phone:
      return true;
    default:
      return false;
  }
}

std::string signed_text(uint16_t n) { return int_text(static_cast<int16_t>(n)); }

// A PCBOARD.DAT text; nothing before the file is read (the macro then stays
// as written). A line that was read empty replaces the macro with nothing.
std::optional<std::string> setup_text(const std::string& value) {
  if (value.empty() && !pcbsetup.loaded) return std::nullopt;
  return trimmed(value);
}

// The value of a plain row; nothing when the macro must stay as written.
std::optional<std::string> macro_value(const macro_row& row) {
  const macro_params_state& p = macro_params;
  switch (row.id) {
    case macro_id::param2: return p.macro_param2;
    case macro_id::param3: return p.macro_param3;
    case macro_id::param4: return p.macro_param4;
    case macro_id::param5: return word_text(p.macro_param5);
    case macro_id::param6: return word_text(p.macro_param6);
    case macro_id::param7: return std::to_string(p.macro_param7);
    case macro_id::param8: return single_to_text(p.macro_param8);
    case macro_id::connection: return pcbsys_text(pcbsys_connection, 5);
    case macro_id::port_speed: return pcbsys_text(pcbsys_port_speed, 5);
    case macro_id::com_port: return signed_text(serial.com_port);
    case macro_id::result_file: return file_names.result;
    case macro_id::door_nam: return "@" + door_run.system_dir + "\\$DOOR.NAM";
    case macro_id::first_name: return door_run.first_name;
    case macro_id::scratch_file: return file_names.scratch;
    case macro_id::mail_file: return file_names.mail;
    case macro_id::sysop: return setup_text(pcbsetup.sysop_name);
    case macro_id::full_name: return door_run.full_name;
    case macro_id::conf: return word_text(user.image[user_shown_conference]);
    case macro_id::time_left: return int_text(image_s16(pcbsys.image, pcbsys_minutes_left));
    case macro_id::node: return setup_text(pcbsetup.node_number);
    case macro_id::conf_num: return signed_text(user.current_conference);
    case macro_id::board_name: return setup_text(pcbsetup.board_name);
    case macro_id::byte_limit: return int_text(image_s16(pcbsys.image, pcbsys_byte_limit)) + "k";
    case macro_id::bytes_left: return word_text(download_k_left()) + "k";
    case macro_id::city: return callers_text(user_city, 24);
    case macro_id::data_phone: return callers_text(user_data_phone, 13);
    case macro_id::day_bytes: return user_kilobytes(user_bytes_today);
    case macro_id::dl_bytes: return user_kilobytes(user_total_downloaded);
    case macro_id::dl_files: return signed_text(image_u16(user.image, user_downloads));
    case macro_id::exp_date: return user_date(user_expiry_date);
    case macro_id::home_phone: return callers_text(user_home_phone, 13);
    case macro_id::in_conf: return "";  // no conference record is loaded
    case macro_id::last_date_on: return user_date(user_date_last_on);
    case macro_id::last_time_on: return image_text(user.image, user_time_last_on, 5);
    case macro_id::num_calls: return "-1";  // no message base is named
    case macro_id::num_times_on: return signed_text(image_u16(user.image, user_times_on));
    case macro_id::security: return signed_text(user.security_level);
    case macro_id::sys_date: return date_text();
    case macro_id::sys_time: return time_text();
    case macro_id::time_limit: return int_text(image_s16(pcbsys.image, pcbsys_minutes_allowed));
    case macro_id::time_used: return int_text(minutes_on());
    case macro_id::up_bytes: return user_kilobytes(user_total_uploaded);
    case macro_id::up_files: return signed_text(image_u16(user.image, user_uploads));
    case macro_id::last_msg_no: return "0";  // no message state is kept
    case macro_id::msg_count: return "0";
    case macro_id::yes: return "YES";
    case macro_id::no: return "NO";
    case macro_id::play: return door_run.home_dir;
    case macro_id::color_word: return color_word(row.color);
    case macro_id::disp: case macro_id::cls: case macro_id::clreol:
    case macro_id::nonstop: case macro_id::more: case macro_id::ifmember:
    case macro_id::at_x:
      break;  // these act on the text themselves
  }
  return std::nullopt;
}

// ---- The text being expanded ----------------------------------------------------

// The text, and which of its bytes a value of the caller's data put there.
// Those bytes are the caller's: no macro name or colour code is found in
// them or across their edge, so a name shows as it stands wherever it goes.
struct marked_text {
  std::string text;
  std::string data;  // one byte per byte of text: 1 where it is data
};

constexpr size_t value_max = 128;
constexpr int replace_limit = 10;

bool is_data(const marked_text& t, size_t at) { return t.data[at] != 0; }

// The first occurrence of `name` that lies wholly outside the data.
size_t find_name(const marked_text& t, std::string_view name) {
  for (size_t at = t.text.find(name); at != std::string::npos; at = t.text.find(name, at + 1)) {
    if (t.data.find('\1', at) >= at + name.size()) return at;
  }
  return std::string::npos;
}

void erase_at(marked_text& t, size_t at, size_t length) {
  t.text.erase(at, length);
  t.data.erase(at, length);
}

// Up to 10 times the first occurrence from the start is replaced (so a
// value that holds the name is replaced again, unless it is data); the
// value is cut to 128 and the text to 255 after every replacement.
void replace_name(marked_text& t, std::string_view name, std::string_view value, bool data = false) {
  value = cut_text(value, value_max);
  for (int i = 0; i < replace_limit; ++i) {
    const size_t at = find_name(t, name);
    if (at == std::string::npos) break;
    t.text.replace(at, name.size(), value);
    t.data.replace(at, name.size(), value.size(), data ? '\1' : '\0');
    if (t.text.size() > macro_text_max) {
      t.text.resize(macro_text_max);
      t.data.resize(macro_text_max);
    }
  }
}

// ---- Acting entries -------------------------------------------------------------

// "$IFMEMBER-" n "$": the number and the closing character are taken out of
// the text; every occurrence of the name then becomes "YES" or "NO " when n
// is a conference of this board. Only the first occurrence's number counts.
void expand_ifmember(marked_text& t) {
  constexpr std::string_view name = "$IFMEMBER-";
  constexpr int32_t too_big = 100000;  // beyond any conference; no overflow
  const size_t at = find_name(t, name) + name.size();
  auto open_at = [&t, at] { return at < t.text.size() && !is_data(t, at); };
  int32_t n = 0;
  while (open_at() && t.text[at] >= '0' && t.text[at] <= '9') {
    if (n < too_big) n = n * 10 + (t.text[at] - '0');
    erase_at(t, at, 1);
  }
  if (open_at()) erase_at(t, at, 1);
  if (n > pcbsetup.highest_conference) return;
  replace_name(t, name, conference_member(n) ? "YES" : "NO ");
}

// Every pass replaces the code at the first "@X" (the four characters from
// there, fewer at the end of the text or of the text before data) by its
// sequence. The loop ends: a sequence never forms a new "@X", and an empty
// one shortens the text.
void expand_at_x(marked_text& t) {
  for (size_t at = find_name(t, "@X"); at != std::string::npos; at = find_name(t, "@X")) {
    size_t length = 2;
    while (length < 4 && at + length < t.text.size() && !is_data(t, at + length)) ++length;
    const std::string code = t.text.substr(at, length);
    replace_name(t, code, at_x_sequence(code));
  }
}

void expand_entry(marked_text& t, const macro_row& row) {
  switch (row.id) {
    case macro_id::disp:
      t.text.clear();
      t.data.clear();
      return;
    case macro_id::cls:
      replace_name(t, row.name, cls_value);
      output.line_count = 1;
      break;
    case macro_id::clreol: replace_name(t, row.name, clear_eol_sequence); break;
    case macro_id::nonstop: output.line_count = line_count_non_stop; break;
    case macro_id::more: hook_more_pause(); break;
    case macro_id::ifmember: expand_ifmember(t); return;
    case macro_id::at_x: expand_at_x(t); return;
    default:
      if (std::optional<std::string> value = macro_value(row))
        replace_name(t, row.name, *value, callers_data(row.id));
      return;
  }
  replace_name(t, row.name, "");  // the acting macros never stay visible
}

// Texts the debug capture is to show as written: with a language suffix in
// use, a text that starts with "{" is left alone.
bool kept_for_capture(const std::string& text) {
  return door_run.debug_capture && pcbsys.image[pcbsys_language] != ' ' &&
         !text.empty() && text[0] == '{';
}

}  // namespace

void expand_macros(std::string& text) {
  if (text.size() > macro_text_max) text.resize(macro_text_max);
  // Every macro begins with one of these two: a text holding neither (most
  // of a display file) is left as it is after one quick look.
  if (text.find('$') == std::string::npos && text.find('@') == std::string::npos) return;
  if (kept_for_capture(text)) return;
  marked_text t{std::move(text), {}};
  t.data.assign(t.text.size(), '\0');
  for (const macro_row& row : macro_table)
    if (find_name(t, row.name) != std::string::npos) expand_entry(t, row);
  text = std::move(t.text);
}

bool conference_member(int32_t n) { return n == 0; }
