// tmblcfg: asks the sysop the game's settings and writes its configuration
// file. Takes no arguments but --help and --version; exit code 0 after a save or "Aborted!", the I/O
// error number when the file cannot be written (the reason in words on
// standard error).

#include <string>

#include "config_tool/cfg_help.h"
#include "config_tool/config_file.h"
#include "config_tool/dialogue.h"
#include "console/cfg_console.h"
#include "platform/host.h"
#include "platform/write_access.h"

namespace {

// Input that ends before the last answer is neither a save nor a decline:
// nothing is written, and a script learns it from the exit code.
constexpr int input_ended_exit_code = 1;

// Why the file could not be written, in words: asked of the file system
// again (it names a missing permission, a read-only disk, a directory),
// else told from the error number.
std::string failure_words(const std::string& name, uint16_t error) {
  std::string words = host_write_refusal(name, "tmblcfg");
  if (!words.empty()) return words;
  switch (error) {
    case config_file_disk_write_error: return "the disk took less than it was given (full?)";
    case dos_error_path_not_found: return "the directory does not exist";
    case dos_error_access_denied: return "access denied";
    default: return "I/O error " + std::to_string(error);
  }
}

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
  // Where it went (or was to go), since the name alone says nothing of
  // the directory.
  std::string path = host_path(name);
  if (path.empty() || path.front() != '/') path = host_current_dir() + "/" + path;
  if (error != 0) {
    cfg_console_set_color(dialogue_light_red);
    cfg_console_write("I/O error " + std::to_string(error) + " on file " + name + "\n");
    cfg_console_note("tmblcfg: cannot write " + path + ": " + failure_words(name, error) + "\n");
  } else {
    cfg_console_set_color(dialogue_light_green);
    cfg_console_write("Saved " + path + "\n");
  }
  finish(error);
}
