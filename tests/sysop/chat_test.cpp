// Chat with the caller (colours by writer, word wrap, who may end it, the
// log lines), the node status list over damaged files, and the chat
// requests from other nodes with their interval and their once-only rule.
#include "sysop/chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sysop/sysop_fixture.h"

namespace {

using namespace key_script;
using namespace sysop_test;

using Chat = sysop_at_prompt;

// Words of five letters and a blank: the twelfth ends at column 71, so the
// thirteenth, after a blank beyond column 68, starts a new line.
std::string words(int count) {
  // The letter tells the word's number: words(2) is "aaaaa bbbbb ". Each word adds six characters,
  // the blank after the last one included.
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(5, static_cast<char>('a' + i)) + " ";
  return text;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is in "aaa" twice.
// The piece must not be empty.
size_t count_of(const std::string& all, const std::string& piece) {
  size_t n = 0;
  for (size_t at = all.find(piece); at != std::string::npos; at = all.find(piece, at + 1)) ++n;
  return n;
}

// Rows count from 1 here, and the topmost match wins. The -1 for no match is why callers test for
// a result above 0.
int row_starting(const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (local_row(row).rfind(text, 0) == 0) return row;
  }
  return -1;
}

TEST_F(Chat, SysopTypesCallerAnswersOnlySysopEscEnds) {
  // The sysop types as people type, a key at a time.
  std::vector<timed_keys> sysop;
  int64_t at = 1000;
  for (char c : words(14)) sysop.push_back({at += 100, std::string(1, c)});
  at = 11000;
  for (char c : "\r" + std::string(90, 'z')) sysop.push_back({at += 100, std::string(1, c)});
  // The sysop's Esc a while after the caller's: an Esc of the caller's
  // waits a moment for the rest of a key sequence first.
  sysop.push_back({23000, "\x1b"});
  type_later(sysop);
  caller_types({{10000, "hi\x1b"}, {21000, "\x1b"}});
  sysop_chat();

  EXPECT_FALSE(sysop_status.chat_active);
  EXPECT_FALSE(door_run.dump_user);
  EXPECT_GE(elapsed_ms(), 22000) << "the caller's Esc ended the chat";
  const std::string all = sent();
  EXPECT_NE(all.find(green + "a"), std::string::npos);
  EXPECT_NE(all.find(white + "h" + white + "i"), std::string::npos);
  EXPECT_EQ(count_of(all, green + " "), 14u);
  // The word wrap, as the screen shows it: twelve words on a line, the
  // thirteenth on the next; a word without blanks breaks after column 78.
  const int first = row_starting(words(12));
  ASSERT_GT(first, 0) << [] { std::string s; for (int r = 1; r <= 25; ++r) s += local_row(r) + "\n"; return s; }();
  EXPECT_EQ(local_row(first + 1).rfind("mmmmm nnnnn hi", 0), 0u) << local_row(first + 1);
  const int long_word = row_starting(std::string(78, 'z'));
  ASSERT_GT(long_word, 0);
  EXPECT_EQ(local_row(long_word).substr(78), "  ");
  EXPECT_EQ(local_row(long_word + 1).rfind(std::string(12, 'z') + " ", 0), 0u);

  const std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop CHAT active at 12:00"), std::string::npos) << log;
  EXPECT_NE(log.find("      Sysop CHAT ended at 12:00"), std::string::npos) << log;
  EXPECT_NE(all.find(white + "Sysop CHAT ended at 12:00"), std::string::npos);
  EXPECT_GT(row_starting("Press (ESC) to exit chat mode.  Sysop CHAT active"), 0);
}

TEST_F(Chat, BackspaceOnlyAboveColumnOne) {
  // The first backspace comes in column one with nothing to erase; the second has the x before it.
  // One erase sequence in all shows that the first was ignored.
  type_later({{1000, "\b"}, {2000, "x\b"}, {3000, "\x1b"}});
  sysop_chat();
  const std::string all = sent();
  EXPECT_EQ(count_of(all, "\b \b"), 1u) << all;
}

TEST_F(Chat, LostCallerEndsIt) {
  // No keys are queued, so the lost carrier is what ends this chat. It goes from the idle hook
  // because sysop_chat() does not return before then.
  on_each_idle = [this] {
    if (elapsed_ms() > 3000) serial.com_port = 0;  // the carrier goes
  };
  sysop_chat();
  EXPECT_TRUE(door_run.dump_user);
  EXPECT_FALSE(sysop_status.chat_active);
  EXPECT_NE(caller_log().find("Sysop CHAT ended"), std::string::npos);
}

TEST_F(Chat, SecondChatInsideTheFirstDoesNothing) {
  sysop_status.chat_active = true;
  sysop_chat();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(caller_log().empty());
}

TEST_F(Chat, DisplayIsSwitchedOn) {
  // Switched off first, so that the flag checked at the end can only have been set by the chat.
  image_set_flag(pcbsys.image, pcbsys_display_flag, false);
  type_later({{1000, "\x1b"}});
  sysop_chat();
  EXPECT_TRUE(image_flag(pcbsys.image, pcbsys_display_flag));
}

// ---- Node status ---------------------------------------------------------------

class NodeStatus : public sysop_at_prompt {
 protected:
  void SetUp() override {
    // The base fixture is set up first and the node settings are laid over it: this is node 2 of a
    // multi-node board, looking for requests every 60 seconds.
    sysop_at_prompt::SetUp();
    pcbsetup.node_status_path = "NODES.DAT";
    pcbsetup.multi_node = true;
    pcbsetup.node_number = "2";
    pcbsetup.node_chat_poll = 60;
  }
  static void write_nodes(const std::string& bytes) { write_here("NODES.DAT", bytes); }
};

TEST(NodeStatusText, PaddedTo21) {
  EXPECT_EQ(node_status_text('R'), "Chat Request Sent    ");
  EXPECT_EQ(node_status_text(' '), "No Caller this Node  ");
  EXPECT_EQ(node_status_text('X'), "Drop to DOS Pending  ");
  // A node number and a NUL byte both give the chat text, so a status without a text of its own
  // still fills the 21 columns.
  EXPECT_EQ(node_status_text('7'), "Chatting with Node   ");
  EXPECT_EQ(node_status_text('\0'), "Chatting with Node   ");
}

TEST_F(NodeStatus, ListsUsedRecordsOnly) {
  write_nodes(node_record('R', ' ', "1 ", "JANE ROE", "BOSTON, MA") +
              node_record(' ', ' ', "  ", "", "") +  // an unused slot
              node_record('A', ' ', "3 ", "MAX MUSTER", ""));
  show_node_status();
  const std::string all = sent();
  EXPECT_NE(all.find("Node          Status                     Caller"), std::string::npos);
  EXPECT_NE(all.find("----   ---------------------   -------------------------"), std::string::npos);
  EXPECT_NE(all.find(red + " 1     " + green + "Chat Request Sent    " + "   " + cyan + "JANE ROE - BOSTON, MA"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(cyan + "MAX MUSTER\x1b[K"), std::string::npos) << all;
  // This is the text for a blank status, so finding none of it shows that the unused slot was
  // skipped rather than listed as empty.
  EXPECT_EQ(all.find("No Caller"), std::string::npos);
}

TEST_F(NodeStatus, DamagedFilesNeverStopTheDoor) {
  // Seven whole records of 53 bytes and 11 bytes of an eighth. The fixed seed makes the same bytes
  // on each run, so a failure can be repeated.
  std::string random(53 * 7 + 11, '\0');
  uint32_t seed = 12345;
  for (char& c : random) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 16);
  }
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"short", std::string(20, 'A')},
      {"not a multiple of 53", node_record('A', ' ', "1 ", "ONE", "") + "XYZ"},
      {"random bytes", random},
  };
  for (const auto& [name, bytes] : files) {
    // Each file starts from fresh state, so dump_user cannot carry over from the one before. The
    // path is set again after the reset.
    reset_states();
    write_nodes(bytes);
    pcbsetup.node_status_path = "NODES.DAT";
    show_node_status();
    EXPECT_FALSE(door_run.dump_user) << name;
  }
  reset_states();
  pcbsetup.node_status_path = "MISSING.DAT";
  show_node_status();
  EXPECT_TRUE(sent().empty());
}

TEST_F(NodeStatus, StopAtMoreShowsNoFurtherRecords) {
  // Twenty records cannot fit on a page of 8 lines, so the list has to stop at the More prompt,
  // where the N is waiting.
  user.image[user_page_length] = 8;
  std::string file;
  for (int n = 1; n <= 20; ++n) file += node_record('A', ' ', std::to_string(n), "USER " + std::to_string(n), "");
  write_nodes(file);
  type_later({{1000, "N\r"}});
  show_node_status();
  const std::string all = sent();
  EXPECT_NE(all.find("More:"), std::string::npos);
  EXPECT_EQ(all.find("USER 20"), std::string::npos) << all;
}

// ---- Chat requests -----------------------------------------------------------------

TEST_F(NodeStatus, EveryRequestOfOneLookThenNeverAgain) {
  // Node 2 is called by a '2' in either of a record's first two bytes, so the second and third
  // records count. The announced number is the record's place in the file, not its number field:
  // JANE ROE has "3 " but is node (2), MAX MUSTER has "4 " but is node (3).
  write_nodes(node_record('A', ' ', "1 ", "NOT CALLING", "") +
              node_record('2', ' ', "3 ", "JANE ROE", "") +
              node_record(' ', '2', "4 ", "MAX MUSTER", "") +
              node_record('5', ' ', "5 ", "CALLS ANOTHER", ""));
  check_chat_request();
  const std::string all = sent();
  EXPECT_NE(all.find(red + "(JANE ROE) on node (2) wants to CHAT with you!\a"), std::string::npos) << all;
  EXPECT_NE(all.find("(MAX MUSTER) on node (3) wants to CHAT"), std::string::npos) << all;
  EXPECT_EQ(count_of(all, "wants to CHAT"), 2u);
  EXPECT_FALSE(chat.request_armed);
  EXPECT_EQ(output.line_count, line_count_redraw);
  clear_sent();
  // An hour later the 60 seconds are long over, so the silence comes from request_armed being
  // false and not from the interval.
  set_time(13, 0, 0);
  check_chat_request();
  EXPECT_TRUE(sent().empty());
}

// A caller's name is data: the list and the chat request show it as it
// stands, never as macros or colour codes.
TEST_F(NodeStatus, NamesAreShownAsTheyStand) {
  const std::string name = "$SYSOP$ @X0C@USER@";
  write_nodes(node_record('2', ' ', "3 ", name, ""));
  show_node_status();
  EXPECT_NE(sent().find(cyan + name), std::string::npos) << sent();
  clear_sent();
  check_chat_request();
  EXPECT_NE(sent().find("(" + name + ") on node (1) wants to CHAT with you!"), std::string::npos) << sent();
}

// Control characters in another node's record become spaces: no line
// break, no escape sequence of another caller's reaches the screen.
TEST_F(NodeStatus, ControlCharactersInNamesAreBlanked) {
  // Each control character becomes one space and the printable rest stays: CR and LF give the two
  // blanks after EVIL, and the escape sequence is left as " [2J", which is plain text.
  write_nodes(node_record('2', ' ', "3 ", "EVIL\r\nX\x1b[2J", "TOWN\x1a\x07"));
  show_node_status();
  EXPECT_NE(sent().find(cyan + "EVIL  X [2J - TOWN"), std::string::npos) << sent();
  EXPECT_EQ(sent().find("\x1b[2J"), std::string::npos) << sent();
  clear_sent();
  check_chat_request();
  EXPECT_NE(sent().find("(EVIL  X [2J) on node (1)"), std::string::npos) << sent();
}

TEST_F(NodeStatus, IdleNodesNeverCallANodeWithoutNumber) {
  // With an empty node number, a blank status byte could pass for a match, and every idle node
  // would seem to call. The request must also stay armed for a real one.
  pcbsetup.node_number = "";
  write_nodes(node_record('A', ' ', "1 ", "IDLE", "") + node_record(' ', ' ', "2 ", "IDLE TOO", ""));
  check_chat_request();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(chat.request_armed);
}

TEST_F(NodeStatus, IntervalAndMidnight) {
  struct row {
    const char* name;
    int last_check;  // seconds of the day
    int hour, minute, second;
    bool looks;
  };
  // Times are seconds of the day, so a last check later than now means that midnight has passed.
  // From 86370 to 00:00:30 is 30 + 30 = 60 seconds, which is enough; to 00:00:20 it is 50, which
  // is not.
  const std::vector<row> rows = {
      {"first look at once", 0, 12, 0, 0, true},
      {"59 seconds after a look", 12 * 3600, 12, 0, 59, false},
      {"60 seconds after a look", 12 * 3600, 12, 1, 0, true},
      {"interval longer than the day so far", 0, 0, 0, 30, false},
      {"across midnight", 86400 - 30, 0, 0, 30, true},
      {"across midnight, too soon", 86400 - 30, 0, 0, 20, false},
  };
  for (const row& r : rows) {
    // A row that finds a request leaves request_armed false, which would silence the rows after
    // it. The settings are put back after the resets.
    reset_states();
    reset_sysop();
    pcbsetup.node_status_path = "NODES.DAT";
    pcbsetup.multi_node = true;
    pcbsetup.node_number = "2";
    pcbsetup.node_chat_poll = 60;
    write_nodes(node_record('2', ' ', "1 ", "JANE ROE", ""));
    set_time(r.hour, r.minute, r.second);
    chat.last_request_check = r.last_check;
    check_chat_request();
    EXPECT_EQ(sent().find("wants to CHAT") != std::string::npos, r.looks) << r.name;
  }
}

TEST_F(NodeStatus, SingleNodeBoardNeverLooks) {
  pcbsetup.multi_node = false;
  // The record does call node 2, so the multi_node flag is what keeps the look from happening.
  write_nodes(node_record('2', ' ', "1 ", "JANE ROE", ""));
  check_chat_request();
  EXPECT_TRUE(sent().empty());
}

TEST_F(NodeStatus, AnnouncedAtTheStartOfALine) {
  write_nodes(node_record('2', ' ', "1 ", "JANE ROE", ""));
  // The request is found by get_input() on its own here; nothing in the test calls
  // check_chat_request().
  input.type_ahead = "ok\r";
  get_input(input.input_line, 20);
  EXPECT_NE(sent().find("(JANE ROE) on node (1) wants to CHAT"), std::string::npos);
}

}  // namespace
