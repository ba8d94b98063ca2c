// The door on a host that writes BBSDEV.DRP, end to end: the real tmbldoor
// under faketime, started with BBSDEV_DRP set and the configuration file
// as its only argument, the caller on a socket the file names. A whole
// game in code page 437 and in UTF-8 with the alias, the pages of the
// caller's height and the minutes to his log-off time; and a refusal that
// tells the caller one line while the sysop's log gets the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/caller_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/door_e2e.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/socket_caller.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> running_from_1405 = {"1990-06-29 14:05:00"};

// BBSDEV.DRP for a socket caller on `fd`, off at 14:08 UTC.
std::string bbsdev(int fd, const std::string& height, const std::string& charset,
                   const std::string& logoff = "1990-06-29T14:08:00Z") {
  std::string text;
  for (const std::string& line :
       {std::string("1.0"), std::string("socket"), std::to_string(fd), std::string("Vera Vault"),
        std::string("user-77"), std::string("80"), height, std::string("Y"), std::string("N"),
        std::string(""), logoff, charset, std::string("en-US"), std::string("ENiGMA 0.0.14"),
        std::string("Vault Board"), std::string("Jane Sysop"), std::string("30"), std::string("4"),
        std::string("N")}) {
    text += line + "\r\n";
  }
  return text;
}

class BbsdevE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = program_on_path("faketime");
    ASSERT_FALSE(faketime_.empty()) << "faketime is needed (./test installs it)";
    host_dir_ = root() / "bbs" / "node4";
    game_dir_ = root() / "doors" / "tumbler";
    fs::create_directories(host_dir_);
    fs::create_directories(game_dir_);
    write(game_dir_ / "TMBLER.CNF",
          "INTERRUPT\r\nA golden key\r\n0\r\n1\r\n3\r\nTUMBLERS\r\nN\r\nTMBLER.HLP\r\nThe Vault\r\nY\r\n");
    write(game_dir_ / "TMBLER.SCR", "@X0B\xdb\xb1 A vault on @BOARDNAME@.\r\n");
    std::string help;
    for (int n = 1; n <= 20; ++n) help += "Help line " + std::to_string(n) + ".\r\n";
    write(game_dir_ / "TMBLER.HLP", help);
  }
  const fs::path& root() const { return scratch_.path(); }

  static void write(const fs::path& file, std::string_view bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string read(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    std::string bytes;
    for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    if (f != nullptr) std::fclose(f);
    return bytes;
  }

  // The door's options: only TERM, the clock's and the sanitizers' own
  // variables, the clock in UTC, and BBSDEV_DRP.
  pty_options options() const {
    pty_options o = door_pty_options(faketime_, running_from_1405, {"TMBLER.CNF"}, game_dir_, root());
    std::vector<std::string> kept;
    for (const std::string& e : o.environment) {
      for (const char* prefix : {"TERM=", "LD_PRELOAD=", "FAKETIME=", "ASAN_OPTIONS=", "UBSAN_OPTIONS="}) {
        if (e.rfind(prefix, 0) == 0) kept.push_back(e);
      }
    }
    kept.push_back("TZ=UTC");
    kept.push_back("BBSDEV_DRP=" + (host_dir_ / "BBSDEV.DRP").string());
    o.environment = kept;
    return o;
  }

  scratch_dir scratch_;
  fs::path host_dir_, game_dir_;
  std::string faketime_;
};

// A socket caller plays a whole game under his alias: pages of his height
// (12 rows: "More:" after ten lines of the help), three minutes to his
// log-off time, the board's name, and the vault's blocks in the character
// set his file names. The file stays as it was.
TEST_F(BbsdevE2E, SocketCallerPlaysInHisCharsetHeightAndTime) {
  struct row {
    const char* charset;
    std::string blocks;  // the opening screen's two blocks on the line
    std::string other;   // never on the line
  };
  const row rows[] = {
      {"IBM437", "\xdb\xb1", "\xe2\x96\x88"},
      {"UTF-8", "\xe2\x96\x88\xe2\x96\x92", "\xdb\xb1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.charset);
    fs::remove(game_dir_ / "TMBLER.DAT");
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const std::string file = bbsdev(sockets[1], "12", r.charset);
    write(host_dir_ / "BBSDEV.DRP", file);
    pty_terminal sysop;
    ASSERT_TRUE(sysop.start(options())) << sysop.error();
    close(sockets[1]);
    socket_caller caller(sockets[0]);
    ASSERT_TRUE(caller.wait_for("(0 used, 3 left) Do you need instructions", sysop))
        << caller.text() << read(game_dir_ / "$door.err");
    EXPECT_NE(caller.text().find(r.blocks + " A vault on Vault Board."), std::string::npos) << caller.text();
    EXPECT_EQ(caller.text().find(r.other), std::string::npos) << caller.text();
    caller.send("Y\r");
    ASSERT_TRUE(caller.wait_for("More:", sysop)) << caller.text();
    const std::string first_page = caller.text();
    EXPECT_NE(first_page.find("Help line 10."), std::string::npos) << first_page;
    EXPECT_EQ(first_page.find("Help line 11."), std::string::npos) << first_page;
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("Help line 20.", sysop)) << caller.text();
    ASSERT_TRUE(caller.wait_for("Press (Enter) to continue:", sysop)) << caller.text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("Welcome to Tumbler, Vera.", sysop)) << caller.text();
    for (const char* question : {"Enter digit number one", "Enter digit number two", "Enter digit number three"}) {
      ASSERT_TRUE(caller.wait_for(question, sysop)) << caller.text();
      caller.send("1\r");
    }
    ASSERT_TRUE(caller.wait_for("You've broke into the vault!", sysop)) << caller.text();
    ASSERT_TRUE(caller.wait_for("Press Enter to Return to BBS:", sysop)) << caller.text();
    caller.send("\r");
    EXPECT_EQ(sysop.wait_exit(), 0) << caller.text();
    close(sockets[0]);
    // The play list keeps the alias, as the game keeps every name.
    EXPECT_EQ(read(game_dir_ / "TMBLER.DAT").substr(0, 20), "#06-29-90,VERA VAULT");
    EXPECT_EQ(read(host_dir_ / "BBSDEV.DRP"), file);
    EXPECT_EQ(fs::directory_iterator(host_dir_)->path().filename(), "BBSDEV.DRP");
  }
}

// A file with a log-off time in local time: the socket caller it names is
// told one line and nothing else; the refusal, naming the line, is in
// $door.err and on standard error (here the host's log file), and the
// door ends with 99. The door runs as a host without a terminal runs it.
TEST_F(BbsdevE2E, RefusedFileTellsTheSocketCallerOneLine) {
  const std::string refusal =
      "BBSDEV.DRP line 11: the log-off time 1990-06-29T16:08:00+02:00 is not RFC 3339 UTC";
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  write(host_dir_ / "BBSDEV.DRP", bbsdev(sockets[1], "25", "IBM437", "1990-06-29T16:08:00+02:00"));
  const fs::path log = root() / "door-stderr.log";
  pty_exec program(options());
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    program.run();
  }
  close(sockets[1]);
  ASSERT_GT(pid, 0);
  socket_caller caller(sockets[0]);
  pty_terminal no_screen;
  EXPECT_TRUE(caller.wait_for("The door could not start; the sysop has been told.", no_screen)) << caller.text();
  EXPECT_EQ(wait_exit_of(pid, 60000), 99);
  close(sockets[0]);
  EXPECT_EQ(caller.text().find("BBSDEV.DRP"), std::string::npos) << caller.text();
  EXPECT_EQ(caller.text().find("Error"), std::string::npos) << caller.text();
  EXPECT_NE(read(log).find(refusal + "\n"), std::string::npos) << read(log);
  EXPECT_NE(read(game_dir_ / "$door.err").find(" Error: " + refusal), std::string::npos)
      << read(game_dir_ / "$door.err");
  // Nothing else is written: no play, no caller log.
  std::string written;
  for (const auto& e : fs::directory_iterator(game_dir_)) written += e.path().filename().string() + " ";
  EXPECT_EQ(written.size(), std::string("TMBLER.CNF TMBLER.SCR TMBLER.HLP $door.err ").size()) << written;
}

}  // namespace
