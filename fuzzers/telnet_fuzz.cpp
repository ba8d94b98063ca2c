// The telnet filter on what a caller's client sends, fed in pieces whose
// sizes the input chooses (a command may be split anywhere). Besides the
// sanitizers, what every filter must hold: the pieces give the same keys
// and answers as the whole, the keys are never more than the bytes, the
// answers are whole three-byte commands, and text the door encodes comes
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/telnet.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

bool is_verb(uint8_t c) { return c >= telnet_will && c <= telnet_dont; }

// The answers: only IAC WILL/WONT/DO/DONT option, one after another.
bool whole_commands(std::string_view reply) {
  if (reply.size() % 3 != 0) return false;
  for (size_t at = 0; at < reply.size(); at += 3) {
    if (static_cast<uint8_t>(reply[at]) != telnet_iac || !is_verb(static_cast<uint8_t>(reply[at + 1]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  telnet_state whole_state;
  telnet_state piece_state;
  std::string whole_reply;
  std::string piece_reply;
  if (control & 0x80) {  // the door announced itself first
    whole_reply = telnet_start(whole_state);
    piece_reply = telnet_start(piece_state);
  }
  std::string whole_data;
  telnet_receive(whole_state, stream, whole_data, whole_reply);

  // The pieces: lengths 1 to 8 in turn, starting where the control byte says.
  std::string piece_data;
  size_t piece = 1 + (control & 0x07);
  for (size_t at = 0; at < stream.size(); at += piece, piece = 1 + piece % 8) {
    telnet_receive(piece_state, stream.substr(at, piece), piece_data, piece_reply);
  }
  check(piece_data == whole_data);
  check(piece_reply == whole_reply);
  check(whole_commands(whole_reply));
  check(whole_data.size() <= stream.size());

  // What the door sends, read by a filter like its own: every byte comes
  // back (CR aside, which a client's CR LF rule would change).
  std::string text;
  for (char c : stream) {
    if (c != '\r') text += c;
  }
  telnet_state echo_state;
  std::string echoed;
  std::string echo_reply;
  telnet_receive(echo_state, telnet_encode(text), echoed, echo_reply);
  check(echoed == text);
  check(echo_reply.empty());
  return 0;
}
