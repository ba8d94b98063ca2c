// Loading and saving the caller's user record.
#include "bbs/user_file.h"

#include <span>
#include <string>

#include "state/door_state.h"
#include "state/image_fields.h"
#include "bbs/mbf.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"

namespace {

constexpr uint16_t highest_plain_conference = 39;

// Today as YYMMDD, the form of the record's dates.
std::string today_yymmdd() { return year_text() + month_text() + day_text(); }

// Both dates are YYMMDD text, so a plain string comparison puts year before month before day. The
// expiry day itself still counts as valid, and an expiry starting with '0' never expires.
bool registration_expired() {
  std::string expiry = image_text(user.image, user_expiry_date, 6);
  return pcbsetup.check_expiry && expiry[0] != '0' && expiry < today_yymmdd();
}

}  // namespace

void load_user() {
  uint16_t number = image_u16(pcbsys.image, pcbsys_user_record);
  // PCBOARD.SYS counts user records from 1 and the read from 0, so user 1 is record 0; save_user
  // subtracts the same 1.
  read_record(pcbsetup.users_path, static_cast<uint16_t>(number - 1), user.image.data(),
              user_record_size);
  user.record_number = number;
  if (!door_run.local_mode) {
    // Control characters blanked, as for the first name.
    door_run.full_name = plain_text(image_text(pcbsys.image, pcbsys_full_name, 25)).substr(0, 30);
  }
  // Only the working level is chosen here; both level bytes in the image stay as read, so saving
  // the image does not store the lowered level.
  user.security_level = registration_expired() ? user.image[user_expired_security]
                                               : user.image[user_security];
  user.current_conference = user.image[user_last_conference];
}

void save_user() {
  if (!env_switch_on("EXTCONF") && user.current_conference > highest_plain_conference) {
    user.image[user_last_conference] = 0;
    user.image[user_conference_high] = ' ';
    // This changes the image in memory; the file follows when PCBOARD.SYS is written.
    pcbsys.image[pcbsys_conference] = 0;
    user.current_conference = 0;
  }
  write_record(pcbsetup.users_path, static_cast<uint16_t>(user.record_number - 1),
               user.image.data(), user_record_size);
}

uint16_t download_k_left() {
  auto today = std::span<const uint8_t, mbf_double_size>(user.image.data() + user_bytes_today,
                                                         mbf_double_size);
  int32_t bytes = double_to_long(today);
  int32_t allowance = image_s16(pcbsys.image, pcbsys_byte_limit) +
                      image_u16(user.image, user_extra_download);
  // With an allowance of 100 and 1500 bytes used, (102400 - 1500) / 1024 gives 98; the started
  // kilobyte is dropped.
  int32_t left = (allowance * 1024 - bytes) / 1024;
  if (left < 0) return 0;
  // Without the cap the cast would wrap: 70000 would come out as 4464.
  return left >= 65535 ? 65535 : static_cast<uint16_t>(left);
}

std::string user_date(size_t offset) {
  // "240131" comes out as "01-31-24".
  std::string d = image_text(user.image, offset, 6);
  return d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 2);
}

std::string user_kilobytes(size_t offset) {
  return double_kilobytes_text(
             std::span<const uint8_t, mbf_double_size>(user.image.data() + offset, mbf_double_size))
      .substr(0, 8);
}
