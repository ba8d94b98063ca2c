// The caller as PCBoard handed him over: the 128-byte PCBOARD.SYS image,
// the bytes a newer BBS appended after it, and the values derived from the
// image at start-up. Plain data; reading and writing the file is done by
// bbs/pcbsys.h, and every module reads and changes fields through the
// offsets below and the helpers of state/image_fields.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr size_t pcbsys_size = 128;

// Offsets of the named fields (widths in the trailing comments).
enum pcbsys_offset : size_t {
  pcbsys_display_flag = 0,      // 2, flag: output also shown locally
  pcbsys_printer_flag = 2,      // 2, flag: caller-log lines also printed
  pcbsys_page_bell_flag = 4,    // 2, flag
  pcbsys_alarm_flag = 6,        // 2, flag: a space means off
  pcbsys_sysop_next = 8,        // 1, ' ', 'N' or 'X'
  pcbsys_error_correction = 9,  // 2, flag
  pcbsys_graphics = 11,         // 1, 'Y', 'N' or '7'
  pcbsys_port_speed = 13,       // 5, text
  pcbsys_connection = 18,       // 5, text, "Local" for a local caller
  pcbsys_user_record = 23,      // 2, unsigned, counted from 1
  pcbsys_first_name = 25,       // 15, text
  pcbsys_logon_minute = 52,     // 2, signed
  pcbsys_minutes_added = 54,    // 2, signed
  pcbsys_logon_time = 56,       // 5, text HH:MM
  pcbsys_minutes_allowed = 61,  // 2, signed
  pcbsys_byte_limit = 63,       // 2, kilobytes
  pcbsys_conference = 65,       // 1, number
  pcbsys_event_reduction = 76,  // 2, signed
  pcbsys_minutes_granted = 78,  // 2, signed
  pcbsys_language = 80,         // 4, text
  pcbsys_full_name = 84,        // 25, text
  pcbsys_minutes_left = 109,    // 2, signed
};

struct pcbsys_state {
  std::array<uint8_t, pcbsys_size> image{};
  // Whatever followed the 128 bytes in the file as read (later PCBoard
  // versions and other BBS packages append fields); written back untouched.
  std::string tail;
  bool graphics_mode = false;  // the caller's terminal takes ANSI colour
  std::string language;        // suffix for language variants of files
};

inline pcbsys_state pcbsys;

inline std::span<uint8_t> pcbsys_image() { return pcbsys.image; }
