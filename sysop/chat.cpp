// Chat and node status. Chat writes every key through the output channel,
// so both sides see both writers, each key after its writer's colour; the
// word wrap works on the local cursor, which follows the caller's screen.
// The node status file is read as records of 53 bytes; a record whose node
// number begins with a blank is an unused slot.
#include "sysop/chat.h"

#include <array>
#include <string_view>

#include "call/caller_log.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/recfile.h"
#include "call/status_line.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "display/display_file.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"
#include "input/prompts.h"

namespace {

constexpr uint8_t key_bs = 8;
constexpr uint8_t key_lf = 10;
constexpr uint8_t key_cr = 13;
constexpr uint8_t key_ctrl_z = 26;
constexpr uint8_t key_esc = 27;
constexpr uint8_t key_del = 127;
constexpr int wrap_after_space_column = 68;
constexpr int last_column = 78;  // a key typed beyond it starts a new line
constexpr int32_t seconds_per_day = 86400;

constexpr std::string_view exit_hint = "Press (ESC) to exit chat mode.  ";
constexpr std::string_view chat_begins = "Sysop CHAT active at @SYSTIME@";
constexpr std::string_view chat_ends = "Sysop CHAT ended at @SYSTIME@";
// The caller's name goes between the two halves as it stands: a name is
// data, never read as macros or colour codes.
constexpr std::string_view request_notice_start = "$RED$(";
constexpr std::string_view request_notice_end = ") on node ($5W$) wants to CHAT with you!";

struct status_letter_text {
  char letter;
  std::string_view text;
};
constexpr std::array<status_letter_text, 10> status_texts = {{
    {' ', "No Caller this Node"},
    {'A', "Available for Chat"},
    {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"},
    {'R', "Chat Request Sent"},
    {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"},
    {'E', "Entering a Message"},
    {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
}};
constexpr std::string_view other_status_text = "Chatting with Node ";

using node_record = std::array<uint8_t, node_record_size>;

std::string record_text(const node_record& r, size_t offset, size_t width) {
  return image_text(r, offset, width);
}

// A caller's name or city from another node's record: one line of plain
// text, its control characters blanked.
std::string callers_text(const node_record& r, size_t offset, size_t width) {
  return plain_text(record_text(r, offset, width));
}

void chat_key(uint8_t key, uint8_t previous) {
  switch (key) {
    case key_lf:
    case key_ctrl_z:
    case key_esc:
    case key_none:
      break;
    case ' ':
      if (where_x() > last_column) {
        newline();
      } else {
        disp_spaces(1);
      }
      break;
    case key_bs:
    case key_del:
      if (where_x() > 1) disp_raw("\b \b");
      break;
    case key_cr:
      newline();
      break;
    default:
      if ((previous == ' ' && where_x() > wrap_after_space_column) || where_x() > last_column) {
        newline();
      }
      disp_char(static_cast<char>(key));
  }
}

void show_node(const node_record& r) {
  macro_params.macro_param2 = record_text(r, 2, 2);
  disp("$RED$ $2$    ");
  disp("$GREEN$" + node_status_text(static_cast<char>(r[0])));
  disp("   $CYAN$");
  disp_raw(callers_text(r, 4, 25));  // a caller's name, as it stands
  if (r[29] != ' ') disp_raw(" - " + callers_text(r, 29, 24));
  clear_eol();
  newline();
}

// The node this record's node is calling: the digits of its first two
// bytes. An idle node has none there and calls nobody (not "node 0").
bool calls_node(const node_record& r, int16_t node) {
  std::string field = record_text(r, 0, 2);
  if (field.find_first_of("0123456789") == std::string::npos) return false;
  return digits_value(field) == node;
}

void announce_request(const node_record& r, const recfile& f) {
  // Disarmed first: a "More:" inside OSTREQ reads a line, which looks here
  // again.
  chat.request_armed = false;
  clear_line(0);
  macro_params.macro_param5 = static_cast<uint16_t>(recfile_position(f));
  disp(request_notice_start);
  disp_raw(callers_text(r, 4, 25));
  disp(request_notice_end);
  beep();
  newline();
  display_file("OSTREQ");
  request_redisplay();
}

}  // namespace

std::string node_status_text(char letter) {
  std::string_view text = other_status_text;
  for (const status_letter_text& row : status_texts) {
    if (row.letter == letter) text = row.text;
  }
  return pad_text(text, node_status_text_width);
}

void sysop_chat() {
  if (sysop_status.chat_active) return;
  sysop_status.chat_active = true;
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  newline();
  newline();
  console_device_write(exit_hint);
  make_log_entry(chat_begins, true);
  display_file("OSTCHAT");
  uint8_t key = '?';
  uint8_t previous = '?';
  do {
    output.line_count = 1;
    set_activity('7');
    previous = key;
    key = get_key();
    disp(line_input.remote_key ? "$WHITE$" : "$GREEN$");
    chat_key(key, previous);
  } while (!(key == key_esc && !line_input.remote_key) && key != key_drop);
  newline();
  make_log_entry(chat_ends, true);
  newline();
  sysop_status.chat_active = false;
}

void show_node_status() {
  recfile f;
  recfile_open(f, pcbsetup.node_status_path, node_records_per_buffer, node_record_size);
  if (recfile_failed()) return;
  newline();
  displn("Node          Status                     Caller");
  displn_raw("----   ---------------------   -------------------------");
  bool stopped = false;
  node_record r{};
  while (true) {
    recfile_read(f, r.data());
    if (recfile_failed()) break;
    if (r[2] == ' ') continue;
    if (!stopped) stopped = more_check();
    if (!stopped) show_node(r);
  }
  recfile_close(f);
}

void check_chat_request() {
  if (!pcbsetup.multi_node || !chat.request_armed) return;
  int32_t now = seconds_of_day();
  if (now < chat.last_request_check) now += seconds_per_day;  // midnight has passed
  if (chat.last_request_check + pcbsetup.node_chat_poll > now) return;
  chat.last_request_check = now % seconds_per_day;
  recfile f;
  recfile_open(f, pcbsetup.node_status_path, node_records_per_buffer, node_record_size);
  if (recfile_failed()) return;
  const int16_t my_node = digits_value(pcbsetup.node_number);
  node_record r{};
  while (true) {
    recfile_read(f, r.data());
    if (recfile_failed()) break;
    if (r[2] == ' ' || !calls_node(r, my_node)) continue;
    announce_request(r, f);
  }
  recfile_close(f);
}
