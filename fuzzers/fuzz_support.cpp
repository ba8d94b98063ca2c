// The fuzz targets' scratch directory, clock, screen and exit trap.
#include "fuzzers/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "call/carrier.h"
#include "comm/serial.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "files/macro_params.h"
#include "console/console.h"
#include "platform/host.h"
#include "state/status_state.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "console/local_console.h"
#include "state/output_state.h"
#include "bbs/drop_file.h"

namespace {

// Thrown by the exit hook: the runtime's fatal paths end in host_exit,
// which would end the fuzzing process; unwinding keeps the destructors.
struct fuzz_exit {
  int code;
};

[[noreturn]] void trap_exit(int code) { throw fuzz_exit{code}; }

void quiet_screen(std::string_view) {}

// Absolute, so the removal at exit still finds the directory after it has become the current one.
std::filesystem::path scratch;

void remove_scratch() {
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing; an exception leaving an atexit
  // handler would end the process through std::terminate.
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

void fuzz_setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  // The process id keeps fuzzers running side by side out of each other's files.
  scratch = std::filesystem::path(base) / ("ost-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  // From here on relative names such as "USERS" resolve inside the scratch directory, which
  // fuzz_write_file relies on.
  std::filesystem::current_path(scratch);
  std::atexit(remove_scratch);
  host_set_test_clock(int64_t{646668300000});  // 1990-06-29 14:05 UTC
  host_set_utc_offset(0);
  host_set_local_screen_writer(quiet_screen);
  host_set_exit_hook(trap_exit);
}

// Truncating matters because inputs reuse the same name: after 200 bytes, a 50-byte input must not
// keep the old tail. The stream closes on return, before the reader opens the file.
void fuzz_write_file(std::string_view name, const uint8_t* data, size_t size) {
  std::ofstream out(std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A plain function pointer admits only lambdas without captures, so a step gets its input through
// files and global state. Exceptions other than fuzz_exit pass through.
bool fuzz_run(void (*step)()) {
  try {
    step();
    return true;
  } catch (const fuzz_exit&) {
    return false;
  }
}

// Call this before setting a target's own fields, since the records below are replaced whole.
void fuzz_fresh_call() {
  static bool console_ready = false;
  if (!console_ready) {
    host_console_set_test_terminal(0);
    console_init();
    console_ready = true;
  }
  output = output_state{};
  input = input_state{};
  door_run = door_run_state{};
  door_run.no_pause_mode = true;
  door_run.run_mode = 'K';  // no time limit: a listing is never cut short
  serial = serial_state{};
  serial_driver = serial_driver_state{};
  carrier = carrier_state{};
  pcbsys = pcbsys_state{};
  // Blank first, then set the flag: the fill would overwrite it.
  pcbsys.image.fill(' ');
  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  pcbsys.graphics_mode = true;
  user = user_state{};
  pcbsetup = pcbsetup_state{};
  pcbsetup.keyboard_timeout = 1;
  file_names = file_names_state{};
  macro_params = macro_params_state{};
  color_codes = color_codes_state{};
  sysop_status = status_state{};
}

void fuzz_drop_file(drop_file_kind kind, std::string_view file_name, const uint8_t* data,
                    size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  drop_file_caller caller;
  std::string error;
  (void)drop_file_parse(kind, text, caller, error);
  (void)drop_file_parse(kind, text, caller, error, true);
  fuzz_write_file(file_name, data, size);
  setenv("COMDEV", "stdio", 1);
  fuzz_fresh_call();
  door_run.system_dir = ".";  // the scratch directory
  (void)fuzz_run([] {
    if (drop_file_find()) read_drop_file();
  });
}
