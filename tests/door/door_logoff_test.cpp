// The door's own logoff for a caller it dropped: the user record's minutes,
// the caller-log lines, the sign-off file, a due event and the exit marks,
// and the blanked PCBOARD.SYS that the exit writes after it.
#include "door/door_logoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/serial.h"
#include "state/serial_state.h"
#include "bbs/call_time.h"
#include "door/door_logoff.h"
#include "state/door_state.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "call/time_limits.h"
#include "state/user_state.h"
#include "files/helpers.h"
#include "platform/host.h"
#include "state/input_state.h"
#include "output/output.h"
#include "tests/support/door_run_fixture.h"

namespace {

namespace fs = std::filesystem;

class DoorLogoffTest : public door_run_fixture {};

TEST_F(DoorLogoffTest, ADroppedCallersLogoff) {
  struct row {
    const char* name;
    const char* logon;          // HH:MM
    int16_t logon_minute;
    int start_day, start_hour, start_minute;
    int drop_day, drop_hour, drop_minute;
    int32_t granted_seconds;
    const char* date_last_on;
    int16_t minutes_today;
    const char* run_mode;       // third argument, or ""
    // The used minutes go to the log and today's minutes to the user record. They differ when
    // minutes were awarded, when earlier calls count, or when the call crosses midnight.
    int used;
    int today;
    const char* date_last_on_after;
    const char* off_line;
  };
  // Minutes run from the logon, not from the door's start, and both end minutes count: 20:00 to
  // 20:25 is 26, and with 12 from earlier calls today's total is 38. A last call on another date
  // drops those 12. An award of 600 seconds takes off 10, giving 28, while the log still says 26.
  // From 23:50 to 00:03 is 14 minutes, of which 4 belong to the new day.
  const row rows[] = {
      {"the same day", "20:00", 1200, 29, 20, 10, 29, 20, 25, 0, "900629", 12, "", 26, 38, "900629",
       "06-29-90 (20:25) (2) JOHN DOE Off Abnormally"},
      {"the first call of the day", "20:00", 1200, 29, 20, 10, 29, 20, 25, 0, "900628", 12, "", 26, 26,
       "900629", "06-29-90 (20:25) (2) JOHN DOE Off Abnormally"},
      {"awarded minutes are not charged", "20:00", 1200, 29, 20, 10, 29, 20, 25, 600, "900629", 12, "",
       26, 28, "900629", "06-29-90 (20:25) (2) JOHN DOE Off Abnormally"},
      {"across midnight", "23:50", 1430, 29, 23, 55, 30, 0, 3, 0, "900629", 12, "", 14, 4, "900630",
       "06-30-90 (00:03) (2) JOHN DOE Off Abnormally"},
      {"run mode G", "20:00", 1200, 29, 20, 10, 29, 20, 25, 0, "900629", 12, "G", 26, 38, "900629",
       "06-29-90 (20:25) (2) JOHN DOE Off Automatically"},
  };
  for (const row& r : rows) {
    caller.logon_time = r.logon;
    caller.logon_minute = r.logon_minute;
    users[1].date_last_on = r.date_last_on;
    users[1].minutes_today = r.minutes_today;
    // Writes the row's caller and user to disk, so it must follow the changes above and come
    // before the snapshots below.
    write_board();
    // The log is compared whole, so lines from the previous row have to go.
    fs::remove(bbs.root() / log_file);
    const std::string sys = bbs.read_file(sys_file);
    const std::string record = user_record(2);
    std::vector<std::string> args = remote_args;
    // The run mode is passed only when the row has one, which also tests a start without that
    // argument.
    if (*r.run_mode != '\0') args.push_back(r.run_mode);
    set_test_time(1990, 6, r.start_day, r.start_hour, r.start_minute);
    // The door ends the process, so it runs in a child. Its changes to memory are lost there, and
    // the checks afterwards rely on the files it wrote.
    EXPECT_EXIT(
        {
          start(args);
          if (r.granted_seconds != 0) adjust_time(r.granted_seconds);
          set_test_time(1990, 6, r.drop_day, r.drop_hour, r.drop_minute);
          door_run.dump_user = true;
          door_exit();
        },
        ::testing::ExitedWithCode(0), "")
        << r.name;

    // The first 9 bytes stay and the other 119 become blanks, which keeps the record at 128 bytes.
    EXPECT_EQ(bbs.read_file(sys_file), sys.substr(0, 9) + std::string(119, ' ')) << r.name;
    // Starting from the old record and changing only these fields also shows that every other byte
    // is left alone. The time written is the logon time, not the time of the drop.
    std::string expected = record;
    expected.replace(user_date_last_on, 6, r.date_last_on_after);
    expected.replace(user_time_last_on, 5, r.logon);
    // The count is stored as 16 bits with the low byte first.
    expected[user_minutes_today] = static_cast<char>(r.today & 0xFF);
    expected[user_minutes_today + 1] = static_cast<char>((r.today >> 8) & 0xFF);
    EXPECT_EQ(user_record(2), expected) << r.name;
    EXPECT_EQ(bbs.read_file(log_file), log_text("      Minutes Used: " + std::to_string(r.used)) +
                                           log_text(r.off_line) + stars())
        << r.name;
  }
}

TEST_F(DoorLogoffTest, TheSignOffLine) {
  struct row {
    const char* name;
    bool multi_node;
    char run_mode;
    const char* line;
  };
  // The macros are still unexpanded at this point. A single node leaves the node's place empty,
  // hence the two spaces before the name. Only G changes the ending: '-' and 'N' both give Off
  // Abnormally.
  const row rows[] = {
      {"multi-node", true, '-', "@SYSDATE@ (@SYSTIME@) ($NODE$) $NAME$ Off Abnormally"},
      {"single node", false, 'N', "@SYSDATE@ (@SYSTIME@)  $NAME$ Off Abnormally"},
      {"run mode G", false, 'G', "@SYSDATE@ (@SYSTIME@)  $NAME$ Off Automatically"},
  };
  for (const row& r : rows) {
    pcbsetup.multi_node = r.multi_node;
    door_run.run_mode = r.run_mode;
    EXPECT_EQ(door_signoff_line(), r.line) << r.name;
  }
}

TEST_F(DoorLogoffTest, TheSignOffFileIsShownUnlessTheLogoffIsQuick) {
  write_board();
  bbs.write_file("PCB/GEN/NOTIME", "YOUR TIME IS UP\r\n");
  for (const char* last_answer : {"", "QUIT"}) {
    // Each pass needs a fresh program, because the logoff state checked at the end would otherwise
    // still be set from the first.
    reset_program();
    std::vector<std::string> sent;
    serial_driver.send_tap = &sent;
    start(remote_args);
    // Set after the start, so that it stands as the caller's last answer when the logoff looks at
    // it.
    input.input_line = last_answer;
    door_logoff();
    std::string to_caller;
    for (const std::string& s : sent) to_caller += s;
    const bool quick = *last_answer == 'Q';
    // The text must be missing exactly when the answer begins with Q. The minutes used are sent in
    // both cases.
    EXPECT_EQ(to_caller.find("YOUR TIME IS UP") == std::string::npos, quick) << last_answer;
    EXPECT_NE(to_caller.find("Minutes Used: 11"), std::string::npos) << last_answer;
    EXPECT_EQ(door_run.logoff_state, logoff_done);
  }
}

TEST_F(DoorLogoffTest, TheExitMarks) {
  struct row {
    const char* name;
    char sysop_next;
    const char* exit_after_call;  // line 78
    bool endpcb;
    char sysop_next_after;
  };
  const row rows[] = {
      {"X: PCBoard is to end", 'X', "0", true, 'X'},
      {"line 78 marks a blank", ' ', "-1", false, 'X'},
      {"line 78 leaves N", 'N', "-1", false, 'N'},
      {"nothing asked", ' ', "0", false, ' '},
  };
  for (const row& r : rows) {
    caller.sysop_next = r.sysop_next;
    bbs.dat_line(78) = r.exit_after_call;
    write_board();
    // An ENDPCB from an earlier row would make the check for its absence fail.
    fs::remove(bbs.root() / "PCB/ENDPCB");
    reset_program();
    start(remote_args);
    door_logoff();
    EXPECT_EQ(bbs.exists("PCB/ENDPCB"), r.endpcb) << r.name;
    if (r.endpcb) {
      // The file is only a mark: it is empty, and its existence is the whole message.
      EXPECT_EQ(bbs.read_file("PCB/ENDPCB"), "") << r.name;
    }
    EXPECT_EQ(pcbsys.image[pcbsys_sysop_next], r.sysop_next_after) << r.name;
  }
}

TEST_F(DoorLogoffTest, AnEventThatHasComeRunsAtTheLogoff) {
  bbs.dat_line(113) = "20:30";
  write_board();
  bbs.write_file("PCB/EVENT.SYS", "CALL NIGHTLY\r\n");
  start(remote_args);
  // The clock is moved after the start to the very minute of the event, so a time just reached
  // already counts as due.
  set_test_time(1990, 6, 29, 20, 30);
  door_logoff();
  EXPECT_TRUE(door_run.event_ran);
  // The commands are copied to EVENT.BAT, and EVENT.SYS must still be there unchanged.
  EXPECT_EQ(bbs.read_file("PCB/EVENT.BAT"), "CALL NIGHTLY\r\n");
  EXPECT_EQ(bbs.read_file("PCB/EVENT.SYS"), "CALL NIGHTLY\r\n");
  const std::vector<std::string> log = lines_of(bbs.read_file(log_file));
  // This check has to stop the test, since the index below would run out of range with fewer than
  // two lines.
  ASSERT_GE(log.size(), 2u);
  // The event is logged just before the closing line of stars.
  EXPECT_EQ(log[log.size() - 2] + "\r\n", log_text("      Scheduled Event ran at 20:30"));
  EXPECT_EQ(log.back() + "\r\n", stars());
}

TEST(CallMinutes, BothEndsCountAndMidnightAddsADay) {
  struct row {
    const char* name;
    int16_t logon, now, used, today;
  };
  // The used minutes are now minus logon plus 1, with 1440 added when the clock has passed
  // midnight: 3 - 1430 + 1440 + 1 is 14. Today's share then starts at 00:00, so minute 3 gives 4.
  // A call from minute 0 to 1439 fills the day with 1440 and needs no such correction.
  const row rows[] = {
      {"within the day", 1200, 1225, 26, 26},
      {"the logon minute itself", 1200, 1200, 1, 1},
      {"23:50 to 00:03", 1430, 3, 14, 4},
      {"to 23:59", 0, 1439, 1440, 1440},
  };
  for (const row& r : rows) {
    const call_minutes m = call_minutes_of(r.logon, r.now);
    EXPECT_EQ(m.used, r.used) << r.name;
    EXPECT_EQ(m.today, r.today) << r.name;
  }
}

}  // namespace
