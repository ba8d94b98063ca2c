// The caller's record from PCBoard's USERS file: the 400-byte image held
// exactly as stored (every byte the door does not interpret is carried
// through) and the values derived from it at start-up. Plain data; loading
// and saving is bbs/user_file.h. Fields through state/image_fields.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t user_record_size = 400;

enum user_offset : size_t {
  user_city = 25,              // 24, text
  user_password = 49,          // 12, text
  user_data_phone = 61,        // 13, text
  user_home_phone = 74,        // 13, text
  user_date_last_on = 87,      // 6, text YYMMDD
  user_time_last_on = 93,      // 5, text HH:MM
  user_expert_mode = 98,       // 1, 'Y' = expert
  user_security = 107,         // 1, unsigned
  user_times_on = 108,         // 2, unsigned
  user_page_length = 110,      // 1, unsigned
  user_uploads = 111,          // 2, unsigned
  user_downloads = 113,        // 2, unsigned
  user_bytes_today = 115,      // 8, MBF double
  user_comment1 = 123,         // 30, text
  user_comment2 = 153,         // 30, text
  user_minutes_today = 183,    // 2, signed
  user_expiry_date = 185,      // 6, text YYMMDD, '0' first = never
  user_expired_security = 191, // 1, unsigned
  user_last_conference = 192,  // 1, unsigned
  user_total_downloaded = 208, // 8, MBF double
  user_total_uploaded = 216,   // 8, MBF double
  user_conference_high = 389,  // 1, unsigned, a space = none
  user_shown_conference = 393, // 1, unsigned ("$CONF$")
  user_work_file_number = 394, // 1, unsigned
  user_extra_download = 396,   // 2, unsigned, kilobytes
};

struct user_state {
  std::array<uint8_t, user_record_size> image{};
  uint16_t security_level = 0;
  uint16_t current_conference = 0;
  // The record number the image was read from (counted from 1); the image
  // is written back to this record only.
  uint16_t record_number = 0;
};

inline user_state user;

inline std::span<uint8_t> user_image() { return user.image; }
