// The status rows, written through the console device in fixed screen
// attributes. Each view writes its two rows from column 1 of the first
// status row; columns are reached with move_to_column, which pads with
// spaces or steps back so that a long field is overwritten, not wrapped.
#include "call/status_line.h"

#include <algorithm>

#include "call/carrier.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/call_time.h"
#include "bbs/user_file.h"
#include "bbs/printer_copy.h"
#include "state/user_state.h"
#include "files/dates.h"
#include "files/helpers.h"
#include "state/status_state.h"
#include "console/local_console.h"
#include "output/macros.h"
#include "output/output.h"

namespace {

constexpr std::string_view help_row_1_start =
    "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v";
// Exactly 79 characters: written from column 1 it leaves the cursor in column 80, so the last
// screen row does not wrap and scroll.
constexpr std::string_view help_row_2 =
    "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ";
constexpr int row_end_column = 79;
// The column just after the program name, which is set flush right against it: a name of 8
// characters starts in column 59 and ends in 66.
constexpr int name_end_column = 67;
constexpr int activity_column = 66;

void put(std::string_view text) { console_device_write(text); }
void line_end() { put("\r\n"); }

// Spaces up to column n, or back to column n of the same row.
void move_to_column(int n) {
  int x = where_x();
  // A field that ran past column n is not shortened; the next text written from n covers its tail.
  if (x > n) {
    goto_xy(n, where_y());
    return;
  }
  if (x < n) put(std::string(static_cast<size_t>(n - x), ' '));
}

std::string pcbsys_field(size_t offset, size_t width) {
  return image_text(pcbsys.image, offset, width);
}

std::string user_field(size_t offset, size_t width) { return image_text(user.image, offset, width); }

void node_cell() {
  if (!pcbsetup.multi_node) {
    put(" ");
    return;
  }
  // Returns to reverse afterwards, because the views go on writing in the attribute that
  // status_line set before them.
  attr_bright();
  put(pcbsetup.node_number + " ");
  attr_reverse();
}

void draw_help() {
  put(help_row_1_start);
  put(status_version_text);
  move_to_column(row_end_column);
  line_end();
  put(help_row_2);
}

void draw_user() {
  node_cell();
  std::string row = " ";
  row += user_field(user_data_phone, 13);
  row += " /  ";
  row += user_field(user_home_phone, 13);
  row += "  E/D: ";
  row += user_field(user_expiry_date, 6);
  row += "  P/W: ";
  // Twelve stars whatever the password, so its length does not show either.
  row += std::string(12, '*');  // the password is never shown
  put(row);
  move_to_column(row_end_column);
  line_end();
  put("  C1: " + user_field(user_comment1, 30) + "   C2: " + user_field(user_comment2, 30));
  move_to_column(row_end_column);
}

void draw_areas() {
  int32_t highest = pcbsetup.highest_conference;
  // Asking for this view again while it is the last one drawn turns the page, and past the end it
  // starts over: with a highest conference of 150 the pages start at 0, 70, 140 and then 0 again.
  if (sysop_status.last_view == status_view_areas &&
      sysop_status.area_start + status_areas_per_page < highest) {
    sysop_status.area_start += status_areas_per_page;
  } else {
    sysop_status.area_start = 0;
  }
  node_cell();
  put(status_area_ruler(sysop_status.area_start, highest));
  move_to_column(row_end_column);
  line_end();
  std::string row = " Areas: ";
  for (int i = 0; i < status_areas_per_page; ++i) {
    int32_t n = sysop_status.area_start + i;
    // The range test comes first, so membership is not looked up for numbers above the highest
    // conference. As pages start at multiples of 70, i % 10 is also the last digit of n.
    bool shown = n <= highest && conference_member(n);
    row += shown ? static_cast<char>('0' + i % 10) : ' ';
  }
  put(row);
  move_to_column(row_end_column);
}

void draw_normal_row_1() {
  node_cell();
  std::string left = "(" + door_run.connection;
  if (image_flag(pcbsys.image, pcbsys_error_correction)) left += "E";
  put(left + ") " + door_run.full_name + " - " + user_field(user_city, 24));
  move_to_column(name_end_column - static_cast<int>(door_run.program_name.size()));
  put(door_run.program_name + " " + pcbsys_field(pcbsys_logon_time, 5));
  attr_flash();
  put(pcbsys_field(pcbsys_sysop_next, 1));
  attr_reverse();
  put(time_text() + " ");
  line_end();
}

std::string caller_figures() {
  std::span<const uint8_t> u = user.image;
  return " (" + user_date(user_date_last_on) + ")  #On=" + word_text(image_u16(u, user_times_on)) +
         "  Sec" + word_text(user.current_conference) + "=" + word_text(user.security_level) +
         "  Up=" + word_text(image_u16(u, user_uploads)) + "/" + user_kilobytes(user_total_uploaded) +
         "  Dn=" + word_text(image_u16(u, user_downloads)) + "/" +
         user_kilobytes(user_total_downloaded);
}

// Inside the parentheses stand the flags kept in the PCBOARD.SYS image, after them the door's own
// printer copy and debug capture, so P can appear twice, as in "(PB)PF".
std::string switch_marks() {
  std::span<const uint8_t> p = pcbsys.image;
  std::string marks = "  (";
  if (image_flag(p, pcbsys_printer_flag)) marks += "P";
  if (image_flag(p, pcbsys_page_bell_flag)) marks += "B";
  if (image_flag(p, pcbsys_alarm_flag)) marks += "A";
  marks += ")";
  if (printer_copy.on) marks += "P";
  if (door_run.debug_capture) marks += "F";
  return marks;
}

void draw_normal() {
  draw_normal_row_1();
  // The user record is cleared at program start; with a security level of 0 the figures are left
  // out and the switches move to the left edge.
  std::string figures = user.security_level > 0 ? caller_figures() : std::string();
  figures += switch_marks();
  // Kept left of the activity code: very large figures would otherwise run
  // to column 80 of the last row and scroll the whole screen.
  put(std::string_view(figures).substr(0, activity_column - 1));
  move_to_column(activity_column);
  // These 14 characters fill columns 66 to 79 and stop short of the wrap at column 80.
  put(std::string(1, sysop_status.activity_code) + " (Home)=Help ");
}

void draw_time() {
  draw_normal_row_1();
  put(" Minutes left: " + std::to_string(minutes_left()) + "   (Up)=5 more  (Down)=5 less");
  move_to_column(row_end_column);
}

void draw_view(uint8_t view) {
  switch (view) {
    case status_view_time: draw_time(); break;
    case status_view_help: draw_help(); break;
    case status_view_areas: draw_areas(); break;
    case status_view_user: draw_user(); break;
    default: draw_normal(); break;
  }
}

}  // namespace

std::string status_area_ruler(int32_t start, int32_t highest) {
  // The six blanks also give the first cell a left neighbour to hold a hundreds digit.
  std::string ruler(6, ' ');
  for (int i = 0; i < status_areas_per_page; ++i) {
    int32_t n = start + i;
    char cell = '.';
    if (n == 0) {
      cell = 'M';
    } else if (n > highest) {
      cell = ' ';
    } else if (n % 10 == 0) {
      cell = static_cast<char>('0' + n / 10 % 10);
      // The hundreds digit replaces the cell before, so 120 reads "12" with the 2 in its own
      // column. Thousands are dropped: 1230 reads "23".
      if (n >= 100) ruler.back() = static_cast<char>('0' + n / 100 % 10);
    }
    ruler += cell;
  }
  return ruler;
}

void status_line(uint8_t view) {
  sysop_status.status_shown = true;
  check_carrier();
  int rows = local_console.text_rows;
  int column = where_x();
  // The cursor is noted before the window is widened, and held to the text rows so that the
  // caller's output never resumes on a status row.
  int row = std::min(where_y(), rows);
  full_window();
  goto_xy(1, rows + 1);
  attr_reverse();
  if (!image_flag(pcbsys.image, pcbsys_display_flag)) {
    // No status rows while the display is off: a blank screen instead.
    attr_bright();
    clear_window();
    // The noted position belonged to text that has just been cleared.
    column = 1;
    row = 1;
  } else {
    draw_view(view);
  }
  attr_bright();
  set_window_bottom(rows);
  goto_xy(column, row);
  // Stored after drawing, since draw_areas compares it with the view shown before.
  sysop_status.last_view = view;
}

void open_status_line() {
  int rows = local_console.text_rows;
  attr_bright();
  // With 23 text rows and the cursor on row 25, the two line breaks scroll its line up to row 23,
  // clear of both status rows.
  if (where_y() > rows) put("\r\n\r\n");
  set_window_bottom(rows);
  goto_xy(1, rows);
  status_line(status_view_normal);
}

void close_status_line() {
  int rows = local_console.text_rows;
  // The two rows lie below the window's bottom, so the window must be widened before they can be
  // reached.
  full_window();
  goto_xy(1, rows + 2);
  clear_to_line_end();
  goto_xy(1, rows + 1);
  clear_to_line_end();
  goto_xy(1, rows);
  sysop_status.status_shown = false;
}

void set_activity(char code) {
  if (code == sysop_status.activity_code) return;
  // Stored before the redraw, which reads it; a change also replaces a help, areas or user view by
  // the normal one.
  sysop_status.activity_code = code;
  status_line(status_view_normal);
}
