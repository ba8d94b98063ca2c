// The key reader and the line editor. get_key asks its sources in a fixed
// order (type-ahead, input file, local keyboard, caller's line) and idles
// between seconds, so a waiting door costs almost nothing yet answers a key
// as soon as the wait wakes for it. edit_line keeps the prompt that stood
// before the cursor when it began, to draw it again after others wrote over
// the line.
#include "input/line_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "call/carrier.h"
#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "state/pcbsetup_state.h"
#include "call/time_limits.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "files/waiting.h"
#include "platform/host.h"
#include "call/status_line.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"
#include "state/terminal_hooks.h"

namespace {

constexpr uint8_t key_bs = 8;
constexpr uint8_t key_tab = 9;
constexpr uint8_t key_lf = 10;
constexpr uint8_t key_cr = 13;
constexpr uint8_t key_esc = 27;
constexpr uint8_t key_del = 127;

// How long the rest of a key sequence may take after the caller's Esc; an
// Esc with nothing after it for this long is the Esc key itself. The bytes
// of one key come in one packet on a socket, and even at 300 bps take a
// few hundredths each.
constexpr int32_t escape_wait_ms = 100;
// Parameter bytes beyond this end a sequence that is no key's.
constexpr size_t escape_sequence_max = 16;

// The pause character while a key is awaited: none, no code pauses sending.
constexpr uint8_t xoff_off = 255;

constexpr int16_t redraw_at_start = 3000;   // above: a cancel is pending
constexpr int32_t elapsed_sane_max = 9999;  // seconds; more means a clock jump
constexpr int32_t beep_window = 90;         // seconds before the time-out

constexpr std::string_view rub_out = "\b \b";
constexpr std::string_view full_buffer_answer = "\a\x18\b \b";
constexpr std::string_view refused_key_answer = "\x18\x18\x18\b\b\b   \b\b\b";

// Codes the line input refuses unless PCBOARD.DAT keeps all characters:
// control codes other than BS, TAB, CR, ESC, 28, 29 and 31, and the upper
// codes that line noise produces most.
struct key_range {
  uint8_t first;
  uint8_t last;
};
constexpr std::array<key_range, 7> refused_keys = {{
    {0, 7}, {10, 12}, {14, 26}, {30, 30}, {128, 168}, {224, 246}, {251, 255}}};

// Seconds of waiting (mod 60) at which the status line is redrawn and, near
// the time-out, the caller hears a beep.
constexpr std::array<int32_t, 4> tick_seconds = {2, 30, 55, 58};

// Puts the sysop's activity code back on every way out of get_key, since a
// function key handled inside may start chat, which changes it.
class activity_keeper {
 public:
  activity_keeper() : code_(sysop_status.activity_code) {}
  ~activity_keeper() { set_activity(code_); }
  activity_keeper(const activity_keeper&) = delete;
  activity_keeper& operator=(const activity_keeper&) = delete;

 private:
  char code_;
};

std::optional<uint8_t> local_key() {
  if (!local_key_pressed()) return std::nullopt;
  line_input.remote_key = false;
  uint8_t key = local_read_key();
  if (key == 0) {
    hook_extended_key(local_read_key());
    return key_none;
  }
  if (key == key_drop) return key_none;
  return key;
}

// One byte off the caller's line, which is ready; nothing for a 227.
std::optional<uint8_t> take_remote_byte() {
  uint8_t key = com_receive();
  if (key == key_drop) return std::nullopt;
  if (!serial.local_display) {
    // The local screen mirrors the line by other means; take back its echo.
    if (key >= 32) {
      dos_console_write(rub_out);
    } else if (key == key_bs) {
      dos_console_write(" ");
    }
  }
  return key;
}

// The caller's next byte within `ms`, waiting as every wait does (the door
// sleeps until the line has a byte or the time is up); nothing when none
// came or the line went.
std::optional<uint8_t> remote_byte_within(int32_t ms) {
  const int64_t end = host_epoch_ms() + ms;
  const int64_t outer_end = waiting.delay_end_ms;
  waiting.delay_end_ms = std::min(outer_end, end);
  while (!com_char_ready() && carrier_present() && host_epoch_ms() < end) give_time_slice();
  waiting.delay_end_ms = outer_end;
  if (!com_char_ready()) return std::nullopt;
  return take_remote_byte();
}

bool csi_parameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }  // parameters and intermediates
bool csi_final(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// After an Esc from the caller: the rest of a terminal's key sequence
// (ESC [ ... final, the Linux console's ESC [ [ x, ESC O x, or Alt and a
// key as Esc and that key) is one key, which the line input ignores, except
// Delete (ESC [ 3 ~), which rubs out as DEL does. A lone Esc (nothing
// follows within the wait) is Esc. A control code that follows at once is
// a key of its own, after the Esc.
uint8_t escape_key() {
  const std::optional<uint8_t> first = remote_byte_within(escape_wait_ms);
  if (!first) return key_esc;
  const uint8_t c = *first;
  if (c == '[') {
    std::string body;
    for (size_t n = 0; n < escape_sequence_max; ++n) {
      const std::optional<uint8_t> next = remote_byte_within(escape_wait_ms);
      if (!next) return key_none;  // cut short: still no typing
      if (body.empty() && *next == '[') {  // ESC [ [ A: F1 on the Linux console
        (void)remote_byte_within(escape_wait_ms);
        return key_none;
      }
      if (csi_final(*next)) return body == "3" && *next == '~' ? key_del : key_none;
      if (!csi_parameter(*next)) {
        line_input.pushed_back = *next;
        return key_none;
      }
      body += static_cast<char>(*next);
    }
    return key_none;
  }
  if (c == 'O') {
    (void)remote_byte_within(escape_wait_ms);
    return key_none;
  }
  if (c >= 32 && c != key_del) return key_none;  // Alt and a key
  line_input.pushed_back = c;
  return key_esc;
}

// The caller's side of one pass: 227 when the carrier is gone, a received
// key, or nothing.
std::optional<uint8_t> remote_key() {
  if (door_run.local_caller) return std::nullopt;
  line_input.remote_key = true;
  if (line_input.pushed_back >= 0) {
    const auto key = static_cast<uint8_t>(line_input.pushed_back);
    line_input.pushed_back = -1;
    return key == key_esc ? escape_key() : key;
  }
  if (!carrier_present()) {
    check_carrier();
    if (!carrier_present()) return key_drop;
  }
  if (!com_char_ready()) return std::nullopt;
  const std::optional<uint8_t> key = take_remote_byte();
  if (key && *key == key_esc) return escape_key();
  return key;
}

struct key_wait {
  int32_t start = seconds_of_day();
  int32_t last = 0;
  int32_t limit = int32_t{pcbsetup.keyboard_timeout} * 60;  // 0: no time-out
};

// The clock side of one pass: 227 when the keyboard time-out has run out.
std::optional<uint8_t> clock_step(key_wait& w) {
  int32_t now = seconds_of_day();
  int32_t elapsed = now - w.start;
  if (elapsed < 0 || elapsed > elapsed_sane_max) {  // midnight has passed
    elapsed = 0;
    w.start = now;
  }
  if (elapsed == w.last) {
    give_time_slice();
    return std::nullopt;
  }
  if (w.limit > 0 && elapsed >= w.limit) {
    keyboard_expired();
    return key_drop;
  }
  if (std::ranges::find(tick_seconds, elapsed % 60) != tick_seconds.end()) {
    status_line(0);
    if (elapsed >= 55 && sysop_status.chat_active) w.start = now;  // chat never times out
    if (w.limit > 0 && w.limit - elapsed < beep_window) {
      beep();
      // Sending set XOFF back; at a prompt Ctrl-S stays a key, so that a
      // caller's pause can never hold the wait's own clock.
      serial_driver.xoff_char = xoff_off;
    }
  }
  w.last = elapsed;
  return std::nullopt;
}

uint8_t wait_for_key() {
  com_drain();
  serial_driver.xoff_char = xoff_off;  // Ctrl-S at a prompt is a key
  key_wait w;
  while (true) {
    time_limit_check();
    // A caller at the sysop's own keyboard has no carrier to lose, but a
    // hang-up of that terminal still drops him.
    if (door_run.local_caller) check_carrier();
    if (door_run.dump_user) return key_drop;
    if (auto key = local_key()) return *key;
    if (output.line_count >= line_count_redraw) return key_redraw;
    if (auto key = remote_key()) return *key;
    if (auto key = clock_step(w)) return *key;
  }
}

// ---- The line editor --------------------------------------------------------

struct line_edit {
  std::string& buffer;
  size_t max_length;
  bool echo;
  std::string prefix;  // what stood on the line before the answer
};

// emit cuts at 240; a prompt line or an answer may hold up to 255.
void emit_whole(std::string_view text) {
  while (!text.empty()) {
    size_t n = std::min(text.size(), output_text_max);
    emit(text.substr(0, n));
    text.remove_prefix(n);
  }
}

// The buffer as the screen shows it: without echo, dots (a password
// never reaches the screen, nor the line a later redraw repeats).
std::string shown_buffer(const line_edit& e) {
  return e.echo ? e.buffer : std::string(e.buffer.size(), '.');
}

void show_buffer(const line_edit& e) { emit_whole(shown_buffer(e)); }

void redraw(const line_edit& e) {
  input.type_ahead.clear();
  emit("\r");
  emit_whole(e.prefix);
  output.line_count = 1;
}

// True when the key went into the buffer.
bool insert(line_edit& e, uint8_t key) {
  key = filter_key(key);
  if (key == 0) return false;
  if (e.buffer.size() >= e.max_length) {
    emit(full_buffer_answer);
    return false;
  }
  if (where_x() > 79) newline();
  e.buffer += static_cast<char>(key);
  disp_char(e.echo ? static_cast<char>(key) : '.');
  return true;
}

void insert_tab(line_edit& e) {
  // A refused insert ends it: a buffer edited beyond max_length must not
  // make this loop for ever.
  while (insert(e, ' ') && e.buffer.size() != e.max_length && e.buffer.size() % 4 != 0) {
  }
}

void rub_out_last(line_edit& e) {
  if (e.buffer.empty()) return;
  e.buffer.pop_back();
  emit(rub_out);
}

void act_on_key(line_edit& e, uint8_t key) {
  switch (key) {
    case key_cr:
    case key_lf:
    case key_none:
      break;
    case key_esc:
      while (!e.buffer.empty()) rub_out_last(e);
      break;
    case key_tab:
      insert_tab(e);
      break;
    case key_bs:
    case key_del:
      rub_out_last(e);
      break;
    case key_redraw:
      cancel_output();
      break;
    default:
      if (key >= 32) {
        insert(e, key);
      } else {
        emit(refused_key_answer);
      }
  }
}

}  // namespace

uint8_t get_key() {
  activity_keeper keeper;
  if (!input.type_ahead.empty()) {
    auto key = static_cast<uint8_t>(input.type_ahead.front());
    input.type_ahead.erase(0, 1);
    // 227 means a drop only when one happened, never as a queued key.
    return key == key_drop ? key_none : key;
  }
  if (sysop_status.input_file_open) {
    if (auto key = hook_input_file_key()) {
      line_input.remote_key = false;
      return *key;
    }
  }
  return wait_for_key();
}

void edit_line(std::string& buffer, uint16_t max_length, bool echo) {
  if (buffer.size() > answer_max) buffer.resize(answer_max);
  line_edit e{buffer, std::min<size_t>(max_length, answer_max), echo, output.current_line};
  if (output.line_count > redraw_at_start) redraw(e);
  output.line_count = 1;
  default_color();
  show_buffer(e);
  hook_chat_request_check();
  uint8_t key = 0;
  do {
    check_disconnect_warning();
    if (output.line_count >= line_count_redraw) {
      redraw(e);
      default_color();
      show_buffer(e);
    }
    key = get_key();
    if (key == key_drop) {
      check_carrier();
      buffer.assign(1, static_cast<char>(key_drop));
      return;
    }
    act_on_key(e, key);
  } while (key != key_cr && !door_run.dump_user);
  output.current_line = (e.prefix + shown_buffer(e)).substr(0, current_line_max);
}

void get_input(std::string& buffer, uint16_t max_length) {
  buffer.clear();
  edit_line(buffer, max_length, true);
}

uint8_t filter_key(uint8_t key) {
  if (pcbsetup.keep_all_characters) return key;
  for (const key_range& r : refused_keys) {
    if (key >= r.first && key <= r.last) return 0;
  }
  return key;
}

std::string split_word(std::string& text) {
  trim_left(text);
  trim_right(text);
  size_t n = 0;
  while (n < text.size()) {
    auto c = static_cast<uint8_t>(text[n]);
    if (c <= 32 || c == ';' || c == ',') break;
    ++n;
  }
  std::string word = text.substr(0, std::min(n, word_max));
  text.erase(0, std::min(n + 1, text.size()));
  return word;
}

void next_word() {
  if (output.line_count >= line_count_stopped && output.line_count < line_count_redraw) {
    output.line_count = 1;
  }
  input.answer_word = split_word(input.input_line);
  input.answer_value = digits_value(input.answer_word);
}

void unget_word() {
  if (!input.answer_word.empty()) {
    input.input_line = input.answer_word + " " + input.input_line;
  }
  if (input.input_line.size() > answer_max) input.input_line.resize(answer_max);
  trim_right(input.input_line);
}

void keyboard_expired() {
  newline();
  make_log_entry("Keyboard Time Expired!", true);
  door_run.dump_user = true;
}
