// The key table. A toggle of a PCBOARD.SYS flag looks only at the flag's
// first character ("-" is on), so a damaged flag is switched on. The Shift-F
// texts are the sysop's own lines of PCBOARD.DAT, typed as if by the caller.
// Chat, the shell, the node list and input from a file write over both
// screens; a copy of each taken before is painted back after, so that the
// interrupted prompt stands as it stood and the next key lands in it (the
// node list stays on the sysop's screen). A caller without ANSI gets the
// prompt line drawn again instead.
#include "sysop/function_keys.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/caller_screen.h"

#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "bbs/call_time.h"
#include "bbs/printer_copy.h"
#include "call/time_limits.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "files/waiting.h"
#include "input/prompts.h"
#include "platform/host.h"
#include "state/pcbsetup_state.h"
#include "files/memory.h"
#include "console/console.h"
#include "sysop/chat.h"
#include "call/status_line.h"
#include "sysop/sysop_actions.h"
#include "state/input_state.h"
#include "input/line_input.h"
#include "console/local_console.h"
#include "output/output.h"
#include "state/output_state.h"

namespace {

constexpr size_t type_ahead_max = 128;
constexpr int32_t five_minutes = 300;
constexpr int32_t one_minute = 60;
constexpr int16_t small_step_below = 5;  // minutes left
constexpr int32_t note_pause_ms = 3000;  // a notice over a local caller's game
constexpr std::string_view shell_off_text =
    "F5 is off: set OSTSHELL=ON in the door's environment to switch the shell on.";

void toggle_flag(size_t offset) {
  image_set_flag(pcbsys.image, offset, !image_flag(pcbsys.image, offset));
}

// 'N' or 'X' when it was not that letter, else a blank.
void toggle_sysop_next(char letter) {
  uint8_t& next = pcbsys.image[pcbsys_sysop_next];
  next = next == static_cast<uint8_t>(letter) ? ' ' : static_cast<uint8_t>(letter);
}

void less_time() {
  // The field brought up to date first: a stale one could take five minutes
  // from a caller who has only three.
  bool little_left = minutes_left() < small_step_below;
  adjust_time(little_left ? -one_minute : -five_minutes);
}

void toggle_printer_copy() {
  printer_copy.on = !printer_copy.on;
  if (printer_copy.on) {
    // A printed copy of escape sequences is unreadable.
    pcbsys.graphics_mode = false;
    pcbsys.image[pcbsys_graphics] = 'N';
  }
}

void toggle_debug_capture() {
  if (door_run.debug_capture) {
    close_debug_capture();
  } else {
    open_debug_capture();
  }
}

// The stack position (as a 16-bit offset, like the PC's stack pointer) and
// the room left for memory blocks, on the sysop's screen only.
void memory_report() {
  volatile uint8_t here = 0;
  auto position = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&here) & 0xFFFF);
  console_device_write_line(word_text(position) + "/" + std::to_string(dos_maxavail()));
}

void type_sysop_text(uint8_t code) {
  const std::string& text = pcbsetup.shift_keys[code - sysop_key_shift_f1];
  input.type_ahead = (text + "\r").substr(0, type_ahead_max);
}

// F5 reaches the machine: only when the sysop has switched it on, and only
// from a console of his own. A terminal that carries the caller is never
// one: the console then takes no keys at all (headless), and this holds
// even if a key came through some other road.
// When refused, says so on the sysop's screen.
uint8_t view_after(uint8_t code) {
  switch (code) {
    case sysop_key_home: return status_view_help;
    case sysop_key_pgup: return status_view_areas;
    case sysop_key_pgdn: return status_view_user;
    case sysop_key_up:
    case sysop_key_down: return status_view_time;
    default: return status_view_normal;
  }
}

// Both screens and the line being edited, as they stood before an action
// that writes over them.
struct screens_before {
  ansi_screen caller = caller_screen;
  ansi_screen sysop = host_console_copy();
  int16_t line_count = output.line_count;
  std::string current_line = output.current_line;
  std::string input_line = input.input_line;
};

// What an action's end puts back: both screens; the caller's alone (the
// node list stays on the sysop's screen for him to read); both, the
// sysop's terminal repainted whole, since another program wrote there.
enum class put_back : uint8_t { both_screens, caller_screen_only, after_a_program };

// Runs the action, then puts the screens back.
void over_the_screens(void (*action)(), put_back what) {
  const screens_before before;
  action();
  // A local caller's screen is the sysop's; a remote one is known only
  // when his terminal takes ANSI.
  const bool local = door_run.local_caller;
  const bool known = local ? what != put_back::caller_screen_only : pcbsys.graphics_mode;
  if ((known && what != put_back::caller_screen_only) || what == put_back::after_a_program) {
    host_console_put_back(before.sysop, what == put_back::after_a_program);
  }
  if (!known) {
    request_redisplay();  // the prompt line is drawn again
    return;
  }
  if (caller_screen.screen.changes != before.caller.screen.changes) {
    emit_to_caller(ansi_repaint(before.caller));
    caller_screen = before.caller;
  }
  input.type_ahead.clear();
  output.line_count = before.line_count;
  output.current_line = before.current_line;
  input.input_line = before.input_line;
}

// A line for the sysop alone, written over the screens' picture. With the
// caller at this keyboard the screen is his too: the line stays long
// enough to read, then the screen comes back as it stood. With a caller on
// a line the sysop's screen keeps it, and the prompt being answered is
// drawn again below it (in place on the caller's screen), so that the
// caller's next key shows in the prompt on both.
void sysop_note(std::string_view text) {
  const ansi_screen before = host_console_copy();
  console_device_write_line();
  console_device_write_line(text);
  if (door_run.local_caller) {
    delay_ms(note_pause_ms);
    host_console_put_back(before, false);
  } else {
    request_redisplay();
  }
}

bool shell_allowed() {
  if (env_switch_on("OSTSHELL") && !host_console_headless()) return true;
  sysop_note(shell_off_text);
  return false;
}

// The node status file's name and where it was looked for.
std::string no_node_file_text() {
  const std::string& path = pcbsetup.node_status_path;
  if (path.empty()) return "No node status file (line 41 of PCBOARD.DAT names none)";
  const std::string host = host_path(path);
  const std::string name = host.substr(host.find_last_of('/') + 1);  // npos + 1: the whole
  return "No node status file (" + name + " at " + dos_shown_directory(path) + ")";
}

// The list, read at leisure: with the caller at this keyboard it covers
// his game, so it stays until the sysop's Enter and the screen then comes
// back whole.
void node_list_until_enter() {
  show_node_status();
  press_enter();
}

void node_list() {
  if (!file_exists(pcbsetup.node_status_path)) {
    sysop_note(no_node_file_text());
  } else if (door_run.local_caller) {
    over_the_screens(node_list_until_enter, put_back::both_screens);
  } else {
    over_the_screens(show_node_status, put_back::caller_screen_only);
    request_redisplay();  // the prompt again under the list, on the sysop's screen
  }
}

void input_from_a_file() {
  over_the_screens(input_from_file, put_back::both_screens);
  if (sysop_actions.missing_input_file.empty()) return;
  sysop_note("Input file not found: " + sysop_actions.missing_input_file);
  sysop_actions.missing_input_file.clear();
}

}  // namespace

void sysop_function_key(uint8_t code) {
  switch (code) {
    case sysop_key_f2: lock_out(); break;
    case sysop_key_f3: toggle_flag(pcbsys_printer_flag); break;
    case sysop_key_f4: toggle_flag(pcbsys_page_bell_flag); break;
    case sysop_key_f5:
      if (shell_allowed()) over_the_screens(drop_to_dos, put_back::after_a_program);
      break;
    case sysop_key_f7: toggle_flag(pcbsys_alarm_flag); break;
    case sysop_key_f8: dump_caller(); break;
    case sysop_key_f9: toggle_flag(pcbsys_display_flag); break;
    case sysop_key_f10: over_the_screens(sysop_chat, put_back::both_screens); break;
    case sysop_key_up: adjust_time(five_minutes); break;
    case sysop_key_down: less_time(); break;
    case sysop_key_alt_i: input_from_a_file(); break;
    case sysop_key_alt_p: toggle_printer_copy(); break;
    case sysop_key_alt_f: toggle_debug_capture(); break;
    case sysop_key_alt_x: toggle_sysop_next('X'); break;
    case sysop_key_alt_b: memory_report(); break;
    case sysop_key_alt_n: toggle_sysop_next('N'); break;
    case sysop_key_alt_m: node_list(); break;
    default:
      if (code >= sysop_key_shift_f1 && code <= sysop_key_shift_f10) type_sysop_text(code);
      break;
  }
  status_line(view_after(code));
}
