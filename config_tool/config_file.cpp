// Writing the configuration file through the host layer.

#include "config_tool/config_file.h"

#include "platform/host.h"
#include "platform/safe_replace.h"

std::string config_file_text(const std::array<std::string, dialogue_question_count>& answers) {
  std::string text;
  for (std::size_t line = 1; line < answers.size(); ++line) text += answers[line] + "\r\n";
  return text;
}

uint16_t config_file_save(std::string_view name, std::string_view text) {
  // Replaced whole, so that a full disk or a crash half-way leaves the old
  // file (and the game's last-winner line in it) as it was.
  int error = host_replace_file(name, std::string(text));
  // The host reports a full disk as a general failure; DOS wrote short, and
  // that is the error the sysop should see.
  if (error == dos_error_general) return config_file_disk_write_error;
  return static_cast<uint16_t>(error);
}
