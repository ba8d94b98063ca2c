// Hosts that keep no PCBoard files and hand the door BBSDEV.DRP, DOOR32.SYS
// or DOOR.SYS instead: finding the file the system-directory argument names, reading
// it into what PCBOARD.SYS, PCBOARD.DAT and the user record give a PCBoard
// host's door, and choosing the caller's line from it. State: which kind of
// host this run has and the file's path. Nothing is ever written back to
// such a host; the exit leaves that to door/door_run.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

enum class drop_file_kind { none, door32_sys, door_sys, bbsdev_drp };

struct drop_file_state {
  drop_file_kind kind = drop_file_kind::none;  // none: PCBOARD.SYS, or local mode
  std::string path;                            // the exchange file as found
};

inline drop_file_state drop_file;

// The longest caller's name the door keeps: the width of PCBOARD.SYS's
// full-name field, which the play list and the winner file are built for.
inline constexpr size_t drop_file_name_max = 25;
inline constexpr int16_t drop_file_default_page_length = 23;
// No host writes a longer line: one is named rather than read as a wrong
// or missing value. Of the 64 KiB read, the lines any reader looks at
// (the 52 of the longest DOOR.SYS) then always fit whole.
inline constexpr size_t drop_file_line_max = 1024;
inline constexpr size_t drop_file_lines_read = 52;

// What an exchange file says about the caller, read but not yet applied.
// Values a file leaves out or spoils take the defaults shown, where the
// value is only informative; the others make the file malformed.
struct drop_file_caller {
  bool local = false;          // DOOR32.SYS type 0, DOOR.SYS "COM0:": what the file says
  int connection_type = -1;    // DOOR32.SYS line 1; -1 for DOOR.SYS
  int64_t handle = -1;         // DOOR32.SYS line 2; -1 when none (or not a number for type 0)
  uint16_t com_port = 1;       // DOOR.SYS "COMn:"
  std::string speed;           // bits per second as written; "" when none
  std::string bbs_name;        // DOOR32.SYS line 4
  uint16_t record_number = 1;  // the host's own record, informative
  std::string full_name;       // the real name, else the alias
  uint16_t security = 0;
  int16_t minutes_left = 0;
  char graphics = 'N';         // 'Y' ANSI, 'N' plain, '7' seven-bit
  std::string node;            // decimal text; "" when the file names none
  std::string sysop_name;      // "" when the file names none
  // DOOR.SYS only; DOOR32.SYS leaves the defaults.
  bool display = true, printer = false, page_bell = false, alarm = true;
  bool error_correction = false;
  std::string city, home_phone, data_phone;
  uint16_t times_on = 0, uploads = 0, downloads = 0;
  std::string last_date_on;    // YYMMDD, "" when not known
  int16_t page_length = drop_file_default_page_length;
  bool expert = false;
  int16_t byte_limit = 0;      // kilobytes a day
};

// Reads the text of an exchange file. False, with a one-line reason that
// quotes nothing of the file, when a line the door needs is missing or
// unreadable, the name is too long, or a line is over drop_file_line_max.
// `seconds_left`: the host writes seconds, not minutes, on line 9 of
// DOOR32.SYS (WWIV).
[[nodiscard]] bool drop_file_parse(drop_file_kind kind, std::string_view text,
                                   drop_file_caller& caller, std::string& error,
                                   bool seconds_left = false);

// The caller's line, as com_open takes it: COMDEV (when not empty, to be set
// because the environment has none) and a port number.
struct drop_file_line {
  uint16_t com_port = 0;
  std::string comdev;  // "telnet:N", "fd:N", "stdio"; "" leaves COMDEV alone
  std::string error;   // not empty: no line the door can use
};

// What the host handed the door, as the choice of the caller's line sees
// it: the descriptors as they are and what the exchange file names. Each
// kind of exchange file fills one in; the choice is the same for all.
struct caller_handoff {
  bool comdev_set = false;        // COMDEV in the environment: it wins
  // Standard input and output are one terminal of the door's own session:
  // a pty the host made for this door, so the caller is there.
  bool own_terminal = false;
  host_descriptor stdin_kind = host_descriptor::closed;
  int64_t named_fd = -1;          // the caller's descriptor the file names; -1 none
  host_descriptor named_kind = host_descriptor::closed;
  bool named_serial = false;      // the file calls it a serial line (DOOR32.SYS type 1)
  bool plain_sockets = false;     // the host has already taken the telnet out
  std::string file = "DOOR32.SYS";  // the file that names the descriptor, for the error
};

// The caller's line by who made it: COMDEV when set; else the door's own
// terminal (the host made it for the door: a socket the file names beside
// it is the host's end of its relay, never touched); else the socket the
// file names (telnet:N, or fd:N where the telnet is out), or the serial
// line's terminal it names (fd:N); else standard input and output when
// they are a socket; else no line. A terminal on standard input that is
// not the door's own (the host's terminal) is never the caller's.
[[nodiscard]] drop_file_line choose_caller_line(const caller_handoff& h);

// The hand-off as DOOR32.SYS or DOOR.SYS describe it. A host's "local"
// caller (type 0, "COM0:") is never taken on trust: on these hosts it is a
// remote caller like any other, and type 0 with a socket on line 2 is a
// telnet caller there.
[[nodiscard]] caller_handoff drop_file_handoff(const drop_file_caller& caller, bool comdev_set,
                                               host_descriptor handle_kind, bool own_terminal,
                                               host_descriptor stdin_kind, bool plain_sockets = false);

// The file BBSDEV_DRP names, when it names one: found before and instead of
// any other exchange file, with or without a system directory.
[[nodiscard]] bool bbsdev_drp_in_environment();

// The first 64 KiB of an exchange file, far more than the longest form's
// lines; what follows is extra lines that nothing reads. A file that cannot
// be opened ends the run through the fatal report.
std::string drop_file_read(const std::string& path);

// Looks for the exchange file: the one BBSDEV_DRP names first. Else the
// system directory of the command line: with PCBOARD.SYS there, or no
// exchange file at all, kind stays none and the run is a PCBoard host's.
// Else BBSDEV.DRP, DOOR32.SYS, DOOR.SYS (in that order, each in any case)
// in that directory, or the file the argument names itself; the system
// directory becomes the file's directory. True when one was found.
bool drop_file_find();

// Start-up for such a host: the caller into the PCBOARD.SYS image, the user
// record and the settings (one node's PCBoard defaults where the file says
// nothing), the caller log into the game directory, and the line chosen
// (COMDEV set when the environment has none). A malformed file ends the
// run with a one-line error.
void read_drop_file();

// The caller a file has described into the run: the PCBOARD.SYS image,
// the user record and the settings, the caller log's name, the names and
// the connection text ("Net" where `connection` is empty).
void drop_file_take_caller(const drop_file_caller& caller, const std::string& connection = "");

// BBSDEV.DRP's start-up (bbs/bbsdev_start.cpp): read strictly, the line
// it names chosen (COMDEV still wins), its caller, character set and
// screen taken into the run. A refusal is one line, in $door.err and on
// standard error where that is not the caller's.
void read_bbsdev_drop();
