// The built programs asked --help and --version at a shell prompt: the
// answer on standard output, nothing on standard error, exit code 0, and
// no file touched, because neither the door nor the dialogue starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/emulation.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct info_case {
  const char* program;
  const char* arguments;
  const char* first_line;
};

TEST(ProgramInfo, HelpAndVersionPrintAndExitZero) {
  const info_case cases[] = {
      {"tmbldoor", "--version", "tmbldoor (Tumbler) " TUMBLER_VERSION},
      {"tmbldoor", "--help", "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]"},
      // A word after it changes nothing: the help still answers.
      {"tmbldoor", "--help C:\\PCB LOCAL", "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]"},
      {"tmblcfg", "--version", "tmblcfg (Tumbler) " TUMBLER_VERSION},
      {"tmblcfg", "--help", "Usage: tmblcfg"},
  };
  for (const info_case& c : cases) {
    scratch_dir scratch;
    const std::string label = std::string(c.program) + " " + c.arguments;
    // Standard input from /dev/null: a generator that ran its dialogue
    // would end there with exit code 1.
    const std::string command = "cd '" + scratch.path().string() + "' && " +
                                emulated_command(OST_BINARY_DIR "/" + std::string(c.program)) + " " + c.arguments +
                                " </dev/null >out.txt 2>err.txt; echo $? >rc.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << label;
    EXPECT_EQ(scratch.read_file("rc.txt"), "0\n") << label;
    EXPECT_EQ(scratch.read_file("err.txt"), "") << label;
    const std::string out = scratch.read_file("out.txt");
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line) << label << ":\n" << out;
    EXPECT_EQ(out.back(), '\n') << label;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << label;
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 3) << label << ": only the test's own three files";
  }
}

// The door's help names every variable of the README's environment table,
// and the exchange files a host may write.
TEST(ProgramInfo, DoorHelpNamesTheEnvironmentAndTheDropFiles) {
  scratch_dir scratch;
  const std::string command =
      emulated_command(OST_BINARY_DIR "/tmbldoor") + " --help >'" + scratch.path().string() + "/out.txt'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string help = scratch.read_file("out.txt");
  std::ifstream readme(OST_SOURCE_DIR "/README.md");
  std::string line;
  bool in_table = false;
  int names = 0;
  while (std::getline(readme, line)) {
    if (line.rfind("| Variable |", 0) == 0) in_table = true;
    if (!in_table) continue;
    if (line.rfind("| `", 0) != 0) {
      if (line.rfind("|---", 0) != 0 && line.rfind("| Variable", 0) != 0) break;
      continue;
    }
    // "| `COMBASE`, `COMIRQ` | ...": every name in back-quotes of the first cell.
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
      const std::string name = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
      EXPECT_NE(help.find(name), std::string::npos) << name << "\n" << help;
      ++names;
    }
  }
  EXPECT_GT(names, 0) << "the README's environment table was not found";
  for (const char* file : {"BBSDEV.DRP", "DOOR32.SYS", "DOOR.SYS", "OSTSHELL", "F5"}) EXPECT_NE(help.find(file), std::string::npos) << file;
}

}  // namespace
