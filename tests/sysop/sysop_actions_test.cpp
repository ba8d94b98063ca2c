// The sysop's actions: lock-out for a caller on the line only, the dump for
// any caller, keys from a file (a binary one, a vanishing one, Alt-I again),
// the answer translation by its table, and the shell: its log lines, the
// descriptors it must not get, a shell that cannot start, a home directory
// that has gone.
#include "sysop/sysop_actions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "call/readbas.h"
#include "line/process.h"
#include "tests/support/emulation.h"
#include "tests/sysop/sysop_fixture.h"

namespace {

using namespace key_script;
using namespace sysop_test;

// Drives the sysop's actions over the scripted door. A test puts its files in the current
// directory, queues keys in input.type_ahead or on the test clock, and calls one action. It then
// checks the caller's side through sent(), the log through caller_log(), and the shared state in
// door_run, input and sysop_status.
class SysopActions : public sysop_at_prompt {
 protected:
  static void write(std::string_view name, std::string_view bytes) { write_here(name, bytes); }
};

// The same call runs twice on one user record. For a local caller the security byte stays 20 and
// nothing is logged; for a remote one it becomes 0, and the caller is marked for dumping as well
// as told.
TEST_F(SysopActions, LockOutOnlyForACallerOnTheLine) {
  user.image[user_security] = 20;
  door_run.local_caller = true;
  lock_out();
  EXPECT_EQ(user.image[user_security], 20);
  EXPECT_FALSE(door_run.dump_user);
  EXPECT_TRUE(caller_log().empty());

  door_run.local_caller = false;
  lock_out();
  EXPECT_EQ(user.image[user_security], 0);
  EXPECT_TRUE(door_run.dump_user);
  EXPECT_NE(caller_log().find("      Automatic Lock-Out completed!"), std::string::npos);
  EXPECT_NE(sent().find("Automatic Lock-Out completed!"), std::string::npos);
}

TEST_F(SysopActions, DumpForAnyCallerLoggedNotShown) {
  write("OSTDUMP", "Goodbye from the sysop.\r\n");
  for (bool local : {false, true}) {
    // Clears the log and the dump flag, so the second pass cannot succeed on what the first left
    // behind. The OSTDUMP file written before the loop stays.
    reset_states();
    door_run.local_caller = local;
    dump_caller();
    EXPECT_TRUE(door_run.dump_user) << local;
    EXPECT_NE(caller_log().find("      Automatic Disconnect Completed!"), std::string::npos) << local;
    if (!local) {
      // The OSTDUMP text takes the place of the disconnect message on the line; the message itself
      // goes to the log.
      EXPECT_EQ(sent().find("Automatic Disconnect"), std::string::npos);
      EXPECT_NE(sent().find("Goodbye from the sysop."), std::string::npos);
    }
  }
}

// ---- Input from a file -----------------------------------------------------------

TEST_F(SysopActions, FileKeysAreTypedUntilItsEnd) {
  write("KEYS.TXT", "5\r\nhello\r\n");
  // The name is typed in lower case while the file is KEYS.TXT, so the lookup must ignore case
  // even where the file system does not.
  input.type_ahead = "keys.txt\r";
  input_from_file();
  EXPECT_NE(sent().find("Input from what file:"), std::string::npos);
  EXPECT_NE(sent().find("(Enter)=none? "), std::string::npos);
  EXPECT_TRUE(sysop_status.input_file_open);
  EXPECT_TRUE(input.input_line.empty()) << "the file name is no answer";
  get_input(input.input_line, 10);
  EXPECT_EQ(input.input_line, "5");
  // The LF after "5\r" is still waiting here. The second read must skip it, or the answer would
  // not be a plain "hello".
  get_input(input.input_line, 10);
  EXPECT_EQ(input.input_line, "hello");
  EXPECT_EQ(get_key(), '\n') << "the editor leaves the LF";
  // With the last LF taken the file has no more bytes, so the next key has to come from the
  // keyboard script.
  type_later({{1000, "k"}});
  EXPECT_EQ(get_key(), 'k');
}

TEST_F(SysopActions, AltIAgainClosesTheFile) {
  write("KEYS.TXT", "abcdef\r\n");
  input.type_ahead = "KEYS.TXT\r";
  input_from_file();
  EXPECT_EQ(get_key(), 'a');
  // While a file is open the call is a toggle: it asks for no name and drops the unread "bcdef".
  // The next key is therefore the typed z, not b.
  input_from_file();
  EXPECT_FALSE(sysop_status.input_file_open);
  output.line_count = 1;  // the prompt's redraw is not wanted here
  type_later({{1000, "z"}});
  EXPECT_EQ(get_key(), 'z');
}

TEST_F(SysopActions, EmptyOrMissingNameOpensNothing) {
  for (const char* answer : {"\r", "NOSUCH.TXT\r"}) {
    input.type_ahead = answer;
    input_from_file();
    EXPECT_FALSE(sysop_status.input_file_open) << answer;
    EXPECT_TRUE(sent().find("DOS error") == std::string::npos) << answer;
  }
}

TEST_F(SysopActions, BinaryFileNeverDropsAndVanishingFileEnds) {
  std::string binary;
  for (int c = 0; c < 256; ++c) {
    // The remaining 255 values go through get_key, which also uses key_drop to report a lost
    // caller. A file byte must never be mistaken for that signal.
    if (c != 26) binary += static_cast<char>(c);  // Ctrl-Z would end the text
  }
  write("BIN.DAT", binary + "\r");
  input.type_ahead = "BIN.DAT\r";
  input_from_file();
  // The loop below ends only because get_key clears input_file_open when it reaches the end of the
  // file.
  std::vector<uint8_t> keys;
  while (sysop_status.input_file_open) keys.push_back(get_key());
  EXPECT_EQ(std::count(keys.begin(), keys.end(), key_drop), 0);
  EXPECT_FALSE(door_run.dump_user);

  write("GONE.TXT", std::string(1000, 'x'));
  input.type_ahead = "GONE.TXT\r";
  input_from_file();
  EXPECT_EQ(get_key(), 'x');
  // Removing the name does not take the data from a descriptor that is already open, so reading
  // can go on.
  std::filesystem::remove("GONE.TXT");
  int n = 0;
  // One x is already read, so 999 calls return the others and the 1000th finds the end and closes
  // the file. The limit of 2000 keeps a file that never closes from hanging the test.
  while (sysop_status.input_file_open && n < 2000) {
    (void)get_key();
    ++n;
  }
  EXPECT_EQ(n, 1000) << "an open file is read to its end, then closed";
}

TEST_F(SysopActions, DroppedCallerGetsNoMoreFileKeys) {
  write("KEYS.TXT", "abc");
  input.type_ahead = "KEYS.TXT\r";
  input_from_file();
  // Set with all of "abc" unread: the drop must win over waiting file keys, and it closes the file
  // too.
  door_run.dump_user = true;
  EXPECT_EQ(get_key(), key_drop);
  EXPECT_FALSE(sysop_status.input_file_open);
}

// ---- The answer translation ------------------------------------------------------

struct xlat_row {
  const char* name;
  // The whole text of the table file; each line holds a level, a word and its replacement.
  std::string table;
  uint16_t security;
  std::string answer;    // input_line before
  std::string expected;  // input_line after
};

TEST_F(SysopActions, TranslationTable) {
  // The prefix "0 LONG " is 7 characters, so a cut at 129 leaves 122 of the 140 L's.
  const std::string long_line = "0 LONG " + std::string(140, 'L');
  // A line applies when the caller's security is at least its level: 10 passes 10, 5 does not.
  // 40000 must be read as unsigned, since as a signed 16-bit number it would be -25536 and let
  // everyone through. Only the first word of the answer is matched and replaced; with an empty
  // replacement "X 5" becomes "5", without a leading blank.
  const std::vector<xlat_row> rows = {
      {"security 10 may", "10 Q QUIT\r\n", 10, "Q", "QUIT"},
      {"security 5 may not", "10 Q QUIT\r\n", 5, "Q", "Q"},
      {"level without digits is 0", "ANY Q QUIT\r\n", 0, "Q", "QUIT"},
      {"level above 32767 stays high", "40000 Q QUIT\r\n", 110, "Q", "Q"},
      {"exact word only", "0 Q QUIT\r\n", 10, "QQ", "QQ"},
      {"case matters", "0 q QUIT\r\n", 10, "Q", "Q"},
      {"rest of the answer follows", "0 Y YES PLEASE\r\n", 10, "Y 12 3", "YES PLEASE 12 3"},
      {"comment and blank lines", "; a remark\r\n\r\n0 Y YES ; why\r\n", 10, "Y", "YES"},
      {"commas separate too", "0,Y,YES\r\n", 10, "Y", "YES"},
      {"first match wins", "0 Y YES\r\n0 Y NO\r\n", 10, "Y", "YES"},
      {"translation to nothing", "0 X\r\n", 10, "X 5", "5"},
      {"line without words", "10\r\n0 Y YES\r\n", 10, "Y", "YES"},
      {"line cut at 129", long_line + "\r\n0 Y YES\r\n", 10, "LONG", std::string(122, 'L')},
      {"empty answer", "0 Y YES\r\n", 10, "", ""},
  };
  for (const xlat_row& r : rows) {
    reset_states();
    write("OSTXMORE", r.table);
    user.security_level = r.security;
    input.input_line = r.answer;
    xlat("OSTXMORE");
    EXPECT_EQ(input.input_line, r.expected) << r.name;
  }
  // The comment character is shared state outside the table, so it must still be the semicolon
  // after the calls.
  EXPECT_EQ(readbas.comment_char, ';');
}

TEST_F(SysopActions, MissingTableLeavesTheAnswer) {
  // Trailing blanks are trimmed even when there is no table to search.
  input.input_line = "Q  ";
  xlat("NOTABLE");
  EXPECT_EQ(input.input_line, "Q");
  input.input_line = "Q";
  xlat("");
  EXPECT_EQ(input.input_line, "Q");
}

TEST_F(SysopActions, LanguageVariantIsUsedInstead) {
  write("OSTXMORE", "0 J PLAIN\r\n");
  write("OSTXMORE.FRA", "0 J OUI\r\n");
  // The language is a suffix put after the table's name, and the variant replaces the plain table.
  pcbsys.language = ".FRA";
  input.input_line = "J";
  xlat("OSTXMORE");
  EXPECT_EQ(input.input_line, "OUI");
  pcbsys.language = ".SPA";  // no such variant: the plain table
  input.input_line = "J";
  xlat("OSTXMORE");
  EXPECT_EQ(input.input_line, "PLAIN");
}

TEST_F(SysopActions, DisplayTranslationShowsItsFile) {
  write("MENU.TXT", "@X0EThe menu for $FIRST$.\r\n");
  // A replacement starting with DISP- names a file to show; the words after it become the answer.
  write("OSTXMORE", "0 HELP DISP-MENU.TXT MENU\r\n0 GONE DISP-NOFILE.TXT AWAY\r\n");
  write("SECURITY.LST", "");
  pcbsetup.security_list_path = "SECURITY.LST";
  door_run.first_name = "JOHN";
  input.input_line = "HELP NOW";
  xlat("OSTXMORE");
  EXPECT_EQ(input.input_line, "MENU NOW");
  EXPECT_NE(sent().find("[DISP_MACFILE: MENU.TXT]"), std::string::npos) << sent();
  EXPECT_NE(sent().find("The menu for JOHN."), std::string::npos) << sent();

  clear_sent();
  input.input_line = "GONE";
  xlat("OSTXMORE");
  EXPECT_EQ(input.input_line, "AWAY");
  // A display file that is missing is noted in the log, and the translation still takes place.
  EXPECT_NE(caller_log().find("NOFILE.TXT"), std::string::npos);
}

TEST_F(SysopActions, DebugCaptureLine) {
  write("OSTXMORE", "0 Q QUIT\r\n");
  file_names.capture = "CAPTURE.TXT";
  open_debug_capture();
  ASSERT_TRUE(door_run.debug_capture);
  input.input_line = "Q REST";
  xlat("OSTXMORE");
  close_debug_capture();
  // The from part holds just the matched word, the to part the whole new answer.
  EXPECT_NE(read_here("CAPTURE.TXT").find("[xlat: from=Q to=QUIT REST]\r\n"), std::string::npos);
}

TEST_F(SysopActions, PromptTranslatesTheAnswer) {
  write("OSTXMORE", "0 Q QUIT\r\n");
  // Matching is case-sensitive and the table has a capital Q, so prompt must raise the answer to
  // upper case before translating it.
  input.type_ahead = "q\r";
  prompt("Your move:", "");
  EXPECT_EQ(input.input_line, "QUIT");
}

// ---- The shell ----------------------------------------------------------------------

class Shell : public SysopActions {
 protected:
  void SetUp() override {
    SysopActions::SetUp();
    // Taken after the base SetUp, which prepares the directory; drop_to_dos returns here after the
    // shell.
    door_run.home_dir = host_current_dir();
    door_run.program_name = "Tumbler";
  }
  // A shell script that records its open descriptors and its directory.
  std::string script(std::string_view body) {
    const std::string path = host_current_dir() + "/shell.sh";
    write_here("shell.sh", "#!/bin/sh\n" + std::string(body));
    // The script is started as a program itself, so it needs the execute bit.
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(Shell, RunsWithoutTheLineAndComesBack) {
  const std::string out = host_current_dir() + "/fds.txt";
  // The script lists its own descriptors through /proc. It then changes directory and exits with
  // 3, neither of which may disturb the door's return.
  file_names.comspec = script("for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > " + out +
                              "\ncd /\nexit 3\n");
  // A descriptor the door holds open without close-on-exec, as a line's
  // might be.
  const int line = dup2(open("/dev/null", O_RDONLY), 200);
  ASSERT_EQ(line, 200);
  input.type_ahead = "typed";
  drop_to_dos();
  close(line);

  const std::string fds = read_here("fds.txt");
  EXPECT_EQ(fds.find("200\n"), std::string::npos) << fds;
  EXPECT_NE(fds.find("0\n"), std::string::npos) << fds;
  EXPECT_EQ(host_current_dir(), door_run.home_dir);
  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop exited to DOS at 12:00"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop back from DOS at 12:00"), std::string::npos) << log;
  EXPECT_LT(log.find("exited to DOS"), log.find("back from DOS"));
  EXPECT_EQ(sent().find("Type EXIT"), std::string::npos) << "the hint is the sysop's";
  EXPECT_EQ(output.line_count, line_count_redraw);
  // Keys typed before the shell ran are thrown away, not taken as answers afterwards.
  EXPECT_TRUE(input.type_ahead.empty());
}

TEST_F(Shell, ShellThatCannotStartIsReportedLocally) {
  file_names.comspec = host_current_dir() + "/no-such-shell";
  drop_to_dos();
  // A failed start costs the caller nothing: the call goes on, and the return is logged as usual.
  EXPECT_FALSE(door_run.dump_user);
  bool shown = false;
  for (int row = 1; row <= 25; ++row) {
    shown = shown || local_row(row).find("Can't start the command processor") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(sent().find("Can't start"), std::string::npos);
  EXPECT_NE(caller_log().find("Sysop back from DOS"), std::string::npos);
}

TEST(ShellProgram, ComspecThenShellThenBinSh) {
  const char* old = getenv("SHELL");
  // Copied, because the setenv below may invalidate the pointer from getenv. The environment
  // belongs to the whole process, so the old value is put back at the end.
  const std::string saved = old ? old : "";
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(host_shell_program("/usr/bin/zsh"), "/usr/bin/zsh");
  EXPECT_EQ(host_shell_program(""), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_EQ(host_shell_program(""), "/bin/sh");
  if (old) setenv("SHELL", saved.c_str(), 1);
}

TEST_F(Shell, LostHomeDirectoryIsARunTimeError) {
  OST_SKIP_WHERE_EMULATION_FAILS();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  file_names.comspec = script("exit 0\n");
  door_run.home_dir = host_current_dir() + "/gone";
  set_run_time_error_handler([](int code) { std::fprintf(stderr, "run-time error %d\n", code); });
  EXPECT_EXIT(drop_to_dos(), ::testing::ExitedWithCode(99), "run-time error 3");
  set_run_time_error_handler(nullptr);
}

}  // namespace
