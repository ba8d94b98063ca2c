// Reading and writing back PCBOARD.SYS.
#include "bbs/pcbsys.h"

#include <algorithm>
#include <string>

#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsys_state.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "platform/host.h"
#include "platform/safe_replace.h"

namespace {

constexpr size_t blank_from = 9;
constexpr uint16_t tail_chunk = 4096;
// Far more than any BBS appends to the 128 bytes: a PCBOARD.SYS that is a
// device or a huge file cannot fill the door's memory. What lies beyond
// is not written back.
constexpr size_t tail_max = 64 * 1024;

std::string field_trimmed(size_t offset, size_t width) {
  std::string text = image_text(pcbsys.image, offset, width);
  trim_right(text);
  return text;
}

// A name: control characters (a CR LF, a Ctrl-Z, an escape sequence) are
// blanked here, once, so that every file keeps one line per entry and no
// sequence of the caller's reaches a screen.
std::string name_trimmed(size_t offset, size_t width) {
  return plain_text(image_text(pcbsys.image, offset, width));
}

bool names_nobody() {
  std::string number = image_text(pcbsys.image, pcbsys_user_record, 2);
  return pcbsys.image[pcbsys_full_name] <= ' ' || number == "  " || number == "-1";
}

[[noreturn]] void refuse_nobody() {
  if (door_run.run_mode == '-' || door_run.run_mode == 'N' || door_run.run_mode == 'R') {
    dos_delete(file_names.door_bat);
  }
  macro_params.macro_param6 = image_u16(pcbsys.image, pcbsys_user_record);
  error_abort("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
}

// What follows the 128 bytes, so that fields a newer BBS appended there
// survive the write-back. A read failure is reported by the file layer;
// what was read by then is kept.
std::string read_tail() {
  std::string tail;
  int handle = dos_open(file_names.pcboard_sys, host_read_only);
  if (handle < 0) return tail;
  if (dos_lseek(handle, pcbsys_size, host_seek_start) >= 0) {
    char chunk[tail_chunk];
    for (int32_t n; tail.size() < tail_max && !dos_reads_cut() && (n = dos_read(handle, chunk, tail_chunk)) > 0;)
      tail.append(chunk, static_cast<size_t>(n));
  }
  dos_close(handle);
  return tail;
}

// A file too short for its 128 bytes: the read's report tells what came,
// this line beside it what must.
// Silent: the read that follows reports what goes wrong.
void note_short_file() {
  int handle = host_open(file_names.pcboard_sys, host_read_only);
  if (handle < 0) return;
  const int64_t size = host_seek(handle, 0, host_seek_end);
  (void)host_close(handle);
  if (size < 0 || size >= static_cast<int64_t>(pcbsys_size)) return;
  set_fatal_note(dos_shown_name(file_names.pcboard_sys) + " is " + std::to_string(size) +
                 " bytes long; it must be at least " + std::to_string(pcbsys_size) + " bytes");
}

void derive_values() {
  door_run.local_caller = pcbsys.image[pcbsys_connection] == 'L';
  door_run.caller_known = true;
  door_run.connection = field_trimmed(pcbsys_connection, 5);
  pcbsys.graphics_mode = pcbsys.image[pcbsys_graphics] == 'Y';
  door_run.first_name = name_trimmed(pcbsys_first_name, 15);
  pcbsys.language = field_trimmed(pcbsys_language, 4);
}

}  // namespace

void read_pcboard_sys() {
  note_short_file();
  read_record(file_names.pcboard_sys, 0, pcbsys.image.data(), pcbsys_size);
  set_fatal_note("");
  if (names_nobody()) refuse_nobody();
  pcbsys.tail = read_tail();
  derive_values();
}

// Written whole under a temporary name and renamed over the old file, so
// that a crash or a full disk never leaves the BBS a torn exchange file.
// The reports are those of a plain rewrite: a file that cannot be created
// is reported and cannot be opened, a write that fails is a write failure.
void write_pcboard_sys() {
  std::string contents(reinterpret_cast<const char*>(pcbsys.image.data()), pcbsys_size);
  contents += pcbsys.tail;
  host_replace_step failed = host_replace_step::none;
  int error = host_replace_file(file_names.pcboard_sys, contents, &failed);
  if (error == 0) return;
  dos_set_current_name(file_names.pcboard_sys);
  if (failed == host_replace_step::write) {
    dos_report(static_cast<uint16_t>(error), dos_op_write);
    macro_params.macro_param4 = dos_shown_name(dos_file.current_name);
    macro_params.macro_param5 = 65535;
    macro_params.macro_param6 = pcbsys_size;
    error_abort("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
  }
  dos_report(static_cast<uint16_t>(error), dos_op_creat);
  cant_open(112);
}

void write_pcboard_sys_blanked() {
  std::fill(pcbsys.image.begin() + blank_from, pcbsys.image.end(), uint8_t{' '});
  write_pcboard_sys();
}
