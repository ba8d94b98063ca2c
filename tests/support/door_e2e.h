// What every end-to-end test of the real tmbldoor needs: the door started
// on a pty under faketime's clock, in a directory of a scratch BBS whose
// drive C: is the fixture's folder, with an environment that a sanitizer
// build accepts (libfaketime is preloaded ahead of the sanitizer's
// runtime); waiting for a text, answering a question and reading the
// sysop's copy of the combination off the local screen. The tests themselves
// say what the door shows and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/pty_terminal.h"

// The full path of a program found on PATH; empty when there is none.
inline std::string program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  return {};
}

// The ELF class and machine of a program or library (bytes 4 and 18-19 of
// its header); empty when it cannot be read.
inline std::string elf_kind(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return {};
  unsigned char header[20] = {};
  const size_t n = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (n != sizeof header) return {};
  return {static_cast<char>(header[4]), static_cast<char>(header[18]), static_cast<char>(header[19])};
}

// faketime's library, where the faketime program's package puts it: beside
// the program's own prefix, or in a library directory of the system (with
// or without a multiarch folder), built for this machine (a cross
// toolchain's libraries of other architectures can stand beside it).
// Empty when there is none.
inline std::string libfaketime_beside(const std::string& faketime) {
  namespace fs = std::filesystem;
  const fs::path library = fs::path("faketime") / "libfaketime.so.1";
  std::vector<fs::path> dirs = {fs::path(faketime).parent_path().parent_path() / "lib",
                                "/usr/lib64", "/usr/lib", "/usr/local/lib"};
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", ec)) {
    if (entry.is_directory(ec)) dirs.push_back(entry.path());
  }
  const std::string own = elf_kind("/proc/self/exe");
  for (const fs::path& dir : dirs) {
    if (fs::exists(dir / library, ec) && elf_kind((dir / library).string()) == own) return (dir / library).string();
  }
  return {};
}

// The preload library that sets the door's clock: faketime's, of this
// build's own architecture (a machine set up to cross-build has others
// beside it, which the loader would refuse and leave the door on the real
// clock); on a 32-bit build the suites' own clock shim
// (tests/support/clock_shim.cpp), because libfaketime there may not catch
// the 64-bit time calls such a build makes. Empty when there is none.
inline std::string door_clock_library(const std::string& faketime) {
#ifdef OST_CLOCK_SHIM
  if (std::filesystem::exists(OST_CLOCK_SHIM)) return OST_CLOCK_SHIM;
#endif
  return libfaketime_beside(faketime);
}

// The pty's default environment with DRIVE_C, the clock in UTC (faketime's
// times are then the door's local times) and ASan's link-order check off.
inline std::vector<std::string> door_environment(const std::filesystem::path& drive_c) {
  std::vector<std::string> environment = pty_default_environment();
  environment.push_back("DRIVE_C=" + drive_c.string());
  environment.push_back("TZ=UTC");
  bool asan_set = false;
  for (std::string& e : environment) {
    if (e.rfind("ASAN_OPTIONS=", 0) == 0) {
      e += ":verify_asan_link_order=0";
      asan_set = true;
    }
  }
  if (!asan_set) environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return environment;
}

// tmbldoor with `door_arguments` on faketime's clock, given as faketime's
// arguments: {"1990-06-29 14:05:00"} starts a running clock there, {"-f",
// TIMESPEC} takes faketime's own form ("@1990-06-29 14:05:00 x10": from there,
// ten times as fast; without "@" the clock stands still). The library is
// preloaded into the door itself, so that the door is the pty's program:
// its exit code and its end are the test's to see, and no faketime process
// (whose semaphore outlives it when it is killed, and can then refuse a
// later run under the same process number) stands in between. Where the
// library cannot be found the faketime program runs the door instead.
// Fifty rows, so that nothing of a game scrolls.
inline pty_options door_pty_options(const std::string& faketime,
                                    const std::vector<std::string>& clock,
                                    const std::vector<std::string>& door_arguments,
                                    const std::filesystem::path& directory,
                                    const std::filesystem::path& drive_c) {
  pty_options o;
  o.directory = directory.string();
  o.rows = 50;
  o.environment = door_environment(drive_c);
  const std::string library = door_clock_library(faketime);
  if (library.empty()) {
    o.program = faketime;
    o.arguments = clock;
    o.arguments.push_back(OST_BINARY_DIR "/tmbldoor");
  } else {
    o.program = OST_BINARY_DIR "/tmbldoor";
    const bool own_form = clock.size() == 2 && clock[0] == "-f";
    o.environment.push_back("LD_PRELOAD=" + library);
    o.environment.push_back("FAKETIME=" + (own_form ? clock[1] : "@" + clock.at(0)));
  }
  o.arguments.insert(o.arguments.end(), door_arguments.begin(), door_arguments.end());
  return o;
}

// The line at the top left of the local screen where the sysop sees the
// combination.
inline constexpr const char* door_sysop_line = "SysOp, the combination is: ";

// Pumps until the text shows on the screen; a fatal failure that shows the
// screen when it does not.
inline void expect_on_screen(pty_terminal& t, std::string_view text) {
  ASSERT_TRUE(t.wait_for_text(text)) << "waiting for \"" << text << "\"\n" << t.screen_text();
}

// Waits for the question, then types the keys and Enter.
inline void answer_on_screen(pty_terminal& t, std::string_view question, std::string_view keys) {
  expect_on_screen(t, question);
  t.send(std::string(keys) + "\r");
}

// One 53-byte record of the node status file: the status letter, the node
// number and the caller's name, blanks elsewhere.
inline std::string node_record(char status, std::string_view node, std::string_view name) {
  std::string r(53, ' ');
  r[0] = status;
  r.replace(2, node.size(), node);
  r.replace(4, name.size(), name);
  return r;
}

// The three numbers of the sysop's line as the screen shows them now.
inline std::vector<int> sysop_combination(const pty_terminal& t) {
  const std::string top = t.row_text(0);
  EXPECT_EQ(top.rfind(door_sysop_line, 0), 0u) << top;
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(std::sscanf(top.c_str() + std::string(door_sysop_line).size(), "%d %d %d", &a, &b, &c), 3) << top;
  return {a, b, c};
}
