// The list of tests the emulator cannot run truly (see emulation.h).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/emulation.h"

namespace {

// The tests that cannot run truly under qemu-user (7.2, Debian 12), with
// why. On real hardware of the same architecture they run.
struct emulation_fault {
  const char* test;
  const char* reason;
};
// Two death tests start a fresh copy of the test program (gtest's
// "threadsafe" style re-executes it): a program of another architecture
// runs only through the emulator, which the kernel would need a binfmt
// handler to call, and the cross check registers none (that would change
// the whole machine's kernel).
constexpr const char* no_binfmt =
    "the test re-executes the test program, which the kernel cannot start without a binfmt handler for qemu";
constexpr emulation_fault emulation_faults[] = {
    {"TimeClockTest.ADaylightSavingChangeDuringACallChangesNothing", no_binfmt},
    {"Shell.LostHomeDirectoryIsARunTimeError", no_binfmt},
};

}  // namespace

const char* emulation_cannot_run_this_test() {
  if (emulator().empty()) return nullptr;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return nullptr;
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (const emulation_fault& f : emulation_faults) {
    if (name == f.test) return f.reason;
  }
  return nullptr;
}
