// The caller log: entries expanded, printed when PCBOARD.SYS asks for it,
// and appended to the log through the text-file driver one line at a time.
#include "call/caller_log.h"

#include "call/write_failure.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsys_state.h"
#include "bbs/printer_copy.h"
#include "files/helpers.h"
#include "files/text_file.h"
#include "output/macros.h"
#include "output/output.h"

void make_log_entry(std::string_view text, bool show) {
  std::string entry(text.substr(0, log_entry_max));
  if (show) displn("$WHITE$" + entry);
  log_line(std::string(log_entry_indent) + entry);
}

std::string log_file_line(std::string_view text) {
  return pad_text(text, static_cast<int>(log_line_width)) + "\r\n";
}

void make_log_entry_literal(std::string_view text, bool show) {
  std::string entry(text.substr(0, log_entry_max));
  if (show) {
    disp("$WHITE$");
    displn_raw(entry);
  }
  log_line_literal(std::string(log_entry_indent) + entry);
}

void log_line(std::string_view text) {
  std::string line(text.substr(0, log_line_max));
  expand_macros(line);
  log_line_literal(line);
}

void log_line_literal(std::string_view text) {
  std::string line(text.substr(0, log_line_max));
  if (image_flag(pcbsys.image, pcbsys_printer_flag)) print_text(line + "\r\n");
  if (file_names.caller_log.empty()) return;
  // A line that cannot be written is left out whole; its loss is named
  // once, in words.
  if (!write_log_file_line(log_file_line(line))) report_write_failure(file_names.caller_log);
}
