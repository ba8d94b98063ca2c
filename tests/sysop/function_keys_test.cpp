// The key table: flag toggles by their first character, the sysop-next
// byte, time changes with the small step, the typed texts, the printer copy,
// the views chosen by key, and the keys taken while the door waits and while
// it writes.
#include "sysop/function_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/call_time.h"
#include "bbs/printer_copy.h"
#include "files/memory.h"
#include "tests/sysop/sysop_fixture.h"

namespace {

using namespace key_script;
using namespace sysop_test;

using FunctionKeys = sysop_at_prompt;

TEST_F(FunctionKeys, FlagTogglesLookAtTheFirstCharacter) {
  struct row {
    const char* name;
    uint8_t code;
    size_t offset;
    std::string before;
    std::string after;
  };
  // A flag is on when its first character is '-', whatever the second is, and a toggle writes both
  // characters anew. So "XY" counts as off and becomes "-1", while "-Z" counts as on and becomes "
  // 0".
  const std::vector<row> rows = {
      {"F3 on", sysop_key_f3, pcbsys_printer_flag, " 0", "-1"},
      {"F3 off", sysop_key_f3, pcbsys_printer_flag, "-1", " 0"},
      {"F4 on", sysop_key_f4, pcbsys_page_bell_flag, " 0", "-1"},
      {"F7 off", sysop_key_f7, pcbsys_alarm_flag, "-1", " 0"},
      {"F9 off", sysop_key_f9, pcbsys_display_flag, "-1", " 0"},
      {"damaged flag goes on", sysop_key_f4, pcbsys_page_bell_flag, "XY", "-1"},
      {"minus alone is on", sysop_key_f7, pcbsys_alarm_flag, "-Z", " 0"},
  };
  for (const row& r : rows) {
    reset_states();
    image_set_text(pcbsys.image, r.offset, 2, r.before);
    sysop_function_key(r.code);
    EXPECT_EQ(image_text(pcbsys.image, r.offset, 2), r.after) << r.name;
  }
}

TEST_F(FunctionKeys, SysopNextByte) {
  struct row {
    uint8_t code;
    char before;
    char after;
  };
  // Each key switches its own letter on and off. Over anything else, the other key's letter
  // included, it writes its letter at once: Alt-X turns 'N' into 'X' without passing through a
  // blank.
  for (const row& r : std::vector<row>{{sysop_key_alt_n, ' ', 'N'}, {sysop_key_alt_n, 'N', ' '},
                                       {sysop_key_alt_n, 'X', 'N'}, {sysop_key_alt_x, ' ', 'X'},
                                       {sysop_key_alt_x, 'X', ' '}, {sysop_key_alt_x, 'N', 'X'}}) {
    pcbsys.image[pcbsys_sysop_next] = static_cast<uint8_t>(r.before);
    sysop_function_key(r.code);
    EXPECT_EQ(pcbsys.image[pcbsys_sysop_next], r.after) << int{r.code} << " " << r.before;
  }
}

TEST_F(FunctionKeys, TimeChanges) {
  struct row {
    const char* name;
    int left;
    uint8_t code;
    int expected;
  };
  // Down takes five while at least five minutes are left, so 5 becomes 0. Below that it takes one,
  // so 3 becomes 2 and the time does not go negative.
  const std::vector<row> rows = {
      {"up adds five", 60, sysop_key_up, 65},
      {"down takes five", 60, sysop_key_down, 55},
      {"down at five takes five", 5, sysop_key_down, 0},
      {"down with three left takes one", 3, sysop_key_down, 2},
  };
  for (const row& r : rows) {
    reset_states();
    set_minutes_left(r.left);
    // The stored field says 60 in every row, so a key that worked from it would turn 3 minutes
    // left into 55 instead of 2.
    image_set_u16(pcbsys.image, pcbsys_minutes_left, 60);  // a stale field
    sysop_function_key(r.code);
    EXPECT_EQ(minutes_left(), r.expected) << r.name;
  }
}

TEST_F(FunctionKeys, ShiftKeysTypeTheSysopsTexts) {
  pcbsetup.shift_keys[2] = "third text";
  pcbsetup.shift_keys[9] = std::string(200, 'w');
  // The key codes run on from Shift-F1, so an offset of 2 selects shift_keys[2]. The text arrives
  // with a return added, as if typed and entered.
  sysop_function_key(sysop_key_shift_f1 + 2);
  EXPECT_EQ(input.type_ahead, "third text\r");
  get_input(input.input_line, 80);
  EXPECT_EQ(input.input_line, "third text");
  sysop_function_key(sysop_key_shift_f10);
  // The 200 characters are cut to the 128 that the type-ahead holds, which leaves no room for the
  // closing return.
  EXPECT_EQ(input.type_ahead, std::string(128, 'w'));
}

TEST_F(FunctionKeys, PrinterCopyTurnsGraphicsOff) {
  // Graphics are on beforehand, so both the mode and its stored letter have something to lose. The
  // second press ends the copy but leaves graphics off.
  pcbsys.image[pcbsys_graphics] = 'Y';
  sysop_function_key(sysop_key_alt_p);
  EXPECT_TRUE(printer_copy.on);
  EXPECT_FALSE(pcbsys.graphics_mode);
  EXPECT_EQ(pcbsys.image[pcbsys_graphics], 'N');
  sysop_function_key(sysop_key_alt_p);
  EXPECT_FALSE(printer_copy.on);
  EXPECT_FALSE(pcbsys.graphics_mode) << "switching off gives nothing back";
}

TEST_F(FunctionKeys, DebugCaptureOnAndOff) {
  file_names.capture = "CAPTURE.TXT";
  sysop_function_key(sysop_key_alt_f);
  EXPECT_TRUE(door_run.debug_capture);
  sysop_function_key(sysop_key_alt_f);
  EXPECT_FALSE(door_run.debug_capture);
}

TEST_F(FunctionKeys, ViewsByKey) {
  struct row {
    uint8_t code;
    uint8_t view;
  };
  // The rows share their state on purpose: F1 comes right after PgDn, so it has to bring the view
  // back from the user page to the normal one.
  for (const row& r : std::vector<row>{{sysop_key_home, status_view_help},
                                       {sysop_key_pgup, status_view_areas},
                                       {sysop_key_pgdn, status_view_user},
                                       {59, status_view_normal},  // F1: nothing else
                                       {sysop_key_f3, status_view_normal}}) {
    sysop_function_key(r.code);
    EXPECT_EQ(sysop_status.last_view, r.view) << int{r.code};
  }
}

TEST_F(FunctionKeys, MemoryLineOnTheLocalScreenOnly) {
  sysop_function_key(sysop_key_alt_b);
  EXPECT_TRUE(sent().empty());
  bool shown = false;
  // The free memory appears behind a slash, so the line is recognised by that number and not by
  // its wording. Rows 24 and 25 are left out of the search.
  const std::string room = "/" + std::to_string(dos_maxavail());
  for (int row = 1; row <= 23; ++row) shown = shown || local_row(row).find(room) != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(FunctionKeys, KeysWorkWhileWaitingAndWhileWriting) {
  type_later({{1000, "\x1bOR"}});  // F3 while the door waits
  // The function key is acted on inside get_key() and not handed to the caller, which sees no key
  // at all.
  EXPECT_EQ(get_key(), key_none);
  EXPECT_EQ(image_text(pcbsys.image, pcbsys_printer_flag, 2), "-1");
  // Nothing asks for input after this, so disp() itself must look for keys for the flag to change.
  type_now("\x1bOS");  // F4 while it writes
  disp("some output");
  EXPECT_EQ(image_text(pcbsys.image, pcbsys_page_bell_flag, 2), "-1");
}

// After chat an ANSI caller's screen is painted back as it stood (the
// prompt and the key typed before); a caller without ANSI gets the prompt
// line drawn again.
TEST_F(FunctionKeys, ChatByF10PutsThePromptBack) {
  for (const bool ansi : {true, false}) {
    reset_states();
    set_time(12, 0, 0);
    pcbsys.graphics_mode = ansi;
    // A 7 is typed at the prompt, F10 opens the chat at 1000, "hi" belongs to the chat, Esc ends
    // it at 5000, and x with Enter completes the answer. The input must then be "7x": the key from
    // before is kept and the chat's keys stay out.
    type_later({{500, "7"}, {1000, "\x1b[21~"}, {3000, "hi"}, {5000, "\x1b"}, {7000, "x\r"}});
    show_prompt("Your guess: ");
    get_input(input.input_line, 10);
    EXPECT_EQ(input.input_line, "7x") << ansi;
    const std::string all = sent();
    if (ansi) {
      EXPECT_NE(all.find(green + "h"), std::string::npos);
    }
    // Looks at what follows the chat's last line, since the first drawing of the prompt would
    // otherwise satisfy the checks below.
    const std::string after = all.substr(all.rfind("CHAT ended"));
    if (ansi) {
      EXPECT_NE(after.find("\x1b[2J"), std::string::npos) << after;
      EXPECT_NE(after.find("\x1b[1;1HYour guess: 7"), std::string::npos) << after;
      // "Your guess: 7" is 13 characters long, so the cursor belongs in column 14.
      EXPECT_NE(after.find("\x1b[1;14H"), std::string::npos) << "the cursor after the 7\n" << after;
      EXPECT_EQ(after.find("\rYour guess: "), std::string::npos) << after;
    } else {
      EXPECT_NE(after.find("\rYour guess: 7"), std::string::npos) << "the prompt drawn again\n" << after;
    }
    EXPECT_EQ(sysop_status.activity_code, '0');
  }
}

}  // namespace
