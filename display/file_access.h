// Whether the caller may have a file, by PCBoard's file-security list: lines
// of directory, file pattern, minimum security level and optional password.
// The first entry whose directory and pattern cover the file decides; a file
// no entry covers is allowed. No state between calls: the list is read with
// READBAS and closed again before the answer comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t access_name_max = 128;
inline constexpr size_t password_answer_max = 20;
inline constexpr std::string_view download_refusal = "Insufficient Download Security for";

// True when the caller may have `name`; false with no list at all (an empty
// name: such hosts show no file on request). A list that cannot be opened ends
// the run ("Can't open", code 701). A refusal or a wrong password is in the
// caller log (and shown) when this returns false.
[[nodiscard]] bool file_access(std::string_view name, std::string_view list);

// The caller's security level against `level`, then, when `password` is not
// empty, the password asked for (the answer is neither echoed, logged nor
// kept). `shown_name` is what the messages name in parentheses. An empty
// answer or a dropped caller refuses without a log entry.
[[nodiscard]] bool password_check(std::string_view shown_name, uint16_t level,
                                  std::string_view password, std::string_view refusal);

// The list's pattern rules: "*.*" and an empty pattern cover every name,
// "*." names with no "." in their first 9 characters, and any other
// pattern the NAME.EXT wildcard match.
[[nodiscard]] bool access_pattern_match(std::string_view pattern, std::string_view base);
