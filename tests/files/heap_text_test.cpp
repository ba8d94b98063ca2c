// Heap texts: layout, replacement, appends, the low-heap warning and the
// two run-time errors.
#include "files/heap_text.h"

#include <gtest/gtest.h>

#include <string>

#include "files/helpers.h"
#include "platform/host.h"

namespace {

// Drives one fixture-owned pointer through savestr, savestr_append and free_heap_text, then checks
// the block's bytes, the shared byte count in heap_texts and the captured screen. The budget in
// heap_texts is global, so the fixture saves it and puts it back. The fatal cases run in a death
// test's child process, which leaves the parent's block allocated and still to be freed.
std::string screen;
void capture(std::string_view text) { screen += text; }

class HeapTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_budget_ = heap_texts.budget;
    screen.clear();
    host_set_local_screen_writer(capture);
  }
  void TearDown() override {
    free_heap_text(p_);
    heap_texts.budget = saved_budget_;
    host_set_local_screen_writer(nullptr);
  }
  heap_text p_ = nullptr;
  uint32_t saved_budget_ = 0;
};

TEST_F(HeapTextTest, BlockHoldsLengthTextAndGuard) {
  savestr(p_, "HELLO");
  ASSERT_NE(p_, nullptr);
  // Seven bytes for "HELLO": the length at 0, the characters at 1 to 5, and the length again at 6
  // as the guard.
  EXPECT_EQ(p_[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p_ + 1), 5), "HELLO");
  EXPECT_EQ(p_[6], 5);
  EXPECT_EQ(heap_text_string(p_), "HELLO");
  EXPECT_EQ(heap_text_string(nullptr), "");
  EXPECT_EQ(screen, "");
}

TEST_F(HeapTextTest, ReplacesAndFreesTheOldText) {
  const uint32_t before = heap_texts.bytes_held;
  savestr(p_, "first");
  savestr(p_, "");
  EXPECT_EQ(heap_text_string(p_), "");
  // An empty text is a real block, not a null pointer: 0 characters plus length and guard make 2
  // bytes.
  EXPECT_EQ(heap_texts.bytes_held, before + 2);
  free_heap_text(p_);
  EXPECT_EQ(p_, nullptr);
  EXPECT_EQ(heap_texts.bytes_held, before);
  free_heap_text(p_);  // a null pointer is left alone
}

TEST_F(HeapTextTest, CutsAndAppends) {
  savestr(p_, std::string(300, 'x'));
  EXPECT_EQ(heap_text_string(p_), std::string(255, 'x'));

  savestr(p_, "abc");
  savestr_append(p_, std::string(200, 'y'));
  // The added part is cut to 128 characters, although 3 + 200 would fit within 255.
  EXPECT_EQ(heap_text_string(p_), "abc" + std::string(128, 'y'));

  heap_text empty = nullptr;
  savestr_append(empty, "tail");
  EXPECT_EQ(heap_text_string(empty), "tail");
  free_heap_text(empty);
}

TEST_F(HeapTextTest, SavingItsOwnText) {
  savestr(p_, "same");
  savestr(p_, heap_text_string(p_));
  EXPECT_EQ(heap_text_string(p_), "same");
}

TEST_F(HeapTextTest, LowHeapWarnsButStillTakesTheBlock) {
  // "tight" needs 7 of the 50 bytes left, so the block fits and only the warning appears.
  heap_texts.budget = heap_texts.bytes_held + 50;
  savestr(p_, "tight");
  EXPECT_EQ(heap_text_string(p_), "tight");
  EXPECT_EQ(screen, "out of heap, savestr: [tight]\r\n");
}

// The report must reach standard error, where the death test reads it.
class HeapTextDeathTest : public HeapTextTest {
 protected:
  void SetUp() override {
    HeapTextTest::SetUp();
    host_set_local_screen_writer(nullptr);
  }
};

TEST_F(HeapTextDeathTest, NoRoomIsHeapOverflow) {
  EXPECT_EXIT(
      {
        heap_texts.budget = heap_texts.bytes_held + 4;
        savestr(p_, "too long");
      },
      ::testing::ExitedWithCode(99), "Runtime error 203");
}

TEST_F(HeapTextDeathTest, OverwrittenGuardIsInvalidPointer) {
  savestr(p_, "abc");
  p_[4] = 'd';  // one character written past the end
  EXPECT_EXIT(free_heap_text(p_), ::testing::ExitedWithCode(99), "Runtime error 204");
  // Only the child tried to free the block, so the guard is repaired here for TearDown's own free.
  p_[4] = 3;
}

TEST_F(HeapTextDeathTest, DamagedLengthStaysInsideTheBlock) {
  savestr(p_, "abc");
  // A length of 200 would put the guard at index 201 of a five-byte block.
  p_[0] = 200;
  EXPECT_EXIT(free_heap_text(p_), ::testing::ExitedWithCode(99), "Runtime error 204");
  p_[0] = 3;
}

TEST_F(HeapTextDeathTest, ForeignPointerIsInvalidPointer) {
  // Length 0 and guard 0 look like a well-formed empty text, so the contents alone cannot give
  // this pointer away.
  uint8_t foreign[2] = {0, 0};
  heap_text q = foreign;
  EXPECT_EXIT(free_heap_text(q), ::testing::ExitedWithCode(99), "Runtime error 204");
}

}  // namespace
