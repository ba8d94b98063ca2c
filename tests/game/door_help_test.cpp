// tmbldoor's --help and --version: the words answer only as the first
// argument and only exactly, so that no command line a BBS gives changes.
#include <gtest/gtest.h>

#include <string>

#include "game/door_help.h"

namespace {

TEST(DoorHelp, AnswersOnlyTheTwoWordsExactly) {
  struct row {
    const char* name;
    const char* argument;
    const char* starts_with;  // nullptr: the door runs as usual
  };
  const row rows[] = {
      {"help", "--help", "Usage: tmbldoor CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]\n"},
      {"version", "--version", "tmbldoor (Tumbler) " TUMBLER_VERSION "\nOstrel door runtime 3.2 of 05-14-90\n"},
      {"configuration file", "TMBLER.CNF", nullptr},
      {"no driver line", "NONE", nullptr},
      {"upper case", "--HELP", nullptr},
      {"short form", "-h", nullptr},
      {"with a value", "--version=1", nullptr},
      {"empty", "", nullptr},
  };
  for (const row& r : rows) {
    auto reply = door_help_reply(r.argument);
    if (r.starts_with == nullptr) {
      EXPECT_FALSE(reply.has_value()) << r.name;
      continue;
    }
    ASSERT_TRUE(reply.has_value()) << r.name;
    EXPECT_EQ(reply->rfind(r.starts_with, 0), 0u) << r.name << ":\n" << *reply;
  }
}

TEST(DoorHelp, HelpFitsAnEightyColumnTerminal) {
  std::string text = *door_help_reply("--help");
  ASSERT_EQ(text.back(), '\n');
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
  }
}

}  // namespace
