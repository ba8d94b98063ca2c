// The generator's dialogue: the eleven questions with their rulers, lengths
// and defaults, the blank lines and colours between them, the driver-word
// rule, the answers it asks again for, and the save question. It holds the
// answers only for the time of one run and returns them; the screen and
// keyboard are reached through the console hooks it is given, and writing
// the file is left to config_file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cfg_console.h"

// PC text colours the dialogue uses.
inline constexpr uint8_t dialogue_brown = 6;
inline constexpr uint8_t dialogue_light_blue = 9;
inline constexpr uint8_t dialogue_light_green = 10;
inline constexpr uint8_t dialogue_light_red = 12;
inline constexpr uint8_t dialogue_yellow = 14;
inline constexpr uint8_t dialogue_white = 15;

struct dialogue_question {
  std::string_view text;
  std::size_t hyphens;  // width of the field the ruler shows
  std::size_t length;   // characters of the answer that are kept
  std::string_view default_answer;
  // The line editor takes no more than `length` characters, so the echo
  // stops where the ruler's field ends (else it takes a whole line and the
  // rest is dropped after Enter).
  bool typing_stops_at_length = false;
  // A line written above the ruler, for a question whose text has no room
  // to show its default.
  std::string_view default_note = {};
};

inline constexpr std::size_t dialogue_question_count = 11;

// In the order asked. The misspellings are the program's own texts. Every
// question shows the default that Enter takes: in its text, or for the
// prize, whose field fills the row, on a line above its ruler.
inline constexpr std::array<dialogue_question, dialogue_question_count> dialogue_questions = {{
    {"Name of .CNF file: (Enter)=TMBLER.CNF? ", 11, 11, "TMBLER.CNF"},
    {"Communications driver: (Enter)=INTERRUPT? ", 9, 9, "INTERRUPT"},
    {"Your prize? ", 62, 62, "Your prize goes here!", false, "(Enter)=\"Your prize goes here!\""},
    {"Extra time to randomly award (minutes): (Enter)=0)? ", 2, 3, "0"},
    {"Maximun number to use in combination: (Enter)=9? ", 2, 2, "9"},
    {"Maximum number of trys per session (3-6): (Enter)=3? ", 1, 2, "3"},
    // The field keeps a DOS base name of eight: the ruler shows eight and
    // no ninth character is echoed as if it were kept.
    {"File to write winner's name to: (Enter)=\"TUMBLERS\"? ", 8, 8, "TUMBLERS", true},
    {"Lock door after user breaks vault: (Enter)=\"Y\"? ", 1, 1, "Y"},
    {"Help file name: (Enter)=TMBLER.HLP? ", 12, 11, "TMBLER.HLP"},
    {"Board name: (Enter)=\"Your BBS name goes here\"? ", 28, 28, "Your BBS name goes here"},
    {"Give users \"higher or lower\" hint: (Enter)=Y? ", 1, 1, "Y"},
}};

inline constexpr std::string_view dialogue_title = "Configuration file generator for Tumbler v2.2";
inline constexpr std::string_view dialogue_driver_advice =
    "Please enter the communications driver you wish to use\n"
    "Use INTERRUPT unless your system needs something else.\n";
inline constexpr std::string_view dialogue_save_question = "Save file: (Enter)=yes? ";
inline constexpr std::string_view dialogue_aborted = "Aborted!";

// The screen and keyboard, as hooks so that a test can stand in for them.
struct dialogue_console {
  void (*clear_screen)();
  void (*set_color)(uint8_t pc_color);
  void (*write)(std::string_view text);
  cfg_read_result (*read_line)(std::size_t max);  // at most `max` characters typed
};

// The console of the running program.
dialogue_console dialogue_terminal_console();

enum class dialogue_end { save, aborted, input_ended, interrupted };

struct dialogue_outcome {
  dialogue_end end = dialogue_end::save;
  // Answers by question: [0] names the file, [1]..[10] are its lines.
  std::array<std::string, dialogue_question_count> answers;
};

// The line above a question: "(" under its closing blank, then the field.
std::string dialogue_ruler(const dialogue_question& question);

// What is kept of a typed line for one question: cut to the question's
// length, the default when nothing is left, and "interrupt" in capitals
// for the driver.
std::string dialogue_take_answer(std::size_t index, std::string_view typed);

// True when an answer as kept may go into the file: no control characters
// (a Ctrl-Z or a line end would cut the file short for the game), and a
// number for the three questions the game reads as numbers (it stops at
// anything else). A question is asked again until its answer is accepted.
bool dialogue_accepts(std::size_t index, std::string_view answer);

// True when the save answer declines.
bool dialogue_declines(std::string_view typed);

// Asks every question and the save question. Writes "Aborted!" itself
// when the sysop declines; writes nothing to disk.
dialogue_outcome dialogue_run(const dialogue_console& console);
