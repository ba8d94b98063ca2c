// Crash-safe replacement of a file that the door writes whole (the game's
// configuration, the lock file): a crash leaves either the old file or the
// new one, never a torn one. The new text goes to a unique temporary file in
// the same directory, reaches the disk, and is renamed over the old file; the
// directory is flushed too. Holds no state; the name rules are host_path's.
#pragma once

#include <string>
#include <string_view>

// Replaces the file `dos_name` with `contents`, creating it when missing.
// A symbolic link is written through: its target is replaced and the link
// stays. An existing file keeps its mode and owner, and one we may not write
// is refused (access denied) as a plain rewrite would be. Where the
// directory does not let us create the temporary file, the owner cannot be
// kept, or the file has further hard links, it is rewritten in place
// instead (still flushed to disk). Returns 0, or the DOS error code of the
// step that failed; the old file is then unchanged unless the in-place form
// was under way.
// Which step failed, for callers whose reports tell a failed create from a
// failed write.
enum class host_replace_step { none, create, write };
[[nodiscard]] int host_replace_file(std::string_view dos_name, const std::string& contents,
                                    host_replace_step* failed_step = nullptr);
