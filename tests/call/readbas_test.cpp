/*
 * Exercises the sequential reader behind openfile by feeding it small CR LF files and comparing
 * what comes back as flags, numbers, trimmed values, raw lines and comma fields. The position,
 * buffer and comment character live in the global readbas state, so within a test each read
 * continues where the previous one stopped and the order of the expectations matters. The table
 * tests reopen the file for every row. Later tests cover reading past the end, overlong lines,
 * failed opens and an open while another file is still in use.
 */
#include "call/readbas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "call/caller_log.h"
#include "state/file_names.h"
#include "platform/host.h"
#include "state/input_state.h"
#include "tests/support/scratch_dir.h"

namespace {

class ReadbasTest : public ::testing::Test {
 protected:
  void SetUp() override { readbas.comment_char = '#'; }
  void TearDown() override {
    // Close before the reset below: overwriting the state first would lose the buffer pointer it
    // holds. Table tests have already closed their file by now, so closefile must also cope with
    // nothing being open.
    closefile();
    readbas = readbas_state{};
  }

  // Opens a file holding `text` as SETUP.DAT.
  void open_text(const std::string& text) {
    scratch.write_file("SETUP.DAT", text);
    // A failed ASSERT leaves only this helper, not the calling test, whose reads would then run
    // with no file open.
    ASSERT_TRUE(openfile("SETUP.DAT"));
  }

  // Destroyed after TearDown, so the file in it has been closed by then.
  scratch_dir scratch;
};

TEST_F(ReadbasTest, Flags) {
  struct row {
    const char* name;
    const char* line;
    bool expected;
  };
  // Case and position both count: "Yes" passes but "y" does not, and a blank before -1 makes it
  // false, although readbas_number accepts leading blanks.
  const row rows[] = {
      {"minus one", "-1", true},   {"capital Y", "Y", true},
      {"word Yes", "Yes", true},   {"zero", "0", false},
      {"lower-case y", "y", false}, {"-1 after a blank", " -1", false},
      {"empty line", "", false},
  };
  for (const row& r : rows) {
    open_text(std::string(r.line) + "\r\n");
    EXPECT_EQ(readbas_flag(), r.expected) << r.name;
    closefile();
  }
}

TEST_F(ReadbasTest, Numbers) {
  struct row {
    const char* name;
    const char* line;
    int16_t expected;
  };
  // A bad number gives 0 instead of a partial or wrapped value. Only 9 characters are examined:
  // five blanks and 1234 fill them, so the x after them does no harm, while 12345678901 is cut to
  // 123456789, still too large for int16_t.
  const row rows[] = {
      {"leading blanks", "  25", 25},
      {"number and a word", "25 minutes", 0},
      {"empty line", "", 0},
      {"lowest", "-32768", -32768},
      {"one past the highest", "32768", 0},
      {"plus sign", "+7", 7},
      {"only the first 9 characters count", "12345678901", 0},
      {"digits after the 9th are not looked at", "     1234x", 1234},
      {"control character", "12\x01", 0},
  };
  for (const row& r : rows) {
    open_text(std::string(r.line) + "\r\n");
    EXPECT_EQ(readbas_number(), r.expected) << r.name;
    closefile();
  }
}

TEST_F(ReadbasTest, ValuesAndRawTexts) {
  struct row {
    const char* name;
    const char* line;
    std::function<std::string()> read;
    const char* expected;
  };
  // The size argument is one more than the characters kept, so 8 turns 04:30:00 into 04:30:0.
  // Blanks at the end are dropped only when a comment follows them.
  const row rows[] = {
      {"comment and the blanks before it go", "   C:\\PCB\\ # the system", [] { return readbas_value(256); },
       "C:\\PCB\\"},
      {"trailing blanks stay without a comment", "abc   ", [] { return readbas_value(256); }, "abc   "},
      {"comment only", "# nothing here", [] { return readbas_value(256); }, ""},
      {"leading control characters go", "\t\x01 x#y", [] { return readbas_value(256); }, "x"},
      {"value of size 8 keeps 7", "04:30:00 # at night", [] { return readbas_value(8); }, "04:30:0"},
      {"raw keeps leading blanks and comments", "  a # b", [] { return readbas_line(256); }, "  a # b"},
      {"raw of size 5 keeps 4", ".ZIPX", [] { return readbas_line(5); }, ".ZIP"},
      {"binary bytes pass", "A\xFF\x00\x7F", [] { return readbas_line(256); }, "A\xFF"},
  };
  for (const row& r : rows) {
    open_text(std::string(r.line) + "\r\n");
    EXPECT_EQ(r.read(), r.expected) << r.name;
    closefile();
  }
  // Needs explicit lengths, since a plain C string would end at the NUL: 5 bytes go in with CR LF,
  // 3 come back.
  open_text(std::string("A\0B\r\n", 5));
  EXPECT_EQ(readbas_line(256), std::string("A\0B", 3)) << "a NUL inside a line";
}

TEST_F(ReadbasTest, SemicolonCommentAfterTheTranslationTable) {
  // Replaces the '#' from SetUp, which then becomes ordinary text, as the second line shows.
  readbas.comment_char = ';';
  open_text("C:\\DOORS ; where\r\nx # y\r\n");
  EXPECT_EQ(readbas_value(256), "C:\\DOORS");
  EXPECT_EQ(readbas_value(256), "x # y");
}

TEST_F(ReadbasTest, EveryReadPastTheEndGivesTheEndOfFileValue) {
  open_text("-1\r\n25");
  EXPECT_TRUE(readbas_flag());
  EXPECT_FALSE(readbas_eof());
  EXPECT_EQ(readbas_number(), 25);  // a last line without CR LF
  EXPECT_TRUE(readbas_eof());
  EXPECT_EQ(readbas_line(256), "\x1A");
  EXPECT_EQ(readbas_value(256), "\x1A");
  EXPECT_FALSE(readbas_flag());
  EXPECT_EQ(readbas_number(), 0);
  // Starts non-empty to prove that a read past the end overwrites the target.
  std::string text = "old";
  readbas_text(text);
  EXPECT_EQ(text, "\x1A");
  EXPECT_EQ(readbas_field(20), "\x1A");
}

TEST_F(ReadbasTest, ALongLineIsConsumedWhole) {
  // Of the 1000 characters 255 are kept; the other 745 must be discarded, or they would be read as
  // the next line.
  open_text(std::string(1000, 'x') + "\r\n-1\r\n");
  EXPECT_EQ(readbas_line(256), std::string(255, 'x'));
  EXPECT_TRUE(readbas_flag()) << "the next read starts at the next line";
}

TEST_F(ReadbasTest, SkipLeavesTheLastValueInAnswerWord) {
  open_text("first\r\n  second # remark\r\nthird\r\n");
  readbas_skip(2);
  EXPECT_EQ(input.answer_word, "second");
  EXPECT_EQ(readbas_line(256), "third");
}

TEST_F(ReadbasTest, CommaFields) {
  // The comment line yields no field. A directory field loses its closing backslash and is
  // upper-cased, and the end of a line ends a field just as a comma does.
  open_text("# file-security list\r\nC:\\PCB\\FILES\\,*.zip, 20, extra\r\nABCDE,x\r\n");
  EXPECT_EQ(readbas_dir_field(), "C:\\PCB\\FILES");
  EXPECT_EQ(readbas_dir_field(), "*.ZIP");
  EXPECT_EQ(readbas_number_field(), 20);
  EXPECT_EQ(readbas_dir_field(), "EXTRA");
  // A field longer than its maximum keeps replacing its last character.
  EXPECT_EQ(readbas_field(3), "ABE");
  EXPECT_EQ(readbas_field(3), "x");
  EXPECT_EQ(readbas_field(3), "\x1A");
}

TEST_F(ReadbasTest, OpenFailuresHoldNoBuffer) {
  EXPECT_FALSE(openfile(""));
  EXPECT_FALSE(openfile("MISSING.DAT"));
  EXPECT_EQ(readbas.buffer, nullptr);
  // With no file open the reader reports end of file, so a loop that runs until readbas_eof stops
  // at once.
  EXPECT_TRUE(readbas_eof());
}

TEST_F(ReadbasTest, ASecondOpenIsLoggedAndClosesTheFirstFile) {
  uint32_t room = host_block_largest();
  file_names.caller_log = "CALLER";
  scratch.write_file("A.DAT", "from a\r\n");
  scratch.write_file("B.DAT", "from b\r\n");
  ASSERT_TRUE(openfile("A.DAT"));
  ASSERT_TRUE(openfile("B.DAT"));
  file_names = file_names_state{};
  EXPECT_EQ(readbas.name, "B.DAT");
  EXPECT_EQ(readbas_line(256), "from b");
  closefile();
  EXPECT_EQ(host_block_largest(), room) << "no read buffer is left behind";
  EXPECT_EQ(scratch.read_file("CALLER"), log_file_line("      ?READBAS: openfile B.DAT during A.DAT!"));
}

}  // namespace
