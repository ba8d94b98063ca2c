// Tumbler played end to end: the real tmbldoor on a pty in a scratch BBS
// (C:\PCB by DRIVE_C, the game's own files in a node directory beside it),
// its screen read through a terminal emulator, the clock pinned by
// faketime to 06-29-90 14:05 so that the game's records can be checked
// byte for byte. A won game, a lost one, the minute award, and the three
// refusals, each of which still enters the caller in the play list. The
// colours are checked as the sysop's terminal shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// The terminal's palette number of a PC colour 0-7: the PC counts blue,
// green, red from the low bit, the terminal red, green, blue.
constexpr int palette_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A text that the game draws in one colour: where it stands and the PC
// attribute of its colour code (background digit high, foreground low;
// 0x80 blinks, 0x08 is the bright foreground).
struct colour_check {
  std::string text;   // UTF-8, as the terminal shows it
  uint8_t attribute;
  int row = -1;       // from the vault's top row; -1: where the text shows first
  int column = 0;     // from 0
};

constexpr const char* play_date = "06-29-90";

// A play-list record as the game writes it: length byte 35, date, comma,
// the name upper-cased, blanks to 35 characters.
std::string play_record(const std::string& date, const std::string& name) {
  std::string text = date + "," + name;
  text.resize(35, ' ');
  return "#" + text;
}

struct game_settings {
  std::string max_number = "9";
  std::string tries = "3";
  std::string extra_minutes = "0";
  std::string hints = "Y";
  std::string lock = "Y";
  std::string last_winner;  // no eleventh line when empty
};

class GameE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    fs::create_directories(node());
    bbs.dat_line(112) = "0";  // no scheduled event to shorten the call
    bbs.write_users({sysop_record(), bbs_user{}});
    bbs.write_file("NODE/TMBLER.SCR", "@X0BA vault for the e2e tests.\r\n");
    bbs.write_file("NODE/TMBLER.HLP", "@X0EHow to play: guess three numbers.\r\n");
  }

  static bbs_user sysop_record() {
    bbs_user u;
    u.name = "SYSOP";
    u.security = 110;
    return u;
  }

  fs::path node() const { return bbs.root() / "NODE"; }

  void write_config(const game_settings& s) {
    std::string text = "INTERRUPT\r\nA golden key\r\n" + s.extra_minutes + "\r\n" + s.max_number +
                       "\r\n" + s.tries + "\r\nTUMBLERS\r\n" + s.lock + "\r\nTMBLER.HLP\r\n" +
                       "The Vault\r\n" + s.hints + "\r\n";
    if (!s.last_winner.empty()) text += s.last_winner + "\r\n";
    bbs.write_file("NODE/TMBLER.CNF", text);
  }

  // The door in the node directory; "LOCAL" last unless `remote`.
  void start(bool remote = false, const std::string& clock = "1990-06-29 14:05:00") {
    bbs.write_pcboard_dat();
    std::vector<std::string> arguments = {"TMBLER.CNF", "C:\\PCB"};
    if (!remote) arguments.push_back("LOCAL");
    // Fifty rows: room for every line of a game, nothing scrolls.
    const pty_options o = door_pty_options(faketime_, {clock}, arguments, node(), bbs.root());
    term_ = std::make_unique<pty_terminal>();
    ASSERT_TRUE(pty().start(o)) << pty().error();
  }

  void expect_text(std::string_view text) { expect_on_screen(pty(), text); }
  void answer(std::string_view question, std::string_view keys) { answer_on_screen(pty(), question, keys); }

  // Through the instructions question to the vault; the combination as the
  // sysop's line at the top left shows it.
  std::vector<int> reach_the_vault(std::string_view instructions_answer = "") {
    answer("Do you need instructions: (Enter)=no?", instructions_answer);
    expect_text("Enter digit number one");
    return sysop_combination(pty());
  }

  // One try: the three numbers as typed.
  void try_numbers(std::string_view one, std::string_view two, std::string_view three) {
    answer("Enter digit number one", one);
    answer("Enter digit number two", two);
    answer("Enter digit number three", three);
  }

  // From the goodbye lines to the end of the program. Without ANSI every
  // line stands in the terminal's plain light grey.
  void say_goodbye(bool graphics = true) {
    expect_text("The latest version of the Tumbler Door can be downloaded");
    expect_text("from the Ostrel Demo BBS: 000-000-0000 HST/V32.");
    expect_text("Press Enter to Return to BBS:");
    auto in = [graphics](uint8_t attribute) { return graphics ? attribute : uint8_t{0x07}; };
    expect_colours({{"The latest version of the", in(0x0A)},
                    {"Tumbler Door", in(0x0E)},
                    {"can be downloaded", in(0x0A)},
                    {"Ostrel Demo BBS", in(0x0C)},
                    {"000-000-0000", in(0x0F)},
                    {"HST/V32.", in(0x06)},
                    {"Press Enter to Return to BBS:", in(0x0E)}});
    pty().send("\r");
    EXPECT_EQ(pty().wait_exit(), 0) << pty().screen_text();
    EXPECT_NE(pty().screen_text().find("Returning to: THE VAULT BBS"), std::string::npos) << pty().screen_text();
    expect_colours({{"Returning to:", in(0x0E)}, {"THE VAULT BBS", in(0x0B)}});
  }

  // Each text where it stands, every visible cell of it in its colour; one
  // failure for each text that is not. Blanks are skipped: the terminal may
  // clear them rather than draw them.
  void expect_colours(const std::vector<colour_check>& checks, int top = 0) const {
    for (const colour_check& c : checks) {
      int row = top + c.row, column = c.column;
      if (c.row < 0 && !find_cells(c.text, row, column)) {
        ADD_FAILURE() << "\"" << c.text << "\" is not on the screen\n" << pty().screen_text();
        continue;
      }
      const int fg = c.attribute & 0x0F, bg = (c.attribute >> 4) & 0x07;
      const bool blink = (c.attribute & 0x80) != 0;
      for (std::string_view rest = c.text; !rest.empty(); ++column) {
        const pty_cell cell = pty().cell(row, column);
        if (rest.substr(0, cell.text.size()) != cell.text) {
          ADD_FAILURE() << "\"" << c.text << "\" is not at row " << row << "\n" << pty().screen_text();
          break;
        }
        rest.remove_prefix(cell.text.size());
        if (cell.text == " ") continue;
        if (cell.foreground != palette_of_pc[fg & 7] + (fg & 8) || cell.background != palette_of_pc[bg] ||
            cell.blink != blink) {
          ADD_FAILURE() << "\"" << c.text << "\" at row " << row << " column " << column
                        << ": foreground " << cell.foreground << ", background " << cell.background
                        << (cell.blink ? ", blinking" : "") << "; wanted the PC attribute 0x" << std::hex
                        << int{c.attribute} << std::dec;
          break;
        }
      }
    }
  }
  // The first row and column (from 0) at which the cells spell the text.
  bool find_cells(std::string_view text, int& row, int& column) const {
    for (row = 0; row < 50; ++row) {
      if (pty().row_text(row).find(text) == std::string::npos) continue;
      for (column = 0; column < 80; ++column) {
        std::string_view rest = text;
        for (int c = column; c < 80 && !rest.empty(); ++c) {
          const std::string cell = pty().cell(row, c).text;
          if (rest.substr(0, cell.size()) != cell) break;
          rest.remove_prefix(cell.size());
        }
        if (rest.empty()) return true;
      }
    }
    return false;
  }

  std::string caller_log() const { return bbs.read_file("PCB/MAIN/CALLER2"); }
  std::string node_file(const std::string& name) const { return bbs.read_file("NODE/" + name); }

  // The first row (from 0) that shows the text; -1 when none does.
  int row_of(std::string_view text) const {
    for (int row = 0; row < 50; ++row) {
      if (pty().row_text(row).find(text) != std::string::npos) return row;
    }
    return -1;
  }
  // The screen scrolls once the lines below the vault reach the bottom, so
  // the vault's rows are found from the panel's title, which stands in the
  // vault's first row.
  int vault_top() const { return row_of("Guesses:"); }
  // The panel's line of try n, from column 71 on.
  std::string panel_line(int n) const {
    std::string text;
    for (int column = 70; column < 80; ++column) text += pty().cell(vault_top() + n + 1, column).text;
    return text;
  }

  pty_terminal& pty() const { return *term_; }

  bbs_fixture bbs;
  std::unique_ptr<pty_terminal> term_;
  std::string faketime_;
};

TEST_F(GameE2E, WinningGameLocksTheVaultAndRecordsTheWinner) {
  game_settings s;
  s.max_number = "150";  // played as 99, written back as 99
  s.tries = "9";         // played as 6
  write_config(s);
  ASSERT_NO_FATAL_FAILURE(start());
  expect_text("Tumbler v2.2; 06/29/90");
  expect_text("A vault for the e2e tests.");
  expect_text("Do you need instructions: (Enter)=no?");
  expect_colours({{"Tumbler v2.2;", 0x0C},
                  {"06/29/90", 0x09},
                  {"A vault for the e2e tests.", 0x0B},
                  {"Do you need instructions: (Enter)=no?", 0x0F}});
  answer("Do you need instructions: (Enter)=no?", "y");
  expect_text("How to play: guess three numbers.");
  expect_colours({{"How to play: guess three numbers.", 0x0E}});
  answer("Press (Enter) to continue:", "");
  expect_text("Enter digit number one");
  std::string top = pty().row_text(0);
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(std::sscanf(top.c_str() + std::string(door_sysop_line).size(), "%d %d %d", &a, &b, &c), 3) << top;
  for (int n : {a, b, c}) {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 99);
  }
  EXPECT_NE(pty().screen_text().find("The combination is between 1 and 99."), std::string::npos);
  EXPECT_NE(pty().screen_text().find("Last Winner: No one yet!"), std::string::npos);
  EXPECT_NE(pty().screen_text().find("Today's prize is: A golden key"), std::string::npos);
  // The wall, the door and the dial in their colours, in code page 437,
  // and the lines below the vault.
  expect_colours({{"\u250C\u2500\u2500\u2500\u252C", 0x4F, 0, 35},
                  {"\u252C\u2500\u2500\u2500\u2510", 0x4F, 0, 63},
                  {"\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557", 0x0E, 3, 47},
                  {"\u2524", 0x4F, 3, 46},
                  {"\u251C", 0x4F, 3, 56},
                  {"\u2551", 0x0E, 5, 47},
                  {"\u00E7", 0x0B, 5, 53},
                  {"\u2551", 0x0E, 5, 55},
                  {"\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u255D", 0x0E, 7, 47},
                  {"\u2514\u2500\u2500\u2500\u2534", 0x4F, 9, 35},
                  {"\u2518", 0x4F, 9, 67},
                  {"Last Winner:", 0x0E},
                  {"No one yet!", 0x0D},
                  {"Welcome to Tumbler, SYSOP.", 0x0A},
                  {"The combination is between", 0x06},
                  {"1", 0x0C, 14, 27},
                  {"and", 0x06, 14, 29},
                  {"99", 0x0C, 14, 33},
                  {"Today's prize is: A golden key", 0x0B}});

  try_numbers(std::to_string(a), std::to_string(b), std::to_string(c));
  expect_text("That's right!, You've broke into the vault!");
  expect_text("You win A golden key !!!");
  ASSERT_GE(vault_top(), 0) << pty().screen_text();
  std::ostringstream guesses;
  guesses << a << " " << b << " " << c;
  EXPECT_EQ(panel_line(1).substr(0, guesses.str().size()), guesses.str());
  // The opened vault's blinking star on the dial, the panel, the entry
  // lines with their hints, and the win.
  expect_colours({{"*", 0x8C, 5, 53},
                  {"Guesses:", 0x0A, 0, 70},
                  {guesses.str(), 0x09, 2, 70},
                  {"Enter digit number one   :", 0x0A, 17, 0},
                  {"Enter digit number two   :", 0x0C, 18, 0},
                  {"Enter digit number three :", 0x0D, 19, 0},
                  {"right", 0x0C, 17, 30},
                  {"right", 0x0C, 18, 30},
                  {"right", 0x0C, 19, 30},
                  {"That's right!, You've broke into the vault!", 0x0B, 20, 0},
                  {"You win A golden key", 0x0F},
                  {"!!!", 0x0F}},
                 vault_top());
  say_goodbye();

  EXPECT_EQ(node_file("TMBLER.LCK"), "Vault Locked at 14:05\r\n");
  EXPECT_EQ(node_file("TUMBLERS"),
            "\r\n@X0ESYSOP @X0Cbroke the vault at@X0E 14:05 @X0Con @X0E06-29-90@X0C.\r\n");
  EXPECT_EQ(node_file("TMBLER.CNF"),
            "INTERRUPT\r\nA golden key\r\n0\r\n99\r\n6\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
            "The Vault\r\nY\r\nSYSOP\r\n");
  EXPECT_EQ(node_file("TMBLER.DAT"), play_record(play_date, "SYSOP"));
  EXPECT_NE(caller_log().find("      SYSOP broke the vault!"), std::string::npos) << caller_log();
}

// Past 19 January 2038, where a 32-bit time_t ends (a 32-bit build has a
// 64-bit one): a game won on 29 February 2040 is dated that day.
TEST_F(GameE2E, AGameWonIn2040IsDatedThatDay) {
  write_config(game_settings{});
  ASSERT_NO_FATAL_FAILURE(start(false, "2040-02-29 12:34:00"));
  expect_text("Do you need instructions: (Enter)=no?");
  const std::vector<int> combination = reach_the_vault();
  ASSERT_EQ(combination.size(), 3u);
  try_numbers(std::to_string(combination[0]), std::to_string(combination[1]), std::to_string(combination[2]));
  expect_text("That's right!, You've broke into the vault!");
  say_goodbye();
  EXPECT_EQ(node_file("TMBLER.LCK"), "Vault Locked at 12:34\r\n");
  EXPECT_EQ(node_file("TUMBLERS"),
            "\r\n@X0ESYSOP @X0Cbroke the vault at@X0E 12:34 @X0Con @X0E02-29-40@X0C.\r\n");
  EXPECT_EQ(node_file("TMBLER.DAT"), play_record("02-29-40", "SYSOP"));
}

TEST_F(GameE2E, LostGameShowsTheCombinationAndAllButTheLastTry) {
  game_settings s;
  s.tries = "4";
  s.extra_minutes = "10";  // 1 in 9 losers would get them: not checked here
  write_config(s);
  bbs.dat_line(5) = "0";  // no ANSI in local mode: the game asks first
  ASSERT_NO_FATAL_FAILURE(start());
  answer("Do you wish to continue: (Enter)=no?", "yes");
  const std::vector<int> combination = reach_the_vault();

  try_numbers("0", "0", "0");  // 0 is never right
  expect_text("Want to try again: (Enter)=yes?");
  ASSERT_GE(vault_top(), 0) << pty().screen_text();
  // In colour: ANSI is on once accepted.
  expect_colours({{"higher", 0x0A, 17, 30},
                  {"higher", 0x0A, 18, 30},
                  {"higher", 0x0A, 19, 30},
                  {"Sorry, but that's wrong. Want to try again: (Enter)=yes?", 0x0E}},
                 vault_top());
  answer("Want to try again: (Enter)=yes?", "");
  try_numbers("7x", "", "x7");  // only digits count; nothing at all is 0
  answer("Want to try again: (Enter)=yes?", "nope");
  try_numbers("1", "2", "");
  answer("Want to try again: (Enter)=yes?", "yes");
  try_numbers("", "", "");

  std::ostringstream shown;
  shown << "The correct combination was: " << combination[0] << " " << combination[1] << " "
        << combination[2];
  expect_text(shown.str());
  EXPECT_EQ(pty().screen_text().find("Want to try again"), std::string::npos)
      << "no question after the last try\n" << pty().screen_text();
  ASSERT_GE(vault_top(), 0) << pty().screen_text();
  EXPECT_EQ(panel_line(1).substr(0, 6), "0 0 0 ");
  EXPECT_EQ(panel_line(2).substr(0, 6), "7 0 7 ");
  EXPECT_EQ(panel_line(3).substr(0, 6), "1 2 0 ");
  EXPECT_EQ(panel_line(4), std::string(10, ' ')) << "the fourth and last try is not drawn";
  std::ostringstream numbers;
  numbers << combination[0] << " " << combination[1] << " " << combination[2];
  expect_colours({{"0 0 0", 0x09, 2, 70},
                  {"7 0 7", 0x0D, 3, 70},
                  {"1 2 0", 0x06, 4, 70},
                  {"The correct combination was:", 0x0C, 21, 0},
                  {numbers.str(), 0x0A, 21, 29}},
                 vault_top());
  say_goodbye();

  EXPECT_FALSE(bbs.exists("NODE/TMBLER.LCK"));
  EXPECT_FALSE(bbs.exists("NODE/TUMBLERS"));
  EXPECT_EQ(node_file("TMBLER.DAT"), play_record(play_date, "SYSOP"));
  EXPECT_EQ(node_file("TMBLER.CNF").find("SYSOP"), std::string::npos) << "a loser is not the last winner";
}

// With a highest number of 1 every combination is 1 1 1, so every loser's
// first number is the highest one. A caller at the BBS's own keyboard
// (a "Local" connection) in remote mode, so that PCBOARD.SYS shows the
// minutes granted.
TEST_F(GameE2E, LoserWhoseFirstNumberIsTheHighestGetsTheMinutes) {
  game_settings s;
  s.max_number = "1";
  s.extra_minutes = "10";
  s.tries = "6";
  write_config(s);
  bbs_caller caller;
  caller.connection = "Local";
  caller.logon_minute = 14 * 60;
  caller.logon_time = "14:00";
  bbs.write_pcboard_sys(bbs_fixture::pcboard_sys(caller));
  ASSERT_NO_FATAL_FAILURE(start(/*remote=*/true));
  const std::vector<int> combination = reach_the_vault();
  EXPECT_EQ(combination, (std::vector<int>{1, 1, 1}));
  try_numbers("2", "1", "1");
  expect_text("lower");
  ASSERT_GE(vault_top(), 0) << pty().screen_text();
  expect_colours({{"lower", 0x0F, 17, 30}, {"right", 0x0C, 18, 30}}, vault_top());
  answer("Want to try again: (Enter)=yes?", "n");  // gives up
  expect_text("The correct combination was: 1 1 1");
  expect_text("You've won an additional 10 minutes of online time!");
  expect_text("At least you got something for playing!");
  expect_colours({{"You've won an additional", 0x0D},
                  {"10", 0x0A},
                  {"minutes of online time!", 0x0D},
                  {"At least you got something for playing!", 0x0A}});
  say_goodbye();

  const std::string sys = bbs.read_file("PCB/PCBOARD.SYS");
  ASSERT_GE(sys.size(), 80u);
  EXPECT_EQ(static_cast<uint8_t>(sys[78]) | (static_cast<uint8_t>(sys[79]) << 8), 10)
      << "minutes granted";
  EXPECT_NE(caller_log().find("      JOHN DOE won 10 minutes"), std::string::npos) << caller_log();
  EXPECT_EQ(node_file("TMBLER.DAT"), play_record(play_date, "JOHN DOE"));
}

TEST_F(GameE2E, RefusalsStillEnterTheCallerInThePlayList) {
  struct row {
    const char* name;
    std::string play_list_before;  // empty: no file
    bool locked;
    bool ansi_in_local_mode;
    std::string answer_to_ansi;  // empty: not asked
    std::vector<colour_check> shown;
    std::string play_list_after;
  };
  const std::string other = play_record("06-28-90", "JANE DOE");
  const row rows[] = {
      {"played today, the record is kept in place",
       other + play_record(play_date, "SYSOP"), false, true, "",
       {{"You've already played today, SYSOP. Please try again tomorrow!", 0x0C}},
       other + play_record(play_date, "SYSOP")},
      {"vault locked; yesterday's record gets today's date",
       play_record("06-28-90", "SYSOP") + other, true, true, "",
       {{"JANE WINNER has already broke into the vault today!", 0x0B},
        {"Please try again tomorrow, SYSOP.", 0x0B}},
       play_record(play_date, "SYSOP") + other},
      {"ANSI declined with Enter", "", false, false, "\r",
       {{"This door uses ANSI graphics and you're not currently in the graphics mode.", 0x07}},
       play_record(play_date, "SYSOP")},
      {"ANSI declined with N", "", false, false, "N\r", {}, play_record(play_date, "SYSOP")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(node() / "TMBLER.DAT");
    fs::remove(node() / "TMBLER.LCK");
    if (!r.play_list_before.empty()) bbs.write_file("NODE/TMBLER.DAT", r.play_list_before);
    if (r.locked) bbs.write_file("NODE/TMBLER.LCK", "Vault Locked at 09:00\r\n");
    game_settings s;
    s.last_winner = "JANE WINNER";
    write_config(s);
    bbs.dat_line(5) = r.ansi_in_local_mode ? "-1" : "0";
    ASSERT_NO_FATAL_FAILURE(start());
    if (!r.answer_to_ansi.empty()) {
      expect_text("Do you wish to continue: (Enter)=no?");
      pty().send(r.answer_to_ansi);
    }
    for (const colour_check& c : r.shown) expect_text(c.text);
    expect_colours(r.shown);
    say_goodbye(r.ansi_in_local_mode);
    EXPECT_EQ(pty().screen_text().find("Tumbler v2.2"), std::string::npos) << pty().screen_text();
    EXPECT_EQ(node_file("TMBLER.DAT"), r.play_list_after);
  }
}

}  // namespace
