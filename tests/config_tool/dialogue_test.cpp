// The generator's dialogue against a scripted console: what is kept of each
// answer, the rulers, and the screen in order with its colours.

#include "config_tool/dialogue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

struct scripted_console {
  std::deque<cfg_read_result> input;
  std::string screen;  // text, with "{n}" for a colour change and "{cls}"
  std::vector<std::size_t> limits;  // the most characters each read let the sysop type
};

// At namespace scope so that the lambdas of the fake console, which capture nothing, can reach it.
scripted_console script;

dialogue_console fake_console() {
  return {
      [] { script.screen += "{cls}"; },
      [](uint8_t color) { script.screen += "{" + std::to_string(color) + "}"; },
      [](std::string_view text) { script.screen += text; },
      [](std::size_t max) {
        script.limits.push_back(max);
        if (script.input.empty()) return cfg_read_result{cfg_read_status::end_of_input, ""};
        cfg_read_result next = script.input.front();
        script.input.pop_front();
        if (next.line.size() > max) next.line.resize(max);
        if (next.status == cfg_read_status::line) script.screen += next.line + "\n";
        return next;
      },
  };
}

void type_lines(std::initializer_list<const char*> lines) {
  // A fresh struct drops unread lines and the old screen together. Other results, such as an
  // interrupt, can be pushed behind the lines afterwards.
  script = scripted_console{};
  for (const char* line : lines) script.input.push_back({cfg_read_status::line, line});
}

TEST(DialogueTest, RulerPutsTheBracketUnderTheClosingBlank) {
  struct row {
    std::size_t spaces, hyphens;
  };
  constexpr row expected[dialogue_question_count] = {{38, 11}, {41, 9}, {11, 62}, {51, 2}, {48, 2}, {52, 1},
                                                     {51, 8},  {47, 1}, {35, 12}, {46, 28}, {45, 1}};
  for (std::size_t i = 0; i < dialogue_question_count; ++i) {
    const dialogue_question& q = dialogue_questions[i];
    std::string want = std::string(expected[i].spaces, ' ') + "(" + std::string(expected[i].hyphens, '-') + ")";
    EXPECT_EQ(dialogue_ruler(q), want) << "question " << i + 1;
    EXPECT_EQ(q.text.back(), ' ') << "question " << i + 1;
  }
}

TEST(DialogueTest, EmptyAnswersTakeTheDefaults) {
  // In the order of the questions. The first is the name of the file to write, the other ten
  // become its lines.
  constexpr const char* defaults[dialogue_question_count] = {
      "TMBLER.CNF", "INTERRUPT", "Your prize goes here!", "0", "9", "3", "TUMBLERS", "Y", "TMBLER.HLP",
      "Your BBS name goes here", "Y"};
  for (std::size_t i = 0; i < dialogue_question_count; ++i)
    EXPECT_EQ(dialogue_take_answer(i, ""), defaults[i]) << "question " << i + 1;
}

TEST(DialogueTest, AnswersAreCutButOtherwiseKeptAsTyped) {
  struct row {
    const char* name;
    std::size_t question;  // 1-based, as asked
    std::string typed, kept;
  };
  // The cut comes first, the rules for capitals after it: "interrupts" loses its s and then
  // matches the driver word, whereas "Interrupt" doesn't match and stays. Two blanks are not an
  // empty answer, so they don't bring the default. Letters given as minutes are kept too, because
  // refusing them is the job of dialogue_accepts.
  const row rows[] = {
      {"lower-case driver word", 2, "interrupt", "INTERRUPT"},
      {"mixed-case driver word", 2, "Interrupt", "Interrupt"},
      {"other driver", 2, "fossil", "fossil"},
      // The rule looks at what is kept, after the cut to nine characters.
      {"driver word cut to the rule", 2, "interrupts", "INTERRUPT"},
      {"prize of 70", 3, std::string(70, 'p'), std::string(62, 'p')},
      {"spaces are an answer", 4, "  ", "  "},
      {"minutes cut to 3", 4, "1234", "123"},
      {"tries beyond advice", 6, "12", "12"},
      {"winner file of 12", 7, "WINNERS12345", "WINNERS1"},
      // The game compares the switches with a capital Y: a lower-case y
      // would mean No there.
      {"lower-case y is a capital", 8, "y", "Y"},
      {"only the first letter", 8, "yes", "Y"},
      {"lower-case n is a capital", 8, "no", "N"},
      {"hint flag lower-case", 11, "y", "Y"},
      {"hint flag capital", 11, "N", "N"},
      {"file name cut to 11", 1, "CONFIGURE.CNF", "CONFIGURE.C"},
      {"non-numeric minutes", 4, "abc", "abc"},
  };
  // Questions are numbered from 1 in the tables and from 0 in the calls.
  for (const row& r : rows) EXPECT_EQ(dialogue_take_answer(r.question - 1, r.typed), r.kept) << r.name;
}

TEST(DialogueTest, NumbersWhereTheGameReadsNumbersAndNoControlCharacters) {
  struct row {
    const char* name;
    std::size_t question;  // 1-based, as asked
    std::string kept;
    bool accepted;
  };
  // Questions 4, 5 and 6 need one whole number with at least one digit; a sign and blanks around
  // it are allowed, and its size is not judged. The text questions refuse the control characters
  // and delete, while bytes above 127 such as \x82 pass.
  const row rows[] = {
      {"minutes", 4, "10", true},
      {"blanks around a number", 4, " 5 ", true},
      {"signed", 4, "-5", true},
      {"letters", 4, "abc", false},
      {"digits and a letter", 5, "9x", false},
      {"blanks only", 4, "  ", false},
      {"a sign alone", 6, "-", false},
      {"two numbers", 4, "1 2", false},
      {"tries beyond advice", 6, "12", true},
      {"a text may be anything printable", 3, "Win 50 minutes! \x82\xdb", true},
      {"Ctrl-Z in the prize", 3, "Big\x1aprize", false},
      {"a tab in the board name", 10, "The\tVault", false},
      {"a line end in a file name", 1, "A\rB.CNF", false},
      {"delete in the driver", 2, "FOSSIL\x7f", false},
      {"a control character in a number", 5, "9\x1a", false},
  };
  for (const row& r : rows) EXPECT_EQ(dialogue_accepts(r.question - 1, r.kept), r.accepted) << r.name;
  // A default that was refused would make Enter repeat its question without end.
  for (std::size_t i = 0; i < dialogue_question_count; ++i)
    EXPECT_TRUE(dialogue_accepts(i, dialogue_take_answer(i, ""))) << "default of question " << i + 1;
}

TEST(DialogueTest, ARefusedAnswerIsAskedForAgain) {
  type_lines({"", "", "", "abc", "7", "", "", "", "", "", "", "", ""});
  dialogue_outcome outcome = dialogue_run(fake_console());
  EXPECT_EQ(outcome.end, dialogue_end::save);
  EXPECT_EQ(outcome.answers[3], "7");
  const std::string asked =
      "{15}                                                   (--)\n"
      "{9}Extra time to randomly award (minutes): (Enter)=0)? {6}";
  const std::string twice = asked + "abc\n{12}a number, please\n" + asked + "7\n\n";
  EXPECT_NE(script.screen.find(twice), std::string::npos) << script.screen;

  type_lines({"", "", "", "abc"});
  EXPECT_EQ(dialogue_run(fake_console()).end, dialogue_end::input_ended) << "no answer accepted";
}

// Enter takes a default at every question, so every question shows it, in
// its text or on the line above its ruler.
TEST(DialogueTest, EveryQuestionShowsTheDefaultEnterTakes) {
  for (std::size_t i = 0; i < dialogue_question_count; ++i) {
    const dialogue_question& q = dialogue_questions[i];
    std::string shown = std::string(q.default_note) + std::string(q.text);
    EXPECT_NE(shown.find("(Enter)="), std::string::npos) << "question " << i + 1;
    EXPECT_NE(shown.find(q.default_answer), std::string::npos) << "question " << i + 1;
    EXPECT_LE(dialogue_ruler(q).size(), 80u) << "question " << i + 1 << ": the field fits the screen";
  }
}

// The winner file keeps eight characters: the ruler shows eight, and the
// sysop cannot type a ninth that would be echoed as if kept.
TEST(DialogueTest, WinnerFileFieldShowsAndTakesWhatIsKept) {
  constexpr std::size_t winner_question = 6;
  const dialogue_question& q = dialogue_questions[winner_question];
  EXPECT_EQ(q.hyphens, q.length);
  type_lines({"", "", "", "", "", "", "WINNERS.TXT", "", "", "", "", ""});
  dialogue_outcome outcome = dialogue_run(fake_console());
  EXPECT_EQ(outcome.answers[winner_question], "WINNERS.");
  ASSERT_GT(script.limits.size(), winner_question);
  EXPECT_EQ(script.limits[winner_question], 8u);
  EXPECT_EQ(script.limits[2], cfg_console_line_max) << "the prize is typed on a whole line";
  EXPECT_NE(script.screen.find("\"TUMBLERS\"? {6}WINNERS.\n"), std::string::npos) << script.screen;
}

TEST(DialogueTest, OnlyAnAnswerBeginningWithNDeclines) {
  for (const char* typed : {"n", "N", "no", "No", "nonsense"}) EXPECT_TRUE(dialogue_declines(typed)) << typed;
  // Only the very first character counts: a blank before the n is enough to save, and so is an
  // empty answer.
  for (const char* typed : {"", "x", "yes", "Y", " n"}) EXPECT_FALSE(dialogue_declines(typed)) << typed;
}

TEST(DialogueTest, ScreenInOrderWithColours) {
  type_lines({"", "", "", "", "", "", "", "", "", "", "", ""});
  dialogue_outcome outcome = dialogue_run(fake_console());
  EXPECT_EQ(outcome.end, dialogue_end::save);
  const std::string expected =
      "{cls}{14}Configuration file generator for Tumbler v2.2\n\n"
      "{15}                                      (-----------)\n"
      "{9}Name of .CNF file: (Enter)=TMBLER.CNF? {6}\n\n"
      "{9}Please enter the communications driver you wish to use\n"
      "Use INTERRUPT unless your system needs something else.\n"
      "{15}\n"
      "{15}                                         (---------)\n"
      "{9}Communications driver: (Enter)=INTERRUPT? {6}\n\n"
      "{9}(Enter)=\"Your prize goes here!\"\n"
      "{15}           (--------------------------------------------------------------)\n"
      "{9}Your prize? {6}\n"
      "{15}                                                   (--)\n"
      "{9}Extra time to randomly award (minutes): (Enter)=0)? {6}\n\n"
      "{15}                                                (--)\n"
      "{9}Maximun number to use in combination: (Enter)=9? {6}\n\n"
      "{15}                                                    (-)\n"
      "{9}Maximum number of trys per session (3-6): (Enter)=3? {6}\n\n"
      "{15}                                                   (--------)\n"
      "{9}File to write winner's name to: (Enter)=\"TUMBLERS\"? {6}\n\n"
      "{15}                                               (-)\n"
      "{9}Lock door after user breaks vault: (Enter)=\"Y\"? {6}\n\n"
      "{15}                                   (------------)\n"
      "{9}Help file name: (Enter)=TMBLER.HLP? {6}\n\n"
      "{15}                                              (----------------------------)\n"
      "{9}Board name: (Enter)=\"Your BBS name goes here\"? {6}\n\n"
      "{15}                                             (-)\n"
      "{9}Give users \"higher or lower\" hint: (Enter)=Y? {6}\n\n"
      "{14}Save file: (Enter)=yes? {10}\n";
  EXPECT_EQ(script.screen, expected);
}

TEST(DialogueTest, DeclineEndsWithAbortedInLightRed) {
  type_lines({"A.CNF", "", "", "", "", "", "", "", "", "", "", "No"});
  dialogue_outcome outcome = dialogue_run(fake_console());
  EXPECT_EQ(outcome.end, dialogue_end::aborted);
  const std::string tail = "{14}Save file: (Enter)=yes? {10}No\n\n{12}Aborted!\n";
  // Stops the test before substr, which would throw if the difference of the sizes wrapped around.
  ASSERT_GE(script.screen.size(), tail.size());
  EXPECT_EQ(script.screen.substr(script.screen.size() - tail.size()), tail);
}

TEST(DialogueTest, InputThatStopsEarlyEndsTheRun) {
  type_lines({"A.CNF", "FOSSIL"});
  EXPECT_EQ(dialogue_run(fake_console()).end, dialogue_end::input_ended);

  type_lines({"A.CNF"});
  // An interrupt is told apart from input that merely ran out.
  script.input.push_back({cfg_read_status::interrupted, ""});
  EXPECT_EQ(dialogue_run(fake_console()).end, dialogue_end::interrupted);

  // Eleven answers and no reply to the save question: running out of input is not taken for Enter,
  // which would have meant yes.
  type_lines({"", "", "", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(dialogue_run(fake_console()).end, dialogue_end::input_ended) << "no answer to the save question";
}

}  // namespace
