// Tumbler, the game: the start checks and the once-a-day rule, the opening
// screen and instructions, the tries with their panel and hints, the win,
// the loss with its chance of extra minutes, and the common last path that
// hands the caller back to the door runtime. Owns nothing but the game
// state (game/game_state.h); every path ends the program through door_exit.
#pragma once

#include <string_view>

// The board that distributes the game, named in the download notice.
inline constexpr std::string_view game_distributor_name = "Ostrel Demo BBS";
inline constexpr std::string_view game_distributor_phone = "000-000-0000";

// The whole game, from door_start to door_exit. Never returns.
[[noreturn]] void game_flow_main();

// The start of a run, before any screen: the clamps of the configured
// highest number (1 to 99), tries (3 to 6) and award (none below 0).
void clamp_config();
// Draws the three numbers, each 1 .. max_number (1 for a max_number below 1).
void draw_combination();

// Declining ANSI leads to goodbye; accepting turns graphics on for the run.
void check_ansi();
// Tries until the caller wins, loses or gives up.
[[noreturn]] void take_guess();
[[noreturn]] void open_vault();
[[noreturn]] void lose_game();
void award_minutes();
// Enters the caller in today's play list, says goodbye and ends the run.
[[noreturn]] void goodbye();
// The check that every step makes first: a caller who must be dropped goes
// straight to goodbye.
void goodbye_if_dropped();
