// The display run: the variant is chosen by file_exists over the candidate
// names, then the file is read block by block into a line that is sent in
// pieces: at each line end, and early when it grows long, so that a line
// of any length wraps on the caller's screen and never outgrows the texts
// of the output path. The "More:" check runs at every line end and piece.
#include "display/display_file.h"

#include <algorithm>
#include <array>

#include "call/carrier.h"
#include "call/caller_log.h"
#include "state/door_state.h"
#include "display/file_access.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "files/dos_file.h"
#include "files/memory.h"
#include "platform/byte_scan.h"
#include "platform/host.h"
#include "call/status_line.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "console/local_console.h"
#include "output/macros.h"
#include "output/output.h"
#include "state/output_state.h"
#include "input/prompts.h"

namespace {

constexpr size_t name_part_max = 8;
constexpr size_t ext_part_max = 4;  // the dot included
constexpr size_t security_text_min = 3;
constexpr size_t line_max = 255;
constexpr size_t piece_at_space = 80;  // longer than this: a space sends it
constexpr size_t piece_max = 128;      // longer than this: sent at once
constexpr uint16_t buffer_share = 4;   // of the largest free block
constexpr int16_t redraw_band = 2000;
constexpr char ctrl_z = 26;
constexpr std::string_view no_macros_line = "$NOMACS$";
constexpr std::string_view no_buffer_entry = "Can't allocate DISPLAY_FILE buffer!";
constexpr std::string_view rejected_entry = "Rejected DISP request: ";

// A name split the way DOS splits a path ("/" separates as "\" does, as
// everywhere in the host's names).
struct dos_name_parts {
  std::string dir;   // up to and including the last "\", "/" or ":"
  std::string name;  // up to the first "."
  std::string ext;   // from that "."
};

dos_name_parts split_dos_name(std::string_view text) {
  size_t last = text.find_last_of("\\/:");
  size_t start = last == std::string_view::npos ? 0 : last + 1;
  dos_name_parts parts;
  parts.dir = text.substr(0, start);
  std::string_view rest = text.substr(start);
  size_t dot = rest.find('.');
  parts.name = rest.substr(0, std::min(dot, name_part_max));
  if (dot != std::string_view::npos) parts.ext = rest.substr(dot, ext_part_max);
  return parts;
}

std::string joined(const dos_name_parts& parts, std::string_view name) {
  std::string text = parts.dir;
  text += name;
  text += parts.ext;
  return text;
}

// The security variant of base + suffix, then the plain one. Names whose
// third character is a digit already name a level; short names keep
// theirs, so that something of the base name is left beside the level.
void add_candidates(std::vector<std::string>& out, std::string_view base, std::string_view suffix,
                    std::string_view security) {
  std::string text(base);
  text += suffix;
  dos_name_parts parts = split_dos_name(text);
  size_t keep = !suffix.empty() && suffix.front() == 'G' ? 4 : 3;
  std::string name = parts.name;
  if (name.size() > keep && static_cast<unsigned char>(name[2]) > '9') {
    name.replace(0, security_text_min, security.substr(0, security_text_min));
  }
  out.push_back(joined(parts, name));
  out.push_back(joined(parts, parts.name));
}

std::string choose_variant(std::string_view base) {
  for (const std::string& candidate : display_candidates(base, security_text(user.security_level),
                                                         pcbsys.graphics_mode, pcbsys.language)) {
    if (file_exists(candidate)) return candidate;
  }
  return {};
}

// One display: the open file, its block buffer and the line being built.
struct display_run {
  uint8_t mode = display_mode_plain;
  int handle = -1;
  uint8_t* buffer = nullptr;
  uint16_t size = 0;
  int32_t bytes = 0;  // from the last read; 0 ends the run
  int32_t next = 0;   // place in the buffer of the next byte
  std::string line;
  uint16_t line_number = 0;
  bool macros_on = true;
};

// A clear-screen or restore-cursor sequence at the start of a line.
bool clears_screen(const std::string& line) {
  return line.size() > 3 && line[0] == '\x1b' && line[1] == '[' &&
         (line[3] == 'J' || line[2] == 'u');
}

void flush_line(display_run& run) {
  if (run.macros_on) expand_macros(run.line);
  if (clears_screen(run.line)) {
    full_window();
    sysop_status.status_shown = false;
    output.line_count = 0;
  }
  if (run.line == no_macros_line) {
    run.macros_on = !run.macros_on;
  } else {
    emit(run.line);
  }
  run.line.clear();
}

// The next block; a Ctrl-Z in front ends the file when nothing comes. A
// drop is looked for at every block, so that a file without line ends
// (where the "More:" check never comes) cannot hold a caller who is gone.
// The sign-off file is shown to a dropped caller: it goes on.
void refill(display_run& run) {
  run.buffer[0] = static_cast<uint8_t>(ctrl_z);
  run.next = 0;
  if (run.mode != display_mode_signoff) {
    check_carrier();
    if (door_run.dump_user) {
      run.bytes = 0;
      run.line.clear();
      return;
    }
  }
  int32_t n = dos_read(run.handle, run.buffer, run.size);
  run.bytes = std::max<int32_t>(n, 0);  // a failed read (reported) ends it too
}

// The "More:" check, except for the sign-off file: the door's own logoff
// shows it to a caller who is being dropped, and the check answers stop
// for such a caller at once, so the file would never be shown at all. The
// logoff has turned paging off for it anyway.
bool listing_stopped(uint8_t mode) {
  return mode != display_mode_signoff && more_check();
}

void stop_listing(display_run& run) {
  run.bytes = 0;
  run.line.clear();
}

void line_end(display_run& run) {
  ++run.line_number;
  if (listing_stopped(run.mode)) stop_listing(run);
  if (run.mode == display_mode_signoff) {
    if (!run.line.empty() && run.line.front() == ';') run.line.front() = ' ';
    disp(run.line);
    newline();
    run.line.clear();
  } else {
    flush_line(run);
    newline();
  }
}

// A colour code becomes its sequence as soon as its last digit arrives,
// before the line's macros are expanded; an invalid one just goes.
void convert_color_code(std::string& line) {
  size_t n = line.size();
  if (n <= 3 || line[n - 4] != '@' || line[n - 3] != 'X') return;
  std::string code = line.substr(n - 4);
  line.resize(n - 4);
  line += at_x_sequence(code);
  if (line.size() > line_max) line.resize(line_max);
}

void add_character(display_run& run, char c) {
  if (run.line.size() < line_max) run.line += c;
  convert_color_code(run.line);
  size_t n = run.line.size();
  if ((n > piece_at_space && c == ' ') || n > piece_max) {
    if (listing_stopped(run.mode)) {
      stop_listing(run);
    } else {
      flush_line(run);
    }
  }
}

// The bytes that add_character, or the reading around it, does more with
// than append.
constexpr std::array<bool, 256> run_stops = [] {
  std::array<bool, 256> t{};
  for (const uint8_t c : {uint8_t{'\r'}, uint8_t{'\n'}, uint8_t{ctrl_z}, uint8_t{'@'}}) t[c] = true;
  return t;
}();

bool stops_a_run(uint8_t c) { return run_stops[c]; }

// Whether a word holds a byte that may stop a run (some controls that
// do not are let through to the byte by byte look as well).
bool word_may_stop(uint64_t w) { return (word_has_below(w, ctrl_z + 1) | word_has(w, '@')) != 0; }

// How many of the n bytes at p come before the first that stops a run,
// or (with `at_space`) before the first space as well.
size_t run_length(const uint8_t* p, size_t n, bool at_space) {
  size_t k = 0;
  for (;;) {
    while (k + 8 <= n) {
      const uint64_t w = load_word(p + k);
      if (word_may_stop(w) || (at_space && word_has(w, ' ') != 0)) break;
      k += 8;
    }
    const size_t word_end = std::min(n, k + 8);
    while (k < word_end && !stops_a_run(p[k]) && !(at_space && p[k] == ' ')) ++k;
    if (k < word_end || k == n) return k;
  }
}

// The stretch of the buffer that add_character would take one by one
// without anything else happening: no line end, Ctrl-Z or CR, no colour
// code that could complete ("@" neither in it nor among the line's last
// three characters), no space that sends a long line, and no character
// past the piece length. Appended whole; false when there is none.
bool add_plain_run(display_run& run) {
  const size_t length = run.line.size();
  if (length >= piece_max) return false;
  const size_t tail = std::min<size_t>(length, 3);
  if (run.line.find('@', length - tail) != std::string::npos) return false;
  const uint8_t* from = run.buffer + run.next;
  const size_t available = static_cast<size_t>(run.bytes - run.next);
  const size_t limit = std::min(available, piece_max - length);
  // Up to the piece length at a space a space is plain too.
  const size_t spaces_plain = std::min(limit, length < piece_at_space ? piece_at_space - length : 0);
  size_t n = run_length(from, spaces_plain, false);
  if (n == spaces_plain) n += run_length(from + n, limit - n, true);
  if (n == 0) return false;
  run.line.append(reinterpret_cast<const char*>(from), n);
  run.next += static_cast<int32_t>(n);
  return true;
}

void read_characters(display_run& run) {
  do {
    color_codes.current_color.clear();
    if (run.next >= run.bytes) refill(run);
    if (run.next < run.bytes && add_plain_run(run)) continue;
    char c = static_cast<char>(run.buffer[run.next++]);
    if (c == '\r') continue;
    if (c == '\n') {
      line_end(run);
    } else if (c == ctrl_z) {
      flush_line(run);
      run.bytes = 0;
    } else {
      add_character(run, c);
    }
  } while (run.bytes != 0);
}

// 4096 bytes, or a quarter of the largest free block; false (logged) when
// that leaves nothing.
bool take_buffer(display_run& run) {
  uint32_t share = dos_maxavail() / buffer_share;
  run.size = static_cast<uint16_t>(std::min<uint32_t>(display_buffer_max, share));
  if (run.size < 1) {
    make_log_entry(no_buffer_entry, true);
    return false;
  }
  dos_getmem(run.buffer, run.size);
  return true;
}

}  // namespace

std::string security_text(uint16_t level) {
  std::string text = std::to_string(level);
  if (text.size() < security_text_min) text.insert(0, security_text_min - text.size(), '0');
  return text;
}

std::vector<std::string> display_candidates(std::string_view base, std::string_view security,
                                            bool graphics, std::string_view language) {
  std::vector<std::string> out;
  if (graphics) {
    std::string suffix = "G";
    suffix += language;
    add_candidates(out, base, suffix, security);
    add_candidates(out, base, "G", security);
  }
  add_candidates(out, base, language, security);
  add_candidates(out, base, "", security);
  return out;
}

void display_file(std::string_view name) { DISPLAY_FILE(name, display_mode_plain); }

void DISPLAY_FILE(std::string_view name, uint8_t mode) {
  if (listing_stopped(mode) || name.empty()) return;
  std::string found = choose_variant(name);
  if (found.empty()) return;
  // Only a plain file: a FIFO would wait for a writer, a device never end.
  // Anything else shows nothing, as a missing file does.
  if (!host_is_regular_file(found)) return;
  display_run run;
  run.mode = mode;
  run.handle = dos_open(found, host_read_only | host_regular_only);
  if (run.handle < 0) return;
  default_color();
  if (!take_buffer(run)) {
    dos_close(run.handle);
    return;
  }
  read_characters(run);
  flush_line(run);
  dos_close(run.handle);
  dos_freemem(run.buffer);
  status_line(status_view_normal);
  if (output.line_count >= redraw_band) output.line_count = 1;
}

void DISP_MACFILE(std::string_view name) {
  std::string shown(name);
  displn_raw(" [DISP_MACFILE: " + shown + "] ");
  if (file_exists(shown) && file_access(shown, pcbsetup.security_list_path)) {
    display_file(shown);
  } else {
    make_log_entry(std::string(rejected_entry) + shown, true);
  }
}
