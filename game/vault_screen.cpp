// The vault screen, the guess panel, the hints and the dial.
#include "game/vault_screen.h"

#include <array>
#include <string>

#include "state/door_state.h"
#include "files/helpers.h"
#include "game/game_config.h"
#include "game/game_state.h"
#include "output/color_codes.h"
#include "console/local_console.h"
#include "output/output.h"

namespace {

// Where each fixed line of the screen goes, and what it says before the
// value that follows it.
struct screen_line {
  uint8_t column;
  uint8_t row;
  std::string_view text;
};

constexpr screen_line last_winner_line = {1, 12, "@X0ELast Winner:@X0D "};
constexpr screen_line title_line = {3, 3, "Tumbler v2.2"};
constexpr screen_line credit_line = {5, 4, "by: "};
constexpr screen_line welcome_line = {1, 14, "@X0AWelcome to Tumbler, "};
constexpr screen_line range_line = {1, 15, "@X06The combination is between@X0C 1 @X06and @X0C"};
constexpr screen_line prize_line = {1, 16, "@X0BToday's prize is: "};
constexpr std::string_view sysop_text = "SysOp, the combination is: ";
constexpr std::string_view guesses_title = "@X0AGuesses:";

// The hint of each number stands beside its answer, rows 18 to 20.
constexpr uint8_t hint_column = 31;
constexpr uint8_t first_entry_row = 18;

constexpr std::string_view hint_right = "@X0Cright";
constexpr std::string_view hint_lower = "@X0Flower";    // the guess is too high
constexpr std::string_view hint_higher = "@X0Ahigher";  // the guess is too low

void show_at(const screen_line& line, std::string_view value = {}) {
  position(line.column, line.row);
  disp(std::string(line.text) + std::string(value));
}

// A line whose value is a caller's name: the name is data, shown as it is
// and never read as a macro or a colour code.
void show_name_at(const screen_line& line, std::string_view name, std::string_view tail = {}) {
  position(line.column, line.row);
  disp(line.text);
  disp_raw(name);
  if (!tail.empty()) disp(tail);
}

// The combination on the sysop's screen only; the cursor movement goes to
// both sides so that both stay where the next line is drawn from.
void show_combination_to_sysop() {
  position(1, 1);
  local_write(std::string(sysop_text) + numbers_text(game.combination) + "\r\n");
}

}  // namespace

std::string numbers_text(const std::array<int16_t, 3>& numbers) {
  return int_text(numbers[0]) + " " + int_text(numbers[1]) + " " + int_text(numbers[2]);
}

void draw_screen() {
  clear_screen();
  for (size_t row = 0; row < vault_picture.size(); ++row) {
    position(vault_column, static_cast<uint8_t>(row + 1));
    disp(vault_picture[row]);
  }
  newline();
  show_name_at(last_winner_line, game_config.last_winner);
  show_at(title_line);
  show_at(credit_line, vault_author_credit);
  show_combination_to_sysop();
  show_name_at(welcome_line, door_run.first_name, ".");
  show_at(range_line, int_text(game_config.max_number) + "@X06.");
  show_at(prize_line, game_config.prize);
}

void show_guesses() {
  if (game.guess_count == game_config.tries) return;
  if (game.guess_count < 1 || game.guess_count > static_cast<int16_t>(panel_colors.size())) return;
  if (game.guess_count == 1) {
    position(panel_column, 1);
    disp(guesses_title);
  }
  position(panel_column, static_cast<uint8_t>(game.guess_count + 2));
  disp(std::string(panel_colors[game.guess_count - 1]) + numbers_text(game.guesses));
}

void show_hints() {
  for (int n = 0; n < game_numbers; ++n) {
    const int16_t guess = game.guesses[n];
    const int16_t secret = game.combination[n];
    std::string_view word = guess == secret ? hint_right : guess > secret ? hint_lower : hint_higher;
    position(hint_column, static_cast<uint8_t>(first_entry_row + n));
    disp(word);
  }
}

void turn_dial() {
  for (std::string_view frame : dial_frames) {
    position(dial_column, dial_row);
    disp(frame);
  }
}
