// The prompt form and the "More:" pause. more_check keeps the answer line,
// the word and the colour that the listing had, so that after the pause the
// output goes on in its colour and a later question finds only what the
// caller meant for it.
#include "input/prompts.h"

#include <string>

#include "state/door_state.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/helpers.h"
#include "files/macro_params.h"
#include "files/waiting.h"
#include "line/signals.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/console.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"
#include "state/terminal_hooks.h"

namespace {

constexpr size_t prompt_text_max = 80;
constexpr uint8_t page_length_min = 5;  // this or less: no pauses at all
constexpr int delay_steps = 150;
constexpr int delay_step_ms = 100;

constexpr std::string_view more_question = "More:";
constexpr std::string_view more_suffix = "(Enter) or (Y)es, (N)o, (NS)non-stop? ";
constexpr std::string_view enter_question = "Press (Enter) to continue:";
constexpr std::string_view delay_text = "(15 second delay) Press (Enter): \a\a";

// Cuts a trailing " NS" (or, when the answer holds no " NS", ";NS"); true
// when there was one.
bool cut_non_stop(std::string& answer) {
  size_t at = answer.find(" NS");
  if (at == std::string::npos) at = answer.find(";NS");
  if (at == std::string::npos || at + 3 != answer.size()) return false;
  answer.resize(at);
  return true;
}

bool begins_with(const std::string& word, char c) { return !word.empty() && word.front() == c; }

struct saved_listing {
  std::string input_line = input.input_line;
  std::string answer_word = input.answer_word;
  std::string current_color = color_codes.current_color;
};

// One "More:" question; false when it must be asked again (F).
bool ask_more(saved_listing& saved, bool& stop) {
  if (door_run.run_mode != 'K') show_time_left(false);
  prompt(more_question, more_suffix);
  output.line_count = 1;
  next_word();
  // A reference on purpose: once a word is put back, "NO" decides below.
  const std::string& word = input.answer_word;
  if (word.empty() || begins_with(word, 'Y')) return true;
  if (!begins_with(word, 'N') && !begins_with(word, 'F')) {
    unget_word();  // the word is meant for the next question
    input.answer_word = "NO";
  }
  if (begins_with(word, 'N') || door_run.dump_user) {
    if (word.size() >= 2 && word[1] == 'S') {
      output.line_count = line_count_non_stop;
    } else {
      if (!input.input_line.empty()) saved.input_line = input.input_line;
      stop = true;
      output.line_count = line_count_stopped;
    }
    return true;
  }
  input.input_line.clear();  // F: drop what was typed ahead, ask again
  return false;
}

}  // namespace

void prompt(std::string_view question, std::string_view suffix) {
  std::string shown = "$YELLOW$";
  shown += question.substr(0, prompt_text_max);
  shown += " $GREEN$";
  shown += suffix.substr(0, prompt_text_max);
  disp(shown);
  input.input_line.clear();
  get_input(input.input_line, answer_max);
  upcase_text(input.input_line);
  clear_line(static_cast<int>(input.input_line.size()));
  bool non_stop = cut_non_stop(input.input_line);
  if (non_stop) output.line_count = line_count_non_stop;
  hook_answer_translation("OSTXMORE");
  if (!non_stop) output.line_count = 1;
}

void press_enter() {
  newline();
  input.answer_word.clear();
  input.input_line.clear();
  prompt(enter_question, "");
}

void pause_if_shown() {
  if (expert_mode() || door_run.no_pause_mode) return;
  if (output.line_count >= 2 && output.line_count < line_count_stopped) press_enter();
}

bool expert_mode() { return user.image[user_expert_mode] == 'Y'; }

bool more_check() {
  time_limit_check();
  if (door_run.dump_user || output.line_count >= line_count_stopped) return true;
  if (door_run.no_pause_mode) return false;
  bool stop = false;
  uint8_t page_length = user.image[user_page_length];
  if (page_length > page_length_min && page_length < output.line_count) {
    // Kept aside only for a question: without one nothing here changes
    // them (this runs at every line a listing shows).
    saved_listing saved;
    while (!ask_more(saved, stop)) {
    }
    input.input_line = saved.input_line;
    input.answer_word = saved.answer_word;
    color_codes.current_color = saved.current_color;
  }
  emit(color_codes.current_color);
  return stop;
}

void sysop_delay_prompt() {
  // The pause is for a sysop reading the report on his own screen: with
  // no screen (headless, or the terminal is the caller's) nobody reads
  // it, and the node is the BBS's again at once.
  if (host_console_headless()) return;
  console_device_write(delay_text);
  // SIGTERM (or the caller's hang-up) means the BBS wants the node back:
  // the wait ends within a step.
  for (int i = 0; i < delay_steps && !host_caller_gone(); ++i) {
    if (!local_key_pressed()) delay_ms(delay_step_ms);
  }
}
