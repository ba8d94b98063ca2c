// What the caller sees of the game besides its questions: the vault picture
// with the title and the welcome lines, the sysop's own copy of the
// combination, the guess panel at column 71, the hints beside the answers
// and the dial that turns when the vault opens. Holds no state: it draws
// from game_config and the game state; the questions are the game flow's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Who wrote the game, shown after "by: " under the title (it must end
// before the vault at column 36).
inline constexpr std::string_view vault_author_credit = "the Tumbler developers";

inline constexpr uint8_t vault_column = 36;
inline constexpr uint8_t dial_column = 54;
inline constexpr uint8_t dial_row = 6;
inline constexpr uint8_t panel_column = 71;

// The vault: a wall of bricks (bright white on red) with a door (yellow) and
// its dial (bright cyan, character 87). Ten rows of 33 characters of code
// page 437, each drawn from column 36 of its row.
inline constexpr std::array<std::string_view, 10> vault_picture = {
    "@X4F\xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF@X0F",
    "@X4F\xC3\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC2\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC2\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xB4@X0E\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB@X4F\xC3\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xB4@X0E\xBA       \xBA@X4F\xC3\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xB4@X0E\xBA     @X0B\x87 @X0E\xBA@X4F\xC3\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xB4@X0E\xBA       \xBA@X4F\xC3\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xB4@X0E\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC@X4F\xC3\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xB4@X0F",
    "@X4F\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC1\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC1\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4@X0F",
    "@X4F\xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9@X0F",
};

// The dial turning, each frame written over the last; the blinking star
// stays.
inline constexpr std::array<std::string_view, 7> dial_frames = {
    "@X0C/", "@X0C\\", "@X0C|", "@X0C/", "@X0C\\", "@X0C|", "@X8C*"};

// The colour of each try's line in the guess panel (row = try + 2). The
// last permitted try is never drawn, so six tries need five colours.
inline constexpr std::array<std::string_view, 5> panel_colors = {
    "@X09", "@X0D", "@X06", "@X09", "@X0D"};

// The three numbers separated by single spaces.
[[nodiscard]] std::string numbers_text(const std::array<int16_t, 3>& numbers);

// Clears the screen and draws the vault, the last winner, the title, the
// welcome, the range and the prize; the sysop's local screen alone also
// gets the combination at the top left.
void draw_screen();
// Adds the current try to the panel, unless it is the last permitted one.
void show_guesses();
// "right", "lower" or "higher" beside each answer.
void show_hints();
// The dial's animation at column 54, row 6.
void turn_dial();
