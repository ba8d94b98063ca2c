// The answer translation table: the input's first two bytes are the
// caller's security level, the bytes up to its first line feed the caller's
// answer, the rest the table file. A "DISP-" translation shows the file it
// names, so a table may name any file at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/user_state.h"
#include "fuzzers/fuzz_support.h"
#include "sysop/sysop_actions.h"
#include "state/input_state.h"
#include "state/output_state.h"

namespace {

constexpr size_t answer_max = 255;  // what the line editor lets a caller type

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz_setup_once();
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t line_end = std::min(rest.find('\n'), rest.size());
  const std::string_view table = line_end < rest.size() ? rest.substr(line_end + 1) : std::string_view{};
  fuzz_write_file("OSTXMORE", reinterpret_cast<const uint8_t*>(table.data()), table.size());
  fuzz_fresh_call();
  output.line_count = 1;
  user.security_level = static_cast<uint16_t>(data[0] | data[1] << 8);
  input.input_line = std::string(rest.substr(0, std::min(line_end, answer_max)));
  (void)fuzz_run([] { xlat("OSTXMORE"); });
  return 0;
}
