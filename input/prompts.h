// Asking the caller and pacing long output: the fixed prompt form with its
// non-stop suffix, "Press (Enter)", the "More:" pause, and the sysop's
// 15-second pause after a fatal error. No state of its own: the answer line
// is state/input_state.h, line_count the output's.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/output_state.h"

// Shows the question in yellow and the suffix (usually "(Enter)=...? ") in
// green, reads the answer into input_line in upper case and blanks the
// prompt line. An answer ending in " NS" or ";NS" loses it and turns the
// "More:" pauses off until the next line input. Both texts cut to 80.
void prompt(std::string_view question, std::string_view suffix);
// "Press (Enter) to continue:", with earlier typed-ahead answers dropped.
void press_enter();
// press_enter after a few lines unless the caller is an expert, the
// listing was stopped, or the door runs without pauses.
void pause_if_shown();
// The caller's record asks for expert mode ("Y").
[[nodiscard]] bool expert_mode();
// Called after each line of a long listing: true when the listing must
// stop (the caller said No, is being dropped, or output was cancelled).
// Pauses with "More:" once a page is full.
[[nodiscard]] bool more_check();
// "(15 second delay) Press (Enter): " on the sysop's screen only, then up
// to 15 seconds, cut short by any local key (which is left unread) and by
// SIGTERM or the caller's hang-up. Nothing at all when the sysop has no
// screen of his own (headless, or his terminal carries the caller).
void sysop_delay_prompt();
