// BBSDEV.DRP, the 19-line exchange file that says plainly how the caller
// is connected, his screen, his character set and when his call must end:
// the strict reader. Text in, the file's record or one exact refusal line
// out; no state, no clock of its own (the caller passes "now"), nothing
// read from or written to disk here. Start-up (bbs/drop_file.cpp) applies
// the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view bbsdev_drop_name = "BBSDEV.DRP";

// How the caller reaches the door (line 2).
enum class bbsdev_line_kind {
  local,     // the sysop at the door's own terminal
  stdio,     // the caller on standard input and output
  socket,    // the caller on an inherited socket (line 3 names it)
  hardware,  // serial, uart, fossil, winserial: the device path on line 3
};

struct bbsdev_drop {
  // Lines 2 and 3 have been read: the caller's line is known, even when a
  // later line is refused (so that the caller can be told).
  bool line_known = false;
  bbsdev_line_kind line = bbsdev_line_kind::stdio;
  std::string line_type;     // line 2 as written: "socket", "uart" ...
  int descriptor = -1;       // socket: line 3 (0 is a real descriptor)
  std::string device;        // hardware: the device path of line 3
  // Texts the door shows, in code page 437: characters it has no glyph
  // for are '?', control characters blanks, never read as codes.
  std::string alias;         // line 4, cut to the caller's name field
  std::string key;           // line 5, as written
  uint32_t width = 80, height = 25;  // lines 6 and 7, 1..65535
  bool ansi = false, rip = false;    // lines 8 and 9
  std::string cterm_version;         // line 10, "" when unknown
  std::optional<int64_t> logoff_time;  // line 11, seconds since the epoch
  bool utf8 = false;         // line 12: UTF-8, else code page 437
  std::string language;      // line 13
  std::string bbs_software;  // line 14
  std::string board_name;    // line 15, code page 437 as the alias
  std::string sysop_name;    // line 16, code page 437 as the alias
  uint16_t access_level = 0; // line 17; sysop and cosysop the highest
  uint32_t node = 0;         // line 18
  bool sysop_display = true; // line 19
};

// The longest alias and sysop name the door keeps (the caller's name
// field of PCBOARD.SYS, which the play list and winner file are built for).
inline constexpr size_t bbsdev_name_max = 25;
// The board name's room in the door's texts.
inline constexpr size_t bbsdev_board_name_max = 60;
// A line longer than this is no line of this format.
inline constexpr size_t bbsdev_line_max = 1024;
// The access levels the words stand for.
inline constexpr uint16_t bbsdev_sysop_level = 255;
inline constexpr uint16_t bbsdev_cosysop_level = 254;

// Reads the file's text as of `now` (seconds since the epoch: a log-off
// time not after it has passed). Empty on success, with `out` filled;
// otherwise one line, "BBSDEV.DRP line N: what is wrong", and of `out`
// only the line (when line_known) is to be used.
[[nodiscard]] std::string bbsdev_parse(std::string_view text, int64_t now, bbsdev_drop& out);

// The minutes the call has left at `now`, on the whole-minute clock the
// door's time limit counts on: from this minute to the log-off time's
// minute (a caller whose log-off is at 20:00:00 is off by 20:00), held
// within 16 bits. nullopt when the file names no log-off time.
[[nodiscard]] std::optional<int16_t> bbsdev_minutes_left(const bbsdev_drop& drop, int64_t now);

// RFC 3339 in UTC with a capital T and Z ("2026-08-29T20:00:00Z",
// fractions of a second allowed and dropped), as seconds since the epoch;
// nullopt for any other form, an offset, or a date that does not exist.
[[nodiscard]] std::optional<int64_t> bbsdev_utc_time(std::string_view text);
