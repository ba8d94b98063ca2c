/*
 * Builds the byte images of a board's files and writes them into the scratch folder. Tests alter
 * dat, a bbs_user or a bbs_caller, and the static builders lay the values out at fixed offsets
 * through put_text, put_u16 and mbf_double_bytes. The write functions then hand the finished
 * images to scratch_. Nothing reaches the disk until one of them is called, so changes come first
 * and writing second. The environment variable DRIVE_C, the test clock and the captured screen
 * text are shared by the whole process, so fixtures and captures must not overlap carelessly.
 */
#include "tests/support/bbs_fixture.h"

#include <bit>
#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace {

// PCBOARD.DAT of a two-node board, as PCBoard 14.5's setup writes it: one
// setting a line, flags as -1/0, numbers in decimal, paths in capitals.
// The lines the door keeps hold values a test can recognise.
const char* const default_dat[] = {
    "*** PCBoard Version 14.5 data file ***",  // 1
    "JANE SYSOP",                              // 2 sysop's name
    "SECRET",                                  // 3 sysop password
    "0",                                       // 4 use real name
    "-1",                                      // 5 graphics in local mode
    "110", "100", "100", "100", "100",         // 6-10 sysop levels
    "100", "100", "100", "100", "100",         // 11-15
    "100", "100", "100", "100", "100",         // 16-20
    "100", "100", "100", "100", "100",         // 21-25
    "100", "100",                              // 26-27
    "C:\\PCB\\MAIN\\MSGS",                     // 28 message base
    "C:\\PCB\\MAIN\\USERS",                    // 29 user file
    "C:\\PCB\\MAIN\\CALLER",                   // 30 caller log
    "C:\\PCB\\MAIN\\CNAMES",                   // 31
    "C:\\PCB\\MAIN\\PWRD",                     // 32
    "C:\\PCB\\MAIN\\FSEC",                     // 33 file-security list
    "C:\\PCB\\MAIN\\UPSEC",                    // 34
    "C:\\PCB\\MAIN\\TCAN",                     // 35
    "C:\\PCB\\GEN\\WELCOME",                   // 36
    "C:\\PCB\\GEN\\NEWUSER",                   // 37
    "C:\\PCB\\GEN\\CLOSED",                    // 38
    "C:\\PCB\\GEN\\WARNING",                   // 39
    "C:\\PCB\\GEN\\EXPIRED",                   // 40
    "C:\\PCB\\MAIN\\USERNET.DAT",              // 41 node status file
    "C:\\PCB\\GEN\\CONFJOIN",                  // 42
    "C:\\PCB\\GEN\\ANSWERS",                   // 43
    "C:\\PCB\\GEN\\DIR",                       // 44
    "C:\\PCB\\MAIN\\DLPATH.LST",               // 45
    "C:\\PCB\\MAIN\\UPLOAD",                   // 46
    "C:\\PCB\\GEN\\NOTIME",                    // 47 shown to a dropped caller
    "C:\\PCB\\GEN\\BLT",                       // 48
    "C:\\PCB\\GEN\\BLT.LST",                   // 49
    "C:\\PCB\\MAIN\\DOORS.LST",                // 50
    "C:\\PCB\\MAIN\\SCRIPT.LST",               // 51
    "COM2",                                    // 52 communications port
    "38400",                                   // 53 port speed
    "-1",                                      // 54 lock port speed
    "ATZ",                                     // 55 modem reset
    "ATH1M0",                                  // 56 take the line off hook
    "-1",                                      // 57 CTS handshake
    "0",                                       // 58
    "-1",                                      // 59
    "0",                                       // 60
    "-1",                                      // 61 off hook after a drop
    "0", "0", "-1", "0", "0",                  // 62-66
    "30", "5", "0", "-1",                      // 67-70
    "0",                                       // 71 keep all characters
    "0", "-1", "0", "0", "-1",                 // 72-76
    "0",                                       // 77
    "0",                                       // 78 PCBoard exits after call
    "-1", "0",                                 // 79-80
    "-1",                                      // 81 check expiry
    "-1",                                      // 82 Esc setting
    "0", "-1", "0", "10", "0", "-1",           // 83-88
    "3",                                       // 89 keyboard time-out
    "-1",                                      // 90 multi-node
    "2",                                       // 91 node number
    "0",                                       // 92
    "10",                                      // 93 node-chat polling
    "THE VAULT BBS",                           // 94 board name
    "0",                                       // 95
    ".ARJ",                                    // 96 work-file extension
    "FILES",                                   // 97 Shift-F1
    "BULLETINS", "CHAT", "MAIL", "DOORS", "WHO",  // 98-102
    "NEWS", "HELP", "GOODBYE", "YES",          // 103-106
    "0", "0", "0",                             // 107-109
    "40",                                      // 110 default colour, low part
    "0;1;37",                                  // 111 default colour, high part
    "-1",                                      // 112 event active
    "04:30",                                   // 113 event time
    "5",                                       // 114 event buffer
    "0",                                       // 115
    "0",                                       // 116 no reduction for event
    "0", "0",                                  // 117-118
    "1",                                       // 119 printer port
};

// Blanks the whole field first, so a short text ends in spaces, and cuts a long one at the width:
// "TUMBLE" in 12 bytes is six letters and six spaces. Both replacements put in as many bytes as
// they take out, so later offsets stay put as long as the field lies inside the image.
void put_text(std::string& image, size_t offset, size_t width, std::string_view text) {
  image.replace(offset, width, std::string(width, ' '));
  image.replace(offset, std::min(width, text.size()), text.substr(0, width));
}

// Low byte first: 1200 (0x04B0) is stored as B0 04, and -1 as FF FF. The int32_t parameter takes
// both the signed and the unsigned 16-bit fields without changing their bits.
void put_u16(std::string& image, size_t offset, int32_t value) {
  image[offset] = static_cast<char>(value & 0xFF);
  image[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
  // Counts January and February to the year before, so that a year starts in March and the leap
  // day comes last. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down; yoe
  // then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// One text for the process, made on first use, because capture_writer is a free function with no
// object to append to.
std::string& captured() {
  static std::string text;
  return text;
}

void capture_writer(std::string_view text) { captured().append(text); }

}  // namespace

// The layout is seven mantissa bytes, lowest first, then the exponent byte. 10240 is 1.25 * 2^13,
// so high is 13, the mantissa is 2^53, and the bytes are six zeros, 0x20 and 0x8E (13 + 129).
std::string mbf_double_bytes(int64_t value) {
  std::string bytes(8, '\0');
  // An exponent byte of zero means the number zero in MBF, so eight zero bytes are the right form.
  // Negative values end up as zero too.
  if (value <= 0) return bytes;
  int high = std::bit_width(static_cast<uint64_t>(value)) - 1;
  // Moves the top set bit to bit 55 and then takes it away: MBF implies that bit, and its place
  // holds the sign, which stays 0 for positive numbers. The shift needs high to be 55 at most.
  uint64_t mantissa = (static_cast<uint64_t>(value) << (55 - high)) - (uint64_t{1} << 55);
  for (int i = 0; i < 7; ++i) bytes[i] = static_cast<char>((mantissa >> (8 * i)) & 0xFF);
  bytes[7] = static_cast<char>(high + 129);
  return bytes;
}

bbs_fixture::bbs_fixture() : dat(std::begin(default_dat), std::end(default_dat)) {
  // The old value is copied into a string, since setenv may invalidate the pointer getenv
  // returned. The flag tells a variable that was unset from one that was set but empty.
  if (const char* old = std::getenv("DRIVE_C")) {
    had_drive_c_ = true;
    old_drive_c_ = old;
  }
  setenv("DRIVE_C", root().c_str(), 1);
  std::filesystem::create_directories(pcb_dir() / "MAIN");
  std::filesystem::create_directories(pcb_dir() / "GEN");
  // The rest of a real file: lines this door does not use, up to line 160.
  for (int n = static_cast<int>(dat.size()) + 1; n <= 160; ++n) dat.push_back(n % 3 ? "0" : "-1");
}

// This body runs before scratch_ is destroyed, so DRIVE_C no longer names the folder by then.
// Fixtures that are nested must end in reverse order, or the wrong value is put back.
bbs_fixture::~bbs_fixture() {
  if (had_drive_c_) {
    setenv("DRIVE_C", old_drive_c_.c_str(), 1);
  } else {
    unsetenv("DRIVE_C");
  }
}

std::string& bbs_fixture::dat_line(int n) {
  if (static_cast<int>(dat.size()) < n) dat.resize(n);
  return dat[n - 1];
}

// Writes dat as it stands now, with CR LF after the last line as well; a later change to dat needs
// another call.
void bbs_fixture::write_pcboard_dat() const {
  std::string text;
  for (const std::string& line : dat) text += line + "\r\n";
  write_file("PCB/PCBOARD.DAT", text);
}

std::string bbs_fixture::user_record(const bbs_user& u) {
  std::string r(400, '\0');
  // The pattern must go in before the fields, which then overwrite their own bytes; the gaps, such
  // as offsets 99 to 106, keep it. Offset 99 holds 0xA0 + 25, or 0xB9.
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>(0xA0 + i % 37);  // not ours
  put_text(r, 0, 25, u.name);
  put_text(r, 25, 24, u.city);
  put_text(r, 49, 12, u.password);
  put_text(r, 61, 13, u.data_phone);
  put_text(r, 74, 13, u.home_phone);
  put_text(r, 87, 6, u.date_last_on);
  put_text(r, 93, 5, u.time_last_on);
  r[98] = u.expert;
  r[107] = static_cast<char>(u.security);
  put_u16(r, 108, u.times_on);
  r[110] = static_cast<char>(u.page_length);
  put_u16(r, 111, u.uploads);
  put_u16(r, 113, u.downloads);
  // Eight bytes replace eight, so the record stays 400 bytes long and the fields after it keep
  // their offsets.
  r.replace(115, 8, mbf_double_bytes(u.bytes_today));
  put_text(r, 123, 30, u.comment1);
  put_text(r, 153, 30, u.comment2);
  put_u16(r, 183, u.minutes_today);
  put_text(r, 185, 6, u.expiry);
  r[191] = static_cast<char>(u.expired_security);
  r[192] = static_cast<char>(u.last_conference);
  r.replace(208, 8, mbf_double_bytes(u.total_downloaded));
  r.replace(216, 8, mbf_double_bytes(u.total_uploaded));
  r[389] = static_cast<char>(u.conference_high);
  r[393] = static_cast<char>(u.shown_conference);
  r[394] = static_cast<char>(u.work_file_number);
  put_u16(r, 396, u.extra_download);
  return r;
}

// Records follow each other with no header or separator, so the second one starts at byte 400. An
// empty list gives an empty file.
void bbs_fixture::write_users(const std::vector<bbs_user>& users) const {
  std::string file;
  for (const bbs_user& u : users) file += user_record(u);
  write_file("PCB/MAIN/USERS", file);
}

std::string bbs_fixture::pcboard_sys(const bbs_caller& c) {
  std::string s(128, ' ');
  put_text(s, 0, 8, c.flags);
  s[8] = c.sysop_next;
  put_text(s, 9, 2, c.error_correction);
  s[11] = c.graphics;
  put_text(s, 13, 5, c.port_speed);
  put_text(s, 18, 5, c.connection);
  // The raw form lets a test place two bytes that are not a binary number; a single byte would be
  // padded with a space.
  if (c.user_record_bytes.empty()) put_u16(s, 23, c.user_record);
  else put_text(s, 23, 2, c.user_record_bytes);
  put_text(s, 25, 15, c.first_name);
  put_text(s, 40, 12, c.password);
  put_u16(s, 52, c.logon_minute);
  put_u16(s, 54, c.minutes_added);
  put_text(s, 56, 5, c.logon_time);
  put_u16(s, 61, c.minutes_allowed);
  put_u16(s, 63, c.byte_limit);
  s[65] = static_cast<char>(c.conference);
  // Ten distinct bytes make a change to this field visible. None is zero, which would end the
  // literal early when it becomes a string_view.
  put_text(s, 66, 10, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A");
  put_u16(s, 76, c.event_reduction);
  put_u16(s, 78, c.minutes_granted);
  put_text(s, 80, 4, c.language);
  put_text(s, 84, 25, c.full_name);
  put_u16(s, 109, c.minutes_left);
  // Runs from 0xE0 at offset 111 to 0xF0 at offset 127.
  for (size_t i = 111; i < 128; ++i) s[i] = static_cast<char>(0xE0 + i - 111);  // not ours
  return s;
}

// Takes the bytes as given, so a test can alter the image from pcboard_sys before writing it.
void bbs_fixture::write_pcboard_sys(std::string_view bytes) const {
  write_file("PCB/PCBOARD.SYS", bytes);
}

void bbs_fixture::write_file(std::string_view name, std::string_view bytes) const {
  scratch_.write_file(name, bytes);
}

std::string bbs_fixture::read_file(std::string_view name) const { return scratch_.read_file(name); }

int64_t epoch_ms_of(int year, int month, int day, int hour, int minute, int second) {
  int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 1000;
}

// With the offset at 0, local time equals UTC, so the door sees the very hour passed in whatever
// the zone of the machine.
void set_test_time(int year, int month, int day, int hour, int minute, int second) {
  host_set_utc_offset(0);
  host_set_test_clock(epoch_ms_of(year, month, day, hour, minute, second));
}

// Clears what an earlier capture left before the writer is installed, so text() starts empty. A
// second capture made while one lives would wipe the first one's text.
local_screen_capture::local_screen_capture() {
  captured().clear();
  host_set_local_screen_writer(capture_writer);
}

local_screen_capture::~local_screen_capture() { host_set_local_screen_writer(nullptr); }

std::string local_screen_capture::text() const { return captured(); }
