// The status rows: the four views cell by cell against their texts, columns
// and attributes, the cursor and window put back, and opening and closing
// the rows around a run.
#include "call/status_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/status_state.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/output_fixture.h"

namespace {

// Text attributes as the console stores them per cell; flash is reverse with 128 added.
constexpr uint8_t reverse = 112;
constexpr uint8_t bright = 15;
constexpr uint8_t flash = 240;

// 80 blanks with the texts placed at their columns (counted from 1).
std::string row_of(const std::vector<std::pair<int, std::string>>& pieces) {
  // Column 1 is index 0. Pieces are laid down in order, so a later one overwrites an earlier one
  // where they overlap. A piece that runs past column 80 would make the row longer than the screen
  // row it is compared with.
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

std::string padded(std::string text, size_t width) {
  // Also cuts a text that is longer than the width.
  text.resize(width, ' ');
  return text;
}

// A remote caller as PCBoard hands him over, at 20:05.
void remote_caller() {
  // Fills the global state the views read: the clock, the PCBOARD.SYS image, the user record and
  // the door's own fields. Both images must be at least as long as the built strings, because the
  // copies do no bounds check.
  set_test_time(1990, 6, 28, 20, 5);
  std::string sys = bbs_fixture::pcboard_sys(bbs_caller{});
  std::copy(sys.begin(), sys.end(), pcbsys.image.begin());
  std::string rec = bbs_fixture::user_record(bbs_user{});
  std::copy(rec.begin(), rec.end(), user.image.begin());
  user.security_level = 20;
  door_run.connection = "14400";
  door_run.full_name = "JOHN DOE";
  door_run.program_name = "Tumbler";
}

class status_line_test : public ::testing::Test {
 protected:
  // The member `out` is constructed before this body runs, so the caller's data goes in after the
  // output fixture has been set up.
  status_line_test() { remote_caller(); }
  output_fixture out;
};

// A plain TEST, because each row builds its own output_fixture and a fixture class would already
// hold one.
TEST(status_views_test, ViewsShowTheirTextsAtTheirColumns) {
  const std::string city = padded("SPRINGFIELD, IL", 24);
  const std::string figures = " (06-28-90)  #On=42  Sec0=20  Up=3/500k  Dn=7/2441k  (A)";
  struct row {
    const char* name;
    // Runs after remote_caller and changes only what the case needs.
    std::function<void()> setup;
    uint8_t view;
    std::string row_1, row_2;
  };
  const row rows[] = {
      {"normal, remote caller", [] {}, status_view_normal,
       row_of({{2, "(14400E) JOHN DOE - " + city}, {60, "Tumbler 20:00 20:05 "}}),
       row_of({{1, figures}, {66, "0 (Home)=Help "}})},
      {"normal, local sysop on node 2 with every switch on",
       [] {
         // The node number takes column 1, which moves the connection text from column 2 to column
         // 3.
         pcbsetup.multi_node = true;
         pcbsetup.node_number = "2";
         door_run.connection = "Local";
         image_set_flag(pcbsys.image, pcbsys_error_correction, false);
         image_set_flag(pcbsys.image, pcbsys_printer_flag, true);
         image_set_flag(pcbsys.image, pcbsys_page_bell_flag, true);
         // The mark replaces the blank between the two times. Tumbler starts at column 60, so the
         // mark lands on column 73, the cell the attribute test expects to flash.
         pcbsys.image[pcbsys_sysop_next] = 'X';
         printer_copy.on = true;
         door_run.debug_capture = true;
         user.security_level = 0;
         sysop_status.activity_code = '7';
       },
       status_view_normal,
       row_of({{1, "2 (Local) JOHN DOE - " + city}, {60, "Tumbler 20:00X20:05 "}}),
       row_of({{1, "  (PBA)PF"}, {66, "7 (Home)=Help "}})},
      {"normal, 20-character program name over a long city",
       [] {
         door_run.full_name = std::string(30, 'N');
         // The right-hand block ends at column 79 whatever the name's length: 20 characters plus
         // 13 for the times start it at column 47. The city starts at column 44, so only SPR is
         // left of it; row_of gets the same result by placing this piece second.
         door_run.program_name = std::string(20, 'P');
       },
       status_view_normal,
       row_of({{2, "(14400E) " + std::string(30, 'N') + " - SPRINGFIELD, "},
               {47, std::string(20, 'P') + " 20:00 20:05 "}}),
       row_of({{1, figures}, {66, "0 (Home)=Help "}})},
      {"help", [] {}, status_view_help,
       row_of({{1, "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.2"}}),
       row_of({{1, "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat "}})},
      {"user", [] {}, status_view_user,
       row_of({{1, "  217-555-0100  /  217-555-0199   E/D: 000000  P/W: ************"}}),
       row_of({{1, "  C1: " + padded("LIKES VAULTS", 30) + "   C2: "}})},
      {"areas, main board only", [] {}, status_view_areas, row_of({{1, "       M"}}),
       row_of({{1, " Areas: 0"}})},
  };
  for (const row& r : rows) {
    output_fixture fresh;
    // Must follow the fresh fixture and precede setup, so that no switch from the previous row
    // carries over.
    remote_caller();
    r.setup();
    status_line(r.view);
    EXPECT_EQ(fresh.screen_row(24), r.row_1) << r.name;
    EXPECT_EQ(fresh.screen_row(25), r.row_2) << r.name;
    EXPECT_EQ(sysop_status.last_view, r.view) << r.name;
  }
}

TEST_F(status_line_test, NormalViewUsesItsAttributes) {
  // Without this, column 1 would hold no node number to check.
  pcbsetup.multi_node = true;
  pcbsetup.node_number = "2";
  status_line(status_view_normal);
  EXPECT_EQ(out.attr_at(1, 24), bright) << "node number";
  EXPECT_EQ(out.attr_at(2, 24), bright) << "the space after it";
  EXPECT_EQ(out.attr_at(3, 24), reverse);
  // No mark is set in this test, so the cell has its attribute whether or not it shows one.
  EXPECT_EQ(out.attr_at(73, 24), flash) << "sysop-next mark";
  EXPECT_EQ(out.attr_at(74, 24), reverse);
  EXPECT_EQ(out.attr_at(1, 25), reverse);
  EXPECT_EQ(out.attr_at(79, 25), reverse);
  EXPECT_EQ(local_console.text_attr, bright) << "the door writes in bright again";
}

TEST_F(status_line_test, AreasViewPagesThroughTheConferences) {
  // A page covers 70 conferences, so 0 to 69 fill the first and 70 to 100 the second, with 39
  // blanks after them.
  pcbsetup.highest_conference = 100;
  std::string first = "      M.........1.........2.........3.........4.........5.........6.........";
  std::string second = "      7.........8.........9........10" + std::string(39, ' ');
  std::string registered = " Areas: 0" + std::string(69, ' ');
  // Each draw of the areas view moves on one page, and the third call wraps round to the first.
  const std::string expected[] = {first, second, first};
  for (const std::string& ruler : expected) {
    status_line(status_view_areas);
    EXPECT_EQ(out.screen_row(24), row_of({{2, ruler}}));
  }
  EXPECT_EQ(out.screen_row(25), row_of({{1, registered}}));
}

TEST_F(status_line_test, AreasViewWithFewConferencesStaysOnItsFirstPage) {
  // Conferences 0 to 50 fit on one page, so a repeated draw has nowhere to move.
  pcbsetup.highest_conference = 50;
  status_line(status_view_areas);
  std::string page = out.screen_row(24);
  status_line(status_view_areas);
  EXPECT_EQ(out.screen_row(24), page);
  EXPECT_EQ(sysop_status.area_start, 0);
}

TEST(status_ruler_test, HundredsDigitGoesIntoTheCellBefore) {
  // The first conference sits at index 6, so the 4 of 140 is there and its 1 takes index 5.
  // Conference 200 is 60 cells further on, at index 66, with its 2 at index 65.
  std::string ruler = status_area_ruler(140, 300);
  ASSERT_EQ(ruler.size(), 76u);
  EXPECT_EQ(ruler.substr(0, 8), "     14.");
  EXPECT_EQ(ruler.substr(64, 4), ".20.") << "200 at cell 67";
}

TEST_F(status_line_test, CursorAndWindowArePutBack) {
  goto_xy(10, 5);
  status_line(status_view_help);
  EXPECT_EQ(where_x(), 10);
  EXPECT_EQ(where_y(), 5);
  // The window ends above rows 24 and 25, which keeps the caller's text from scrolling through
  // them.
  EXPECT_EQ(local_console.window_bottom, 23);
  EXPECT_TRUE(sysop_status.status_shown);

  goto_xy(7, 25);
  status_line(status_view_normal);
  EXPECT_EQ(where_x(), 7);
  EXPECT_EQ(where_y(), 23) << "a cursor in the status rows goes back to the last text row";
}

TEST_F(status_line_test, DisplayOffClearsTheScreenInstead) {
  disp_raw("caller text");
  image_set_flag(pcbsys.image, pcbsys_display_flag, false);
  status_line(status_view_normal);
  // Row 1 held the caller's text, so the whole screen is cleared and not just the status rows.
  for (int row : {1, 24, 25}) EXPECT_EQ(out.screen_row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);

  image_set_flag(pcbsys.image, pcbsys_display_flag, true);
  status_line(status_view_normal);
  // Index 65 is column 66: the activity code and the help hint fill columns 66 to 79. Later tests
  // use the same slice to see that the row is intact.
  EXPECT_EQ(out.screen_row(25).substr(65, 14), "0 (Home)=Help ");
}

TEST_F(status_line_test, LargeFiguresStayLeftOfTheActivityCode) {
  disp_raw("caller text");
  for (size_t field : {size_t{user_times_on}, size_t{user_uploads}, size_t{user_downloads}}) {
    // 65535 is the largest value a 16-bit field holds, giving the widest figures the row can be
    // asked to show.
    image_set_u16(user.image, field, 65535);
  }
  user.security_level = 65535;
  status_line(status_view_normal);
  // Writing beyond the last cell of row 25 would scroll the console and push this text off row 1.
  EXPECT_EQ(out.screen_row(1).substr(0, 11), "caller text") << "the screen must not scroll";
  EXPECT_EQ(out.screen_row(25).substr(65, 14), "0 (Home)=Help ");
}

TEST_F(status_line_test, OpeningScrollsTheTextClearOfTheRows) {
  goto_xy(1, 24);
  disp_raw("row 24");
  goto_xy(1, 25);
  disp_raw("row 25");
  // Two rows are needed, so everything moves up by two: 24 to 22 and 25 to 23. The cursor ends at
  // the start of row 23, not behind the text.
  open_status_line();
  EXPECT_EQ(out.screen_row(22).substr(0, 6), "row 24");
  EXPECT_EQ(out.screen_row(23).substr(0, 6), "row 25");
  EXPECT_EQ(out.screen_row(25).substr(65, 14), "0 (Home)=Help ");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 23);

  // The caller's text scrolls above the rows from now on.
  displn("next");
  // The text is written on row 23, the bottom of the window, and its line end scrolls it up to row
  // 22 while row 25 stays put.
  EXPECT_EQ(out.screen_row(22).substr(0, 4), "next");
  EXPECT_EQ(out.screen_row(25).substr(65, 14), "0 (Home)=Help ");
}

TEST_F(status_line_test, ClosingBlanksTheRowsAndGivesTheScreenBack) {
  open_status_line();
  close_status_line();
  EXPECT_EQ(out.screen_row(24), std::string(80, ' '));
  EXPECT_EQ(out.screen_row(25), std::string(80, ' '));
  // All 25 rows belong to the text again, but the cursor stays on row 23 where opening left it.
  EXPECT_EQ(local_console.window_bottom, 25);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 23);
  EXPECT_FALSE(sysop_status.status_shown);
}

TEST_F(status_line_test, ActivityRedrawsOnlyWhenItChanges) {
  status_line(status_view_help);
  // The code is already '0', so the help view must survive. A new code brings the normal view
  // back, since that is where the code is displayed.
  set_activity('0');
  EXPECT_EQ(sysop_status.last_view, status_view_help) << "same code: no redraw";
  set_activity('7');
  EXPECT_EQ(sysop_status.last_view, status_view_normal);
  EXPECT_EQ(out.screen_row(25).substr(65, 1), "7");
}

}  // namespace
