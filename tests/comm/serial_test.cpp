// Both serial drivers on a real socket, the caller's end held by the test:
// the interrupt driver's receive step (XOFF, the resuming key, Ctrl-K, 227,
// a full ring, the high bit), its rings and their bounds, the BIOS driver
// that treats nothing specially and rubs out escape sequences for "P",
// the port settings and the no-port rule, and a line that cannot be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm/port_open.h"
#include "comm/serial.h"
#include "comm/serial_input.h"
#include "state/serial_state.h"
#include "state/door_state.h"
#include "door/runtime_hooks.h"
#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/waiting.h"
#include "console/console.h"
#include "platform/host.h"
#include "line/line.h"
#include "console/local_console.h"
#include "tests/support/line_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Plays the caller on one end of a socket pair and checks what the door's serial layer makes of
// the bytes: keys handed out, bytes queued in the rings, output that reaches the far end. SetUp
// names the other end in COMDEV, and com_open takes the line from there. Options such as
// serial.strip_high_bit, the stall limit or the port number are set before that call. Tests that
// go through open_interrupt_driver get the receive step with its special keys, the others that
// open a line get the BIOS way. Waits run on the test clock, so no test spends real seconds on
// them.
class Serial : public ::testing::Test {
 protected:
  void SetUp() override {
    host_set_test_clock(1000000);
    line_test_set_up();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // Without this, caller_reads would block once the door has sent everything, since its loop
    // ends only when read returns nothing more.
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    setenv("COMDEV", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
    // The port settings test leaves COMIRQ set to 16, which would take the port away from a later
    // test in the same process.
    for (const char* name : {"COMBASE", "COMIRQ"}) unsetenv(name);
    cancelled = 0;
    // The hook empties both rings itself, and the Ctrl-K test counts on that. The lambda captures
    // nothing, which is why the counter is static.
    set_serial_cancel_hook([] {
      ++cancelled;
      com_reset_rings();
    });
  }
  void TearDown() override {
    set_serial_cancel_hook(nullptr);
    line_test_tear_down();
    // The limit outlives a single test, so it goes back to 0 here.
    host_line_set_stall_limit(0);
    for (int fd : fds_) {
      // A descriptor is still -1 if socketpair failed, because TearDown runs even after a fatal
      // failure in SetUp.
      if (fd >= 0) close(fd);
    }
  }

  void open_interrupt_driver() {
    serial.bios_driver = false;
    com_open();
    ASSERT_TRUE(host_line_is_open());
  }
  void caller_types(std::string_view bytes) const {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the caller's end has received so far.
  std::string caller_reads() const {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[1], buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    return all;
  }
  // Every key the door takes now.
  static std::string keys() {
    std::string got;
    while (com_char_ready()) got += static_cast<char>(com_receive());
    return got;
  }
  // With little room in the socket itself, output soon has to stay in the transmit ring, where its
  // bounds can be checked.
  void make_buffers_small() const {
    int small = 4096;
    setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }

  int fds_[2] = {-1, -1};
  static inline int cancelled = 0;
};

TEST_F(Serial, TheInterruptDriversReceiveStep) {
  struct row {
    const char* name;
    std::string typed;
    std::string keys;
    bool paused_after;
  };
  // In "\x13xy" the x ends the pause and is swallowed, so only y is left. The literal with 227 is
  // split in two because \xe32 would be read as one hex escape.
  const row rows[] = {
      {"plain keys", "abc", "abc", false},
      {"Ctrl-S pauses and is no key", "a\x13", "a", true},
      {"the next key resumes and is no key either", "\x13xy", "y", false},
      {"227 is never a key", "1\xe3" "2", "12", false},
      {"any other byte is", "\x01\x1b\xff\x80", "\x01\x1b\xff\x80", false},
  };
  open_interrupt_driver();
  for (const row& r : rows) {
    // The second row ends paused; clearing the flag lets each row start from the same state.
    serial_driver.xoff_paused = false;
    caller_types(r.typed);
    EXPECT_EQ(keys(), r.keys) << r.name;
    EXPECT_EQ(serial_driver.xoff_paused, r.paused_after) << r.name;
  }
  // With the key reader waiting, Ctrl-S is a key like any other.
  serial_driver.xoff_char = 255;
  caller_types("\x13");
  EXPECT_EQ(keys(), "\x13");
}

TEST_F(Serial, CtrlKCancelsWhatIsPendingBothWays) {
  open_interrupt_driver();
  caller_types("\x13");
  com_kick();  // output held, so that it stays queued
  com_send("pending output");
  caller_types("typed");  // 't' resumes the output; "yped" are keys
  serial_driver.xoff_char = 't';  // ... and this 't' pauses it again
  com_kick();
  // com_kick runs the receive step without taking keys, so y, p, e and d are still in the ring.
  EXPECT_EQ(serial_driver.receive.count, 4);
  caller_types("\x13\x0b");
  com_kick();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(serial_driver.transmit.count, 0);
  // Ctrl-K leaves no byte of its own behind for the key reader.
  EXPECT_EQ(serial_driver.receive.count, 0);
}

// The caller's Ctrl-K drops pending output, but never half an escape
// sequence: the rest of one the line has begun stays, and so does an
// unfinished one at the end whose final byte the writer still has to send.
TEST_F(Serial, CtrlKKeepsEscapeSequencesWhole) {
  struct row {
    const char* name;
    uint8_t sent_state;  // where the bytes already on the line stand
    std::string pending;
    std::string kept;
  };
  const row rows[] = {
      {"plain text goes", 0, "pending text", ""},
      {"a whole sequence goes", 0, "text\x1b[K more", ""},
      {"an unfinished one at the end stays", 0, "bob\r\x1b[", "\x1b["},
      {"with its parameters", 0, "x\x1b[1;3", "\x1b[1;3"},
      {"a lone ESC at the end stays", 0, "x\x1b", "\x1b"},
      {"the rest of one begun on the line stays", 2, "0;1mhello", "0;1m"},
      {"after a lone ESC on the line", 1, "[Khello", "[K"},
      {"both", 2, "Kmiddle\x1b[2", "K\x1b[2"},
  };
  open_interrupt_driver();
  for (const row& r : rows) {
    com_reset_rings();
    serial_driver.tx_escape = r.sent_state;
    for (char c : r.pending) (void)serial_ring_put(serial_driver.transmit, static_cast<uint8_t>(c));
    (void)serial_ring_put(serial_driver.receive, 'k');
    com_cancel_rings();
    std::string kept;
    while (serial_driver.transmit.count > 0) kept += static_cast<char>(serial_ring_take(serial_driver.transmit));
    EXPECT_EQ(kept, r.kept) << r.name;
    EXPECT_EQ(serial_driver.receive.count, 0) << r.name;
  }
  // End to end on the line: the clear-line of a prompt cut by the cancel
  // reaches the caller whole once its final byte follows.
  com_reset_rings();
  caller_types("\x13");
  com_kick();
  com_send("answer\r\x1b[");
  set_serial_cancel_hook(nullptr);
  caller_types("\x0b");  // the resuming key is dropped; then the cancel
  caller_types("\x0b");
  com_kick();
  com_send("K");
  com_drain();
  EXPECT_EQ(caller_reads(), "\x1b[K");
}

// Where a run of bytes leaves an escape sequence, worked out from its last
// Esc, is where a step for each byte would leave it, from every state.
TEST(SerialEscapeState, ARunLeavesItAsEachByteWould) {
  const std::string runs[] = {"",          "plain text",       "\x1b",          "x\x1b[",
                              "\x1b[1;3",   "\x1b[0mtext",       "a\x1b[Kb\x1b[2", "0;1m after",
                              "[K",        "\x1b\x1b[",          "\x1b[12;40Hdone\r\n",
                              "text\x1bO", "\x1b[1;2;3;4;5;6;7"};
  for (const std::string& run : runs) {
    for (uint8_t start : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
      uint8_t stepped = start;
      for (char c : run) stepped = serial_escape_step(stepped, static_cast<uint8_t>(c));
      const auto* bytes = reinterpret_cast<const uint8_t*>(run.data());
      EXPECT_EQ(serial_escape_state_after(start, bytes, run.size()), stepped)
          << "run \"" << run << "\" from state " << int{start};
    }
  }
}

TEST_F(Serial, AFullReceiveRingDropsTheRest) {
  open_interrupt_driver();
  // The 500 bytes too many are read off the line and lost. They don't wait in the socket for room,
  // or keys() below would return them as well.
  caller_types(std::string(serial_ring_size + 500, 'k'));
  com_kick();
  EXPECT_EQ(serial_driver.receive.count, serial_ring_size);
  EXPECT_EQ(keys(), std::string(serial_ring_size, 'k'));
}

TEST_F(Serial, TheHighBitIsStrippedByTheInterruptDriverOnly) {
  serial.strip_high_bit = true;
  open_interrupt_driver();
  caller_types("\xc1");
  // 0xC1 without its top bit is 0x41, the letter A.
  EXPECT_EQ(keys(), "A");
  com_close();  // the BIOS way from now on
  caller_types("\xc1");
  EXPECT_EQ(keys(), "\xc1");
}

TEST_F(Serial, XoffHoldsTheOutputUntilTheNextKey) {
  make_buffers_small();
  open_interrupt_driver();
  caller_types("\x13");
  com_kick();
  com_send("held back");
  EXPECT_EQ(caller_reads(), "");
  // All nine characters of "held back" are still in the ring, none on the line.
  EXPECT_EQ(serial_driver.transmit.count, 9);
  caller_types(" ");
  com_kick();
  EXPECT_EQ(caller_reads(), "held back");
  EXPECT_EQ(keys(), "") << "the resuming key is not input";
}

// Output kicks the line every two kilobytes and looks at what came in on
// every few kicks only: an XOFF typed while a long text flows still holds
// it within a few kilobytes, and nothing more goes out after it.
TEST_F(Serial, AnXoffWhileOutputFlowsHoldsItWithinAFewKilobytes) {
  open_interrupt_driver();
  const std::string text(200, 'z');
  for (int i = 0; i < 50; ++i) com_send(text);
  EXPECT_FALSE(caller_reads().empty());
  caller_types("\x13");
  size_t sent = 0;
  while (!serial_driver.xoff_paused && sent < 100000) {
    com_send(text);
    sent += text.size();
    (void)caller_reads();
  }
  EXPECT_TRUE(serial_driver.xoff_paused);
  EXPECT_LE(sent, 12000u);
  com_send(text);
  com_kick();
  EXPECT_EQ(caller_reads(), "");
}

TEST_F(Serial, APauseTheCallerNeverEndsIsLetGoAfterTheStallLimit) {
  host_line_set_stall_limit(5000);
  open_interrupt_driver();
  caller_types("\x13");
  com_kick();
  com_send("text");
  // The limit is inclusive: 4999 after the pause the text is still held, and one more step, at
  // 5000, lets it go. The carrier stays up, unlike on a line that accepts no bytes.
  host_advance_test_clock(4999);
  com_kick();
  EXPECT_EQ(caller_reads(), "");
  host_advance_test_clock(1);
  com_kick();
  EXPECT_EQ(caller_reads(), "text");
  EXPECT_TRUE(carrier_present());
}

TEST_F(Serial, ALineThatTakesNothingIsLostAndNoWaitHangs) {
  make_buffers_small();
  host_line_set_stall_limit(5000);
  open_interrupt_driver();
  const std::string text(255, 'x');
  // The caller reads nothing: the ring fills up to its bound, and the waits
  // for room end when the line counts as lost.
  for (int i = 0; i < 400 && carrier_present(); ++i) {
    com_send(text);
    EXPECT_LE(serial_driver.transmit.count, serial_ring_size);
  }
  EXPECT_FALSE(carrier_present());
  // Both calls wait for the ring to empty, which can't happen any more. They have to notice the
  // lost line and return, or the test would hang here.
  com_wait_room();
  com_drain();
  EXPECT_EQ(serial_driver.transmit.count, 0) << "what can never go out is dropped";
  // 227 stands for "no key" once the line is gone, which is unambiguous with this driver because
  // it never passes 227 on as a key.
  EXPECT_EQ(com_receive(), 227);
}

TEST_F(Serial, EverythingSentArrivesWithTheRingInItsBounds) {
  make_buffers_small();
  open_interrupt_driver();
  const std::string text(255, 'y');
  size_t received = 0;
  for (int i = 0; i < 100; ++i) {
    com_send(text);
    // The highest level is the wait level plus one whole send of 255 bytes.
    ASSERT_LE(serial_driver.transmit.count, serial_send_wait_level + 255);
    // Reading in every round makes room in the small socket buffers; otherwise the sends would
    // stall.
    received += caller_reads().size();
  }
  // The tail of the text may still be in the ring, so it must be drained before the last count.
  com_drain();
  received += caller_reads().size();
  EXPECT_EQ(received, 100u * 255u);
}

TEST_F(Serial, TheBiosDriverTreatsNothingSpecially) {
  serial.strip_high_bit = true;
  com_open();
  caller_types("\x13\x0b\xc1z");
  EXPECT_EQ(keys(), "\x13\x0b\xc1z");
  EXPECT_EQ(cancelled, 0);
  // The Ctrl-S typed above holds nothing back here, and the text goes to the line without staying
  // in the ring.
  com_send("sent at once");
  EXPECT_EQ(caller_reads(), "sent at once");
  EXPECT_EQ(serial_driver.transmit.count, 0);
}

TEST_F(Serial, DriverLetterPRubsOutEscapeSequencesOnTheConsole) {
  serial.local_display = false;
  com_open();
  com_send("abc\x1b[0;1;31mRed");
  // The caller's copy keeps the colour sequence; only the local console has it rubbed out.
  EXPECT_EQ(caller_reads(), "abc\x1b[0;1;31mRed");
  // ESC and the eight characters behind it: nine BS, space, BS, so that the
  // text goes on where "abc" ended.
  const console_screen& screen = host_console_screen();
  // Six letters fill columns 0 to 5, and the two blanks after them show that nothing of the
  // sequence is left behind the text.
  std::string row;
  for (int x = 0; x < 8; ++x) row += static_cast<char>(screen_cell_at(screen, x, 0).ch);
  EXPECT_EQ(row, "abcRed  ");
  EXPECT_EQ(where_x(), 7) << "counted from 1";
}

TEST_F(Serial, PortSettingsAndTheNoPortRule) {
  struct row {
    const char* name;
    uint16_t port;
    const char* combase;  // nullptr: unset
    const char* comirq;
    uint16_t port_after;
    uint16_t base;
    uint16_t irq;
  };
  // Settings are read as decimal: 1016 is 0x3F8 and 744 is 0x2E8, while "3F8" gives only its
  // digits, 38. A setting replaces its own table value alone, so COM2 with a base of 38 keeps IRQ
  // 3. A port that is turned down becomes 0, but the base already found stays, as with IRQ 16.
  const row rows[] = {
      {"COM2 from the table", 2, nullptr, nullptr, 2, 0x2F8, 3},
      {"decimal settings", 2, "1016", "4", 2, 0x3F8, 4},
      {"3F8 reads as 38", 2, "3F8", nullptr, 2, 38, 3},
      {"COM5 without settings: no port", 5, nullptr, nullptr, 0, 0, 0},
      {"COM6 with settings", 6, "744", "5", 6, 744, 5},
      {"a base of 0 falls back to the table", 4, "0", nullptr, 4, 0x2E8, 3},
      {"COM9: beyond the table", 9, nullptr, nullptr, 0, com_base_never_set, 0},
      {"an IRQ above 15: no port", 1, nullptr, "16", 0, 0x3F8, 0},
  };
  for (const row& r : rows) {
    host_line_close();  // which closes the descriptor it was handed
    // Each round hands over a duplicate, so that closing the line leaves fds_[0] usable for the
    // next row.
    setenv("COMDEV", ("fd:" + std::to_string(dup(fds_[0]))).c_str(), 1);
    // com_open changes com_port, base and IRQ, so the results of the last row must not leak into
    // this one.
    serial = {};
    serial_port = {};
    serial.com_port = r.port;
    if (r.combase) {
      setenv("COMBASE", r.combase, 1);
    } else {
      unsetenv("COMBASE");
    }
    if (r.comirq) {
      setenv("COMIRQ", r.comirq, 1);
    } else {
      unsetenv("COMIRQ");
    }
    com_open();
    EXPECT_EQ(serial.com_port, r.port_after) << r.name;
    EXPECT_EQ(serial_port.com_base, r.base) << r.name;
    EXPECT_EQ(serial_port.com_irq, r.irq) << r.name;
    EXPECT_EQ(host_line_is_open(), r.port_after != 0) << r.name;
    if (r.port_after == 0) {
      // With no port the send has to return and drop its text; the empty read after the loop
      // proves that none of it reached the caller.
      com_send("nothing");
      EXPECT_FALSE(carrier_present()) << r.name;
      EXPECT_EQ(com_receive(), 227) << r.name;
    }
  }
  EXPECT_EQ(caller_reads(), "");
}

TEST_F(Serial, ALocalCallerUsesNoPort) {
  door_run.local_caller = true;
  com_open();
  EXPECT_EQ(serial.com_port, 0);
  // COMDEV names a usable descriptor here, yet it is left alone.
  EXPECT_FALSE(host_line_is_open());
}

TEST_F(Serial, ALineThatCannotBeHadEndsTheStartWithOneLine) {
  struct row {
    const char* comdev;
    const char* text;
  };
  const row rows[] = {
      {"/nonexistent/ttyS0", " Error: Can't open the caller's line COMDEV=/nonexistent/ttyS0: No such file or directory"},
      {"fd:987", " Error: Can't open the caller's line COMDEV=fd:987: descriptor 987 is not open"},
      {"telnet:x", " Error: Can't open the caller's line COMDEV=telnet:x: not a descriptor number"},
  };
  // Must come before EXPECT_EXIT, whose child process takes over the hooks as they are at that
  // moment.
  install_runtime_hooks();  // the report's texts are expanded as in the door
  for (const row& r : rows) {
    scratch_dir dir;
    setenv("COMDEV", r.comdev, 1);
    // com_open ends the process, so it runs in a child, and its report can only be picked up from
    // the file it leaves. A new directory per row keeps the reports apart.
    EXPECT_EXIT(com_open(), ::testing::ExitedWithCode(99), "") << r.comdev;
    const std::string err = dir.read_file("$door.err");
    EXPECT_NE(err.find(std::string(r.text) + "\r\n"), std::string::npos) << err;
  }
  set_fatal_hooks(fatal_hooks{});
}

}  // namespace
