// Whether the door could write a file where it lives, asked before the game
// so that a directory it cannot write is refused with its reason instead of
// failing in silence at the end. Asks the kernel for the door's own user
// (read-only file systems and immutable files included, which even root
// cannot write) and creates, opens and changes nothing. No state.
#pragma once

#include <string>
#include <string_view>

// Empty when the file `dos_name` could be written: an existing file that
// the door's user may write, or a missing one in a directory where it may
// create files. Otherwise the reason in words, as a sysop reads it:
// "permission denied (the door runs as user nobody)", "read-only file
// system", "the directory /srv/x does not exist". `program` is who runs
// as that user in the words ("the door", "tmblcfg").
[[nodiscard]] std::string host_write_refusal(std::string_view dos_name, std::string_view program = "the door");
