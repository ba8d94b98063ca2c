// The signal contract: a fault ends the program with exit code 99 and its
// run-time error number, never twice and never for longer than the alarm;
// hang-up and termination only mark the caller gone; Ctrl-C and a broken
// pipe do nothing. Each case runs in a child, so that the handlers never
// stay in the test program.
#include "line/signals.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "platform/host.h"
#include "tests/support/emulation.h"
#include "tests/support/scratch_dir.h"

namespace {

class SignalsTest : public ::testing::Test {
 protected:
  void TearDown() override { host_signals_reset(); }
};

[[gnu::noinline]] void raise_segv() {
  std::raise(SIGSEGV);
  std::printf("not reached\n");
}

// Deep enough to run out of any stack; the bound only keeps the compiler
// from calling the recursion endless.
volatile int recursion_bound = 1 << 30;
[[gnu::noinline]] int overflow_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth > recursion_bound) return 0;
  return overflow_stack(depth + 1) + frame[0];
}

// Not null (which the sanitizers check first), but never mapped.
// Not const, so that the compiler cannot see through it at the faulting store.
volatile int* volatile bad_address = reinterpret_cast<volatile int*>(uintptr_t{64});

void write_place(int, uint32_t place) {
  std::ofstream("place.txt") << place;
  std::_Exit(99);
}

TEST_F(SignalsTest, FaultsEndWithTheirRunTimeErrorNumber) {
  struct row {
    const char* name;
    int sig;
    const char* report;
  };
  const row rows[] = {
      {"segmentation fault", SIGSEGV, "Runtime error 216 PC="},
      {"bus error", SIGBUS, "Runtime error 216 PC="},
      {"illegal instruction", SIGILL, "Runtime error 216 PC="},
      {"floating point (not a division)", SIGFPE, "Runtime error 207 PC="},
      {"abort: the heap's own checks", SIGABRT, "Runtime error 204 PC="},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(
        {
          host_signals_init();
          std::raise(r.sig);
        },
        ::testing::ExitedWithCode(99), std::string(r.report) + "[0-9A-F]{4}:[0-9A-F]{4}")
        << r.name;
  }
}

// The report runs on a stack of its own, so even a program that ran out of
// stack gets it.
TEST_F(SignalsTest, AStackOverflowIsReportedToo) {
  EXPECT_EXIT(
      {
        host_signals_init();
        std::printf("%d", overflow_stack(0));
      },
      ::testing::ExitedWithCode(99), "Runtime error 216 PC=");
}

// A signal raised from our code, caught inside the C library: the place is
// the innermost frame of the program, the same on every run.
TEST_F(SignalsTest, ThePlaceIsInTheProgramAndTheSameOnEveryRun) {
  scratch_dir dir;
  std::string places[2];
  for (std::string& place : places) {
    EXPECT_EXIT(
        {
          host_signals_init();
          host_set_fault_handler(write_place);
          raise_segv();
        },
        ::testing::ExitedWithCode(99), "");
    place = dir.read_file("place.txt");
  }
  EXPECT_EQ(places[0], places[1]);
  host_signals_init();  // maps the loaded code for host_code_place
  const uint32_t start = host_code_place(reinterpret_cast<uintptr_t>(&raise_segv));
  const uint32_t place = static_cast<uint32_t>(std::stoul(places[0]));
  EXPECT_GT(place, start);
  EXPECT_LT(place, start + 64) << "the return address inside raise_segv";
}

TEST_F(SignalsTest, ASecondFaultInTheReportEndsAtOnce) {
  EXPECT_EXIT(
      {
        host_signals_init();
        // A real fault: a raised one would only wait while the first runs.
        host_set_fault_handler([](int, uint32_t) { *bad_address = 1; });
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(99), "");
}

TEST_F(SignalsTest, AStuckReportIsEndedByTheAlarm) {
  EXPECT_EXIT(
      {
        host_signals_init();
        host_set_fault_alarm(1);
        host_set_fault_handler([](int, uint32_t) {
          for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(99), "");
}

// The child tells by its exit code whether the caller counts as gone; that
// it exits at all shows the signal did not stop it.
TEST_F(SignalsTest, HangUpsMarkTheCallerGoneAndNothingStopsTheProgram) {
  struct row {
    const char* name;
    int sig;
    bool hangup_is_caller;
    bool gone;
  };
  const row rows[] = {
      {"SIGTERM always means the caller", SIGTERM, false, true},
      {"SIGHUP from the caller's terminal", SIGHUP, true, true},
      // No terminal of ours hung up: a host ending a socket caller's door.
      {"SIGHUP with the caller on a line of his own", SIGHUP, false, true},
      {"SIGINT never stops the program", SIGINT, false, false},
      {"SIGPIPE is ignored", SIGPIPE, false, false},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(
        {
          host_signals_init();
          host_set_hangup_is_caller(r.hangup_is_caller);
          std::raise(r.sig);
          std::exit(host_caller_gone() ? 3 : 4);
        },
        ::testing::ExitedWithCode(r.gone ? 3 : 4), "")
        << r.name;
  }
}

// The door's controlling terminal is the sysop's (a pty, the caller on a
// line of his own): when that terminal hangs up, the kernel's SIGHUP takes
// only the sysop's screen; a SIGHUP while it is still there is a host
// ending the door, and the caller is gone.
TEST_F(SignalsTest, OnlyTheSysopsOwnTerminalHangingUpKeepsTheCaller) {
  OST_SKIP_WHERE_EMULATION_FAILS();
  for (const bool hang_up : {true, false}) {
    EXPECT_EXIT(
        {
          int master = -1;
          int slave = -1;
          if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || setsid() < 0 ||
              ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, STDIN_FILENO) < 0) {
            std::_Exit(5);
          }
          host_signals_init();
          host_console_init(false);
          if (hang_up) {
            close(master);  // the terminal's far side goes: the kernel's SIGHUP
          } else {
            std::raise(SIGHUP);
          }
          // 4 only when the terminal did hang up (and its SIGHUP came).
          std::exit(host_caller_gone() ? 3 : host_console_terminal_hung_up() ? 4 : 5);
        },
        ::testing::ExitedWithCode(hang_up ? 4 : 3), "")
        << (hang_up ? "the sysop's terminal hung up" : "a SIGHUP with the terminal still there");
  }
}

// A hang-up that comes just before a wait begins still ends it: the door
// sees the gone caller at once, not at the wait's deadline.
TEST_F(SignalsTest, HangUpJustBeforeAWaitEndsIt) {
  EXPECT_EXIT(
      {
        host_signals_init();
        std::raise(SIGTERM);
        const int64_t start = host_epoch_ms();
        host_wait(60000);
        std::exit(host_caller_gone() && host_epoch_ms() - start < 30000 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
