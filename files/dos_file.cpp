// The DOS file layer: handle operations with retries and reports.
#include "files/dos_file.h"

#include <algorithm>
#include <optional>
#include <string>

#include "files/helpers.h"
#include "files/waiting.h"
#include "platform/host.h"

namespace {

dos_drop_check drop_check = nullptr;

constexpr int32_t report_pause_ms = 3000;
constexpr int32_t lasting_pause_ms = 1000;
constexpr uint8_t ctrl_z = 26;
constexpr int text_block = 128;

std::string error_name(uint16_t code) {
  switch (code) {
    case dos_error_file_not_found: return "FILE NOT FOUND";
    case dos_error_path_not_found: return "DIR NOT FOUND";
    case dos_error_access_denied: return "ACCESS DENIED";
    default: return std::to_string(code);
  }
}

uint16_t read_retry_count() {
  std::optional<std::string> value = host_getenv("RETRY_COUNT");
  if (!value) return dos_default_retry_count;
  std::string text = *value;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return dos_default_retry_count;
  uint32_t n = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return dos_default_retry_count;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > 65535) return dos_default_retry_count;
  }
  return n == 0 ? dos_default_retry_count : static_cast<uint16_t>(n);
}

void remember_handle_name(int handle) {
  if (handle >= dos_first_named_handle && handle <= dos_last_named_handle) {
    dos_file.handle_names[static_cast<std::size_t>(handle)] =
        dos_file.current_name;
  }
}


void report_line(uint16_t code, dos_operation op) {
  dos_file.last_error = code;
  host_local_screen_write(" DOS error [" + error_name(code) + "] on file [" +
                          dos_shown_name(dos_file.current_name) + "] during [" +
                          std::string(dos_operation_names[op]) + "]\r\n");
  dos_file.last_result = -1;
}

// A failure no retry cures, reported the first time for its file only;
// later ones leave the same results without the line. Its pause is shorter:
// there is nothing to wait for, only the line to notice (it stays on the
// sysop's screen).
void report_lasting(uint16_t code, dos_operation op) {
  std::vector<std::string>& seen = dos_file.lasting_failures;
  if (std::find(seen.begin(), seen.end(), dos_file.current_name) != seen.end()) {
    dos_file.last_error = code;
    dos_file.last_result = -1;
    return;
  }
  seen.push_back(dos_file.current_name);
  report_line(code, op);
  delay_ms(lasting_pause_ms);
}

// Reports the host's last failure: once per file when it is lasting, else
// every time. True when a retry may cure it.
bool report_failure(dos_operation op) {
  const uint16_t code = host_last_error();
  if (host_last_error_lasting()) {
    report_lasting(code, op);
    return false;
  }
  dos_report(code, op);
  return true;
}

}  // namespace

// The one-line report on the sysop's screen, then the pause that lets the
// operator read it and a busy file come free before a retry.
void dos_report(uint16_t code, dos_operation op) {
  report_line(code, op);
  delay_ms(report_pause_ms);
}

void dos_set_drop_check(dos_drop_check check) { drop_check = check; }

bool dos_reads_cut() {
  if (drop_check == nullptr || !drop_check()) return false;
  const int64_t now = host_steady_ms();
  if (dos_file.drop_seen_ms < 0) dos_file.drop_seen_ms = now;
  return now - dos_file.drop_seen_ms >= dos_file.drop_grace_ms;
}

void dos_file_init() {
  dos_file = dos_file_state{};
  dos_file.retry_count = read_retry_count();
}

void dos_set_current_name(std::string_view name) {
  std::string stored(name);
  while (!stored.empty() && static_cast<unsigned char>(stored.back()) <= 32) {
    stored.pop_back();
  }
  dos_file.current_name = stored;
}

std::string dos_shown_name(std::string_view name) {
  return name.empty() ? std::string() : host_path(name);
}

std::string dos_shown_directory(std::string_view name) {
  const size_t slash = name.find_last_of("\\/:");
  std::string where = slash == std::string_view::npos ? host_current_dir() : host_path(name.substr(0, slash + 1));
  while (where.size() > 1 && where.back() == '/') where.pop_back();
  return where;
}

std::string dos_name_of_handle(int handle) {
  if (handle >= dos_first_named_handle && handle <= dos_last_named_handle) {
    const std::string& name =
        dos_file.handle_names[static_cast<std::size_t>(handle)];
    if (!name.empty()) return name;
  }
  return dos_file.current_name;
}

int dos_open(std::string_view name, int mode) {
  // A setting below one attempt would make every open fail unseen.
  const int attempts = std::max<int>(dos_file.retry_count, 1);
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    dos_set_current_name(name);
    if (dos_file.current_name.empty()) {
      dos_file.last_result = dos_error_file_not_found;
      return -1;
    }
    int handle = host_open(dos_file.current_name, mode);
    if (handle >= 0) {
      remember_handle_name(handle);
      dos_file.last_result = handle;
      return handle;
    }
    uint16_t code = host_last_error();
    if (code == dos_error_file_not_found) {
      dos_file.last_error = code;
      dos_file.last_result = code;  // what DOS leaves as the result
      return -1;
    }
    if (!report_failure(dos_op_open) || code == dos_error_path_not_found) return -1;
  }
  return -1;
}

int dos_open_append(std::string_view name, bool* created) {
  bool made = false;
  if (created != nullptr) *created = false;
  const int attempts = std::max<int>(dos_file.retry_count, 1);
  int handle = -1;
  for (int attempt = 1; attempt <= attempts && handle < 0; ++attempt) {
    dos_set_current_name(name);
    if (dos_file.current_name.empty()) {
      dos_file.last_result = dos_error_file_not_found;
      return -1;
    }
    const bool existed = host_exists(dos_file.current_name);
    handle = host_open_or_create(dos_file.current_name, &made);
    if (handle >= 0) break;
    const dos_operation op = existed ? dos_op_open : dos_op_creat;
    if (!report_failure(op) || host_last_error() == dos_error_path_not_found) return -1;
  }
  if (handle < 0) return -1;
  remember_handle_name(handle);
  (void)dos_lock(handle, true);
  dos_seek_text_end(handle);
  // At the end of the file (no end-of-text mark to write over): every write
  // goes to the end, even past a writer that takes no lock.
  const int64_t at = dos_file.last_result;
  if (at >= 0 && host_seek(handle, 0, host_seek_end) == at) (void)host_set_append(handle);
  else if (at >= 0) (void)host_seek(handle, at, host_seek_start);
  dos_file.last_result = handle;
  if (created != nullptr) *created = made;
  return handle;
}

bool dos_lock(int handle, bool exclusive) {
  if (host_lock(handle, exclusive, dos_lock_wait_ms) == 0) return true;
  std::string kept = dos_file.current_name;
  dos_file.current_name = dos_name_of_handle(handle);
  dos_report(host_last_error(), dos_op_lock);
  dos_file.current_name = kept;
  return false;
}

int dos_create(std::string_view name) {
  dos_set_current_name(name);
  if (dos_file.current_name.empty()) {
    dos_file.last_result = dos_error_file_not_found;
    return -1;
  }
  int handle = host_create(dos_file.current_name);
  if (handle < 0) {
    (void)report_failure(dos_op_creat);
    return -1;
  }
  remember_handle_name(handle);
  dos_file.last_result = handle;
  return handle;
}

void dos_close(int handle) {
  if (host_close(handle) != 0) {
    dos_file.last_error = host_last_error();
    return;
  }
  if (handle >= dos_first_named_handle && handle <= dos_last_named_handle) {
    dos_file.handle_names[static_cast<std::size_t>(handle)].clear();
  }
}

int32_t dos_read(int handle, void* buffer, uint16_t count) {
  const int attempts = std::max<int>(dos_file.retry_count, 1);
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    int32_t n = host_read(handle, buffer, count);
    if (n >= 0) {
      dos_file.last_result = n;
      return n;
    }
    uint16_t code = host_last_error();
    if (!report_failure(dos_op_read) || code != dos_error_access_denied) return -1;
  }
  return -1;
}

void dos_write(int handle, const void* buffer, uint16_t count) {
  int32_t n = host_write(handle, buffer, count);
  if (n < 0) {
    (void)report_failure(dos_op_write);
  } else {
    dos_file.last_result = n;
  }
  dos_file.write_failed = dos_file.last_result != count;
}

int64_t dos_lseek(int handle, int64_t offset, int method) {
  int64_t pos = host_seek(handle, offset, method);
  if (pos < 0) {
    dos_report(host_last_error(), dos_op_lseek);
    return -1;
  }
  dos_file.last_result = pos;
  return pos;
}

int64_t dos_rseek(int handle, uint64_t index, uint16_t size, int method) {
  if (size != 0 && index > static_cast<uint64_t>(INT64_MAX) / size) {
    dos_report(dos_error_general, dos_op_rseek);
    return -1;
  }
  int64_t pos = host_seek(handle, static_cast<int64_t>(index * size), method);
  if (pos < 0) {
    dos_report(host_last_error(), dos_op_rseek);
    return -1;
  }
  dos_file.last_result = pos;
  return pos;
}

// The search window is the last 128 bytes of the file, so that a mark
// anywhere in them is found, however the file's size falls on the blocks.
void dos_seek_text_end(int handle) {
  int64_t size = dos_lseek(handle, 0, host_seek_end);
  if (size <= 0) return;
  int64_t p = std::max<int64_t>(size - text_block, 0);
  if (dos_lseek(handle, p, host_seek_start) < 0) return;
  uint8_t block[text_block];
  int32_t n = dos_read(handle, block, text_block);
  // Without the bytes there is no mark to find: the end of the file, so that
  // the new text never overwrites the old.
  if (n < 0) p = size;
  for (int32_t i = 0; i < n && block[i] != ctrl_z; ++i) ++p;
  dos_lseek(handle, p, host_seek_start);
}

void dos_delete(std::string_view name) {
  dos_set_current_name(name);
  if (host_delete(dos_file.current_name) != 0) {
    dos_file.last_error = host_last_error();
  }
}

bool file_exists(std::string_view name) {
  dos_set_current_name(name);
  if (dos_file.current_name.empty()) return false;
  return host_exists(dos_file.current_name);
}

bool dos_rename(std::string_view from, std::string_view to) {
  std::string source(from);
  dos_set_current_name(to);
  if (host_rename(source, dos_file.current_name) != 0) {
    dos_file.last_error = host_last_error();
    return false;
  }
  return true;
}
