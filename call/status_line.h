// The sysop's two status rows below the caller's text window: who is on
// line, the caller's figures and the sysop's switches, in four views
// (normal, help, areas, user). Its state (the view drawn last, the first
// conference of the areas view, the activity code and the shown flag) is
// sysop_status in state/status_state.h. The keys that choose a view are the
// key table's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum status_view : uint8_t {
  status_view_normal = 0,
  status_view_help = 1,
  status_view_areas = 2,
  status_view_user = 3,
  // After Up or Down: the normal first row, and the minutes the caller has
  // left now on the second, until the next redraw.
  status_view_time = 4,
};

inline constexpr int status_areas_per_page = 70;
inline constexpr std::string_view status_version_text = "3.2";

// Draws both rows in `view` (0..4; anything else draws the normal view) and
// puts the cursor and the caller's window back.
void status_line(uint8_t view);
// Start-up: scrolls the caller's text clear of the two rows, limits the
// window to the text rows and draws the normal view.
void open_status_line();
// Local-mode exit: blanks both rows and gives the whole screen back.
void close_status_line();
// Stores a new activity code; redraws the normal view only when it changed.
void set_activity(char code);

// The areas view's first row after the node cell: 76 cells of conference
// numbers from `start` (exposed for tests).
[[nodiscard]] std::string status_area_ruler(int32_t start, int32_t highest);
