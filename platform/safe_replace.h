// Crash-safe replacement of a file that the door writes whole (the game's
// configuration, the lock file): a crash leaves either the old file or the
// new one, never a torn one. The new text goes to a temporary file in the
// same directory (unnamed until complete where the file system allows),
// reaches the disk, and is renamed over the old file; the directory is
// flushed too. Also: a new file created whole or not at all, and the removal
// of temporary files that crashed runs left. Holds no state; the name rules
// are host_path's.
#pragma once

#include <string>
#include <string_view>

// Replaces the file `dos_name` with `contents`, creating it when missing.
// A symbolic link is written through (its target is replaced and the link
// stays) where host_check_write_link allows it, else refused. An existing
// file keeps its mode and owner, and one we may not write is refused
// (access denied) as a plain rewrite would be. Where the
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

// Creates `dos_name` holding `contents`, whole or not at all, and never over
// an existing file: when one is there (another node may just have made it)
// nothing is written and *existed is set. Returns 0 or a DOS error code.
[[nodiscard]] int host_create_whole_file(std::string_view dos_name, const std::string& contents,
                                         bool* existed);

// Removes from the directory the temporary files of this module whose
// process no longer runs (a crash in the middle of a rewrite, where the
// file system has no unnamed files). Returns how many went.
int host_remove_orphaned_temporaries(std::string_view dos_dir);
