// The caller log: the 62-character line form, appending one closed line at a
// time, macros in entries, the node's own log, and the printer copy with its
// switch-off when the printer does not answer.
#include "call/caller_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "call/pcbsetup.h"
#include "bbs/printer_copy.h"
#include "platform/printer.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/output_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Keeps the log and the printer file in a scratch directory. Both names are relative, so they land
// in the scratch directory made last, which lets a loop give each row one of its own. The printer
// is closed before and after each test so that none inherits an open one.
class caller_log_test : public ::testing::Test {
 protected:
  caller_log_test() {
    unsetenv("PRNDEV");
    host_printer_close();
    host_set_test_clock(0);  // the file layer's reports pause
    file_names.caller_log = "CALLER";
  }
  ~caller_log_test() override {
    unsetenv("PRNDEV");
    host_printer_close();
  }

  // Meets both conditions for printing, the port and the flag. The close comes after setenv so
  // that the next line opens the new name.
  void use_printer_file(const char* name) {
    setenv("PRNDEV", name, 1);
    host_printer_close();
    pcbsetup.printer_port = 1;
    image_set_flag(pcbsys.image, pcbsys_printer_flag, true);
  }

  output_fixture out;
  scratch_dir dir;
};

// A line in the file is 62 characters and CR LF. An entry gets six blanks in front, which leaves
// room for 56 of its own: of the 70 characters, all 35 a and 21 b. The 20 of the time limit
// message need 36 blanks to fill the line.
TEST_F(caller_log_test, LinesAreFilledAndCutTo62) {
  struct row {
    const char* name;
    bool entry;  // through make_log_entry, else log_line
    std::string text;
    std::string line;
  };
  const std::string seventy = std::string(35, 'a') + std::string(35, 'b');
  const std::string long_line = std::string(62, 'c') + std::string(193, 'd');
  const row rows[] = {
      {"entry", true, "Time Limit Exceeded!",
       "      Time Limit Exceeded!" + std::string(36, ' ')},
      {"entry of 70 characters", true, seventy, "      " + seventy.substr(0, 56)},
      {"entry beyond 128 characters", true, std::string(200, 'e'), "      " + std::string(56, 'e')},
      {"unindented line", false, "a row of stars", "a row of stars" + std::string(48, ' ')},
      {"line of exactly 62", false, std::string(62, 's'), std::string(62, 's')},
      {"line of 255", false, long_line, long_line.substr(0, 62)},
      {"empty line", false, "", std::string(62, ' ')},
  };
  for (const row& r : rows) {
    scratch_dir fresh;
    if (r.entry) {
      make_log_entry(r.text, false);
    } else {
      log_line(r.text);
    }
    EXPECT_EQ(fresh.read_file("CALLER"), r.line + "\r\n") << r.name;
  }
  EXPECT_TRUE(out.sent.empty()) << "entries not shown reach no screen";
}

TEST_F(caller_log_test, EachLineIsAppendedAndClosed) {
  // The old log ends in Ctrl-Z, and the new line takes its place: 64 + 64 = 128 bytes, with none
  // for the mark.
  dir.write_file("CALLER", std::string(62, 'P') + "\r\n\x1a");
  make_log_entry("Sysop CHAT active at 20:05", false);
  // On disk already: the file is closed after every line.
  EXPECT_EQ(dir.read_file("CALLER").size(), 128u);
  log_line(std::string(62, '*'));
  EXPECT_EQ(dir.read_file("CALLER"), std::string(62, 'P') + "\r\n" +
                                         log_file_line("      Sysop CHAT active at 20:05") +
                                         std::string(62, '*') + "\r\n");
}

TEST_F(caller_log_test, MacrosAreWrittenAsValues) {
  set_test_time(1990, 6, 28, 20, 5);
  door_run.full_name = "JOHN DOE";
  // Values go in before the line is filled to 62, or its length would change with them. Both the @
  // and the $ form are expanded.
  log_line("@SYSDATE@ (@SYSTIME@)  $NAME$ Off Abnormally");
  EXPECT_EQ(dir.read_file("CALLER"), log_file_line("06-28-90 (20:05)  JOHN DOE Off Abnormally"));
}

TEST_F(caller_log_test, ShownEntryReachesBothScreensInWhite) {
  pcbsys.graphics_mode = true;
  // The indent belongs to the log alone: the caller and the local screen get the bare text, and
  // with graphics mode on the caller gets the colour code before it.
  make_log_entry("Carrier Lost ...", true);
  EXPECT_EQ(out.caller(), "\x1b[1;37mCarrier Lost ...\r\n");
  EXPECT_EQ(out.screen_row(1).substr(0, 17), "Carrier Lost ... ");
  EXPECT_EQ(dir.read_file("CALLER"), log_file_line("      Carrier Lost ..."));
}

TEST_F(caller_log_test, NoFileWhileTheLogPathIsEmpty) {
  file_names.caller_log.clear();
  make_log_entry("Time Limit Exceeded!", false);
  EXPECT_FALSE(dir.exists("CALLER"));
}

TEST_F(caller_log_test, EachNodeOfAMultiNodeBoardHasItsOwnLog) {
  bbs_fixture bbs;  // multi-node, node 2, log C:\PCB\MAIN\CALLER
  install_report_hooks();
  door_run.system_dir = std::string(bbs_fixture::system_dir);
  runtime_init();
  bbs.write_pcboard_dat();
  // Sets the log path anew, with the node number 2 added to the name from the file.
  read_pcboard_dat();
  make_log_entry("Time Limit Exceeded!", false);
  EXPECT_EQ(bbs.read_file("PCB/MAIN/CALLER2"), log_file_line("      Time Limit Exceeded!"));
  EXPECT_FALSE(bbs.exists("PCB/MAIN/CALLER"));
}

TEST_F(caller_log_test, PrinterCopyFollowsFlagAndPort) {
  struct row {
    const char* name;
    bool flag;
    int16_t port;
    std::string printed;
  };
  const row rows[] = {
      {"flag on, port 1", true, 1, "      Time Limit Exceeded!\r\n"},
      {"flag off", false, 1, ""},
      {"no printer port", true, 0, ""},
  };
  for (const row& r : rows) {
    scratch_dir fresh;
    use_printer_file("PRN.OUT");
    image_set_flag(pcbsys.image, pcbsys_printer_flag, r.flag);
    pcbsetup.printer_port = r.port;
    make_log_entry("Time Limit Exceeded!", false);
    host_printer_close();
    std::string printed = fresh.exists("PRN.OUT") ? fresh.read_file("PRN.OUT") : "";
    EXPECT_EQ(printed, r.printed) << r.name;
    EXPECT_TRUE(fresh.exists("CALLER")) << r.name;
  }
}

// The 62-character limit holds for the log file: the printer gets all 200 characters and the line
// end.
TEST_F(caller_log_test, LongLinesReachThePrinterWhole) {
  use_printer_file("PRN.OUT");
  std::string text(200, 'w');
  log_line(text);
  host_printer_close();
  EXPECT_EQ(dir.read_file("PRN.OUT"), text + "\r\n");
}

// The directory does not exist, so the printer cannot be opened. Both switches go off, the flag in
// the PCBOARD.SYS image (now a blank and a 0) and printer_copy.on, while the log still gets its
// line.
TEST_F(caller_log_test, PrinterThatDoesNotAnswerIsSwitchedOff) {
  use_printer_file("NO_SUCH_DIR/PRN.OUT");
  printer_copy.on = true;
  make_log_entry("Time Limit Exceeded!", false);
  EXPECT_EQ(image_text(pcbsys.image, pcbsys_printer_flag, 2), " 0");
  EXPECT_FALSE(printer_copy.on);
  EXPECT_EQ(dir.read_file("CALLER"), log_file_line("      Time Limit Exceeded!"));
}

TEST_F(caller_log_test, OutputPrinterCopyPrintsWhatIsEmitted) {
  use_printer_file("PRN.OUT");
  // With the flag off the log copy is out of play, so what arrives is there because of
  // printer_copy.on, with its line ends and carriage returns unchanged.
  image_set_flag(pcbsys.image, pcbsys_printer_flag, false);
  printer_copy.on = true;
  displn("Hello");
  clear_line(0);
  host_printer_close();
  EXPECT_EQ(dir.read_file("PRN.OUT"), "Hello\r\n\n\r\r");
}

}  // namespace
