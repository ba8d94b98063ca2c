// Macro substitution: "$NAME$", "@TIMELEFT@", the colour words, the "@X"
// colour codes and the message parameter slots ("$5W$") in a text are
// replaced by the values they stand for, and the acting macros (@CLS@,
// $NONSTOP$, @MORE@, $IFMEMBER-) are carried out. The caller's own data (his
// name, city and phones) goes in as it stands, never read again. Keeps no
// state: it reads pcbsys, user, pcbsetup, the door-run state and
// files/macro_params.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t macro_text_max = 255;  // the text being expanded

// Expands `text` in place, taking the macro table in its fixed order, so a
// name that a value brings in is expanded only when its entry comes later;
// a value of the caller's data brings in nothing, nor joins the text around
// it into a name or a colour code.
// Each name is replaced at most 10 times, by a value of at most 128
// characters; the text is cut to 255 first and after every replacement.
// May change output.line_count and ask "Press (Enter) to continue:".
void expand_macros(std::string& text);

// Whether the caller is registered in conference `n`. No conference data is
// loaded, so the caller belongs to the main board (conference 0) only.
[[nodiscard]] bool conference_member(int32_t n);
