// The run-time error report and its two ways in.
#include "bbs/run_time_error.h"

#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/helpers.h"
#include "line/signals.h"

namespace {

// From run_time_error: the place is where that was called from, two calls
// up (this handler, then run_time_error itself).
void on_run_time_error(int code) {
  constexpr int caller_of_run_time_error = 2;
  run_time_error_report(code, host_call_place(caller_of_run_time_error));
}

}  // namespace

void install_run_time_error_report() {
  set_run_time_error_handler(on_run_time_error);
  host_set_fault_handler(run_time_error_report);
}

void remove_run_time_error_report() {
  set_run_time_error_handler(nullptr);
  host_set_fault_handler(nullptr);
}

std::string run_time_error_text(int code, uint32_t place) {
  std::string text = "Runtime error: " + std::to_string(code) + " PC=" +
                     hex_word(static_cast<uint16_t>(place >> 16)) + ":" +
                     hex_word(static_cast<uint16_t>(place & 0xFFFF));
  return text.substr(0, run_time_error_text_max);
}

void run_time_error_report(int code, uint32_t place) {
  // A second error while this one is reported takes the plain road out.
  remove_run_time_error_report();
  fatal_error(run_time_error_text(code, place));
}
