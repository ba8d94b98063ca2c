// Buffered record files: the buffer limit, scans, stepping back to
// overwrite, appending, the backward read-ahead at the end of the file, and
// what reaches the disk with and without a close.
#include "files/recfile.h"

#include <gtest/gtest.h>

#include <string>

#include "files/dos_file.h"
#include "platform/host.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks a record file that keeps a run of fixed-size records in memory, by comparing what callers
// read and write with the bytes that are on disk. Reads, writes and seeks move a record position,
// and the disk is touched when the buffer has to be refilled or emptied. Success or failure is
// kept in one state shared by the record files, so a test asks recfile_failed() straight after the
// call it means. Armed host faults show whether a step went to the disk at all.
constexpr uint16_t rec_size = 36;

std::string screen;
void capture(std::string_view text) { screen += text; }

std::string record(char c) { return std::string(rec_size, c); }
// Record i is filled with the letter 'A' + i, so one character is enough to tell which record was
// read; 12 records run from A to L.
std::string records(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += record(static_cast<char>('A' + i));
  return out;
}

class RecfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_file_init();
    // The failure state is global, so a failure left by the previous test has to be cleared.
    recfile_globals = recfile_state{};
    screen.clear();
    host_set_local_screen_writer(capture);
    host_set_test_clock(1'000'000'000'000);
  }
  void TearDown() override {
    // Many tests have closed the file already; closing it again does no harm.
    recfile_close(file_);
    // A fault that was armed but not used would otherwise hit the next test's disk access. A count
    // of 0 disarms it.
    host_fail_next(host_op::read, 0, 0);
    host_fail_next(host_op::write, 0, 0);
    host_set_local_screen_writer(nullptr);
    host_set_test_clock(std::nullopt);
  }
  std::string read_one() {
    // A failed read leaves the destination as it was, so the question marks show up in a
    // comparison.
    std::string out(rec_size, '?');
    recfile_read(file_, out.data());
    return out;
  }
  // Any DOS read from here on shows as a report line on the screen.
  void forbid_reads() {
    screen.clear();
    host_fail_next(host_op::read, 1, dos_error_general);
  }
  // The screen was cleared when the fault was armed, so text on it means that a read met the
  // fault. The fault is disarmed here, so each forbid_reads() needs this call before later reads
  // can work.
  bool disk_was_read() {
    bool read = !screen.empty();
    host_fail_next(host_op::read, 0, 0);
    return read;
  }

  // Declared before the record file, so it is destroyed after it.
  scratch_dir dir_;
  recfile file_;
};

TEST_F(RecfileTest, BufferStaysWithinLimit) {
  dir_.write_file("P.DAT", "");
  struct row {
    const char* name;
    uint16_t per_buffer, size, expected_per, expected_bytes;
  };
  // The buffer holds whole records within 65024 bytes: 65024 / 36 gives 1806 records, or 65016
  // bytes. At least one record is kept, even when none is asked for.
  const row rows[] = {
      {"play list", 5, 36, 5, 180},
      {"cut to 65024 / 36", 2000, 36, 1806, 65016},
      {"one record at the limit", 3, 65024, 1, 65024},
      {"none asked, one given", 0, 36, 1, 36},
  };
  for (const row& r : rows) {
    recfile_open(file_, "P.DAT", r.per_buffer, r.size);
    EXPECT_FALSE(recfile_failed()) << r.name;
    EXPECT_EQ(file_.per_buffer, r.expected_per) << r.name;
    EXPECT_EQ(file_.buffer_bytes, r.expected_bytes) << r.name;
    recfile_close(file_);
  }
}

TEST_F(RecfileTest, MissingFileFailsQuietlyAndStaysHarmless) {
  recfile_open(file_, "NONE.DAT", 5, rec_size);
  EXPECT_TRUE(recfile_failed());
  EXPECT_EQ(file_.buffer, nullptr);
  EXPECT_TRUE(recfile_eof(file_));
  std::string dest = record('d');
  recfile_read(file_, dest.data());
  EXPECT_EQ(dest, record('d'));
  // The file did not open, so this write must neither use the null buffer nor create the file.
  recfile_write(file_, dest.data());
  EXPECT_TRUE(recfile_failed());
  recfile_close(file_);
  EXPECT_FALSE(dir_.exists("NONE.DAT"));
  EXPECT_EQ(screen, "");
}

TEST_F(RecfileTest, EmptyFileScanThenWriteGivesRecordZero) {
  dir_.write_file("P.DAT", records(2));
  // An existing file is emptied, so both records written above are gone.
  create_empty_file("P.DAT");
  EXPECT_EQ(dir_.read_file("P.DAT"), "");
  recfile_open(file_, "P.DAT", 5, rec_size);
  ASSERT_FALSE(recfile_failed());
  EXPECT_TRUE(recfile_eof(file_));
  recfile_write(file_, record('n').data());
  EXPECT_FALSE(recfile_failed());
  recfile_close(file_);
  EXPECT_EQ(dir_.read_file("P.DAT"), record('n'));
}

TEST_F(RecfileTest, ScanReadsEveryRecordOneDiskReadPerBuffer) {
  dir_.write_file("P.DAT", records(12));
  recfile_open(file_, "P.DAT", 5, rec_size);
  std::string seen;
  int reads_without_disk = 0;
  while (!recfile_eof(file_)) {
    // Armed after recfile_eof, so its refills go through and only a disk read made by recfile_read
    // itself would be caught.
    forbid_reads();
    seen += read_one().substr(0, 1);
    if (!disk_was_read()) ++reads_without_disk;
  }
  EXPECT_EQ(seen, "ABCDEFGHIJKL");
  EXPECT_EQ(reads_without_disk, 12);  // eof did all the disk work
  EXPECT_EQ(recfile_position(file_), 12);
  read_one();
  EXPECT_TRUE(recfile_failed());
}

TEST_F(RecfileTest, StepBackAndOverwrite) {
  struct row {
    const char* name;
    int records_read;   // records 0 .. n-1 read, then one step back
    bool eof_between;   // recfile_eof asked (and perhaps refilled) first
  };
  // These rows place the record to overwrite at the edges of the five-record buffer. In the third,
  // recfile_eof may refill for record 5, yet record 4 must still be in memory.
  const row rows[] = {
      {"inside the first buffer", 3, false},
      {"last of the first buffer", 5, false},
      {"last of the buffer, refilled before the step", 5, true},
      {"first of the second buffer", 6, false},
      {"last record of the file", 12, true},
  };
  for (const row& r : rows) {
    dir_.write_file("P.DAT", records(12));
    recfile_open(file_, "P.DAT", 5, rec_size);
    for (int i = 0; i < r.records_read; ++i) read_one();
    if (r.eof_between) (void)recfile_eof(file_);
    // The position is that of the next record, so one less is the record just read.
    const uint16_t back = static_cast<uint16_t>(recfile_position(file_) - 1);
    forbid_reads();
    recfile_seek(file_, back);
    recfile_write(file_, record('z').data());
    EXPECT_FALSE(disk_was_read()) << r.name;
    EXPECT_FALSE(recfile_failed()) << r.name;
    recfile_close(file_);
    std::string expected = records(12);
    // The last record read has index n - 1: after 5 reads, the changed bytes start at 4 * 36 =
    // 144.
    expected.replace(static_cast<std::size_t>(r.records_read - 1) * rec_size,
                     rec_size, record('z'));
    EXPECT_EQ(dir_.read_file("P.DAT"), expected) << r.name;
  }
}

TEST_F(RecfileTest, ShortStepBackAfterSeekNeedsNoDisk) {
  dir_.write_file("P.DAT", records(12));
  recfile_open(file_, "P.DAT", 8, rec_size);  // reads back 2 records
  // Moves beyond the 12 records, so that the next seek goes backwards to a place outside the
  // buffer.
  recfile_seek(file_, 20);
  recfile_seek(file_, 6);  // backwards: the read-ahead starts at 4
  EXPECT_EQ(read_one()[0], 'G');
  forbid_reads();
  // Record 4 is the first one in the read-ahead, the furthest step back that still needs no disk.
  recfile_seek(file_, 4);
  EXPECT_EQ(read_one()[0], 'E');
  EXPECT_FALSE(disk_was_read());
}

TEST_F(RecfileTest, WritingPastTheEndAppends) {
  dir_.write_file("P.DAT", records(3));
  recfile_open(file_, "P.DAT", 5, rec_size);
  while (!recfile_eof(file_)) read_one();
  // The scan stopped at position 3, so these become records 3, 4 and 5.
  for (char c : std::string("xyz")) recfile_write(file_, record(c).data());
  recfile_close(file_);
  EXPECT_EQ(dir_.read_file("P.DAT"),
            records(3) + record('x') + record('y') + record('z'));
}

TEST_F(RecfileTest, BackwardPositioningToTheEndIsEndOfFile) {
  dir_.write_file("P.DAT", records(12));
  recfile_open(file_, "P.DAT", 5, rec_size);
  recfile_seek(file_, 20);
  // Position 12 is one past the last record, L at 11. The read-ahead finds records before it, and
  // these must not be taken for data at the position itself.
  recfile_seek(file_, 12);  // backwards, outside the buffer, at the end
  EXPECT_TRUE(recfile_eof(file_));
  std::string dest = record('d');
  recfile_read(file_, dest.data());
  EXPECT_TRUE(recfile_failed());
  EXPECT_EQ(dest, record('d'));
  // The record before is still within reach of the read-ahead.
  recfile_seek(file_, 11);
  EXPECT_EQ(read_one()[0], 'L');
}

// A crash in the middle of a write leaves a last record cut short: a scan
// sees the whole records only, and the next record written replaces it.
TEST_F(RecfileTest, ACutShortLastRecordIsNotARecord) {
  dir_.write_file("P.DAT", records(2) + std::string(20, '#'));
  recfile_open(file_, "P.DAT", 5, rec_size);
  std::string seen;
  while (!recfile_eof(file_)) seen += read_one().substr(0, 1);
  EXPECT_EQ(seen, "AB");
  // The position is 2, so the record goes to offset 72 and covers the 20 stray bytes: the file
  // grows from 92 to 108 bytes.
  recfile_write(file_, record('c').data());
  recfile_close(file_);
  EXPECT_EQ(dir_.read_file("P.DAT"), records(2) + record('c'));

  dir_.write_file("P.DAT", std::string(20, '#'));  // shorter than one record
  recfile_open(file_, "P.DAT", 5, rec_size);
  EXPECT_TRUE(recfile_eof(file_));
  read_one();
  EXPECT_TRUE(recfile_failed());
}

TEST_F(RecfileTest, OnlyCloseOrAFullBufferPutsWritesOnDisk) {
  create_empty_file("P.DAT");
  recfile_open(file_, "P.DAT", 5, rec_size);
  for (char c : std::string("abc")) recfile_write(file_, record(c).data());
  EXPECT_EQ(dir_.read_file("P.DAT"), "");  // a value dropped here loses them
  for (char c : std::string("def")) recfile_write(file_, record(c).data());
  // Five of the six records make a full buffer and are on disk as 180 bytes; f waits in memory for
  // the close.
  EXPECT_EQ(dir_.read_file("P.DAT").size(), 5u * rec_size);
  recfile_close(file_);
  EXPECT_EQ(dir_.read_file("P.DAT"), record('a') + record('b') + record('c') +
                                         record('d') + record('e') + record('f'));
  EXPECT_EQ(file_.buffer, nullptr);
}

TEST_F(RecfileTest, ShortWriteSetsFailedAndTheRunGoesOn) {
  create_empty_file("P.DAT");
  recfile_open(file_, "P.DAT", 5, rec_size);
  recfile_write(file_, record('a').data());
  host_fail_next(host_op::write, 1, dos_error_access_denied);
  recfile_flush(file_);
  EXPECT_TRUE(recfile_failed());
  EXPECT_NE(screen.find("during [WRITE]"), std::string::npos);
  // The lost record is not tried again. The position has moved on, so b becomes record 1.
  recfile_write(file_, record('b').data());
  recfile_close(file_);
  // A later success clears the failure, so a caller that asks only after the close would miss the
  // lost write.
  EXPECT_FALSE(recfile_failed());
  // Writing at offset 36 of an empty file leaves a gap, and record 0 reads back as 36 zero bytes.
  EXPECT_EQ(dir_.read_file("P.DAT"), std::string(rec_size, '\0') + record('b'));
}

}  // namespace
