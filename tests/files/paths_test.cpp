// Joining and splitting DOS names, and the wildcard match of file lists.
#include "files/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how DOS names are joined, split and matched against wildcards, with one table of cases
// for each function. Backslash and slash both count as separators, but a joined path gets a
// backslash when one has to be added. Letter case is treated differently by each function, so the
// expected texts matter character by character. The functions work on the text alone, and no case
// needs a file on disk.
TEST(Paths, JoinAndConcat) {
  struct row { const char* name; std::string got, expected; };
  const row rows[] = {
      {"adds separator", join_path("C:\\PCB", "pcboard.sys"), "C:\\PCB\\PCBOARD.SYS"},
      {"keeps separator", join_path("C:\\PCB\\", "pcboard.sys"), "C:\\PCB\\PCBOARD.SYS"},
      {"unix separator kept", join_path("/srv/bbs/", "users"), "/srv/bbs/USERS"},
      // The directory as the sysop wrote it, so that reports name it so.
      {"directory's case kept", join_path("/Srv/bbs", "pcboard.dat"), "/Srv/bbs\\PCBOARD.DAT"},
      {"empty directory is the root", join_path("", "$door.res"), "\\$DOOR.RES"},
      {"drive alone", join_path("C:", "x"), "C:\\X"},
      // A real drop directory is often longer than 50: never cut.
      {"long path whole", join_path(std::string(118, 'd'), "door32.sys"),
       std::string(118, 'd') + "\\DOOR32.SYS"},
      {"concat", concat_path("c:\\pcb\\", "main", ".txt"), "C:\\PCB\\MAIN.TXT"},
      {"long concat whole", concat_path(std::string(120, 'a'), "bbbb", ".ccc"),
       std::string(120, 'A') + "BBBB.CCC"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected) << r.name;
}

TEST(Paths, DirPart) {
  struct row { const char* name; const char* path; const char* expected; };
  // The cut is made at the last separator, which is dropped, or after a drive's colon, which is
  // kept. "\USERS" and "USERS" both give an empty text, so the result cannot tell the root from no
  // directory at all. Passing that empty text to join_path gives a path in the root, even if the
  // name began as a bare one.
  const row rows[] = {
      {"directories", "C:\\PCB\\MAIN\\USERS", "C:\\PCB\\MAIN"},
      {"drive and root", "C:\\USERS", "C:"},
      {"drive only", "C:USERS", "C:"},
      {"root", "\\USERS", ""},
      {"bare name", "USERS", ""},
      {"unix path", "/srv/bbs/tmbler.cnf", "/srv/bbs"},
      {"as written", "c:\\pcb\\x", "c:\\pcb"},
  };
  for (const row& r : rows) EXPECT_EQ(dir_part(r.path), r.expected) << r.name;
}

TEST(Paths, StripPath) {
  struct row { const char* name; const char* path; const char* expected; };
  // Directories are removed only when the path starts with a separator or with a letter and a
  // colon. A relative path such as "FILES\GAME.ZIP" comes back whole, so callers cannot count on
  // getting a bare file name. "1:" is not taken for a drive.
  const row rows[] = {
      {"drive and directories", "C:\\PCB\\FILES\\GAME.ZIP", "GAME.ZIP"},
      {"leading backslash", "\\FILES\\GAME.ZIP", "GAME.ZIP"},
      {"drive without directory", "c:game.zip", "game.zip"},
      {"slashes split too", "/files/game.zip", "game.zip"},
      {"relative with directory", "FILES\\GAME.ZIP", "FILES\\GAME.ZIP"},
      {"relative keeps slashes", "files/game.zip", "files/game.zip"},
      {"bare name", "GAME.ZIP", "GAME.ZIP"},
      {"two characters", "AB", "AB"},
      {"digit first stays whole", "1:\\X\\Y", "1:\\X\\Y"},
      {"empty", "", ""},
  };
  for (const row& r : rows) EXPECT_EQ(strip_path(r.path), r.expected) << r.name;
}

TEST(Paths, WildcardMatch) {
  struct row { const char* name; const char* pattern; const char* file; bool expected; };
  // The file name is compared in upper case but the pattern is used as given, so a caller must
  // pass the pattern in upper case. A trailing star needs at least one character, so "GAME*" does
  // not match "GAME". The pattern "*." asks for no dot among the first nine characters, which is
  // why a dot in eleventh place still matches. Names are cut to 12 characters first, so
  // "ABCDEFGH.ZIPX" loses its X.
  const row rows[] = {
      {"all", "*.*", "anything.at.all", true},
      {"star extension, lower-case name", "*.ZIP", "game.zip", true},
      {"star extension, other extension", "*.ZIP", "game.arc", false},
      {"question mark one character", "A?", "AB", true},
      {"question mark not a missing one", "A?", "A", false},
      {"question marks in name", "GAME?.ZIP", "GAME1.ZIP", true},
      {"star dot, no extension", "*.", "README", true},
      {"star dot, with extension", "*.", "README.TXT", false},
      {"star dot, dot past nine", "*.", "ABCDEFGHIJ.X", true},
      {"exact", "USERS", "users", true},
      {"lower-case pattern never matches", "users", "users", false},
      {"longer name", "USER", "USERS", false},
      {"star in the middle", "G*P", "GAME.ZIP", true},
      {"trailing star", "GAME*", "GAME.ZIP", true},
      {"trailing star needs a character", "GAME*", "GAME", false},
      {"name cut to 12", "ABCDEFGH.ZIP", "ABCDEFGH.ZIPX", true},
      {"empty pattern, empty name", "", "", true},
      {"empty pattern", "", "X", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(wildcard_match(r.pattern, r.file), r.expected) << r.name;
  }
}

}  // namespace
