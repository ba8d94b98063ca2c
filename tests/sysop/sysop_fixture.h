// The sysop's side of a door in the middle of a remote call: the key-script
// door (test clock, scripted sysop keys, the caller's side recorded) plus
// keys from the caller's line at given moments, a node status file built
// record by record, and the local screen read back as rows.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/serial.h"
#include "console/console.h"
#include "sysop/chat.h"
#include "tests/input/key_script.h"

namespace sysop_test {

// One 53-byte node record: status letter, calling-field byte, node number,
// name and city, blank-padded.
inline std::string node_record(char status, char calling, std::string_view node,
                               std::string_view name, std::string_view city) {
  std::string r(node_record_size, ' ');
  r[0] = status;
  r[1] = calling;
  r.replace(2, std::min<size_t>(node.size(), 2), node.substr(0, 2));
  r.replace(4, std::min<size_t>(name.size(), 25), name.substr(0, 25));
  r.replace(29, std::min<size_t>(city.size(), 24), city.substr(0, 24));
  return r;
}

// Row (1-based) of the local screen as text, CP437 bytes.
inline std::string local_row(int row) {
  const console_screen& s = host_console_screen();
  std::string text;
  for (int x = 0; x < screen_columns; ++x) text += static_cast<char>(screen_cell_at(s, x, row - 1).ch);
  return text;
}

struct timed_line_keys {
  int64_t at_ms;
  std::string bytes;
};

class sysop_at_prompt : public key_script::door_at_prompt {
 protected:
  void SetUp() override {
    door_at_prompt::SetUp();
    reset_sysop();
  }

  void reset_sysop() {
    chat = {};
    line_script_.clear();
    on_each_idle = [this] { feed_line(); };
  }

  // Files of the test, in the current (the fixture's scratch) directory.
  static void write_here(std::string_view name, std::string_view bytes) {
    std::ofstream(std::string(name), std::ios::binary) << bytes;
  }
  static std::string read_here(std::string_view name) {
    std::ifstream in{std::string(name), std::ios::binary};
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Bytes arriving on the caller's line at the given moments.
  void caller_types(std::vector<timed_line_keys> script) { line_script_ = std::move(script); }

  static void receive(std::string_view bytes) {
    serial_ring& ring = serial_driver.receive;
    for (char c : bytes) {
      ring.data[ring.in - 1] = static_cast<uint8_t>(c);
      ring.in = ring.in >= serial_ring_size ? uint16_t{1} : static_cast<uint16_t>(ring.in + 1);
      ++ring.count;
    }
  }

 private:
  void feed_line() {
    while (!line_script_.empty() && line_script_.front().at_ms <= elapsed_ms()) {
      receive(line_script_.front().bytes);
      line_script_.erase(line_script_.begin());
    }
  }

  std::vector<timed_line_keys> line_script_;
};

}  // namespace sysop_test
