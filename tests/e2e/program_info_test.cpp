// The built programs asked --help and --version at a shell prompt: the
// answer on standard output, nothing on standard error, exit code 0, and
// no file touched, because neither the door nor the dialogue starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    const std::string command = "cd '" + scratch.path().string() + "' && '" OST_BINARY_DIR "/" +
                                c.program + "' " + c.arguments +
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

}  // namespace
