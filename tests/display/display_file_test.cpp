// Display files: the order of the variants tried, the file chosen, and what
// the caller receives text by text: line ends, Ctrl-Z, colour codes, the
// $NOMACS$ switch, the pieces of long lines, clear-screen lines, the
// sign-off mode, a stop at "More:" and the translation's display request.
#include "files/dates.h"
#include "display/display_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "call/caller_log.h"
#include "files/helpers.h"
#include "files/memory.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/output_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/input/key_script.h"

namespace {

// The reset sequence is expected ahead of a file's text when graphics are on. Without graphics the
// text must come alone.
const std::string plain = "\x1b[0m";

// Keeps the first appearance of each name and drops later repeats: A, B, A gives A, B. The order
// has to survive, because it is the order in which the files are tried.
std::vector<std::string> unique_in_order(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  return out;
}

// Binary mode keeps CR, LF, Ctrl-Z and NUL bytes exactly as given, on which the expectations about
// line ends depend. An existing file of the same name is replaced, so rows can reuse one name.
void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(DisplayFileNames, SecurityText) {
  // Levels are padded to three digits but never cut here: 5 gives 005, while 1000 keeps all four.
  // The cut to 100 happens later, when the candidates are built.
  const std::pair<uint16_t, const char*> rows[] = {
      {0, "000"}, {5, "005"}, {20, "020"}, {100, "100"}, {1000, "1000"}};
  for (const auto& [level, text] : rows) EXPECT_EQ(security_text(level), text) << level;
}

TEST(DisplayFileNames, CandidatesInOrder) {
  struct row {
    const char* name;
    const char* base;
    const char* security;
    bool graphics;
    const char* language;
    std::vector<std::string> tried;  // duplicates left out
  };
  // The security text takes the place of the first three characters, so NEWS at 020 becomes 020S.
  // A G is added at the end for graphics, and the result is then cut to 8 characters plus a
  // 3-character extension: TMBLER.SCR loses its G that way. In the order tried, graphics rank
  // above the language and the language above the security level. That is why NEWSG comes before
  // 020S.SPA, and NEWS.SPA before 020S.
  const std::vector<row> rows = {
      {"graphics, security 20", "NEWS", "020", true, "", {"020SG", "NEWSG", "020S", "NEWS"}},
      {"no graphics", "NEWS", "020", false, "", {"020S", "NEWS"}},
      {"extension cuts the suffixes away",
       "TMBLER.SCR",
       "020",
       true,
       "",
       {"020LER.SCR", "TMBLER.SCR"}},
      {"language with a dot",
       "NEWS",
       "020",
       true,
       ".SPA",
       {"020SG.SPA", "NEWSG.SPA", "020SG", "NEWSG", "020S.SPA", "NEWS.SPA", "020S", "NEWS"}},
      {"language without a dot", "NEWS", "020", false, "FR", {"020SFR", "NEWSFR", "020S", "NEWS"}},
      {"security 5", "NEWS", "005", false, "", {"005S", "NEWS"}},
      {"security 1000 gives its first three digits", "NEWS", "1000", false, "", {"100S", "NEWS"}},
      {"directory kept",
       "C:\\PCB\\GEN\\NEWS",
       "020",
       true,
       "",
       {"C:\\PCB\\GEN\\020SG", "C:\\PCB\\GEN\\NEWSG", "C:\\PCB\\GEN\\020S", "C:\\PCB\\GEN\\NEWS"}},
      {"host separators",
       "/srv/bbs.1/gen/NEWS",
       "020",
       false,
       "",
       {"/srv/bbs.1/gen/020S", "/srv/bbs.1/gen/NEWS"}},
      {"dotted directory, drive only", "C:GEN.V2\\BLT", "020", false, "", {"C:GEN.V2\\BLT"}},
      {"short names keep theirs", "NEW", "020", true, "", {"NEWG", "NEW"}},
      {"a level already in the name", "020NEWS", "100", true, "", {"020NEWSG", "020NEWS"}},
      {"name part cut to 8", "VERYLONGNAME", "020", true, "", {"020YLONG", "VERYLONG"}},
  };
  for (const row& r : rows) {
    // Repeats collapse before the comparison, so a list that names one file twice still passes, as
    // long as the first appearances stand in the right order.
    EXPECT_EQ(unique_in_order(display_candidates(r.base, r.security, r.graphics, r.language)),
              r.tried)
        << r.name;
  }
}

// A remote caller with the output recorded text by text, no paging.
class DisplayFileTest : public ::testing::Test {
 protected:
  DisplayFileTest() {
    // The clock must be set before the logon minute is taken from it. Both are then noon, so none
    // of the 60 allowed minutes has been used and no time limit disturbs the output.
    set_test_time(1990, 6, 29, 12, 0);
    image_set_u16(pcbsys.image, pcbsys_logon_minute, minute_of_day());
    image_set_u16(pcbsys.image, pcbsys_minutes_allowed, 60);
    door_run.first_name = "JOHN";
    // A bare file name, so that the log lands beside the test files and can be read back through
    // dir.
    file_names.caller_log = "CALLER.LOG";
  }
  // The caller's output as one string, for tests where the split into pieces does not matter.
  // Tests that check the pieces compare out.sent instead.
  std::string joined() const { return out.caller(); }

  // Members are built before the constructor's body runs, so the settings made there come on top
  // of whatever these two set up.
  output_fixture out;
  scratch_dir dir;
};

TEST_F(DisplayFileTest, ChoosesTheFirstVariantThatExists) {
  struct row {
    const char* name;
    std::vector<std::string> files;
    uint16_t security;
    bool graphics;
    const char* language;
    const char* base;
    const char* shown;  // nullptr: nothing at all
  };
  // Several rows put a tempting file beside the right one. With 100S and NEWS on disk, a caller at
  // level 20 must get NEWS, since only 020S and NEWS are candidates. The GEN row asks with a
  // backslash and expects the file found under the host's own separator.
  const std::vector<row> rows = {
      {"security and graphics", {"020SG", "NEWSG", "020S", "NEWS"}, 20, true, "", "NEWS", "020SG"},
      {"graphics before security", {"NEWSG", "020S", "NEWS"}, 20, true, "", "NEWS", "NEWSG"},
      {"security without graphics",
       {"020SG", "NEWSG", "020S", "NEWS"},
       20,
       false,
       "",
       "NEWS",
       "020S"},
      {"another level's file is not shown", {"100S", "NEWS"}, 20, false, "", "NEWS", "NEWS"},
      {"opening screen", {"020LER.SCR", "TMBLER.SCR"}, 20, true, "", "TMBLER.SCR", "020LER.SCR"},
      {"language variant", {"NEWS.SPA", "NEWS"}, 20, false, ".SPA", "NEWS", "NEWS.SPA"},
      {"in a directory", {"GEN/020S", "NEWS"}, 20, false, "", "GEN\\NEWS", "GEN/020S"},
      {"missing file", {"OTHER"}, 20, true, "", "NEWS", nullptr},
      {"empty name", {"NEWS"}, 20, true, "", "", nullptr},
  };
  for (const row& r : rows) {
    // A new directory for each row, since a variant left over from an earlier row could be chosen
    // in place of the expected one.
    scratch_dir fresh;
    std::filesystem::create_directory("GEN");
    // Each file contains its own name, so the text received proves which variant was opened.
    for (const std::string& f : r.files) write_file(f, "FILE:" + f);
    out.sent.clear();
    user.security_level = r.security;
    pcbsys.graphics_mode = r.graphics;
    pcbsys.language = r.language;
    display_file(r.base);
    // When no variant exists, or the name is empty, not even the reset sequence may go out,
    // although graphics are on in both rows.
    if (r.shown == nullptr) {
      EXPECT_EQ(joined(), "") << r.name;
    } else {
      EXPECT_EQ(joined(), (r.graphics ? plain : "") + "FILE:" + r.shown) << r.name;
    }
  }
}

TEST_F(DisplayFileTest, WhatTheCallerReceives) {
  struct row {
    const char* name;
    std::string file;
    bool graphics;
    uint8_t mode;
    std::vector<std::string> sent;
  };
  const std::string a200(200, 'a');
  std::string words;  // 200 characters, a space at every eighth
  while (words.size() < 200) words += "abcdefg ";
  const std::vector<row> rows = {
      {"last line without a line end", "one\r\ntwo", false, 1, {"one", "\r", "\n", "two"}},
      {"bare LF ends a line too", "one\ntwo\r\n", false, 1, {"one", "\r", "\n", "two", "\r", "\n"}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", false, 1, {"one", "\r", "\n", "tw"}},
      {"colour code converted as read",
       "@X0Chi\r\n",
       true,
       1,
       {plain, "\x1b[0;1;31mhi", "\r", "\n"}},
      {"colour code removed without graphics", "@X0Chi\r\n", false, 1, {"hi", "\r", "\n"}},
      {"invalid colour code removed", "a@X0cb", true, 1, {plain, "ab"}},
      {"macros expanded", "hi $FIRST$", false, 1, {"hi JOHN"}},
      {"$NOMACS$ switches macros off and on, its line end shown",
       "$FIRST$\r\n$NOMACS$\r\n$FIRST$\r\n$NOMACS$\r\n$FIRST$",
       false,
       1,
       {"JOHN", "\r", "\n", "\r", "\n", "$FIRST$", "\r", "\n", "\r", "\n", "JOHN"}},
      {"200 characters: a piece of 129, then the rest",
       a200 + "\r\n",
       false,
       1,
       {a200.substr(0, 129), a200.substr(129), "\r", "\n"}},
      {"a space after 80 characters sends the piece",
       std::string(85, 'w') + " rest\r\n",
       false,
       1,
       {std::string(85, 'w') + " ", "rest", "\r", "\n"}},
      {"the first space after 80 characters sends each piece",
       words + "\r\n",
       false,
       1,
       {words.substr(0, 88), words.substr(88, 88), words.substr(176), "\r", "\n"}},
      {"colour code deep in a long line",
       std::string(13, 'x') + "@X0C" + std::string(70, 'y') + "\r\n",
       true,
       1,
       {plain, std::string(13, 'x') + "\x1b[0;1;31m" + std::string(70, 'y'), "\r", "\n"}},
      {"binary bytes pass",
       std::string("\x01\x7f\xff\x00z", 5),
       false,
       1,
       {std::string("\x01\x7f\xff\x00z", 5)}},
      {"sign-off mode: ';' shown as a space, macros always on",
       ";hi $FIRST$\r\n$NOMACS$\r\n;$FIRST$\r\n",
       false,
       2,
       {" hi JOHN", "\r", "\n", "$NOMACS$", "\r", "\n", " JOHN", "\r", "\n"}},
  };
  for (const row& r : rows) {
    write_file("SHOW.TXT", r.file);
    goto_xy(1, 1);  // far from the bottom rows, where emit splits texts
    out.sent.clear();
    pcbsys.graphics_mode = r.graphics;
    DISPLAY_FILE("SHOW.TXT", r.mode);
    EXPECT_EQ(out.sent, r.sent) << r.name;
  }
}

TEST_F(DisplayFileTest, LinesOfThousandsOfCharactersGoOutWhole) {
  std::string line;
  // The 90 characters from '!' (33) to 'z' (122) repeat without a space, so no piece can end early
  // at one. '@' is followed by 'A' each time, so no @X colour code arises either.
  for (int i = 0; i < 5000; ++i) line += static_cast<char>('!' + i % 90);
  // The two copies form one line of 10000 characters with no line end, closed only by Ctrl-Z.
  write_file("LONG.TXT", line + line + "\x1A");
  display_file("LONG.TXT");
  // The first check bounds the size of the pieces, the second shows that nothing is lost or
  // doubled where they join.
  for (const std::string& piece : out.sent) EXPECT_LE(piece.size(), 129u);
  EXPECT_EQ(joined(), line + line);
}

// Without pauses nothing stops a listing but the caller: a file of more
// lines than the normal count's band reaches the caller whole.
TEST_F(DisplayFileTest, LongListingWithoutPausesIsShownToTheEnd) {
  struct row {
    const char* name;
    uint8_t page_length;
    bool no_pause;
  };
  // Either setting must be enough by itself: the second row has a page length that would otherwise
  // pause, and only the flag prevents it.
  const row rows[] = {
      {"page length of 5 or less", 5, false},
      {"no-pause mode", 23, true},
  };
  std::string text;
  for (int i = 1; i <= 1500; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file("LONG.TXT", text);
  for (const row& r : rows) {
    out.sent.clear();
    // The count carries over from one display to the next, so each row starts it again at 1.
    output.line_count = 1;
    user.image[user_page_length] = r.page_length;
    door_run.no_pause_mode = r.no_pause;
    display_file("LONG.TXT");
    const std::string got = joined();
    // Comparing inside EXPECT_TRUE keeps a failure short: it prints the two sizes instead of
    // thousands of bytes.
    EXPECT_TRUE(got == text) << r.name << ": " << got.size() << " of " << text.size() << " bytes";
    // Counting 1500 line ends from 1 would give 1501. The expected 999 shows that the count does
    // not simply grow with the listing.
    EXPECT_EQ(output.line_count, 999) << r.name;
  }
}

TEST_F(DisplayFileTest, ClearScreenLinesStartThePageAgain) {
  struct row {
    const char* name;
    std::string first_line;
    int16_t line_count;  // after the file's two lines
  };
  // The count starts at 17 and the file has two lines, so 19 means that nothing was cleared and 2
  // that only the file's own lines count. The restore-cursor code clears only when more text
  // follows it: with "ab" behind it the line qualifies, alone it does not.
  const std::vector<row> rows = {
      {"erase screen", "\x1b[2Jtop", 2},
      {"restore cursor", "\x1b[uab", 2},
      {"@CLS@", "@CLS@top", 2},
      {"cursor position is no clear", "\x1b[1;1Htop", 19},
      {"too short to count", "\x1b[u", 19},
  };
  for (const row& r : rows) {
    write_file("CLS.TXT", r.first_line + "\r\nnext\r\n");
    output.line_count = 17;
    display_file("CLS.TXT");
    EXPECT_EQ(output.line_count, r.line_count) << r.name;
  }
}

TEST_F(DisplayFileTest, TooLittleMemoryForABufferIsLogged) {
  setenv("OSTMEM", "1", 1);
  host_reset_memory_budget();
  void* all = nullptr;
  // Taking this block first uses up the small budget, so that the display's own request for a
  // buffer fails.
  dos_getmem(all, 1024);
  write_file("NEWS", "text\r\n");
  display_file("NEWS");
  // The block is given back and the limit removed here, so that later tests in the same process do
  // not run short of memory.
  dos_freemem(all);
  unsetenv("OSTMEM");
  host_reset_memory_budget();
  EXPECT_EQ(joined(), "Can't allocate DISPLAY_FILE buffer!\r\n");  // and not the text
  // The log entry has six spaces of indent that the caller's copy lacks.
  EXPECT_EQ(dir.read_file("CALLER.LOG"),
            log_file_line("      Can't allocate DISPLAY_FILE buffer!"));
}

// Paging and the translation's request need a caller who answers.
class DisplayFilePaging : public key_script::door_at_prompt {};

TEST_F(DisplayFilePaging, NoAtMoreEndsTheFileAndTheListing) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file("LIST.TXT", text);
  // The answer is queued before the display starts, so the prompt finds it waiting.
  input.type_ahead = "N\r";
  display_file("LIST.TXT");
  const std::string got = sent();
  EXPECT_NE(got.find("line 23\r\n"), std::string::npos);
  EXPECT_EQ(got.find("line 24"), std::string::npos);
  EXPECT_NE(got.find("More:"), std::string::npos);
  // The prompt line is blanked, then one more line end and nothing else.
  const std::string tail = "\r\x1b[K" + plain + "\r\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
  EXPECT_EQ(output.line_count, line_count_stopped + 1);  // that last line end

  clear_sent();
  // Nothing resets the output state in between, so the refusal still holds and the next display
  // sends nothing at all.
  display_file("LIST.TXT");
  EXPECT_EQ(sent(), "");
}

TEST_F(DisplayFilePaging, DispMacfile) {
  struct row {
    const char* name;
    const char* request;
    uint16_t security;
    const char* typed;  // the Enter of the pause after a refusal
    bool shown;
    std::vector<std::string> log;  // the caller log's entries, without indent or fill
  };
  // The list asks for level 20 on *.TXT, so 20 is just enough and 19 just too low. The missing
  // file is requested at level 100, which rules out the level as the reason for its rejection.
  const std::vector<row> rows = {
      {"missing file", "NOFILE.TXT", 100, "", false, {"Rejected DISP request: NOFILE.TXT"}},
      {"allowed", "BULLET.TXT", 20, "", true, {}},
      {"refused by the list",
       "BULLET.TXT",
       19,
       "\r",
       false,
       {"Insufficient Download Security for (*.TXT)", "Rejected DISP request: BULLET.TXT"}},
  };
  for (const row& r : rows) {
    // Clears what the previous row left behind, which is why the list path, level and typed keys
    // are set again below it.
    reset_states();
    write_file("BULLET.TXT", "the bulletin\r\n");
    write_file("FSEC.LST", ",*.TXT,20,\r\n");
    pcbsetup.security_list_path = "FSEC.LST";
    user.security_level = r.security;
    input.type_ahead = r.typed;
    DISP_MACFILE(r.request);
    const std::string got = sent();
    // The request is echoed first whatever the verdict, so this head is expected in the refused
    // rows too.
    const std::string head = std::string(" [DISP_MACFILE: ") + r.request + "] \r\n";
    EXPECT_EQ(got.substr(0, head.size()), head) << r.name;
    EXPECT_EQ(got.find("the bulletin") != std::string::npos, r.shown) << r.name;
    std::string expected_log;
    for (const std::string& entry : r.log) expected_log += log_file_line("      " + entry);
    EXPECT_EQ(caller_log(), expected_log) << r.name;
    // An Enter left in the queue would mean that the pause after the refusal never read it.
    EXPECT_EQ(input.type_ahead, "") << r.name;
  }
}

}  // namespace
