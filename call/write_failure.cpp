// The report of a failed write: caller log or sysop's screen, "$door.err",
// and standard error where that is the sysop's.
#include "call/write_failure.h"

#include <algorithm>
#include <vector>

#include "call/sysop_notice.h"
#include "files/helpers.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/text_file.h"
#include "platform/host.h"
#include "platform/std_output.h"
#include "state/file_names.h"

namespace {

struct write_failure_state {
  std::vector<std::string> reported;
  bool reporting = false;  // the caller log's own failure comes back here
};
write_failure_state failures;

// "$door.err" gets the report with the header of the fatal reports; false
// when it cannot be written either.
bool append_to_door_err(const std::string& text) {
  text_file err;
  assign_text(err, "$door.err");
  if (text_append(err) != 0) return false;
  (void)text_write_line(err, fatal_report_header());
  (void)text_write_line(err, " " + text);
  (void)text_close(err);
  return !err.write_failed;
}

constexpr int log_width = 62;  // the caller log's lines, then CR LF
constexpr std::string_view log_indent = "      ";

}  // namespace

bool write_log_file_line(std::string_view line) {
  if (file_names.caller_log.empty()) return false;
  text_file log;
  assign_text(log, file_names.caller_log);
  if (text_append(log) != 0) return false;
  (void)text_write(log, line);
  (void)text_close(log);
  return !log.write_failed;
}

std::string write_failure_text(std::string_view name, std::string_view cause) {
  return dos_shown_name(name) + ": " + std::string(cause);
}

void report_write_failure(std::string_view name) { report_write_failure(name, host_last_error_words()); }

void report_write_failure(std::string_view name, std::string_view cause) {
  std::string key(name);
  if (std::find(failures.reported.begin(), failures.reported.end(), key) != failures.reported.end()) return;
  failures.reported.push_back(key);
  const std::string text = write_failure_text(name, cause);
  bool logged = false;
  if (!failures.reporting && key != file_names.caller_log) {
    failures.reporting = true;
    logged = write_log_file_line(pad_text(std::string(log_indent) + text, log_width) + "\r\n");
    failures.reporting = false;
  }
  if (!logged) host_local_screen_write(text + "\r\n");
  (void)append_to_door_err(text);
  // Standard error too, where that is the sysop's (a BBS keeps it in its
  // log): the run then ends as usual, and this line is how it shows.
  if (standard_error_is_sysops()) host_standard_error_write(text + "\n");
}

void write_failure_reset() { failures = write_failure_state{}; }
