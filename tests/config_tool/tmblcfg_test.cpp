// The built generator, scripted through a pipe in a scratch directory: the
// file it writes byte for byte, declines, early ends and I/O errors.

#include <gtest/gtest.h>

#include "tests/support/emulation.h"
#include "tests/support/scratch_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program from a shell and judges it from outside, by its exit code, its two
// outputs and the bytes of the file it leaves. answers makes the twelve lines of a full session,
// run pipes them in and collects the results, and get reads the file written. The scratch
// directory lasts for a whole test, so a file from one run is still there for the next unless the
// test puts another in its place. The text below is what Enter everywhere produces: ten lines,
// since the first answer only names the file.
const std::string all_defaults =
    "INTERRUPT\r\nYour prize goes here!\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
    "Your BBS name goes here\r\nY\r\n";

struct run_result {
  int exit_code = -1;
  std::string screen, errors;
};

class TmblcfgTest : public ::testing::Test {
 protected:
  // Runs the program with `lines` on its standard input, each ended by `end`.
  // `as_user`: a command that runs tmblcfg as another user (setpriv).
  run_result run(const std::vector<std::string>& lines, const std::string& end = "\n",
                 const std::string& as_user = "") {
    std::string input;
    for (const std::string& line : lines) input += line + end;
    put("in.txt", input);
    std::string command = "cd '" + scratch_.path().string() + "' && cat in.txt | " + as_user +
                          emulated_command(OST_BINARY_DIR "/tmblcfg") + " >out.txt 2>err.txt; echo $? >rc.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    run_result r;
    r.exit_code = std::stoi(get("rc.txt"));
    r.screen = get("out.txt");
    r.errors = get("err.txt");
    for (const char* name : {"in.txt", "out.txt", "err.txt", "rc.txt"}) fs::remove(scratch_.path() / name);
    return r;
  }

  // Answers for every question, defaults except those given (1-based).
  static std::vector<std::string> answers(std::vector<std::pair<int, std::string>> given, std::string save = "") {
    // Eleven empty lines mean the default for every question. The numbers given must lie between 1
    // and 11, as the index below is not checked.
    std::vector<std::string> lines(11);
    for (auto& [question, text] : given) lines[question - 1] = text;
    lines.push_back(save);
    return lines;
  }

  void put(const std::string& name, const std::string& bytes) { scratch_.write_file(name, bytes); }
  std::string get(const std::string& name) { return scratch_.read_file(name); }
  bool exists(const std::string& name) { return scratch_.exists(name); }

  static bool ends_with(const std::string& text, const std::string& tail) {
    // The sizes are compared first because the unsigned difference would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  scratch_dir scratch_;
};

TEST_F(TmblcfgTest, EnterEverywhereWritesTheDefaultFile) {
  run_result r = run(answers({}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("TMBLER.CNF"), all_defaults);
  EXPECT_EQ(r.screen.find('\x1b'), std::string::npos) << "a scripted run's transcript is plain text";
  // The file is named where it went.
  const std::string saved = "Saved " + fs::canonical(scratch_.path()).string() + "/TMBLER.CNF\n";
  EXPECT_TRUE(ends_with(r.screen, "\nSave file: (Enter)=yes? \n" + saved)) << r.screen;
  EXPECT_EQ(r.errors, "");
}

TEST_F(TmblcfgTest, AnswersAreWrittenAsKept) {
  std::string prize = "A prize line of seventy characters, far longer than the game will show";
  // Makes sure that the prize is longer than the 62 characters kept.
  ASSERT_EQ(prize.size(), 70u);
  // The cuts reach the file: "1234" is written as 123, "150" as 15 and WINNERS12345 as WINNERS1.
  // The blanks around help.txt survive, and "x" saves because it doesn't begin with n.
  run_result r = run(answers({{1, "MY.CNF"}, {2, "Fossil"}, {3, prize}, {4, "1234"}, {5, "150"}, {6, "12"},
                              {7, "WINNERS12345"}, {8, "yes"}, {9, " help.txt "}, {10, "The Vault BBS"}, {11, "y"}},
                             "x"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("MY.CNF"), "Fossil\r\n" + prize.substr(0, 62) +
                               "\r\n123\r\n15\r\n12\r\nWINNERS1\r\nY\r\n help.txt \r\nThe Vault BBS\r\nY\r\n");
  // The chosen name replaces the default one; no second file is written.
  EXPECT_FALSE(exists("TMBLER.CNF"));
}

TEST_F(TmblcfgTest, OnlyTheLowerCaseDriverWordIsCapitalised) {
  struct row {
    std::string typed, written;
  };
  const row rows[] = {{"interrupt", "INTERRUPT"}, {"Interrupt", "Interrupt"}, {"iNTERRUPT", "iNTERRUPT"},
                      {"INTERRUPT", "INTERRUPT"}, {"pcboard", "pcboard"}};
  for (const row& r : rows) {
    EXPECT_EQ(run(answers({{2, r.typed}})).exit_code, 0) << r.typed;
    // INTERRUPT has nine letters, so the rest starts at the line end behind the driver word.
    EXPECT_EQ(get("TMBLER.CNF"), r.written + all_defaults.substr(9)) << r.typed;
  }
}

TEST_F(TmblcfgTest, SaveAnswerDecides) {
  const std::string old = "FOSSIL\r\nOld prize\r\n0\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\nBBS\r\nY\r\nSomebody\r\n";
  for (const char* decline : {"n", "N", "no", "No"}) {
    // Put back in each round, so that every reply meets the old file and not the result of the
    // round before.
    put("TMBLER.CNF", old);
    run_result r = run(answers({{2, "interrupt"}}, decline));
    // Declining is a normal end with code 0, unlike input that stops early, which gives 1.
    EXPECT_EQ(r.exit_code, 0) << decline;
    // A pipe echoes nothing, so the reply appears in the transcript only because the program
    // writes it there.
    EXPECT_TRUE(ends_with(r.screen, "Save file: (Enter)=yes? " + std::string(decline) + "\n\nAborted!\n"))
        << decline << ": " << r.screen;
    EXPECT_EQ(get("TMBLER.CNF"), old) << decline;
  }
  for (const char* save : {"x", "yes", "Y", ""}) {
    put("TMBLER.CNF", old);
    run_result r = run(answers({}, save));
    EXPECT_EQ(r.exit_code, 0) << save;
    EXPECT_EQ(r.screen.find("Aborted!"), std::string::npos) << save;
    // The old file has an eleventh line with a name. Saving replaces the whole file, so that line
    // doesn't survive.
    EXPECT_EQ(get("TMBLER.CNF"), all_defaults) << "the winner line goes too: " << save;
  }
}

TEST_F(TmblcfgTest, InputEndingEarlyWritesNothing) {
  put("TMBLER.CNF", "kept\r\n");
  // No answer at all, a stop in the middle, and all eleven answers without a reply to the save
  // question.
  for (std::size_t given : {0u, 3u, 11u}) {
    std::vector<std::string> lines(given);
    run_result r = run(lines);
    EXPECT_EQ(r.exit_code, 1) << given << " lines";
    EXPECT_NE(r.errors.find("nothing was written"), std::string::npos) << given << " lines";
    EXPECT_EQ(get("TMBLER.CNF"), "kept\r\n") << given << " lines";
  }
}

TEST_F(TmblcfgTest, ScriptsWithCrLfLinesReadTheSame) {
  // The CR has to be taken off each line: left on, it would count as a control character in the
  // file name, and an empty line would no longer mean Enter.
  EXPECT_EQ(run(answers({{1, "DOS.CNF"}, {2, "interrupt"}}), "\r\n").exit_code, 0);
  EXPECT_EQ(get("DOS.CNF"), all_defaults);
}

// A number the game could not read, or a Ctrl-Z that would end the file
// for it, is asked for again; the line that follows answers the question.
// A refused number says why.
TEST_F(TmblcfgTest, RefusedAnswersAreAskedForAgain) {
  run_result r = run({"", "", "Big\x1aprize", "Big prize", "abc", "5", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("TMBLER.CNF"), "INTERRUPT\r\nBig prize\r\n5\r\n9\r\n3\r\nTUMBLERS\r\nY\r\nTMBLER.HLP\r\n"
                               "Your BBS name goes here\r\nY\r\n");
  const std::string minutes = "Extra time to randomly award (minutes): (Enter)=0)? ";
  EXPECT_NE(r.screen.find(minutes + "abc\na number, please\n" + std::string(51, ' ') + "(--)\n" + minutes + "5\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("Big\x1aprize\na number"), std::string::npos) << "a Ctrl-Z is no number question";

  // A script that never gives a number writes nothing.
  put("TMBLER.CNF", "kept\r\n");
  r = run({"", "", "", "ten", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(get("TMBLER.CNF"), "kept\r\n");
}

TEST_F(TmblcfgTest, FileErrorEndsWithItsNumber) {
  fs::create_directory(scratch_.path() / "SUBDIR");
  struct row {
    const char* name;
    int code;
    std::string words;  // on standard error, with the path it was to have
  };
  const std::string dir = fs::canonical(scratch_.path()).string();
  const row rows[] = {
      {"NODIR\\X.CNF", 3, "tmblcfg: cannot write " + dir + "/NODIR/X.CNF: the directory " + dir + "/NODIR does not exist\n"},
      {"SUBDIR", 5, "tmblcfg: cannot write " + dir + "/SUBDIR: it is a directory\n"},
  };
  for (const row& r : rows) {
    run_result result = run(answers({{1, r.name}}));
    EXPECT_EQ(result.exit_code, r.code) << r.name;
    std::string report = "I/O error " + std::to_string(r.code) + " on file " + r.name + "\n";
    EXPECT_TRUE(ends_with(result.screen, "Save file: (Enter)=yes? \n" + report)) << r.name << ": " << result.screen;
    EXPECT_EQ(result.errors, r.words) << r.name;
  }
  EXPECT_FALSE(exists("NODIR"));
}

// A directory the user cannot write: the permission named, and whose.
// Root's rights would let it write, so as root it runs as nobody.
TEST_F(TmblcfgTest, ADirectoryItCannotWriteIsNamedInWords) {
  std::string as_user;
  std::string user;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root without setpriv";
    as_user = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    user = "nobody";
  } else {
    const passwd* p = getpwuid(geteuid());
    ASSERT_NE(p, nullptr);
    user = p->pw_name;
  }
  fs::create_directory(scratch_.path() / "RO");
  fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(scratch_.path() / "RO", fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  const std::string dir = fs::canonical(scratch_.path()).string();
  run_result result = run(answers({{1, "RO\\X.CNF"}}), "\n", as_user);
  fs::permissions(scratch_.path() / "RO", fs::perms::owner_all);
  EXPECT_EQ(result.exit_code, 5) << result.screen;
  EXPECT_EQ(result.errors, "tmblcfg: cannot write " + dir + "/RO/X.CNF: permission denied (tmblcfg runs as user " +
                               user + ")\n");
  EXPECT_FALSE(exists("RO/X.CNF"));
}

TEST_F(TmblcfgTest, FileNameMayCarryAPath) {
  fs::create_directory(scratch_.path() / "cfg");
  EXPECT_EQ(run(answers({{1, "CFG\\A.CNF"}})).exit_code, 0);
  // The typed CFG finds the directory cfg whatever its case, and the backslash separates as in
  // DOS. The new file keeps its name as typed.
  EXPECT_EQ(get("cfg/A.CNF"), all_defaults);
}

}  // namespace
