// The collaborators of fatal_error, wired to the modules above the file
// layer.
#include "door/runtime_hooks.h"

#include <string>

#include "comm/port_open.h"
#include "comm/serial.h"
#include "door/caller_log.h"
#include "door/door_state.h"
#include "door/file_names.h"
#include "files/dos_file.h"
#include "terminal/macros.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

std::string expanded(std::string_view text) {
  std::string t(text);
  expand_macros(t);
  return t;
}

std::string program_name() { return door_run.program_name; }
std::string version_text() { return file_names.version; }
void logged_and_shown(std::string_view text) { make_log_entry(text, true); }
bool connection_local() { return door_run.local_caller; }

}  // namespace

void install_runtime_hooks() {
  fatal_hooks hooks;
  hooks.expand_macros = expanded;
  hooks.program_name = program_name;
  hooks.version_text = version_text;
  hooks.newline = newline;
  hooks.make_log_entry_shown = logged_and_shown;
  hooks.connection_local = connection_local;
  hooks.displn_raw = displn_raw;
  hooks.release_serial_port = com_close;
  hooks.close_debug_capture = close_debug_capture;
  hooks.sysop_delay_prompt = sysop_delay_prompt;
  set_fatal_hooks(hooks);
  set_serial_cancel_hook(cancel_output);  // the caller's Ctrl-K
}
