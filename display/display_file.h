// Display files: text files shown to the caller (the opening screen, help
// and bulletins, the sign-off file, files a translation asks for), in the
// best variant for the caller's graphics, language and security level,
// read in blocks with colour codes converted as read and paged by "More:".
// Keeps no state between runs; each display owns its file and buffer. The
// output path, paging and the file-security check are other modules'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t display_buffer_max = 4096;
inline constexpr uint8_t display_mode_plain = 1;
// Lines may begin with ";", which is shown as a space (the sign-off file).
inline constexpr uint8_t display_mode_signoff = 2;

// DISPLAY_FILE(name, 1).
void display_file(std::string_view name);
// Shows the best variant of `name` (whole, never cut). Nothing at all
// when the listing was stopped, the name is empty, or no variant exists.
void DISPLAY_FILE(std::string_view name, uint8_t mode);
// A display asked for by the answer translation: the caller sees the name
// in brackets; the file is shown when it exists and the file-security list
// allows it, else the request is logged as rejected.
void DISP_MACFILE(std::string_view name);

// The security level in decimal with "0" in front up to 3 characters.
[[nodiscard]] std::string security_text(uint16_t level);
// The names tried, in order, for a base name (the first existing one is
// shown): with graphics base+"G"+language and base+"G", then base+language
// and base, each first as its security variant. Duplicates are kept.
[[nodiscard]] std::vector<std::string> display_candidates(std::string_view base,
                                                          std::string_view security, bool graphics,
                                                          std::string_view language);
