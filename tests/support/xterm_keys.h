// The sysop's keys as an xterm sends them, for the tests that type them on
// the door's terminal.
#pragma once

namespace xterm_keys {

inline constexpr const char* f2 = "\x1bOQ";
inline constexpr const char* f3 = "\x1bOR";
inline constexpr const char* f4 = "\x1bOS";
inline constexpr const char* f5 = "\x1b[15~";
inline constexpr const char* f7 = "\x1b[18~";
inline constexpr const char* f8 = "\x1b[19~";
inline constexpr const char* f10 = "\x1b[21~";
inline constexpr const char* f11 = "\x1b[23~";
inline constexpr const char* shift_f3 = "\x1b[1;2R";
inline constexpr const char* up = "\x1b[A";
inline constexpr const char* down = "\x1b[B";
inline constexpr const char* home = "\x1b[H";
inline constexpr const char* page_up = "\x1b[5~";
inline constexpr const char* page_down = "\x1b[6~";
inline constexpr const char* alt_i = "\x1bi";
inline constexpr const char* alt_m = "\x1bm";
inline constexpr const char* alt_n = "\x1bn";
inline constexpr const char* alt_x = "\x1bx";

}  // namespace xterm_keys
