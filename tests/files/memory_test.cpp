// Memory blocks: paragraph rounding, zero fill, freeing, and the fatal
// reports, on a small budget set through OSTMEM.
#include "files/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace {

// Shows CR and LF so that a death test's pattern can check the exact text.
void visible_writer(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\r') shown += "<CR>";
    else if (c == '\n') shown += "<LF>";
    else shown += c;
  }
  // A death test matches its pattern against standard error, so the report has to go there.
  std::fputs(shown.c_str(), stderr);
}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable must be set before the budget is reset, since the reset is what puts it into
    // effect. The value 32 gives 32768 bytes.
    setenv("OSTMEM", "32", 1);
    host_reset_memory_budget();
  }
  void TearDown() override {
    // Freeing a null pointer does nothing, so a test may leave either block unused or free it
    // itself.
    dos_freemem(a_);
    dos_freemem(b_);
    unsetenv("OSTMEM");
    host_reset_memory_budget();
  }
  void* a_ = nullptr;
  uint8_t* b_ = nullptr;
};

TEST_F(MemoryTest, BlocksTakeWholeParagraphs) {
  struct row { const char* name; uint16_t size; uint32_t taken; };
  // Sizes are rounded up to the next 16 bytes, with one paragraph as the least: 17 takes 32, and 0
  // takes 16.
  const row rows[] = {
      {"8704 bytes, 544 paragraphs", 8704, 8704},
      {"one byte, one paragraph", 1, 16},
      {"seventeen bytes, two", 17, 32},
      {"nothing, still one", 0, 16},
  };
  for (const row& r : rows) {
    const uint32_t before = dos_maxavail();
    dos_getmem(a_, r.size);
    ASSERT_NE(a_, nullptr) << r.name;
    EXPECT_EQ(before - dos_maxavail(), r.taken) << r.name;
    dos_freemem(a_);
    EXPECT_EQ(dos_maxavail(), before) << r.name;
  }
}

TEST_F(MemoryTest, BlocksAreZeroFilled) {
  dos_getmem(b_, 8704);
  // Dirties the whole block, so that memory handed out again without clearing would show up in the
  // count below.
  for (int i = 0; i < 8704; ++i) b_[i] = 0xAA;
  dos_freemem(b_);
  dos_getmem(b_, 8704);
  int nonzero = 0;
  for (int i = 0; i < 8704; ++i) nonzero += b_[i] != 0;
  EXPECT_EQ(nonzero, 0);
}

TEST_F(MemoryTest, FreeingSetsNullAndTwiceDoesNothing) {
  dos_getmem(a_, 100);
  dos_freemem(a_);
  EXPECT_EQ(a_, nullptr);
  dos_freemem(a_);
  EXPECT_EQ(a_, nullptr);
}

TEST_F(MemoryTest, MaxavailCanBeObtained) {
  EXPECT_EQ(dos_maxavail() % 16, 0u);
  dos_getmem(a_, 1000);
  const uint32_t room = dos_maxavail();
  // The room must fit the 16-bit size parameter, or the cast below would ask for less. Here 1000
  // takes 1008 bytes, which leaves 31760.
  ASSERT_LE(room, 0xFFFFu);
  dos_getmem(b_, static_cast<uint16_t>(room));
  EXPECT_EQ(dos_maxavail(), 0u);
}

using MemoryDeathTest = MemoryTest;

TEST_F(MemoryDeathTest, OverBudgetReportsBothSizes) {
  // The anchors make the pattern cover the whole output, so an extra line would fail the test too.
  EXPECT_EXIT(
      {
        host_set_local_screen_writer(visible_writer);
        void* held = nullptr;
        dos_getmem(held, 100);  // leaves 32768 - 112
        dos_getmem(a_, 40000);
      },
      ::testing::ExitedWithCode(99),
      "^<CR><LF>dos_getmem: Can't allocate 40000 bytes\\.<CR><LF>"
      "Largest available block is 32656 bytes\\.$");
}

TEST_F(MemoryDeathTest, FreeingAForeignBlockIsFatal) {
  EXPECT_EXIT(
      {
        host_set_local_screen_writer(visible_writer);
        int local = 0;
        void* foreign = &local;
        dos_freemem(foreign);
      },
      ::testing::ExitedWithCode(99), "^dos_freemem: dispose failure<CR><LF>$");
}

}  // namespace
