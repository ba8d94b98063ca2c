// The file-security list: which entry decides, the security refusal, the
// password asked for and never shown, lists that are damaged or cut short,
// and the end of the run when the list is missing.
#include "display/file_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "call/caller_log.h"
#include "call/readbas.h"
#include "tests/support/report_hooks.h"
#include "tests/input/key_script.h"

namespace {

// Binary mode matters for the lists with Ctrl-Z, junk bytes or a missing line end, which must
// reach the reader unchanged.
void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// An empty entry stands for no log line at all, so it gives an empty text and not an indented
// blank line.
std::string log_of(const std::string& entry) {
  return entry.empty() ? "" : log_file_line(std::string(log_entry_indent) + entry);
}

// Its presence in the output marks a refusal that waited for the caller.
const std::string enter_pause = "Press (Enter) to continue:";

class FileAccess : public key_script::door_at_prompt {};

TEST_F(FileAccess, TheFirstEntryThatCoversTheFileDecides) {
  struct row {
    const char* name;
    std::string list;
    const char* file;
    uint16_t security;
    bool allowed;
    std::string log;  // the one caller-log entry, "" for none
  };
  const std::string zip20 = ",*.ZIP,20,\r\n";
  // An entry has four fields: directory, pattern, level and password. They are read across line
  // ends, so in the short-line row the empty field before the second line's comma becomes the
  // first entry's password. The next entry then starts with *.TXT as its directory and no longer
  // covers NEWS.TXT. In the first-entry row, level 20 passes the 10 asked for GAME.ZIP, and the
  // later *.ZIP entry at 50 is not consulted.
  const std::vector<row> rows = {
      {"level reached", zip20, "C:\\DL\\GAME.ZIP", 20, true, ""},
      {"level missed: the pattern in the entry", zip20, "C:\\DL\\GAME.ZIP", 19, false,
       "Insufficient Download Security for (*.ZIP)"},
      {"no entry covers the file", zip20, "C:\\DL\\GAME.ARC", 0, true, ""},
      {"another directory's entry is passed over", "C:\\OTHER\\,*.ZIP,50,\r\n", "C:\\DL\\GAME.ZIP",
       20, true, ""},
      {"the file's directory", "C:\\DL\\,*.ZIP,50,\r\n", "C:\\DL\\GAME.ZIP", 20, false,
       "Insufficient Download Security for (*.ZIP)"},
      {"the directory in other letters and separators", "C:\\DL\\,*.ZIP,50,\r\n", "c:/dl/game.zip",
       20, false, "Insufficient Download Security for (*.ZIP)"},
      {"first entry wins", ",GAME.ZIP,10,\r\n,*.ZIP,50,\r\n", "GAME.ZIP", 20, true, ""},
      {"first entry wins, second applies", ",GAME.ZIP,10,\r\n,*.ZIP,50,\r\n", "TEST.ZIP", 20, false,
       "Insufficient Download Security for (*.ZIP)"},
      {"*.* names the file", ",*.*,50,\r\n", "C:\\DL\\NEWS.TXT", 20, false,
       "Insufficient Download Security for (NEWS.TXT)"},
      {"empty pattern covers every file", "C:\\DL,,50,\r\n", "C:\\DL\\NEWS.TXT", 20, false,
       "Insufficient Download Security for (NEWS.TXT)"},
      {"*. covers a name without extension", ",*.,50,\r\n", "README", 20, false,
       "Insufficient Download Security for (*.)"},
      {"*. passes a name with one", ",*.,50,\r\n", "README.TXT", 20, true, ""},
      {"a relative name stays whole", ",DL\\*.ZIP,50,\r\n", "DL\\GAME.ZIP", 20, false,
       "Insufficient Download Security for (DL\\*.ZIP)"},
      {"comment lines and blanks skipped", "# the list\r\n  ,  *.ZIP, 50 ,\r\n", "GAME.ZIP", 20,
       false, "Insufficient Download Security for (*.ZIP)"},
      {"lower-case pattern in the list", ",*.zip,50,\r\n", "game.zip", 20, false,
       "Insufficient Download Security for (*.ZIP)"},
      {"a short line takes the next line's field", ",*.ZIP,50\r\n,*.TXT,50,\r\n", "NEWS.TXT", 20,
       true, ""},
      {"Ctrl-Z ends the list", ",*.ZIP,0,\r\n\x1A,*.TXT,50,\r\n", "NEWS.TXT", 20, true, ""},
      {"binary junk and a long field", std::string(3000, '\xFE') + "\x01,X,1,\r\n,*.TXT,50,\r\n",
       "NEWS.TXT", 20, false, "Insufficient Download Security for (*.TXT)"},
      {"empty list", "", "GAME.ZIP", 0, true, ""},
      {"no line end at all", ",*.ZIP,50,", "GAME.ZIP", 20, false,
       "Insufficient Download Security for (*.ZIP)"},
  };
  for (const row& r : rows) {
    // Reset first, because the log and the sent text are compared whole and must hold this row's
    // output only.
    reset_states();
    write_file("FSEC.LST", r.list);
    user.security_level = r.security;
    input.type_ahead = r.log.empty() ? "" : "\r";  // for the pause after a refusal
    EXPECT_EQ(file_access(r.file, "FSEC.LST"), r.allowed) << r.name;
    EXPECT_EQ(caller_log(), log_of(r.log)) << r.name;
    // The pause must appear exactly when a refusal was logged, and an allowed file must not stop
    // the caller.
    EXPECT_EQ(sent().find(enter_pause) != std::string::npos, !r.log.empty()) << r.name;
    // Keys left over would mean that the pause did not take its Enter.
    EXPECT_EQ(input.type_ahead, "") << r.name;
    // Checked for each row because the search can stop at the first entry, with the rest of the
    // list still unread.
    EXPECT_TRUE(readbas_eof()) << r.name << ": list left open";
  }
}

TEST_F(FileAccess, PasswordIsAskedAndNeverShown) {
  struct row {
    const char* name;
    const char* typed;
    bool allowed;
    std::string log;
  };
  // The wrong password needs a second Enter for the pause that follows its refusal. An empty
  // answer refuses without a pause, so one Enter is enough there.
  const std::vector<row> rows = {
      {"right, in any letter case", "sEcReT\r", true, ""},
      {"wrong", "guess\r\r", false, "Incorrect password given for (*.ZIP)"},
      {"empty answer refuses without a log entry", "\r", false, ""},
  };
  for (const row& r : rows) {
    reset_states();
    write_file("FSEC.LST", ",*.ZIP,10,secret\r\n");
    // Level 20 is above the 10 the entry asks for, so only the password can decide.
    user.security_level = 20;
    input.type_ahead = r.typed;
    EXPECT_EQ(file_access("C:\\DL\\GAME.ZIP", "FSEC.LST"), r.allowed) << r.name;
    const std::string got = sent();
    EXPECT_NE(got.find(key_script::yellow + "Enter password for (*.ZIP) access: "),
              std::string::npos)
        << r.name;
    EXPECT_EQ(caller_log(), log_of(r.log)) << r.name;
    // Both the caller's output and the log are searched, for the spelling in the list, its
    // upper-case form and what was typed.
    for (const char* secret : {"secret", "SECRET", "sEcReT", "guess", "GUESS"}) {
      EXPECT_EQ(got.find(secret), std::string::npos) << r.name << ": " << secret;
      EXPECT_EQ(caller_log().find(secret), std::string::npos) << r.name << ": " << secret;
    }
    EXPECT_EQ(input.type_ahead, "") << r.name;
  }
}

TEST_F(FileAccess, NoTraceOfThePasswordWhileTheSysopsDisplayIsOff) {
  // Without local display the line end does not empty current_line, from
  // which the editor redraws a prompt.
  image_set_flag(pcbsys.image, pcbsys_display_flag, false);
  input.type_ahead = "secret\r";
  // Typed in lower case against an upper-case password and still accepted. The search afterwards
  // therefore looks for the spelling that was typed.
  EXPECT_TRUE(password_check("GAME.ZIP", 0, "SECRET", download_refusal));
  EXPECT_EQ(output.current_line.find("secret"), std::string::npos) << output.current_line;
}

TEST_F(FileAccess, PasswordCheckOfADroppedCallerRefuses) {
  door_run.dump_user = true;
  input.type_ahead = "SECRET\r";
  // The queued password is the right one, so the refusal comes from the dropped call alone. It
  // must not be logged as an incorrect password.
  EXPECT_FALSE(password_check("GAME.ZIP", 0, "SECRET", download_refusal));
  EXPECT_EQ(caller_log(), "");
}

using FileAccessDeathTest = FileAccess;

// The DeathTest ending of the alias makes googletest run this test ahead of the ordinary ones.
TEST_F(FileAccessDeathTest, AMissingListEndsTheRun) {
  // The statement runs in a child process, so the hooks installed there do not touch this one. The
  // empty pattern accepts any error output, since the message is checked in the report file
  // instead.
  EXPECT_EXIT(
      {
        install_report_hooks();
        (void)file_access("GAME.ZIP", "NOFSEC.LST");
      },
      ::testing::ExitedWithCode(99), "");
  // The child has ended by now, and its report is read from the current directory, which both
  // processes share.
  std::ifstream err("$door.err", std::ios::binary);
  std::string report((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("[701] Can't open: NOFSEC.LST"), std::string::npos) << report;
}

}  // namespace
