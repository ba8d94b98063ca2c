// The game's own pieces that do not end the run: the clamps and the draw of
// the combination, and the screen as both sides see it (the vault picture
// in code page 437 with its colours, the sysop's copy of the combination,
// the guess panel, the hints and the dial). The flow's paths, which all end
// the program, are played end to end in the e2e suite.
#include "game/game_flow.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsys_state.h"
#include "files/helpers.h"
#include "game/game_config.h"
#include "game/game_state.h"
#include "game/vault_screen.h"
#include "tests/support/output_fixture.h"

namespace {

// PC attributes: background in the high nibble, foreground in the low.
constexpr uint8_t bricks = 0x4F;   // bright white on red
constexpr uint8_t frame = 0x0E;    // yellow
constexpr uint8_t dial = 0x0B;     // bright cyan
// The top bit is the blink flag, so 0x8C is bright red, 0x0C, made to blink.
constexpr uint8_t star = 0x8C;     // blinking bright red

// Drawing takes its input from process-wide state, which SetUp fills with one known game. The
// output fixture is a member and so is built before SetUp runs, and the values set there come
// after anything its constructor does.
class GameFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = game_state{};
    game_config = game_config_values{};
    // Inside the clamps' limits, so tests that do not call clamp_config still play with legal
    // values. Four tries put three guesses on the panel.
    game_config.max_number = 9;
    game_config.tries = 4;
    game_config.prize = "A free T-shirt";
    game_config.last_winner = "No one yet!";
    door_run.first_name = "JOHN";
    door_run.full_name = "JOHN DOE";
    pcbsys.graphics_mode = true;
    // Has to come after `game` is reset above. The sysop's line "3 7 9" and the hints are worked
    // out from these numbers.
    game.combination = {3, 7, 9};
  }
  // The local screen's characters from `column` on, `count` of them.
  static std::string screen_at(int column, int row, size_t count) {
    // Columns count from 1 as on the screen and the string from 0, so column 36 is index 35.
    return output_fixture::screen_row(row).substr(column - 1, count);
  }

  output_fixture f;
};

// The highest number is held to 1 to 99, the tries to 3 to 6, and the award to 0 or more. Each row
// sets all three, because clamp_config writes its results back into `game_config` and the next row
// would otherwise start from them.
TEST_F(GameFlowTest, ClampsTheHighestNumberAndTheTries) {
  struct row {
    const char* name;
    int16_t max_number, tries, award;
    int16_t want_max, want_tries, want_award;
  };
  const row rows[] = {
      {"150 is played as 99", 150, 4, 10, 99, 4, 10},
      {"99 stays", 99, 3, 0, 99, 3, 0},
      {"0 is played as 1", 0, 6, 5, 1, 6, 5},
      {"a negative highest number too", -7, 6, 5, 1, 6, 5},
      {"2 tries become 3", 9, 2, 5, 9, 3, 5},
      {"9 tries become 6", 9, 9, 5, 9, 6, 5},
      {"negative tries become 3", 9, -4, 5, 9, 3, 5},
      {"a negative award is none", 9, 3, -30, 9, 3, 0},
      {"the largest award stays", 9, 3, 32767, 9, 3, 32767},
  };
  for (const row& r : rows) {
    game_config.max_number = r.max_number;
    game_config.tries = r.tries;
    game_config.extra_minutes = r.award;
    clamp_config();
    EXPECT_EQ(game_config.max_number, r.want_max) << r.name;
    EXPECT_EQ(game_config.tries, r.want_tries) << r.name;
    EXPECT_EQ(game_config.extra_minutes, r.want_award) << r.name;
  }
}

TEST_F(GameFlowTest, DrawsEachNumberFromOneToTheHighest) {
  // Drawn without clamp_config first, so the draw itself has to cope with a highest number of 0 or
  // below; it treats each of these as 1.
  for (int16_t max : {int16_t{0}, int16_t{1}, int16_t{-3}}) {
    game_config.max_number = max;
    draw_combination();
    EXPECT_EQ(game.combination, (std::array<int16_t, 3>{1, 1, 1})) << "max_number " << max;
  }
  game_config.max_number = 9;
  std::set<int16_t> seen;
  // 300 draws give 900 numbers. The chance that a given one of the nine never comes up is (8/9) to
  // the power 900, far below one in 10^40, so the count of nine below does not fail by bad luck.
  for (int i = 0; i < 300; ++i) {
    draw_combination();
    for (int16_t n : game.combination) {
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 9);
      seen.insert(n);
    }
  }
  EXPECT_EQ(seen.size(), 9u) << "every number from 1 to 9 can come up";
}

TEST_F(GameFlowTest, VaultRowsHave33CharactersOfTheWall) {
  for (size_t r = 0; r < vault_picture.size(); ++r) {
    std::string_view row = vault_picture[r];
    size_t visible = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      // A colour code is four bytes, "@X" and two digits, and takes no room on the screen. The
      // step of 3 and the loop's own ++i pass over it together.
      if (row.substr(i, 2) == "@X") {
        i += 3;
      } else {
        ++visible;
      }
    }
    EXPECT_EQ(visible, 33u) << "row " << r + 1;
    // Each row sets its own colour and ends on 0F, so a row can be drawn alone and the wall's red
    // does not run on into text printed after it.
    EXPECT_EQ(row.substr(0, 4), "@X4F") << "row " << r + 1;
    EXPECT_EQ(row.substr(row.size() - 4), "@X0F") << "row " << r + 1;
  }
  // Rows 5 and 7, the plain door sides above and below the dial's row.
  EXPECT_EQ(vault_picture[4], vault_picture[6]);
}

TEST_F(GameFlowTest, VaultRowsAreTheWallTheDoorAndTheDial) {
  // Built the way the picture is described: runs of bricks, the door's
  // frame and the dial, each row between its colour codes.
  auto times = [](int n, std::string_view s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The parameter hides the attribute constant `bricks` inside this lambda.
  auto wall = [](std::string_view bricks) { return "@X4F" + std::string(bricks) + "@X0F"; };
  // 12 characters of wall, 9 of door and 12 of wall make the 33 of a row. The wall's colour is set
  // again after the door, as the door's would otherwise carry on over the right side.
  auto door = [&](std::string_view left, std::string_view middle, std::string_view right) {
    return wall(std::string(left) + "@X0E" + std::string(middle) + "@X4F" + std::string(right));
  };
  // Two courses of brick alternate beside the door: `a` in rows 4, 6 and 8, `b` in rows 5 and 7,
  // so that the joints are staggered.
  const std::string left_a = "\xC3\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xB4";
  const std::string right_a = "\xC3\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xB4";
  const std::string left_b = "\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xB4";
  const std::string right_b = "\xC3\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4";
  const std::string door_side = door(left_b, "\xBA       \xBA", right_b);
  const std::string rows[10] = {
      wall("\xDA" + times(7, "\xC4\xC4\xC4\xC2") + "\xC4\xC4\xC4\xBF"),
      wall("\xC3" + times(7, "\xC4\xC2\xC4\xC1") + "\xC4\xC2\xC4\xB4"),
      wall("\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC2\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC2\xC1"
           "\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4"),
      door(left_a, "\xC9" + times(7, "\xCD") + "\xBB", right_a),
      door_side,
      door(left_a, "\xBA     @X0B\x87 @X0E\xBA", right_a),
      door_side,
      door(left_a, "\xC8" + times(7, "\xCD") + "\xBC", right_a),
      wall("\xC3\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC1\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC1\xC1"
           "\xC4\xC2\xC4\xC1\xC4\xC2\xC4\xC1\xC4\xB4"),
      wall("\xC0" + times(7, "\xC4\xC4\xC4\xC1") + "\xC4\xC4\xC4\xD9"),
  };
  for (size_t r = 0; r < vault_picture.size(); ++r) EXPECT_EQ(vault_picture[r], rows[r]) << "row " << r + 1;
}

TEST_F(GameFlowTest, ScreenShowsTheVaultAndTheGameLines) {
  draw_screen();
  // Corners of the wall, the door's frame and the dial, with their colours.
  EXPECT_EQ(screen_at(36, 1, 1), "\xDA");
  // The wall's 33 characters start at column 36 and so end at 36 + 33 - 1 = 68.
  EXPECT_EQ(screen_at(68, 1, 1), "\xBF");
  EXPECT_EQ(screen_at(36, 10, 1), "\xC0");
  EXPECT_EQ(screen_at(68, 10, 1), "\xD9");
  EXPECT_EQ(screen_at(48, 4, 9), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  // The dial is the seventh character of the door's row, and 48 + 6 gives column 54, where
  // turn_dial draws too.
  EXPECT_EQ(screen_at(48, 6, 9), "\xBA     \x87 \xBA");
  EXPECT_EQ(f.attr_at(36, 1), bricks);
  EXPECT_EQ(f.attr_at(48, 4), frame);
  EXPECT_EQ(f.attr_at(54, 6), dial);
  // The door takes columns 48 to 56, so column 57 is the first brick after it and shows that the
  // wall's colour came back.
  EXPECT_EQ(f.attr_at(57, 6), bricks);

  EXPECT_EQ(screen_at(1, 12, 25), "Last Winner: No one yet! ");
  // The expected texts take in at least one blank after the words, so a line that runs on with
  // stray characters fails.
  EXPECT_EQ(screen_at(3, 3, 13), "Tumbler v2.2 ");
  EXPECT_EQ(screen_at(5, 4, 27), "by: the Tumbler developers ");
  EXPECT_EQ(screen_at(1, 14, 26), "Welcome to Tumbler, JOHN. ");
  EXPECT_EQ(screen_at(1, 15, 36), "The combination is between 1 and 9. ");
  EXPECT_EQ(screen_at(1, 16, 34), "Today's prize is: A free T-shirt  ");
}

TEST_F(GameFlowTest, OnlyTheSysopSeesTheCombination) {
  draw_screen();
  EXPECT_EQ(screen_at(1, 1, 33), "SysOp, the combination is: 3 7 9 ");
  EXPECT_EQ(f.caller().find("SysOp"), std::string::npos);
  // Looks for the numbers apart from the label, in case only the words were held back.
  EXPECT_EQ(f.caller().find("3 7 9"), std::string::npos);
  // The caller still gets the cursor movement, just before the welcome.
  EXPECT_NE(f.caller().find("\x1b[1;1f\x1b[14;1f"), std::string::npos) << f.caller();
}

TEST_F(GameFlowTest, PanelAddsEachTryButTheLastPermitted) {
  game.guesses = {1, 2, 3};
  // Try n is drawn on row n + 2, so the first guess is on row 3 under the heading on row 1.
  game.guess_count = 1;
  show_guesses();
  EXPECT_EQ(screen_at(71, 1, 8), "Guesses:");
  EXPECT_EQ(screen_at(71, 3, 6), "1 2 3 ");
  EXPECT_EQ(f.attr_at(71, 3), 0x09);

  struct row {
    int16_t guess_count;
    int screen_row;
    uint8_t attr;
  };
  const row rows[] = {{2, 4, 0x0D}, {3, 5, 0x06}};
  for (const row& r : rows) {
    game.guess_count = r.guess_count;
    // A different first number for each try (20, then 30) tells the rows apart. The cast is needed
    // because the product is an int, which a braced list will not narrow to int16_t.
    game.guesses = {static_cast<int16_t>(10 * r.guess_count), 0, 99};
    show_guesses();
    EXPECT_EQ(screen_at(71, r.screen_row, 7), int_text(static_cast<int16_t>(10 * r.guess_count)) + " 0 99")
        << "try " << r.guess_count;
    EXPECT_EQ(f.attr_at(71, r.screen_row), r.attr) << "try " << r.guess_count;
  }
  // Compares the whole stream to the caller, so even a cursor movement or a colour change sent for
  // the last try would be noticed.
  const std::string before = f.caller();
  game.guess_count = 4;  // the last of four tries
  show_guesses();
  EXPECT_EQ(f.caller(), before);
  EXPECT_EQ(screen_at(71, 6, 8), std::string(8, ' '));
}

TEST_F(GameFlowTest, PanelOfSixTriesUsesFiveColours) {
  game_config.tries = 6;
  // Three colours in turn: the fourth try starts again with the first's.
  const uint8_t colours[] = {0x09, 0x0D, 0x06, 0x09, 0x0D};
  for (int16_t t = 1; t <= 6; ++t) {
    game.guess_count = t;
    game.guesses = {t, t, t};
    show_guesses();
  }
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(f.attr_at(71, t + 2), colours[t - 1]) << "try " << t;
  EXPECT_EQ(screen_at(71, 8, 5), "     ") << "the sixth try is not drawn";
}

// The word says which way to go from the guess. Against 3 7 9, the 3 is right, the 8 is above 7
// and gives "lower", and the 2 is below 9 and gives "higher". Each number has its own row, 18 to
// 20.
TEST_F(GameFlowTest, HintsSayWhichWayEachNumberIsOff) {
  game.guesses = {3, 8, 2};  // right, too high, too low
  show_hints();
  EXPECT_EQ(screen_at(31, 18, 6), "right ");
  EXPECT_EQ(screen_at(31, 19, 6), "lower ");
  EXPECT_EQ(screen_at(31, 20, 6), "higher");
  EXPECT_EQ(f.attr_at(31, 18), 0x0C);
  EXPECT_EQ(f.attr_at(31, 19), 0x0F);
  EXPECT_EQ(f.attr_at(31, 20), 0x0A);
}

TEST_F(GameFlowTest, AwardShowsTheMinutesAndAddsThemAll) {
  game_config.extra_minutes = 600;  // 36000 seconds: more than 16 bits hold
  // Starts the field at 0, so the 600 read back at the end is what the award added. The 36000
  // seconds are above 32767, the most an int16_t holds, and a total that wrapped on the way would
  // not come back as 600.
  image_set_u16(pcbsys.image, pcbsys_minutes_granted, 0);
  // The award is printed from wherever the cursor stands.
  position(1, 1);
  award_minutes();
  EXPECT_EQ(screen_at(1, 1, 53), "You've won an additional 600 minutes of online time! ");
  EXPECT_EQ(f.attr_at(1, 1), 0x0D);
  // "You've won an additional " is 25 characters, so the number fills columns 26 to 28 and the
  // first colour returns at 29.
  EXPECT_EQ(f.attr_at(26, 1), 0x0A);
  EXPECT_EQ(f.attr_at(29, 1), 0x0D);
  EXPECT_EQ(screen_at(1, 2, 40), "At least you got something for playing! ");
  EXPECT_EQ(f.attr_at(1, 2), 0x0A);
  EXPECT_EQ(image_s16(pcbsys.image, pcbsys_minutes_granted), 600);
}

TEST_F(GameFlowTest, DialTurnsAndEndsOnABlinkingStar) {
  turn_dial();
  EXPECT_EQ(screen_at(54, 6, 1), "*");
  EXPECT_EQ(f.attr_at(54, 6), star);
  // The screen keeps only the last frame; the earlier ones can be seen only in what was sent to
  // the caller.
  const std::string caller = f.caller();
  size_t at = 0;
  for (const char* frame : {"/", "\\", "|", "/", "\\", "|", "*"}) {
    // `at` moves forward only, so the frames must come in this order, each after its own cursor
    // movement to the dial. Inside the loop `frame` hides the attribute constant of that name.
    at = caller.find(std::string("\x1b[6;54f"), at);
    ASSERT_NE(at, std::string::npos) << frame;
    at = caller.find(frame, at);
    ASSERT_NE(at, std::string::npos) << frame;
  }
}

}  // namespace
