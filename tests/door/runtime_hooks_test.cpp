// The reports of the lower floors reach the screens and the caller log once
// start-up has installed the hooks: the time limit's drop and a fatal error.
#include "door/runtime_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bbs/call_time.h"
#include "call/caller_log.h"
#include "call/time_limits.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "tests/support/bbs_fixture.h"
#include "tests/support/output_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Each test calls lower-level code directly, time_limit_check or fatal_error, and checks that its
// message comes out through the installed hooks. The constructor sets the clock and the caller
// log's name and then installs the hooks. They are process-wide, so the destructor puts empty
// fatal hooks back for the tests that follow.
class runtime_hooks_test : public ::testing::Test {
 protected:
  runtime_hooks_test() {
    set_test_time(1990, 6, 28, 20, 5);
    file_names.caller_log = "CALLER";
    install_runtime_hooks();
  }
  ~runtime_hooks_test() override { set_fatal_hooks(fatal_hooks{}); }

  output_fixture out;
  scratch_dir dir;
};

TEST_F(runtime_hooks_test, TimeLimitDropIsShownAndLogged) {
  bbs_caller caller;
  caller.flags = "-1 0 0 0";  // display on, alarm off
  caller.graphics = 'N';
  caller.logon_minute = 20 * 60 + 5;
  // Logon and clock are both at 20:05, so 0 allowed minus 0 used leaves 0 minutes, which already
  // counts as exceeded.
  caller.minutes_allowed = 0;
  std::string sys = bbs_fixture::pcboard_sys(caller);
  std::copy(sys.begin(), sys.end(), pcbsys.image.begin());
  ASSERT_LE(minutes_left(), 0);
  time_limit_check();
  EXPECT_TRUE(door_run.dump_user);
  EXPECT_EQ(out.caller(), "\r\nTime Limit Exceeded!\r\n");
  EXPECT_EQ(dir.read_file("CALLER"), log_file_line("      Time Limit Exceeded!"));
}

TEST_F(runtime_hooks_test, FatalErrorIsExpandedLoggedAndShown) {
  macro_params.macro_param3 = "TMBLER.CNF";
  macro_params.macro_param5 = 10000;
  // $5W$ becomes the number in macro_param5 and $3$ the text in macro_param3.
  EXPECT_EXIT(fatal_error("[$5W$] Can't open: $3$"), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(dir.read_file("CALLER"), log_file_line("      [10000] Can't open: TMBLER.CNF"));
  EXPECT_NE(dir.read_file("$door.err").find(" [10000] Can't open: TMBLER.CNF\r\n"),
            std::string::npos);
}

}  // namespace
