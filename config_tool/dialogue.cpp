// The generator's dialogue, one pass from the title to the save question.

#include "config_tool/dialogue.h"

namespace {

constexpr std::size_t driver_question = 1;
constexpr std::size_t prize_question = 2;

// Questions whose answers the game reads as numbers.
constexpr std::size_t first_number_question = 3;  // extra minutes
constexpr std::size_t last_number_question = 5;   // tries
// The yes/no switches, which the game compares with a capital "Y".
constexpr std::size_t lock_question = 7;
constexpr std::size_t hint_question = 10;
constexpr std::string_view number_please = "a number, please";

bool is_control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

// What the game reads as a number: a decimal with an optional sign, blanks
// around it allowed.
bool is_number(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (text[at] == '-' || text[at] == '+') ++at;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) ++digits;
  return digits > 0 && text.find_first_not_of(' ', at) == std::string_view::npos;
}

// Reads one answer for question `index`, asking again until it is one the
// game can read; false when the run must stop.
bool ask(const dialogue_console& console, std::size_t index, dialogue_outcome& outcome) {
  const dialogue_question& question = dialogue_questions[index];
  for (;;) {
    if (!question.default_note.empty()) {
      console.set_color(dialogue_light_blue);
      console.write(std::string(question.default_note) + "\n");
    }
    console.set_color(dialogue_white);
    console.write(dialogue_ruler(question) + "\n");
    console.set_color(dialogue_light_blue);
    console.write(question.text);
    console.set_color(dialogue_brown);
    cfg_read_result typed = console.read_line(question.typing_stops_at_length ? question.length : cfg_console_line_max);
    if (typed.status == cfg_read_status::end_of_input) {
      outcome.end = dialogue_end::input_ended;
      return false;
    }
    if (typed.status == cfg_read_status::interrupted) {
      outcome.end = dialogue_end::interrupted;
      return false;
    }
    std::string answer = dialogue_take_answer(index, typed.line);
    if (dialogue_accepts(index, answer)) {
      outcome.answers[index] = answer;
      return true;
    }
    if (dialogue_accepts(prize_question, answer)) {  // refused as no number, not for a control key
      console.set_color(dialogue_light_red);
      console.write(std::string(number_please) + "\n");
    }
  }
}

// What stands between question `index` and the next one.
void between(const dialogue_console& console, std::size_t index) {
  if (index == prize_question) return;
  console.write("\n");
  if (index != 0) return;
  console.set_color(dialogue_light_blue);
  console.write(dialogue_driver_advice);
  console.set_color(dialogue_white);
  console.write("\n");
}

}  // namespace

dialogue_console dialogue_terminal_console() {
  return {cfg_console_clear_screen, cfg_console_set_color, cfg_console_write, cfg_console_read_line};
}

std::string dialogue_ruler(const dialogue_question& question) {
  return std::string(question.text.size() - 1, ' ') + "(" + std::string(question.hyphens, '-') + ")";
}

std::string dialogue_take_answer(std::size_t index, std::string_view typed) {
  const dialogue_question& question = dialogue_questions[index];
  std::string answer(typed.substr(0, question.length));
  if (answer.empty()) answer = question.default_answer;
  if (index == driver_question && answer == "interrupt") answer = "INTERRUPT";
  if ((index == lock_question || index == hint_question) && !answer.empty() && answer[0] >= 'a' && answer[0] <= 'z') {
    answer[0] = static_cast<char>(answer[0] - 'a' + 'A');  // a typed y must not mean No
  }
  return answer;
}

bool dialogue_accepts(std::size_t index, std::string_view answer) {
  for (char c : answer) {
    if (is_control(c)) return false;
  }
  if (index >= first_number_question && index <= last_number_question) return is_number(answer);
  return true;
}

bool dialogue_declines(std::string_view typed) {
  return !typed.empty() && (typed.front() == 'n' || typed.front() == 'N');
}

dialogue_outcome dialogue_run(const dialogue_console& console) {
  dialogue_outcome outcome;
  console.clear_screen();
  console.set_color(dialogue_yellow);
  console.write(std::string(dialogue_title) + "\n\n");
  for (std::size_t index = 0; index < dialogue_question_count; ++index) {
    if (!ask(console, index, outcome)) return outcome;
    if (index + 1 < dialogue_question_count) between(console, index);
  }
  console.write("\n");
  console.set_color(dialogue_yellow);
  console.write(dialogue_save_question);
  console.set_color(dialogue_light_green);
  cfg_read_result typed = console.read_line(cfg_console_line_max);
  if (typed.status == cfg_read_status::end_of_input) {
    outcome.end = dialogue_end::input_ended;
  } else if (typed.status == cfg_read_status::interrupted) {
    outcome.end = dialogue_end::interrupted;
  } else if (dialogue_declines(typed.line)) {
    console.write("\n");
    console.set_color(dialogue_light_red);
    console.write(std::string(dialogue_aborted) + "\n");
    outcome.end = dialogue_end::aborted;
  }
  return outcome;
}
