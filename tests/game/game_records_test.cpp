// The game's records: the play list's 36-byte records and the once-a-day
// rule over damaged and shared files, the lock file's line, and the winner
// file's lines, with the run-time errors of their writes.
#include "game/game_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "state/door_state.h"
#include "files/dos_file.h"
#include "files/helpers.h"
#include "files/recfile.h"
#include "game/game_config.h"
#include "call/write_failure.h"
#include "platform/host.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// In milliseconds. The "14:05" and "06-29-90" expected throughout this file come from this
// instant.
constexpr int64_t june_29_1990_1405 = 646'668'300'000;  // UTC, offset pinned to 0
constexpr int64_t one_day = 86'400'000;

std::string screen;
// Here the captured text is checked as well: one test looks for a DOS error in it, another expects
// it to stay empty.
void capture(std::string_view text) { screen += text; }

// A play-list record: the length byte, then the text padded to 35.
std::string record(std::string text, int length_byte = 35) {
  // resize cuts a longer text as well as padding a shorter one, so a record always has 36 bytes.
  // The length byte is given apart from the text to allow for damaged records. The usual 35 is the
  // character '#', which is why a record in the file starts with "#".
  text.resize(35, ' ');
  return std::string(1, static_cast<char>(length_byte)) + text;
}

std::string records(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& t : texts) bytes += record(t);
  return bytes;
}

// The records depend on the clock, the configuration and the file layer's state, all process-wide,
// so every test starts with them reset and with the time held still.
class GameRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    door_run = door_run_state{};
    game_config = game_config_values{};
    game_config.winner_file = "TUMBLERS";
    recfile_globals = recfile_state{};
    dos_file_init();
    set_run_time_error_handler(nullptr);
    screen.clear();
    host_set_local_screen_writer(capture);
    // Without this the machine's time zone would shift the hour, and near midnight the date, in
    // the expected texts.
    host_set_utc_offset(0);
    host_set_test_clock(june_29_1990_1405);
  }
  void TearDown() override {
    host_set_local_screen_writer(nullptr);
    host_set_test_clock(std::nullopt);
  }
  // Writes the play list, or removes it for std::nullopt.
  void play_list(const std::optional<std::string>& bytes) {
    // An empty string still makes a file, of no bytes; a play list that is empty and one that is
    // missing are separate cases.
    if (bytes) {
      dir_.write_file("TMBLER.DAT", *bytes);
    } else {
      fs::remove("TMBLER.DAT");
    }
  }

  scratch_dir dir_;
};

TEST_F(GameRecordsTest, AFirstCallerGetsOneRecordOf36Bytes) {
  record_play("John Doe");
  // "06-29-90," is 9 characters and the name 8, so 18 blanks fill the 35. The name is stored in
  // upper case, which is why the next check finds it under another spelling.
  EXPECT_EQ(dir_.read_file("TMBLER.DAT"), "#06-29-90,JOHN DOE" + std::string(18, ' '));
  EXPECT_TRUE(played_today("john doe"));
  host_set_test_clock(june_29_1990_1405 + one_day);
  EXPECT_FALSE(played_today("John Doe"));
}

// The date and the name must both match, the name in its first 25 characters. A length byte of 12
// leaves "06-29-90,JOH" and so no match, while 40 is held to 35. The record cut to 20 bytes still
// has the whole name, which takes 18 with the length byte, but an incomplete record does not
// count.
TEST_F(GameRecordsTest, PlayedTodayReadsEveryRecord) {
  std::vector<std::string> crowd;
  for (int i = 0; i < 11; ++i) crowd.push_back("06-29-90,CALLER " + std::to_string(i));
  std::string crowd_then_john = records(crowd) + record("06-29-90,JOHN DOE");
  struct row {
    const char* name;
    std::optional<std::string> play_list;
    const char* caller;
    bool expected;
  } rows[] = {
      {"no play list", std::nullopt, "John Doe", false},
      {"an empty play list", "", "John Doe", false},
      {"played today", records({"06-29-90,JOHN DOE"}), "John Doe", true},
      {"case of a-z does not count", records({"06-29-90,john doe"}), "JOHN doe", true},
      {"played yesterday", records({"06-28-90,JOHN DOE"}), "John Doe", false},
      {"someone else today", records({"06-29-90,JANE DOE"}), "John Doe", false},
      {"behind two buffers of others", crowd_then_john, "John Doe", true},
      {"an older and a newer record for one caller", records({"06-20-90,JOHN DOE", "06-29-90,JOHN DOE"}),
       "John Doe", true},
      {"names agreeing in their first 25 characters", records({"06-29-90,ABCDEFGHIJKLMNOPQRSTUVWXY"}),
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", true},
      // Without the trim of the caller's name he would never be found.
      {"a blank as the 25th character", records({"06-29-90,ABCDEFGHIJKLMNOPQRSTUVWX"}),
       "ABCDEFGHIJKLMNOPQRSTUVWX YZ", true},
      {"a length byte of 40 reads as 35", record("06-29-90,JOHN DOE", 40), "John Doe", true},
      {"a length byte that cuts the name", record("06-29-90,JOHN DOE", 12), "John Doe", false},
      {"a last record cut short is not read",
       records({"06-29-90,JANE DOE"}) + record("06-29-90,JOHN DOE").substr(0, 20), "John Doe", false},
  };
  for (const row& r : rows) {
    play_list(r.play_list);
    EXPECT_EQ(played_today(r.caller), r.expected) << r.name;
  }
}

// Each row compares the whole file, so the neighbours of the changed record are checked too. The
// cut-short case starts with 36 + 20 = 56 bytes and ends with 72: the new record goes where the
// incomplete one began, which keeps every record on a multiple of 36.
TEST_F(GameRecordsTest, RecordPlayRewritesTheCallersRecordOrAppendsOne) {
  const std::string john_today = record("06-29-90,JOHN DOE");
  std::vector<std::string> others;
  // Enough others to put the caller's record beyond the first buffer, so its place has to be
  // reckoned from the start of the file and not of the buffer.
  for (int i = 0; i < 7; ++i) others.push_back("06-28-90,CALLER " + std::to_string(i));
  struct row {
    const char* name;
    std::optional<std::string> before;
    const char* caller;
    std::string after;
  } rows[] = {
      {"a fresh system", std::nullopt, "John Doe", john_today},
      {"an empty play list", "", "john doe", john_today},
      {"played yesterday: rewritten in place",
       records({"06-20-90,ANN", "06-28-90,JOHN DOE", "06-21-90,BOB"}), "John Doe",
       record("06-20-90,ANN") + john_today + record("06-21-90,BOB")},
      {"a new caller is appended", records({"06-20-90,ANN"}), "John Doe", record("06-20-90,ANN") + john_today},
      {"past the first buffer", records(others) + record("06-28-90,JOHN DOE"), "John Doe",
       records(others) + john_today},
      {"a last record cut short is written over",
       records({"06-20-90,ANN"}) + record("06-20-90,BOB").substr(0, 20), "John Doe",
       record("06-20-90,ANN") + john_today},
      {"two records for one caller: the first is rewritten",
       records({"06-20-90,JOHN DOE", "06-21-90,JOHN DOE"}), "John Doe", john_today + record("06-21-90,JOHN DOE")},
      {"a name of 30 characters is kept as 25", "", "Abcdefghijklmnopqrstuvwxyz1234",
       record("06-29-90,ABCDEFGHIJKLMNOPQRSTUVWXY")},
      {"a blank as the 25th character", records({"06-28-90,ABCDEFGHIJKLMNOPQRSTUVWX"}),
       "ABCDEFGHIJKLMNOPQRSTUVWX YZ", record("06-29-90,ABCDEFGHIJKLMNOPQRSTUVWX")},
      {"a length byte of 40 is mended", record("06-28-90,JOHN DOE", 40), "John Doe", john_today},
  };
  for (const row& r : rows) {
    play_list(r.before);
    record_play(r.caller);
    EXPECT_EQ(dir_.read_file("TMBLER.DAT"), r.after) << r.name;
  }
}

// A play list that exists but will not open (here a directory of that
// name): nobody has played, and nothing is written.
TEST_F(GameRecordsTest, APlayListThatWillNotOpenIsLeftAlone) {
  fs::create_directory("TMBLER.DAT");
  EXPECT_FALSE(played_today("John Doe"));
  record_play("John Doe");
  EXPECT_TRUE(fs::is_directory("TMBLER.DAT"));
  // Shows that no file was made inside the directory in place of the list.
  EXPECT_TRUE(fs::is_empty("TMBLER.DAT"));
  EXPECT_NE(screen.find(" DOS error [ACCESS DENIED] on file [TMBLER.DAT] during [OPEN]"), std::string::npos);
}

TEST_F(GameRecordsTest, TheLockFileHoldsOneLine) {
  // Longer than the new line, so a write that did not empty the file first would leave the old
  // tail behind it.
  dir_.write_file("TMBLER.LCK", "an older and longer lock file from another day\r\n");
  write_lock_file();
  EXPECT_EQ(dir_.read_file("TMBLER.LCK"), "Vault Locked at 14:05\r\n");
}

TEST_F(GameRecordsTest, TheWinnerFileStartsWithAnEmptyLineAndGrowsByOneLineAWin) {
  // Unlike the play list, the winner file keeps the name in the case it was given, as the second
  // winner in lower case shows.
  const std::string john = "@X0EJohn Doe @X0Cbroke the vault at@X0E 14:05 @X0Con @X0E06-29-90@X0C.\r\n";
  const std::string jane = "@X0Ejane doe @X0Cbroke the vault at@X0E 14:05 @X0Con @X0E06-30-90@X0C.\r\n";
  EXPECT_TRUE(append_winner_line("John Doe"));
  EXPECT_EQ(dir_.read_file("TUMBLERS"), "\r\n" + john);
  // Moves to the same time on the next day, so only the date differs between the two lines.
  host_set_test_clock(june_29_1990_1405 + one_day);
  EXPECT_TRUE(append_winner_line("jane doe"));
  EXPECT_EQ(dir_.read_file("TUMBLERS"), "\r\n" + john + jane);
}

TEST_F(GameRecordsTest, AWinnerFileEndingInCtrlZIsAppendedAtTheMark) {
  // Ctrl-Z marks the end of a DOS text file, and a line put after it would not be seen by a reader
  // that stops there. The new line therefore takes the mark's place, and no new mark is written.
  dir_.write_file("TUMBLERS", "\r\nFirst winner\r\n\x1a");
  EXPECT_TRUE(append_winner_line("John Doe"));
  EXPECT_EQ(dir_.read_file("TUMBLERS"),
            "\r\nFirst winner\r\n@X0EJohn Doe @X0Cbroke the vault at@X0E 14:05 @X0Con @X0E06-29-90@X0C.\r\n");
}

// The result is false when the line was not written because the file would have had to be made.
TEST_F(GameRecordsTest, ADroppedCallerCreatesNoWinnerFile) {
  door_run.dump_user = true;
  EXPECT_FALSE(append_winner_line("John Doe"));
  EXPECT_FALSE(dir_.exists("TUMBLERS"));
  // An existing file is still added to: only the creation waits on the drop.
  dir_.write_file("TUMBLERS", "\r\n");
  EXPECT_TRUE(append_winner_line("John Doe"));
  // Six characters: the CR LF already there and the four of the colour code that starts the new
  // line.
  EXPECT_EQ(dir_.read_file("TUMBLERS").substr(0, 6), "\r\n@X0E");
}

TEST_F(GameRecordsTest, AnEmptyWinnerFileNameKeepsNoWinnerFile) {
  game_config.winner_file = "  ";
  EXPECT_TRUE(append_winner_line("John Doe"));
  // The scratch directory is the current one and nothing has been put in it, so a single entry
  // would mean that a file was made from the blank name.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 0);
  EXPECT_EQ(screen, "");
}

// Reads `n` bytes at `offset` of a file too big to read whole.
std::string bytes_at(const std::string& name, std::uintmax_t offset, std::size_t n) {
  std::ifstream in(name, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(n, '\0');
  in.read(out.data(), static_cast<std::streamsize>(n));
  // A read past the end delivers fewer bytes; cutting to the count read makes such a result
  // unequal to the expected text, with no padding of zeros.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Record numbers past 16 bits: the 65,537th record is added after the
// others, and the first stays as it was.
TEST_F(GameRecordsTest, APlayListOf65536RecordsGrowsByOne) {
  constexpr std::uintmax_t size = 65536u * 36;
  play_list(record("06-28-90,JANE DOE"));
  fs::resize_file("TMBLER.DAT", size);  // sparse: blank records in between
  record_play("John Doe");
  // Counted from 0 the new record is number 65536, which is 0 in 16 bits. With such a number the
  // write would land on the first record and the file would not grow.
  ASSERT_EQ(fs::file_size("TMBLER.DAT"), size + 36);
  EXPECT_EQ(bytes_at("TMBLER.DAT", 0, 36), record("06-28-90,JANE DOE"));
  EXPECT_EQ(bytes_at("TMBLER.DAT", size, 36), record("06-29-90,JOHN DOE"));
  EXPECT_TRUE(played_today("John Doe"));
}

// A play list that never ends is read for the records its size allows.
TEST_F(GameRecordsTest, APlayListThatNeverEndsIsReadForItsSize) {
  // Reads from this device succeed without end, so a scan that waited for the end of the file
  // would never return. That both calls come back at all is the main point here.
  fs::create_symlink("/dev/zero", "TMBLER.DAT");
  EXPECT_FALSE(played_today("John Doe"));
  record_play("John Doe");
  EXPECT_TRUE(fs::is_symlink("TMBLER.DAT"));
}

// Once the caller has been gone past the reads' grace, a scan stops, and a
// scan that stopped writes nothing: it cannot know where the record is.
TEST_F(GameRecordsTest, AScanCutShortByADroppedCallerWritesNothing) {
  const std::string list = records({"06-28-90,JANE DOE", "06-28-90,JOHN DOE"});
  play_list(list);
  dos_set_drop_check([] { return door_run.dump_user; });
  // No grace, so the reads give up as soon as the drop check says that the caller is gone.
  dos_file.drop_grace_ms = 0;
  door_run.dump_user = true;
  EXPECT_FALSE(played_today("Jane Doe"));
  // One caller is in the list and the other is not: the first would be rewritten in place and the
  // second appended, and neither may happen.
  record_play("John Doe");
  record_play("New Caller");
  // The check is process-wide and would go on stopping reads in later tests.
  dos_set_drop_check(nullptr);
  EXPECT_EQ(dir_.read_file("TMBLER.DAT"), list);
}

// A winner file past 4 GiB gets its line at its end, not over old text.
TEST_F(GameRecordsTest, AWinnerFilePast4GiBGetsItsLineAtTheEnd) {
  // 5 GiB, and not just over 4: cut to 32 bits, the end would become 1 GiB, a place well inside
  // the file. The file is extended without writing data, so on most file systems it takes little
  // room.
  constexpr std::uintmax_t size = 5ull << 30;
  dir_.write_file("TUMBLERS", "\r\nFirst winner\r\n");
  fs::resize_file("TUMBLERS", size);
  EXPECT_TRUE(append_winner_line("John Doe"));
  const std::string line = "@X0EJohn Doe @X0Cbroke the vault at@X0E 14:05 @X0Con @X0E06-29-90@X0C.\r\n";
  ASSERT_EQ(fs::file_size("TUMBLERS"), size + line.size());
  EXPECT_EQ(bytes_at("TUMBLERS", size, line.size()), line);
  EXPECT_EQ(bytes_at("TUMBLERS", 0, 16), "\r\nFirst winner\r\n");
}

// A write of the game's own files that fails is named with its cause, the
// file keeps what it held (no torn line or record), and the run goes on.
TEST_F(GameRecordsTest, FailedWritesAreNamedInWordsAndLeaveTheFilesWhole) {
  struct row {
    const char* name;
    void (*set_up)(scratch_dir& dir);
    void (*write)();
    const char* file;       // that must keep its bytes
    const char* report;
  };
  const row rows[] = {
      {"a lock file that is a directory", [](scratch_dir&) { fs::create_directory("TMBLER.LCK"); },
       [] { EXPECT_FALSE(write_lock_file()); }, nullptr, "TMBLER.LCK: a directory, not a file"},
      {"a winner file in a missing directory", [](scratch_dir&) { game_config.winner_file = "NODIR\\TUMBLERS"; },
       [] { EXPECT_TRUE(append_winner_line("John Doe")); }, nullptr, "NODIR/TUMBLERS: no such directory"},
      {"a winner line that fails half-way",
       [](scratch_dir& dir) {
         dir.write_file("TUMBLERS", "\r\nFirst winner\r\n");
         host_fail_next(host_op::write, 1, dos_error_general, true);
       },
       [] { EXPECT_TRUE(append_winner_line("John Doe")); }, "TUMBLERS", "TUMBLERS: a failure of the device"},
      {"a play record that fails",
       [](scratch_dir& dir) {
         dir.write_file("TMBLER.DAT", record("06-28-90,JANE DOE"));
         host_fail_next(host_op::write, 1, dos_error_general, true);
       },
       [] { record_play("John Doe"); }, "TMBLER.DAT", "TMBLER.DAT: a failure of the device"},
      // A file that refuses writing (read-only for the door's user).
      {"a read-only winner file",
       [](scratch_dir& dir) {
         dir.write_file("TUMBLERS", "\r\nFirst winner\r\n");
         host_fail_next(host_op::open, 1, dos_error_access_denied, true);
       },
       [] { EXPECT_TRUE(append_winner_line("John Doe")); }, "TUMBLERS", "TUMBLERS: access denied"},
      {"a read-only play list",
       [](scratch_dir& dir) {
         dir.write_file("TMBLER.DAT", record("06-28-90,JANE DOE"));
         host_fail_next(host_op::open, 1, dos_error_access_denied, true);
       },
       [] { EXPECT_EQ(claim_play("John Doe"), play_claim::failed); }, "TMBLER.DAT",
       "TMBLER.DAT: access denied"},
      {"a claim that fails",
       [](scratch_dir& dir) {
         dir.write_file("TMBLER.DAT", record("06-28-90,JANE DOE"));
         host_fail_next(host_op::write, 1, dos_error_general, true);
       },
       [] { EXPECT_EQ(claim_play("John Doe"), play_claim::failed); }, "TMBLER.DAT",
       "TMBLER.DAT: a failure of the device"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const char* f : {"TMBLER.LCK", "TUMBLERS", "TMBLER.DAT", "$door.err"}) fs::remove_all(f);
    game_config.winner_file = "TUMBLERS";
    write_failure_reset();
    r.set_up(dir_);
    const std::string before = r.file != nullptr ? dir_.read_file(r.file) : "";
    screen.clear();
    r.write();
    host_fail_next(host_op::write, 0, 0);
    host_fail_next(host_op::open, 0, 0);
    EXPECT_NE(screen.find(std::string(r.report)), std::string::npos) << screen;
    EXPECT_NE(dir_.read_file("$door.err").find(std::string(" ") + r.report), std::string::npos);
    if (r.file != nullptr) {
      EXPECT_EQ(dir_.read_file(r.file), before);
    }
  }
}

// Today's play is checked and claimed in one step: the first start claims
// it, a second start of the same caller (another node) finds it, a caller
// who played on another day has his record rewritten in place.
TEST_F(GameRecordsTest, TodaysPlayIsClaimedOnce) {
  play_list(records({"06-28-90,JOHN DOE", "06-29-90,JANE DOE"}));
  EXPECT_EQ(claim_play("John Doe"), play_claim::claimed);
  EXPECT_EQ(claim_play("JOHN DOE"), play_claim::played_today);
  EXPECT_EQ(claim_play("Jane Doe"), play_claim::played_today);
  EXPECT_EQ(claim_play("New Caller"), play_claim::claimed);
  EXPECT_EQ(dir_.read_file("TMBLER.DAT"), records({"06-29-90,JOHN DOE", "06-29-90,JANE DOE", "06-29-90,NEW CALLER"}));
  record_play("John Doe");  // the record at the end stays as it is
  EXPECT_EQ(dir_.read_file("TMBLER.DAT").size(), 3u * 36);
}

// A name in the winner file shows as written on any display: no "@" or "$"
// of it begins a code, the door's own display included.
TEST_F(GameRecordsTest, ANameInTheWinnerFileHoldsNoCodes) {
  struct row {
    const char* name;
    const char* written;
  };
  const row rows[] = {
      {"John Doe", "John Doe"},
      {"@HOMEPHONE@", "@@X0EHOMEPHONE@@X0E"},
      {"$SYSOP$ @X41", "$@X0ESYSOP$@X0E @@X0EX41"},
      {"Bad\r\nName", "Bad  Name"},
  };
  for (const row& r : rows) EXPECT_EQ(winner_name_text(r.name), r.written) << r.name;
}

}  // namespace
