// The text-file driver: when text reaches the disk, appending at a Ctrl-Z
// mark, the I/O results callers stop on, and both line readers.
#include "files/text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/dos_file.h"
#include "platform/host.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string screen;
void capture(std::string_view text) { screen += text; }

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_file_init();
    screen.clear();
    host_set_local_screen_writer(capture);
    host_set_test_clock(1'000'000'000'000);
  }
  void TearDown() override {
    host_fail_next(host_op::read, 0, 0);
    host_fail_next(host_op::write, 0, 0);
    host_set_local_screen_writer(nullptr);
    host_set_test_clock(std::nullopt);
  }
  // Every line fast_read_line gives until the end-of-file value.
  std::vector<std::string> fast_lines(std::string_view name, std::size_t count) {
    text_file f;
    assign_text(f, name);
    EXPECT_EQ(text_reset(f), 0);
    std::vector<std::string> lines;
    std::string line;
    for (int guard = 0; guard < 100; ++guard) {
      fast_read_line(f, line, count);
      if (line == "\x1a") break;
      lines.push_back(line);
    }
    text_close(f);
    return lines;
  }

  scratch_dir dir_;
};

TEST_F(TextFileTest, TextReachesDiskWhenBufferFillsOrAtClose) {
  text_file f;
  assign_text(f, "LOG.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  const std::string twenty(20, 'x');
  for (int i = 0; i < 3; ++i) text_write_line(f, twenty);
  EXPECT_EQ(dir_.read_file("LOG.TXT"), "");  // 66 bytes: buffer not full

  for (int i = 0; i < 3; ++i) text_write_line(f, twenty);
  EXPECT_EQ(dir_.read_file("LOG.TXT").size(), 128u);
  EXPECT_EQ(text_flush(f), 0);
  EXPECT_EQ(dir_.read_file("LOG.TXT").size(), 128u);  // flush writes nothing

  EXPECT_EQ(text_close(f), 0);
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += twenty + "\r\n";
  EXPECT_EQ(dir_.read_file("LOG.TXT"), expected);
}

TEST_F(TextFileTest, CallerBufferHoldsMoreBeforeWriting) {
  std::vector<uint8_t> big(512);
  text_file f;
  assign_text(f, "BIG.TXT");
  text_set_buffer(f, big.data(), static_cast<uint16_t>(big.size()));
  ASSERT_EQ(text_rewrite(f), 0);
  text_write(f, std::string(300, 'y'));
  EXPECT_EQ(dir_.read_file("BIG.TXT"), "");
  text_write(f, std::string(300, 'z'));
  EXPECT_EQ(dir_.read_file("BIG.TXT").size(), 512u);
  text_close(f);
  EXPECT_EQ(dir_.read_file("BIG.TXT"), std::string(300, 'y') + std::string(300, 'z'));
}

TEST_F(TextFileTest, AppendAndRewrite) {
  struct row {
    const char* name;
    const char* before;  // nullptr: no file
    std::size_t before_size;
    bool append;
    std::string expected;
  };
  const row rows[] = {
      {"append over the mark", "AB\x1a", 3, true, "ABX"},
      {"append without a mark", "AB", 2, true, "ABX"},
      {"append creates", nullptr, 0, true, "X"},
      {"rewrite empties", "old text", 8, false, "X"},
      {"rewrite creates", nullptr, 0, false, "X"},
  };
  for (const row& r : rows) {
    std::filesystem::remove(dir_.path() / "W.TXT");
    if (r.before) dir_.write_file("W.TXT", std::string_view(r.before, r.before_size));
    text_file f;
    assign_text(f, "W.TXT");
    EXPECT_EQ(r.append ? text_append(f) : text_rewrite(f), 0) << r.name;
    text_write(f, "X");
    text_close(f);
    EXPECT_EQ(dir_.read_file("W.TXT"), r.expected) << r.name;
  }
  EXPECT_EQ(screen, "");
}

// An append holds the file locked against other appenders from the open
// to the close, so that its text stays together; it goes to the end of
// the file even when another node wrote there meanwhile; and creating a
// missing file never empties one that another node has just made.
TEST_F(TextFileTest, AppendsOfTwoNodesKeepEveryLine) {
  text_file f;
  assign_text(f, "CALLER");
  ASSERT_EQ(text_append(f), 0);
  EXPECT_TRUE(f.created);
  int other = host_open_or_create("CALLER", nullptr);
  ASSERT_GE(other, 0);
  EXPECT_EQ(host_lock(other, true, 0), -1) << "locked from open to close";
  ASSERT_EQ(host_write(other, "B\r\n", 3), 3);  // a writer that takes no lock
  (void)text_write_line(f, "A");
  ASSERT_EQ(text_close(f), 0);
  EXPECT_EQ(host_lock(other, true, 0), 0) << "released at close";
  host_close(other);
  EXPECT_EQ(dir_.read_file("CALLER"), "B\r\nA\r\n");

  ASSERT_EQ(text_append(f), 0);
  EXPECT_FALSE(f.created);
  (void)text_write_line(f, "C");
  ASSERT_EQ(text_close(f), 0);
  EXPECT_EQ(dir_.read_file("CALLER"), "B\r\nA\r\nC\r\n");
  EXPECT_EQ(screen, "");
}

// A line appended is there whole or not at all: a write that stops
// half-way (the disk full, here a file-size limit a few bytes past the
// end) is cut back out at close, and the file keeps what it held.
TEST_F(TextFileTest, AnAppendThatFailsHalfWayIsCutBackOut) {
  const std::string old_text = std::string(99, 'o') + "\n";
  const std::string line(62, 'L');
  struct row {
    const char* name;
    rlim_t limit;  // bytes the file may reach; RLIM_INFINITY: no limit
    bool appended;
  };
  const row rows[] = {{"room for the line", RLIM_INFINITY, true},
                      {"room for 20 bytes of it", 120, false},
                      {"no room at all", 100, false}};
  for (const row& r : rows) {
    dir_.write_file("LOG", old_text);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = r.limit;
    auto* old_handler = signal(SIGXFSZ, SIG_IGN);  // the write fails instead (EFBIG)
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    text_file f;
    assign_text(f, "LOG");
    ASSERT_EQ(text_append(f), 0) << r.name;
    (void)text_write_line(f, line);
    (void)text_close(f);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(f.write_failed, !r.appended) << r.name;
    EXPECT_EQ(dir_.read_file("LOG"), r.appended ? old_text + line + "\r\n" : old_text) << r.name;
  }
}

TEST_F(TextFileTest, IoResultsOfFailures) {
  text_file f;
  assign_text(f, "MISSING.TXT");
  EXPECT_EQ(text_reset(f), 2);  // missing: no report
  EXPECT_EQ(screen, "");
  EXPECT_EQ(text_write(f, "x"), text_result_not_open);
  EXPECT_EQ(text_close(f), text_result_not_open);

  assign_text(f, "NODIR\\A.TXT");
  EXPECT_EQ(text_rewrite(f), 65535);  // reported by the file layer
  EXPECT_NE(screen.find("DIR NOT FOUND"), std::string::npos);

  dir_.write_file("IN.TXT", "line\r\n");
  assign_text(f, "IN.TXT");
  ASSERT_EQ(text_reset(f), 0);
  EXPECT_EQ(text_write(f, "x"), text_result_not_output);
  text_close(f);
  ASSERT_EQ(text_append(f), 0);
  EXPECT_TRUE(text_eof(f));
  EXPECT_EQ(f.io_result, text_result_not_input);
  text_close(f);
}

TEST_F(TextFileTest, LostWriteIsReportedAndKeptAsTheIoResult) {
  text_file f;
  assign_text(f, "LOST.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  EXPECT_EQ(text_write(f, "first block"), 0);
  host_fail_next(host_op::write, 1, dos_error_access_denied);
  EXPECT_EQ(text_close(f), text_result_write_error);
  EXPECT_TRUE(f.write_failed);
  EXPECT_NE(screen.find("during [WRITE]"), std::string::npos);
  EXPECT_EQ(dir_.read_file("LOST.TXT"), "");
}

TEST_F(TextFileTest, ReadLineAndEof) {
  dir_.write_file("R.TXT", std::string("one\r\nt\0o\nthree\rfour\x1agone", 24));
  text_file f;
  assign_text(f, "R.TXT");
  ASSERT_EQ(text_reset(f), 0);
  std::vector<std::string> lines;
  while (!text_eof(f)) lines.push_back(text_read_line(f));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", std::string("t\0o", 3), "three", "four"}));
  EXPECT_EQ(text_read_char(f), text_eof_char);
  text_close(f);

  dir_.write_file("LONG.TXT", std::string(300, 'a') + "\r\nnext\r\n");
  assign_text(f, "LONG.TXT");
  ASSERT_EQ(text_reset(f), 0);
  EXPECT_EQ(text_read_line(f), std::string(255, 'a'));  // rest skipped
  EXPECT_EQ(text_read_line(f), "next");
  EXPECT_TRUE(text_eof(f));
  text_close(f);

  // A failed read ends the text and leaves the disk read error behind.
  assign_text(f, "R.TXT");
  ASSERT_EQ(text_reset(f), 0);
  host_fail_next(host_op::read, 1, dos_error_general);
  EXPECT_EQ(text_read_line(f), "");
  EXPECT_EQ(f.io_result, text_result_read_error);
  text_close(f);
}

TEST_F(TextFileTest, FastReadLine) {
  const std::string z(1, text_eof_char);
  struct row {
    const char* name;
    std::string bytes;
    std::size_t count;
    std::vector<std::string> expected;
  };
  // A line longer than count-1 comes back in pieces, nothing lost.
  const row rows[] = {
      {"CR LF lines", "AB\r\nCD", 256, {"AB", "CD"}},
      {"empty file", "", 256, {}},
      {"leading CRs", "\r\rA\n", 256, {"A"}},
      {"empty lines kept", "\r\n\r\nA\r\n", 256, {"", "", "A"}},
      {"Ctrl-Z ends the text", "A\r\n" + z + "B", 256, {"A"}},
      {"Ctrl-Z ends a line", "AB" + z + "CD\r\n", 256, {"AB", "CD"}},
      {"exactly count-1", "abcd\r\nef", 5, {"abcd", "ef"}},
      {"longer line in pieces", "abcdefghij\r\nk", 5, {"abcd", "efgh", "ij", "k"}},
      {"line across refills", std::string(200, 'q') + "\nz", 256,
       {std::string(200, 'q'), "z"}},
  };
  for (const row& r : rows) {
    dir_.write_file("F.TXT", r.bytes);
    EXPECT_EQ(fast_lines("F.TXT", r.count), r.expected) << r.name;
  }
}

// Every reader stops at a line longer than the budget, without reading
// past it, and names the line; a huge file without a line end is such a
// line (a device that never ends is refused at its open).
TEST_F(TextFileTest, EveryReaderStopsAtALinePastTheBudget) {
  const std::string full(text_line_budget, 'a');
  dir_.write_file("LONG.TXT", "one\r\n" + full + "\r\n" + full + "b\r\nafter\r\n");
  dir_.write_file("ZERO", "");
  std::filesystem::resize_file(dir_.path() / "ZERO", std::uintmax_t{1} << 30);  // sparse NULs
  using reader = void (*)(text_file&);
  struct row {
    const char* name;
    reader read;
  };
  const row rows[] = {
      {"text_read_line", [](text_file& f) { (void)text_read_line(f); }},
      {"fast_read_line", [](text_file& f) {
         std::string line;
         fast_read_line(f, line, SIZE_MAX);
       }},
      {"text_read_char", [](text_file& f) { (void)text_read_char(f); }},
  };
  struct file_row {
    const char* name;
    uint32_t line;
  };
  for (const file_row& file : {file_row{"LONG.TXT", 3}, file_row{"ZERO", 1}}) {
    for (const row& r : rows) {
      text_file f;
      assign_text(f, file.name);
      ASSERT_EQ(text_reset(f), 0);
      for (int guard = 0; guard < 300000 && !text_eof(f); ++guard) r.read(f);
      EXPECT_TRUE(f.overlong) << r.name << " " << file.name;
      EXPECT_EQ(f.line_number, file.line) << r.name << " " << file.name;
      EXPECT_EQ(f.column, text_line_budget) << r.name << " " << file.name;
      text_close(f);
    }
  }
}

// A caller gone past the reads' grace: no more refills, and the file says
// that it was cut short rather than ended.
TEST_F(TextFileTest, ReadsStopForACallerGone) {
  dir_.write_file("R.TXT", std::string(1000, 'x') + "\r\n");
  text_file f;
  assign_text(f, "R.TXT");
  ASSERT_EQ(text_reset(f), 0);
  dos_set_drop_check([] { return true; });
  dos_file.drop_grace_ms = 0;
  EXPECT_EQ(text_read_line(f), "");
  EXPECT_TRUE(text_eof(f));
  EXPECT_TRUE(f.cut);
  EXPECT_FALSE(f.overlong);
  dos_set_drop_check(nullptr);
  text_close(f);
}

TEST_F(TextFileTest, FastReadLineFailedReadIsEndOfFileWithoutReport) {
  dir_.write_file("F.TXT", "AB\r\n");
  text_file f;
  assign_text(f, "F.TXT");
  ASSERT_EQ(text_reset(f), 0);
  host_fail_next(host_op::read, 1, dos_error_access_denied);
  std::string line;
  fast_read_line(f, line, 256);
  EXPECT_EQ(line, "\x1a");
  EXPECT_EQ(screen, "");
  text_close(f);
}

}  // namespace
