// The main flow of the game and its tries, win, loss and goodbye.
#include "game/game_flow.h"

#include <array>
#include <random>
#include <string>

#include "comm/serial.h"
#include "call/caller_log.h"
#include "door/door_run.h"
#include "state/door_state.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "files/dates.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "game/game_config.h"
#include "game/game_records.h"
#include "game/game_state.h"
#include "game/start_checks.h"
#include "game/vault_screen.h"
#include "output/color_codes.h"
#include "platform/host.h"
#include "display/display_file.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "output/output.h"
#include "input/prompts.h"

namespace {

constexpr int16_t highest_number = 99;
constexpr int16_t fewest_tries = 3;
constexpr int16_t most_tries = 6;
constexpr std::size_t winner_name_max = 35;
constexpr uint16_t guess_length = 2;

constexpr std::string_view program_title = "Tumbler";
constexpr std::string_view screen_file = "TMBLER.SCR";
constexpr std::string_view no_winner = "No one yet!";
constexpr std::string_view version_line = "@X0CTumbler v2.2; @X0906/29/90";

constexpr std::string_view no_ansi_text =
    "This door uses ANSI graphics and you're not currently in the graphics mode.";
constexpr std::string_view continue_question = "Do you wish to continue: (Enter)=no? ";
constexpr std::string_view instructions_question = "@X0FDo you need instructions: (Enter)=no?";
constexpr std::string_view again_question =
    "@X0ESorry, but that's wrong. Want to try again: (Enter)=yes?";
constexpr std::string_view return_question = "@X0EPress Enter to Return to BBS: ";

// The three entry lines of a try, one number each.
struct entry_line {
  uint8_t row;
  std::string_view text;
};
constexpr std::array<entry_line, game_numbers> entry_lines = {{
    {18, "@X0AEnter digit number one   : "},
    {19, "@X0CEnter digit number two   : "},
    {20, "@X0DEnter digit number three : "},
}};

// What a try clears first: the last answers and hints, and the question
// below them. Row 18 keeps its entry text, which ends at column 27.
struct clear_spot {
  uint8_t column;
  uint8_t row;
};
constexpr std::array<clear_spot, 4> try_clears = {{{1, 20}, {1, 19}, {28, 18}, {1, 22}}};

bool answer_is(std::string_view a, std::string_view b = {}) {
  return input.answer_word == a || (!b.empty() && input.answer_word == b);
}

// The question's answer word, upper-cased; the default is in the question.
void ask(std::string_view question) {
  prompt(question, "");
  next_word();
}

[[noreturn]] void refuse_played_today() {
  goodbye_if_dropped();
  newline();
  // Names are data: shown as they are, never read as macros or codes.
  disp("@X0CYou've already played today, ");
  disp_raw(door_run.first_name);
  displn(". Please try again tomorrow!");
  newline();
  goodbye();
}

[[noreturn]] void refuse_locked() {
  goodbye_if_dropped();
  newline();
  disp("@X0B");
  disp_raw(game_config.last_winner);
  displn(" has already broke into the vault today!");
  disp("Please try again tomorrow, ");
  disp_raw(door_run.first_name);
  displn(".");
  newline();
  goodbye();
}

// The play could not be recorded (the sysop has the cause): a game now
// could be played again and again.
[[noreturn]] void refuse_unrecorded() {
  goodbye_if_dropped();
  newline();
  disp("@X0CThe vault cannot keep its records just now. Please try again later, ");
  disp_raw(door_run.first_name);
  displn(".");
  newline();
  goodbye();
}

void opening_screen() {
  displn(version_line);
  newline();
  game.screen_file_name = screen_file;
  goodbye_if_dropped();
  display_file(game.screen_file_name);
  note_missing_display_files();
  newline();
  show_time_left(true);
  ask(instructions_question);
  if (answer_is("Y")) {
    goodbye_if_dropped();
    display_file(game_config.help_file);
    press_enter();
    newline();
  }
}

// One number of a try, read on its entry line; only its digits count.
int16_t read_guess(const entry_line& line) {
  position(1, line.row);
  disp(line.text);
  get_input(input.input_line, guess_length);
  return digits_value(input.input_line);
}

// One try: true when all three numbers were right.
bool one_try() {
  goodbye_if_dropped();
  ++game.guess_count;
  for (const clear_spot& spot : try_clears) {
    position(spot.column, spot.row);
    clear_eol();
  }
  bool all_right = true;
  for (int n = 0; n < game_numbers; ++n) {
    goodbye_if_dropped();  // no further entry line for a caller being dropped
    game.guesses[n] = read_guess(entry_lines[n]);
    all_right = all_right && game.guesses[n] == game.combination[n];
  }
  goodbye_if_dropped();
  show_guesses();
  if (game_config.give_hints == "Y") {
    goodbye_if_dropped();
    show_hints();
  }
  return all_right;
}

}  // namespace

void goodbye_if_dropped() {
  if (door_run.dump_user) goodbye();
}

void clamp_config() {
  if (game_config.max_number > highest_number) game_config.max_number = highest_number;
  // Below 1 no number could be guessed ("between 1 and 0") and the vault
  // would open on any entry that reads as 1.
  if (game_config.max_number < 1) game_config.max_number = 1;
  // An award is extra time: a negative one would take time away.
  if (game_config.extra_minutes < 0) game_config.extra_minutes = 0;
  if (game_config.tries < fewest_tries) game_config.tries = fewest_tries;
  if (game_config.tries > most_tries) game_config.tries = most_tries;
}

void draw_combination() {
  const int span = game_config.max_number > 1 ? game_config.max_number : 1;
  std::uniform_int_distribution<int> draw(0, span - 1);
  for (int16_t& number : game.combination) number = static_cast<int16_t>(1 + draw(game.random));
}

void game_flow_main() {
  door_start();
  door_run.program_name = program_title;
  goodbye_if_dropped();
  game.random.seed(host_random_seed());
  game.guess_count = 0;
  read_config();
  check_game_files_writable();
  door_run.game_begun = true;
  check_ansi();
  clamp_config();
  game.lock_file_name = records_lock_file_name;
  // Checked and claimed at once, before the first try: a second node that
  // starts the same caller finds today's record.
  switch (claim_play(door_run.full_name)) {
    case play_claim::played_today: refuse_played_today();
    case play_claim::failed: refuse_unrecorded();
    case play_claim::claimed: break;
  }
  if (game_config.last_winner.empty()) game_config.last_winner = no_winner;
  if (file_exists(game.lock_file_name)) refuse_locked();
  draw_combination();
  opening_screen();
  goodbye_if_dropped();
  draw_screen();
  take_guess();
}

void check_ansi() {
  goodbye_if_dropped();
  if (pcbsys.graphics_mode) return;
  displn(no_ansi_text);
  newline();
  ask(continue_question);
  if (!answer_is("Y", "YES")) goodbye();
  pcbsys.graphics_mode = true;
}

void take_guess() {
  for (;;) {
    if (one_try()) open_vault();
    goodbye_if_dropped();
    if (game.guess_count == game_config.tries) lose_game();
    position(1, 22);
    show_time_left(true);
    ask(again_question);
    if (answer_is("N", "NO")) lose_game();
  }
}

void open_vault() {
  goodbye_if_dropped();
  // The lock is on the disk before the caller learns of his win.
  if (game_config.lock_after_win == "Y") (void)write_lock_file();
  newline();
  turn_dial();
  position(1, 21);
  displn("@X0BThat's right!, You've broke into the vault!");
  com_send("\a");  // the caller's side alone hears the bell
  newline();
  displn("@X0FYou win " + game_config.prize + "@X0F !!!");
  make_log_entry_literal(door_run.full_name + " broke the vault!", false);
  if (!append_winner_line(door_run.full_name)) goodbye();
  game_config.last_winner = door_run.full_name.substr(0, winner_name_max);
  goodbye_if_dropped();
  rewrite_config();
  goodbye();
}

void lose_game() {
  goodbye_if_dropped();
  newline();
  position(1, 22);
  displn("@X0CThe correct combination was:@X0A " + numbers_text(game.combination));
  newline();
  if (game.combination[0] == game_config.max_number && int_text(game_config.extra_minutes) != "0") {
    award_minutes();
  }
  goodbye();
}

void award_minutes() {
  goodbye_if_dropped();
  const std::string minutes = int_text(game_config.extra_minutes);
  displn("@X0DYou've won an additional @X0A" + minutes + "@X0D minutes of online time!");
  displn("@X0AAt least you got something for playing!");
  make_log_entry_literal(door_run.full_name + " won " + minutes + " minutes", false);
  // In 32 bits: more than 546 minutes would wrap to a loss of time in 16.
  adjust_time(int32_t{game_config.extra_minutes} * 60);
  newline();
}

void goodbye() {
  record_play(door_run.full_name);
  // A caller being dropped gets the logoff alone: no farewell of the game's
  // and no question he could not answer.
  if (door_run.dump_user) door_exit();
  newline();
  displn("@X0AThe latest version of the @X0ETumbler Door @X0Acan be downloaded");
  displn("from the @X0C" + std::string(game_distributor_name) + ": @X0F" +
         std::string(game_distributor_phone) + " @X06HST/V32.");
  newline();
  prompt(return_question, "");
  newline();
  displn("@X0EReturning to:@X0B " + pcbsetup.board_name);
  default_color();
  door_exit();
}
