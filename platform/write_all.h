// Writing a whole buffer to a descriptor, for the host layer's own files and
// terminals: partial writes are continued and a write interrupted by a
// signal is tried again. No state.
#pragma once

#include <string_view>

// 0 once every byte is written, else the errno of the write that failed
// (EIO for a write that took nothing).
[[nodiscard]] int write_all(int fd, std::string_view bytes);
