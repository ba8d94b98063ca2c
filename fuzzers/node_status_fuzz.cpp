// PCBoard's node status file, any length and any bytes, as the sysop's
// node list and the chat-request look read it on a remote call.
#include <cstddef>
#include <cstdint>

#include "state/door_state.h"
#include "state/pcbsetup_state.h"
#include "state/user_state.h"
#include "fuzzers/fuzz_support.h"
#include "sysop/chat.h"
#include "state/output_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_once();
  fuzz_write_file("NODES.DAT", data, size);
  fuzz_fresh_call();
  output.line_count = 1;
  door_run.no_pause_mode = false;  // a long list pauses at "More:"
  user.image[user_page_length] = 10;
  pcbsetup.node_status_path = "NODES.DAT";
  pcbsetup.multi_node = true;
  pcbsetup.node_number = "2";
  chat = chat_state{};
  (void)fuzz_run([] {
    show_node_status();
    check_chat_request();
  });
  return 0;
}
