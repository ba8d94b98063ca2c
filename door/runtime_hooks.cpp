// The collaborators of fatal_error, wired to the modules above the file
// layer.
#include "door/runtime_hooks.h"

#include <algorithm>
#include <string>

#include "call/carrier.h"
#include "comm/port_open.h"
#include "comm/serial.h"
#include "call/caller_log.h"
#include "call/status_line.h"
#include "call/sysop_notice.h"
#include "console/local_console.h"
#include "state/status_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "console/console.h"
#include "line/signals.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "sysop/chat.h"
#include "sysop/function_keys.h"
#include "sysop/sysop_actions.h"
#include "output/macros.h"
#include "output/output.h"
#include "input/line_input.h"
#include "input/prompts.h"
#include "call/time_limits.h"
#include "state/pcbsetup_state.h"
#include "state/terminal_hooks.h"

namespace {

std::string expanded(std::string_view text) {
  std::string t(text);
  expand_macros(t);
  return t;
}

std::string program_name() { return door_run.program_name; }
std::string version_text() { return file_names.version; }
void logged(std::string_view text) { make_log_entry(text, false); }
bool connection_local() { return door_run.local_caller; }
bool game_begun() { return door_run.game_begun; }

void clear_status_rows() {
  if (!sysop_status.status_shown) return;
  const int column = where_x();
  const int row = std::min(where_y(), static_cast<int>(local_console.text_rows));
  close_status_line();
  goto_xy(column, row);
}

// The report on standard error too, for a BBS that keeps that in its log.
void standard_error_line(std::string_view text) {
  if (standard_error_is_sysops()) host_standard_error_write(std::string(text) + "\n");
}
bool caller_dropped() { return door_run.dump_user || host_caller_gone(); }

// Output held by the caller's XOFF: his time limit and keyboard time-out
// still end the call, counted from the start of the wait, as a wait for
// his key would count them.
bool output_held_too_long(int64_t since_ms) {
  time_limit_check();
  if (door_run.dump_user || host_caller_gone()) return true;
  const int64_t limit_ms = int64_t{pcbsetup.keyboard_timeout} * 60 * 1000;
  if (limit_ms > 0 && host_epoch_ms() - since_ms >= limit_ms) {
    // Set first: the notice's own output comes back here while held.
    door_run.dump_user = true;
    keyboard_expired();
    return true;
  }
  return false;
}

void install_terminal_hooks() {
  terminal_hooks hooks;
  hooks.extended_key = sysop_function_key;
  hooks.line_end_check = check_carrier;
  hooks.more_pause = press_enter;
  hooks.chat_request_check = check_chat_request;
  hooks.input_file_key = input_file_key;
  hooks.answer_translation = xlat;
  set_terminal_hooks(hooks);
}

// The terminal's upward calls hold from the first byte written: they are
// wired as the program loads, in the door and in every suite or benchmark
// that links the runtime, and again with the fatal hooks at start-up.
[[maybe_unused]] const bool terminal_hooks_wired = (install_terminal_hooks(), true);

}  // namespace

void install_runtime_hooks() {
  fatal_hooks hooks;
  hooks.expand_macros = expanded;
  hooks.program_name = program_name;
  hooks.version_text = version_text;
  hooks.newline = newline;
  hooks.log_entry = logged;
  hooks.connection_local = connection_local;
  hooks.game_begun = game_begun;
  hooks.displn_raw = displn_raw;
  hooks.open_caller_line = com_open_for_report;
  hooks.tell_caller = com_tell_caller;
  hooks.release_serial_port = com_close;
  hooks.clear_status_rows = clear_status_rows;
  hooks.close_debug_capture = close_debug_capture;
  hooks.sysop_delay_prompt = sysop_delay_prompt;
  hooks.standard_error_line = standard_error_line;
  set_fatal_hooks(hooks);
  dos_set_drop_check(caller_dropped);
  install_terminal_hooks();
  set_serial_cancel_hook(cancel_output);  // the caller's Ctrl-K
  set_serial_hold_check(output_held_too_long);
}
