// The reports that end the run, and the record I/O that ends it through
// them.
#include "files/fatal_error.h"

#include <string>

#include "files/dos_file.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/text_file.h"
#include "platform/host.h"

namespace {

constexpr std::size_t error_text_max = 128;
constexpr std::size_t macro_text_max = 128;
constexpr uint16_t read_record_code = 9999;
constexpr uint16_t write_record_code = 9998;

fatal_hooks hooks;
bool fatal_in_progress = false;
std::string fatal_note;
// The caller's line was looked at by this report, and opened by it.
bool caller_line_checked = false;
bool caller_line_opened = false;

constexpr std::string_view could_not_start = "The door could not start; the sysop has been told.";
constexpr std::string_view leaving = "Fatal Error!  Returning to system...";

// Before the report's first byte on the sysop's screen: a caller's line
// on the sysop's terminal takes that terminal away from the sysop's
// screen, so that none of the report reaches the caller.
void take_caller_line() {
  if (caller_line_checked) return;
  caller_line_checked = true;
  caller_line_opened = hooks.open_caller_line != nullptr && hooks.open_caller_line();
}


// File size in whole records after a seek to the end (64-bit: a USERS file
// past 4 GiB holds its records where they lie); the handle stays open.
uint64_t record_count(int handle, uint16_t size) {
  int64_t end = dos_lseek(handle, 0, host_seek_end);
  if (end < 0 || size == 0) return 0;
  return static_cast<uint64_t>(end) / size;
}

}  // namespace

int open_or_abort(std::string_view name, int mode, uint16_t code) {
  int handle = dos_open(name, mode);
  if (handle == -1) cant_open(code);
  return handle;
}

void read_record(std::string_view name, uint16_t index, void* buffer,
                 uint16_t size) {
  int handle = open_or_abort(name, host_read_only, read_record_code);
  uint64_t count = record_count(handle, size);
  if (index > count) {
    macro_params.macro_param4 = cut_text(dos_shown_name(dos_name_of_handle(handle)), macro_text_max);
    macro_params.macro_param5 = index;
    macro_params.macro_param6 = static_cast<uint16_t>(count);
    error_abort("ATTEMPTED READ BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
  }
  macro_params.macro_param7 = static_cast<int32_t>(dos_rseek(handle, index, size, host_seek_start));
  int32_t n = dos_read(handle, buffer, size);
  if (n != size) {
    macro_params.macro_param4 = cut_text(dos_shown_name(dos_name_of_handle(handle)), macro_text_max);
    macro_params.macro_param5 = size;
    macro_params.macro_param6 = static_cast<uint16_t>(n);
    error_abort("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
  }
  dos_close(handle);
}

void write_record(std::string_view name, uint16_t index, const void* buffer,
                  uint16_t size) {
  int handle = open_or_abort(name, host_read_write, write_record_code);
  uint64_t count = record_count(handle, size);
  if (count < index) {
    macro_params.macro_param4 = cut_text(dos_shown_name(dos_name_of_handle(handle)), macro_text_max);
    macro_params.macro_param5 = index;
    macro_params.macro_param6 = static_cast<uint16_t>(count);
    error_abort("ATTEMPTED WRITE BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
  }
  dos_rseek(handle, index, size, host_seek_start);
  dos_write(handle, buffer, size);
  if (dos_file.write_failed) {
    macro_params.macro_param4 = cut_text(dos_shown_name(dos_name_of_handle(handle)), macro_text_max);
    macro_params.macro_param5 = static_cast<uint16_t>(dos_file.last_result);
    macro_params.macro_param6 = size;
    error_abort("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
  }
  dos_close(handle);
}

// ---- Fatal reports -----------------------------------------------------------

void set_fatal_hooks(const fatal_hooks& installed) {
  hooks = installed;
  caller_line_checked = false;
  caller_line_opened = false;
}

void set_fatal_note(std::string_view note) { fatal_note = std::string(note); }

void cant_open(uint16_t code) {
  // A device or a link refused says so: "ACCESS DENIED" alone would send
  // the sysop to the file's permissions.
  const int cause = host_last_cause();
  if (fatal_note.empty() && (cause == host_cause_device || cause == host_cause_foreign_link))
    set_fatal_note(dos_shown_name(dos_file.current_name) + ": " + host_last_error_words());
  macro_params.macro_param3 = cut_text(dos_shown_name(dos_file.current_name), macro_text_max);
  macro_params.macro_param5 = code;
  error_abort("[$5W$] Can't open: $3$");
}

void line_too_long(const text_file& f) {
  macro_params.macro_param3 = cut_text(dos_shown_name(f.name), macro_text_max);
  macro_params.macro_param7 = static_cast<int32_t>(f.line_number);
  error_abort("Line $7L$ of $3$ is over " + std::to_string(text_line_budget) + " characters");
}

void error_abort(std::string_view text) {
  if (!fatal_in_progress) take_caller_line();
  host_local_screen_write("\a\a\r\n");
  std::string message = "Error: " + std::string(text);
  fatal_error(cut_text(message, error_text_max));
}

namespace {

std::string expanded(std::string_view text) {
  return hooks.expand_macros ? hooks.expand_macros(text) : std::string(text);
}

void local_line(std::string_view text) {
  host_local_screen_write(std::string(text) + "\r\n");
}

std::string fatal_header() {
  std::string name = hooks.program_name ? hooks.program_name() : "Ostrel";
  std::string version =
      hooks.version_text ? hooks.version_text() : "3.2 of 05-14-90";
  // Before PCBOARD.DAT is read the node is not known: shown empty (with
  // no macros at all, everything stays as written).
  std::string node = expanded("$NODE$");
  if (hooks.expand_macros != nullptr && node == "$NODE$") node.clear();
  return expanded("@SYSDATE@ @SYSTIME@ (") + node + expanded(") @USER@ in " + name + " " + version);
}

}  // namespace

std::string fatal_report_header() { return fatal_header(); }

namespace {

void append_door_err(const std::string& header, const std::string& text) {
  text_file err;
  assign_text(err, "$door.err");
  if (text_append(err) != 0) return;
  text_write_line(err, header);
  text_write_line(err, " " + text);
  if (!fatal_note.empty()) text_write_line(err, " " + fatal_note);
  text_close(err);
}

}  // namespace

void fatal_error(std::string_view raw_text) {
  // A hook that fails while we report must not bring us back here for ever.
  if (fatal_in_progress) host_exit(99);
  take_caller_line();
  fatal_in_progress = true;

  std::string text = expanded(raw_text);
  std::string header = fatal_header();
  append_door_err(header, text);
  if (hooks.standard_error_line) {
    hooks.standard_error_line(text);
    if (!fatal_note.empty()) hooks.standard_error_line(fatal_note);
  }

  if (hooks.newline) hooks.newline(); else local_line("");
  local_line(header);
  if (hooks.log_entry) hooks.log_entry(text);
  local_line(text);
  if (!fatal_note.empty()) local_line(fatal_note);
  local_line("");

  bool local = hooks.connection_local ? hooks.connection_local() : true;
  if (caller_line_opened) {
    // The door never started on the line: its output path is not set up,
    // so the caller gets his one line straight, the sysop his own.
    local_line(leaving);
    if (hooks.tell_caller) hooks.tell_caller(could_not_start);
  } else if (!local) {
    // On the line the door runs on, the caller hears his one line through
    // the output path; the report above stayed on the sysop's screen.
    const bool begun = hooks.game_begun != nullptr && hooks.game_begun();
    if (!begun) local_line(leaving);
    const std::string_view told = begun ? leaving : could_not_start;
    if (hooks.displn_raw) hooks.displn_raw(told); else local_line(told);
  }
  if (hooks.release_serial_port) hooks.release_serial_port();
  if (hooks.clear_status_rows) hooks.clear_status_rows();
  if (hooks.close_debug_capture) hooks.close_debug_capture();
  if (hooks.sysop_delay_prompt) hooks.sysop_delay_prompt();
  host_exit(99);
}
