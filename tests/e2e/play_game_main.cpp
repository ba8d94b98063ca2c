// play_game: plays one local game of Tumbler to its end on a pty, as the
// sysop would at the keyboard, with the debug capture on, and ends with the
// door's exit code. The packaging test runs it on an installed door and
// the README's picture is made from the capture it leaves:
//   play_game TMBLDOOR NODE_DIR
// runs `TMBLDOOR TMBLER.CNF NODE_DIR LOCAL` in NODE_DIR, which must hold a
// node whose game is open (no TMBLER.LCK, nobody played today). The game:
// no instructions, a first try with the first number right and a hint on
// each of the others (the picture), a second all wrong, and the
// combination on the third.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"

namespace {

constexpr const char* sysop_line = "SysOp, the combination is: ";
constexpr const char* range_text = "The combination is between 1 and ";

int fail(pty_terminal& pty, const std::string& what) {
  std::fprintf(stderr, "play_game: %s\n--- the sysop's screen ---\n%s\n", what.c_str(),
               pty.screen_text().c_str());
  return 1;
}

// A number near `n` that is not `n`, within 1..max: below it where there
// is room (the hint then says higher), else above it.
int beside(int n, int max, bool below) {
  if (below) return n > 1 ? n - 1 : n + 1;
  return n < max ? n + 1 : n - 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: play_game TMBLDOOR NODE_DIR\n");
    return 2;
  }
  pty_options o;
  // The door runs in the node, so both are made absolute first.
  const std::string node = std::filesystem::absolute(argv[2]).lexically_normal().string();
  o.program = std::filesystem::absolute(argv[1]).string();
  o.arguments = {"TMBLER.CNF", node, "LOCAL"};
  o.directory = node;
  o.environment = pty_default_environment();
  o.environment.push_back("OSTDEBUG=ON");
  o.rows = 50;  // the whole game on one screen: nothing the driver reads scrolls
  pty_terminal pty;
  if (!pty.start(o)) {
    std::fprintf(stderr, "play_game: %s\n", pty.error().c_str());
    return 1;
  }
  auto answer = [&pty](const std::string& question, const std::string& keys) {
    if (!pty.wait_for_text(question)) return false;
    pty.send(keys + "\r");
    return true;
  };

  if (!answer("Do you need instructions: (Enter)=no?", "")) return fail(pty, "no instructions question");
  if (!pty.wait_for_text("Enter digit number one")) return fail(pty, "no vault");
  const std::string top = pty.row_text(0);
  const std::string screen = pty.screen_text();
  int a = 0, b = 0, c = 0, max = 0;
  if (top.rfind(sysop_line, 0) != 0 ||
      std::sscanf(top.c_str() + std::string(sysop_line).size(), "%d %d %d", &a, &b, &c) != 3) {
    return fail(pty, "no combination on the sysop's line");
  }
  const size_t range = screen.find(range_text);
  if (range == std::string::npos || std::sscanf(screen.c_str() + range + std::string(range_text).size(), "%d", &max) != 1) {
    return fail(pty, "no range of the combination");
  }

  const std::vector<std::vector<int>> tries = {
      {a, beside(b, max, true), beside(c, max, false)},
      {beside(a, max, false), beside(b, max, false), beside(c, max, true)},
      {a, b, c},
  };
  const char* const prompts[] = {"Enter digit number one", "Enter digit number two", "Enter digit number three"};
  for (size_t t = 0; t < tries.size(); ++t) {
    if (t > 0 && !answer("Want to try again: (Enter)=yes?", "")) return fail(pty, "no second chance");
    for (size_t n = 0; n < 3; ++n) {
      if (!answer(prompts[n], std::to_string(tries[t][n]))) return fail(pty, std::string("no ") + prompts[n]);
    }
  }
  if (!pty.wait_for_text("That's right!")) return fail(pty, "the vault did not open");
  if (!answer("Press Enter to Return to BBS:", "")) return fail(pty, "no goodbye");
  const int code = pty.wait_exit();
  if (code < 0) return fail(pty, "the door did not end");
  return code;
}
