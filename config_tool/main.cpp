// tmblcfg: asks the sysop the game's settings and writes its configuration
// file. Takes no arguments but --help and --version; exit code 0 after a save or "Aborted!", the I/O
// error number when the file cannot be written.

#include <string>

#include "config_tool/cfg_help.h"
#include "config_tool/config_file.h"
#include "config_tool/dialogue.h"
#include "console/cfg_console.h"
#include "platform/host.h"

namespace {

// Input that ends before the last answer is neither a save nor a decline:
// nothing is written, and a script learns it from the exit code.
constexpr int input_ended_exit_code = 1;

[[noreturn]] void finish(int code) {
  cfg_console_reset_color();
  host_exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    if (auto reply = cfg_help_reply(argv[1])) {
      cfg_console_write(*reply);
      host_exit(0);
    }
  }
  dialogue_outcome outcome = dialogue_run(dialogue_terminal_console());
  switch (outcome.end) {
    case dialogue_end::aborted:
      finish(0);
    case dialogue_end::interrupted:
      cfg_console_interrupt_exit();
    case dialogue_end::input_ended:
      cfg_console_write("\n");
      cfg_console_note("tmblcfg: input ended before the last answer; nothing was written\n");
      finish(input_ended_exit_code);
    case dialogue_end::save:
      break;
  }
  const std::string& name = outcome.answers[0];
  uint16_t error = config_file_save(name, config_file_text(outcome.answers));
  if (error != 0) {
    cfg_console_set_color(dialogue_light_red);
    cfg_console_write("I/O error " + std::to_string(error) + " on file " + name + "\n");
  } else {
    // Where it went, since the name alone says nothing of the directory.
    std::string path = host_path(name);
    if (path.empty() || path.front() != '/') path = host_current_dir() + "/" + path;
    cfg_console_set_color(dialogue_light_green);
    cfg_console_write("Saved " + path + "\n");
  }
  finish(error);
}
