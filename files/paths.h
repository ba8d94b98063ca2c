// DOS file names: joining a directory and a name, splitting a path, and the
// NAME.EXT wildcard match used for file lists. Paths are used whole, never
// cut; "/" is accepted beside "\" as a separator. No state; the mapping of
// names onto host paths is the host layer's.
#pragma once

#include <string>
#include <string_view>

// dir + "\" (unless dir already ends in a separator) + the name upper-cased;
// the directory is kept as given. An empty directory gives "\" + name: the
// root.
std::string join_path(std::string_view dir, std::string_view name);
// dir + name + ext without anything between them, upper-cased.
std::string concat_path(std::string_view dir, std::string_view name,
                        std::string_view ext);
// Everything up to the last "\", "/" or ":", without a final separator;
// "" for a bare name. "C:\PCB\USERS" gives "C:\PCB".
std::string dir_part(std::string_view path);
// A name that is absolute (drive or leading separator) or at most two
// characters comes back as its file name and extension alone; any other
// name (a relative one, "FILES\X.DAT") comes back unchanged.
std::string strip_path(std::string_view name);
// DOS-style match of NAME.EXT names: "*.*" matches all, "*." names without
// an extension, "?" one character (never a missing one), "*" any run. The
// name is upper-cased; letters in the pattern must be upper case to match.
[[nodiscard]] bool wildcard_match(std::string_view pattern,
                                  std::string_view name);
