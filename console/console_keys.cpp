// Terminal key sequences to PC keys.
#include "console/console_keys.h"

#include <algorithm>

#include "console/cp437.h"

namespace {

constexpr uint8_t esc = 27;

struct key_sequence {
  std::string_view bytes;
  uint8_t scan;
};

// The forms that xterm sends (tmux and screen pass on the same ones), the
// VT220 and the Linux console, and PuTTY in its keyboard modes (its default
// "ESC [n~", "Linux", "Xterm R6" and "Xterm 216+" send forms listed here
// already; "VT100+" and "SCO" have their own). F11 and F12 are ESC [23~ and
// ESC [24~ everywhere and are read as the PC's F11 and F12. The Linux
// console and PuTTY's default mode send Shift-F1..F10 as F11..F20, so
// there ESC [25~ .. ESC [34~ are Shift-F3..F10, and Shift-F1 and Shift-F2
// cannot be told from F11 and F12.
constexpr key_sequence builtin_keys[] = {
    // F1..F4: xterm (SS3), VT220 and PuTTY's default, Linux console (also F5).
    {"\x1bOP", 59}, {"\x1bOQ", 60}, {"\x1bOR", 61}, {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62},
    {"\x1b[[A", 59}, {"\x1b[[B", 60}, {"\x1b[[C", 61}, {"\x1b[[D", 62}, {"\x1b[[E", 63},
    // F5..F12, common to all of them.
    {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65},
    {"\x1b[19~", 66}, {"\x1b[20~", 67}, {"\x1b[21~", 68},
    {"\x1b[23~", scan_f11}, {"\x1b[24~", scan_f12},
    // F5..F12: PuTTY's VT100+ mode.
    {"\x1bOT", 63}, {"\x1bOU", 64}, {"\x1bOV", 65}, {"\x1bOW", 66},
    {"\x1bOX", 67}, {"\x1bOY", 68}, {"\x1bOZ", scan_f11}, {"\x1bO[", scan_f12},
    // Shift-F1..F12: xterm (modifier 2, and the older SS3 form).
    {"\x1b[1;2P", 84}, {"\x1b[1;2Q", 85}, {"\x1b[1;2R", 86}, {"\x1b[1;2S", 87},
    {"\x1bO2P", 84}, {"\x1bO2Q", 85}, {"\x1bO2R", 86}, {"\x1bO2S", 87},
    {"\x1b[15;2~", 88}, {"\x1b[17;2~", 89}, {"\x1b[18;2~", 90},
    {"\x1b[19;2~", 91}, {"\x1b[20;2~", 92}, {"\x1b[21;2~", 93},
    {"\x1b[23;2~", scan_shift_f11}, {"\x1b[24;2~", scan_shift_f12},
    // Shift-F3..F10: the Linux console and PuTTY's default (F13..F20).
    {"\x1b[25~", 86}, {"\x1b[26~", 87}, {"\x1b[28~", 88}, {"\x1b[29~", 89},
    {"\x1b[31~", 90}, {"\x1b[32~", 91}, {"\x1b[33~", 92}, {"\x1b[34~", 93},
    // PuTTY's SCO mode: F1..F12 are ESC [M .. ESC [X, Shift-F1..F12 ESC [Y .. ESC [j,
    // but for Shift-F2, whose ESC [Z is xterm's Shift-Tab and types nothing,
    // and Shift-F3..F6, whose ESC [a .. ESC [d are rxvt's Shift-Up, -Down,
    // -Right and -Left: read as those arrows, so that they type no text.
    {"\x1b[M", 59}, {"\x1b[N", 60}, {"\x1b[O", 61}, {"\x1b[P", 62},
    {"\x1b[Q", 63}, {"\x1b[R", 64}, {"\x1b[S", 65}, {"\x1b[T", 66},
    {"\x1b[U", 67}, {"\x1b[V", 68}, {"\x1b[W", scan_f11}, {"\x1b[X", scan_f12},
    {"\x1b[Y", 84}, {"\x1b[a", scan_up}, {"\x1b[b", scan_down},
    {"\x1b[c", scan_right}, {"\x1b[d", scan_left}, {"\x1b[e", 90}, {"\x1b[f", 91},
    {"\x1b[g", 92}, {"\x1b[h", 93}, {"\x1b[i", scan_shift_f11}, {"\x1b[j", scan_shift_f12},
    // Cursor keys, normal and application mode.
    {"\x1b[A", scan_up}, {"\x1bOA", scan_up}, {"\x1b[B", scan_down}, {"\x1bOB", scan_down},
    {"\x1b[C", scan_right}, {"\x1bOC", scan_right}, {"\x1b[D", scan_left}, {"\x1bOD", scan_left},
    // The editing block: xterm, VT220/Linux/PuTTY, rxvt.
    {"\x1b[H", scan_home}, {"\x1bOH", scan_home}, {"\x1b[1~", scan_home}, {"\x1b[7~", scan_home},
    {"\x1b[F", scan_end}, {"\x1bOF", scan_end}, {"\x1b[4~", scan_end}, {"\x1b[8~", scan_end},
    {"\x1b[2~", scan_insert}, {"\x1b[3~", scan_delete},
    {"\x1b[5~", scan_page_up}, {"\x1b[6~", scan_page_down},
    // PuTTY's SCO mode: PgUp, PgDn and Ins (Home and End are xterm's above).
    {"\x1b[I", scan_page_up}, {"\x1b[G", scan_page_down}, {"\x1b[L", scan_insert},
};

// Alt and a letter: the scan code of the letter's key, a..z.
constexpr std::array<uint8_t, 26> alt_scan_of_letter = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

enum class match { complete, prefix, none };

match match_table(const key_decoder& d, std::string_view seq, uint8_t& scan) {
  bool prefix = false;
  auto look = [&](std::string_view bytes, uint8_t code) {
    if (bytes == seq) {
      scan = code;
      return true;
    }
    if (bytes.size() > seq.size() && bytes.substr(0, seq.size()) == seq) prefix = true;
    return false;
  };
  for (const auto& [bytes, code] : d.terminal_keys) {
    if (look(bytes, code)) return match::complete;
  }
  for (const key_sequence& k : builtin_keys) {
    if (look(k.bytes, k.scan)) return match::complete;
  }
  return prefix ? match::prefix : match::none;
}

void push(key_decoder& d, console_key k) {
  // A full buffer drops the key, as the PC's keyboard buffer does.
  if (d.queue_count == keys_queue_size) return;
  d.queue[(d.queue_head + d.queue_count) % keys_queue_size] = k;
  ++d.queue_count;
}

void push_char(key_decoder& d, uint8_t ch) { push(d, console_key{ch, 0}); }
void push_extended(key_decoder& d, uint8_t scan) { push(d, console_key{0, scan}); }

bool is_letter(uint8_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_final(uint8_t ch) { return ch >= 0x40 && ch <= 0x7e; }
bool is_parameter(uint8_t ch) { return ch >= 0x20 && ch <= 0x3f; }
bool is_continuation(uint8_t ch) { return (ch & 0xc0) == 0x80; }

size_t utf8_length(uint8_t lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// A high byte that begins no character: a terminal sending Meta as the
// eighth bit, so Meta and a letter is the Alt key; anything else is dropped.
void stray_high_byte(key_decoder& d, uint8_t ch) {
  const uint8_t low = ch & 0x7f;
  if (is_letter(low)) push_extended(d, keys_alt_scan(low));
}

void clear_pending(key_decoder& d) { d.pending_length = 0; }

void finish_utf8(key_decoder& d) {
  const size_t n = d.pending_length;
  char32_t cp = d.pending[0] & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (d.pending[i] & 0x3f);
  clear_pending(d);
  const int ch = cp >= 0x80 ? cp437_of_unicode(cp) : -1;  // overlong forms drop
  if (ch >= 0) push_char(d, static_cast<uint8_t>(ch));
}

void feed_byte(key_decoder& d, uint8_t ch);

// A byte after the start of a UTF-8 character.
void utf8_byte(key_decoder& d, uint8_t ch) {
  if (!is_continuation(ch)) {
    if (d.pending_length == 1) stray_high_byte(d, d.pending[0]);
    clear_pending(d);
    feed_byte(d, ch);
    return;
  }
  d.pending[d.pending_length++] = ch;
  if (d.pending_length == utf8_length(d.pending[0])) finish_utf8(d);
}

// The escape sequence so far matches nothing in the tables: decide by its
// shape whether it is typed keys, a whole unknown sequence, or unfinished.
void settle_shape(key_decoder& d, uint8_t ch) {
  const size_t n = d.pending_length;
  if (n == 2) {  // Esc and a byte that begins no sequence
    clear_pending(d);
    if (is_letter(ch)) {
      push_extended(d, keys_alt_scan(ch));
    } else {
      push_char(d, esc);
      feed_byte(d, ch);
    }
    return;
  }
  // The Linux console's "Esc [ [" takes exactly one more byte.
  const bool linux_form = d.pending[1] == '[' && d.pending[2] == '[';
  if (linux_form && n == 3) return;
  if (linux_form || is_final(ch)) {
    clear_pending(d);  // a whole sequence nobody knows
  } else if (!is_parameter(ch)) {
    clear_pending(d);  // broken off by a byte that belongs to no sequence
    feed_byte(d, ch);
  } else if (n == keys_max_sequence) {
    clear_pending(d);
    d.discarding = true;
  }
}

void escape_byte(key_decoder& d, uint8_t ch) {
  if (ch == esc && d.pending_length == 1) {
    push_char(d, esc);  // Esc Esc: the first one was typed alone
    return;
  }
  d.pending[d.pending_length++] = ch;
  const std::string_view seq(reinterpret_cast<const char*>(d.pending.data()), d.pending_length);
  uint8_t scan = 0;
  const match m = match_table(d, seq, scan);
  if (m == match::complete) {
    clear_pending(d);
    push_extended(d, scan);
  } else if (m == match::none || d.pending_length == keys_max_sequence) {
    settle_shape(d, ch);
  }
}

void discard_byte(key_decoder& d, uint8_t ch) {
  if (is_parameter(ch)) return;
  d.discarding = false;
  if (!is_final(ch)) feed_byte(d, ch);
}

void feed_byte(key_decoder& d, uint8_t ch) {
  if (d.discarding) {
    discard_byte(d, ch);
  } else if (d.pending_length > 0 && d.pending[0] == esc) {
    escape_byte(d, ch);
  } else if (d.pending_length > 0) {
    utf8_byte(d, ch);
  } else if (ch == esc || utf8_length(ch) > 0) {
    d.pending[0] = ch;
    d.pending_length = 1;
  } else if (ch >= 0x80) {
    stray_high_byte(d, ch);
  } else {
    push_char(d, ch);
  }
}

}  // namespace

uint8_t keys_alt_scan(uint8_t letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<uint8_t>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return 0;
  return alt_scan_of_letter[static_cast<size_t>(letter - 'a')];
}

void keys_add_terminal_sequence(key_decoder& d, std::string_view bytes, uint8_t scan) {
  if (bytes.size() < 2 || bytes.size() > keys_max_sequence || bytes[0] != '\x1b') return;
  d.terminal_keys.emplace_back(std::string(bytes), scan);
}

void keys_feed(key_decoder& d, std::string_view bytes, int64_t now_ms) {
  keys_settle(d, now_ms);
  for (const char c : bytes) feed_byte(d, static_cast<uint8_t>(c));
  d.last_byte_ms = now_ms;
}

void keys_settle(key_decoder& d, int64_t now_ms) {
  if (now_ms - d.last_byte_ms < keys_pause_ms) return;
  d.discarding = false;
  if (d.pending_length == 0) return;
  const uint8_t first = d.pending[0];
  if (first != esc) {
    if (d.pending_length == 1) stray_high_byte(d, first);
  } else if (d.pending_length == 1) {
    push_char(d, esc);
  } else if (d.pending_length == 2 && is_letter(d.pending[1])) {
    push_extended(d, keys_alt_scan(d.pending[1]));  // Esc O with nothing after is Alt-O
  }
  clear_pending(d);
}

int64_t keys_settle_due(const key_decoder& d) {
  if (d.pending_length == 0) return INT64_MAX;
  return d.last_byte_ms + keys_pause_ms;
}

bool keys_available(const key_decoder& d) { return d.queue_count > 0; }

console_key keys_take(key_decoder& d) {
  if (d.queue_count == 0) return console_key{};
  const console_key k = d.queue[d.queue_head];
  d.queue_head = (d.queue_head + 1) % keys_queue_size;
  --d.queue_count;
  return k;
}
