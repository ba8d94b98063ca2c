/*
 * Checks a decoder that turns the bytes terminals send into PC keys, each either a character or an
 * extended key with a scan code. keys_feed takes bytes together with the time they came, and
 * finished keys go into a bounded queue that keys_take empties. Esc is a key but also begins
 * sequences, so an unfinished one is held until keys_settle or a later feed comes after the pause.
 * Times are passed in as plain numbers, so no test has to sleep, and the tables are run with their
 * bytes cut at each position.
 */
#include "console/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the keys in the order the queue gives them and leaves it empty, so a test can check
// afterwards what an empty queue returns.
std::vector<console_key> drain(key_decoder& d) {
  std::vector<console_key> keys;
  while (keys_available(d)) keys.push_back(keys_take(d));
  return keys;
}

// Feeds the bytes split in two at `split`, the second part shortly after
// the first (well inside the pause), then lets the pause run out.
std::vector<console_key> decode(std::string_view bytes, size_t split) {
  key_decoder d;
  keys_feed(d, bytes.substr(0, split), 1000);
  keys_feed(d, bytes.substr(split), 1000 + keys_pause_ms / 4);
  // The last byte came at most a quarter of a pause after 1000, so ten pauses after 1000 is past
  // the deadline of anything still held.
  keys_settle(d, 1000 + 10 * keys_pause_ms);
  return drain(d);
}

// In a key one of the two fields is set and the other is 0: Up is {0, 72} and the letter a is {97,
// 0}. A zero character thus marks an extended key.
console_key ext(uint8_t scan) { return console_key{0, scan}; }
console_key chr(uint8_t ch) { return console_key{ch, 0}; }

// Rows with different bytes may expect the same scan code, as the three forms of F1 all give 59.
// The name is only for the failure message.
struct key_form {
  const char* name;
  std::string_view bytes;
  uint8_t scan;
};

// Every key the door acts on, in each form its terminals send.
const key_form extended_keys[] = {
    {"F1 xterm", "\x1bOP", 59}, {"F1 VT220", "\x1b[11~", 59}, {"F1 Linux", "\x1b[[A", 59},
    {"F2 xterm", "\x1bOQ", 60}, {"F2 VT220", "\x1b[12~", 60}, {"F2 Linux", "\x1b[[B", 60},
    {"F3 xterm", "\x1bOR", 61}, {"F3 VT220", "\x1b[13~", 61}, {"F3 Linux", "\x1b[[C", 61},
    {"F4 xterm", "\x1bOS", 62}, {"F4 VT220", "\x1b[14~", 62}, {"F4 Linux", "\x1b[[D", 62},
    {"F5 xterm/VT220", "\x1b[15~", 63}, {"F5 Linux", "\x1b[[E", 63},
    {"F6", "\x1b[17~", 64}, {"F7", "\x1b[18~", 65}, {"F8", "\x1b[19~", 66},
    {"F9", "\x1b[20~", 67}, {"F10", "\x1b[21~", 68},
    {"Shift-F1 xterm", "\x1b[1;2P", 84}, {"Shift-F1 old xterm", "\x1bO2P", 84},
    {"Shift-F2 xterm", "\x1b[1;2Q", 85},
    {"Shift-F3 xterm", "\x1b[1;2R", 86}, {"Shift-F3 VT220/Linux", "\x1b[25~", 86},
    {"Shift-F4 xterm", "\x1b[1;2S", 87}, {"Shift-F4 VT220/Linux", "\x1b[26~", 87},
    {"Shift-F5 xterm", "\x1b[15;2~", 88}, {"Shift-F5 VT220/Linux", "\x1b[28~", 88},
    {"Shift-F6 xterm", "\x1b[17;2~", 89}, {"Shift-F6 VT220/Linux", "\x1b[29~", 89},
    {"Shift-F7 xterm", "\x1b[18;2~", 90}, {"Shift-F7 VT220/Linux", "\x1b[31~", 90},
    {"Shift-F8 xterm", "\x1b[19;2~", 91}, {"Shift-F8 VT220/Linux", "\x1b[32~", 91},
    {"Shift-F9 xterm", "\x1b[20;2~", 92}, {"Shift-F9 VT220/Linux", "\x1b[33~", 92},
    {"Shift-F10 xterm", "\x1b[21;2~", 93}, {"Shift-F10 VT220/Linux", "\x1b[34~", 93},
    // F11 and F12 are the PC's keys, not Shift-F1 and Shift-F2: xterm, tmux,
    // screen, the Linux console and PuTTY all send these for them.
    {"F11", "\x1b[23~", scan_f11}, {"F12", "\x1b[24~", scan_f12},
    {"Shift-F11 xterm", "\x1b[23;2~", scan_shift_f11}, {"Shift-F12 xterm", "\x1b[24;2~", scan_shift_f12},
    {"F5 PuTTY VT100+", "\x1bOT", 63}, {"F10 PuTTY VT100+", "\x1bOY", 68},
    {"F11 PuTTY VT100+", "\x1bOZ", scan_f11}, {"F12 PuTTY VT100+", "\x1bO[", scan_f12},
    {"F1 PuTTY SCO", "\x1b[M", 59}, {"F10 PuTTY SCO", "\x1b[V", 68},
    {"F11 PuTTY SCO", "\x1b[W", scan_f11}, {"Shift-F1 PuTTY SCO", "\x1b[Y", 84},
    {"Shift-F10 PuTTY SCO", "\x1b[h", 93}, {"PgUp PuTTY SCO", "\x1b[I", 73},
    // rxvt's Shift-arrows (PuTTY SCO's Shift-F3..F6) are arrows, not texts.
    {"Shift-Up rxvt", "\x1b[a", 72}, {"Shift-Left rxvt", "\x1b[d", 75},
    {"Home xterm", "\x1b[H", 71}, {"Home xterm application", "\x1bOH", 71},
    {"Home VT220/Linux", "\x1b[1~", 71},
    {"Up", "\x1b[A", 72}, {"Up application", "\x1bOA", 72},
    {"PgUp", "\x1b[5~", 73},
    {"Down", "\x1b[B", 80}, {"Down application", "\x1bOB", 80},
    {"PgDn", "\x1b[6~", 81},
    {"Alt-I", "\x1bi", 23}, {"Alt-P", "\x1bp", 25}, {"Alt-F", "\x1b" "f", 33},
    {"Alt-X", "\x1bx", 45}, {"Alt-B", "\x1b" "b", 48}, {"Alt-N", "\x1bn", 49},
    {"Alt-M", "\x1bm", 50}, {"Alt with a capital", "\x1bX", 45},
    {"Meta as the eighth bit", "\xe9", 23},  // 'i' | 0x80
};

// The split runs up to and including the size, so an empty first write and an empty second one are
// both tried: the three bytes of \x1bOP give four runs. The size is asserted first because keys[0]
// of an empty list must not be read.
TEST(ConsoleKeys, EveryFormOfEveryKeySplitAnywhere) {
  for (const key_form& k : extended_keys) {
    for (size_t split = 0; split <= k.bytes.size(); ++split) {
      const std::vector<console_key> keys = decode(k.bytes, split);
      ASSERT_EQ(keys.size(), 1u) << k.name << " split at " << split;
      EXPECT_EQ(keys[0], ext(k.scan)) << k.name << " split at " << split;
    }
  }
}

struct decode_case {
  const char* name;
  std::string_view bytes;
  std::vector<console_key> keys;
};

// The lists are compared whole, so a dropped sequence must leave no stray characters: \x1b[99~a
// gives the a alone. What a prefix means can depend on the pause: Esc O begins longer sequences,
// but with nothing after it, it is Alt-O, scan code 24.
const decode_case decode_cases[] = {
    {"characters as they are", "aZ9 ", {chr('a'), chr('Z'), chr('9'), chr(' ')}},
    {"control keys are keys, not signals", "\x03\x1a\x1c\r\x7f",
     {chr(3), chr(26), chr(28), chr(13), chr(127)}},
    {"keys around a sequence", "a\x1b[Ab", {chr('a'), ext(72), chr('b')}},
    {"two sequences back to back", "\x1bOP\x1b[21~", {ext(59), ext(68)}},
    {"lone Esc after the pause", "\x1b", {chr(27)}},
    {"Esc Esc", "\x1b\x1b", {chr(27), chr(27)}},
    {"Esc and a digit is Esc, then the digit", "\x1b" "1", {chr(27), chr('1')}},
    {"Esc O alone is Alt-O", "\x1bO", {ext(24)}},
    {"unknown CSI dropped whole", "\x1b[99~a", {chr('a')}},
    {"modified cursor key dropped whole", "\x1b[1;5Ab", {chr('b')}},
    {"unknown SS3 dropped whole", "\x1bOjc", {chr('c')}},
    {"Shift-Tab types nothing", "\x1b[Zc", {chr('c')}},
    {"unknown Linux form dropped whole", "\x1b[[Zd", {chr('d')}},
    {"a control byte breaks a sequence off", "\x1b[1\x03", {chr(3)}},
    {"UTF-8 becomes CP437", "\xc3\xa9\xe2\x95\x94", {chr(0x82), chr(0xc9)}},
    {"UTF-8 without a CP437 glyph is dropped", "\xe2\x82\xac" "e", {chr('e')}},
    {"a stray continuation byte is dropped", "\x80z", {chr('z')}},
};

// A cut may also fall inside a character: C3 in one write and A9 in the next must still give the
// single key 0x82.
TEST(ConsoleKeys, DecodingSplitAnywhere) {
  for (const decode_case& c : decode_cases) {
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      EXPECT_EQ(decode(c.bytes, split), c.keys) << c.name << " split at " << split;
    }
  }
}

// The deadline itself already counts as past the pause: one millisecond before it the Esc is still
// held, and at keys_pause_ms it becomes a key.
TEST(ConsoleKeys, LoneEscWaitsForThePause) {
  key_decoder d;
  EXPECT_EQ(keys_settle_due(d), INT64_MAX) << "nothing held, no deadline";
  keys_feed(d, "\x1b", 0);
  EXPECT_EQ(keys_settle_due(d), keys_pause_ms);
  keys_settle(d, keys_pause_ms - 1);
  EXPECT_FALSE(keys_available(d));
  keys_settle(d, keys_pause_ms);
  EXPECT_EQ(drain(d), std::vector<console_key>{chr(27)});
  EXPECT_EQ(keys_settle_due(d), INT64_MAX);
}

// A wait ends when a partial sequence is to be settled, counted from its
// last byte; a finished key or character leaves no deadline.
TEST(ConsoleKeys, SettleDeadlineFollowsThePartialSequence) {
  // Esc at 0 followed by a bracket at 30 is due at 30 plus the pause, not at the pause alone. The
  // half letter gets an empty second feed, and its deadline is expected to count from that feed
  // too.
  struct row {
    const char* name;
    std::string_view first;
    std::string_view second;  // at 30 ms
    int64_t due;
  };
  const row rows[] = {
      {"Esc and a bracket", "\x1b", "[", 30 + keys_pause_ms},
      {"a whole sequence", "\x1b[", "A", INT64_MAX},
      {"half a UTF-8 letter", "\xc3", "", 30 + keys_pause_ms},
      {"a plain letter", "a", "", INT64_MAX},
  };
  for (const row& r : rows) {
    key_decoder d;
    keys_feed(d, r.first, 0);
    keys_feed(d, r.second, 30);
    EXPECT_EQ(keys_settle_due(d), r.due) << r.name;
  }
}

// keys_settle is not called here, so the second feed has to settle the old Esc before it looks at
// the x. Taken together, the two bytes would be Alt-X, scan code 45.
TEST(ConsoleKeys, EscThenALetterAfterThePauseAreTwoKeys) {
  key_decoder d;
  keys_feed(d, "\x1b", 0);
  keys_feed(d, "x", 5 * keys_pause_ms);
  EXPECT_EQ(drain(d), (std::vector<console_key>{chr(27), chr('x')}));
}

// In time, the three bytes would be F1, scan code 59. Five pauses late, Esc O has already become
// Alt-O, and the P is an ordinary letter.
TEST(ConsoleKeys, SequenceHeldUpPastThePauseIsNotAKey) {
  key_decoder d;
  keys_feed(d, "\x1bO", 0);
  keys_feed(d, "P", 5 * keys_pause_ms);
  EXPECT_EQ(drain(d), (std::vector<console_key>{ext(24), chr('P')}));
}

// The decoder must follow the sequence to its final ~ even when it is far longer than any key's.
// If it gave up part of the way, the remaining digits would come out as typed characters.
TEST(ConsoleKeys, OverlongSequenceIsDroppedToItsEnd) {
  key_decoder d;
  std::string bytes = "\x1b[";
  bytes += std::string(200, '1');
  bytes += "~q";
  keys_feed(d, bytes, 0);
  EXPECT_EQ(drain(d), std::vector<console_key>{chr('q')});
}

// Accepting the plain x as a sequence would turn a letter the user types into a function key. The
// x after the added sequence must therefore still arrive as a character.
TEST(ConsoleKeys, TerminalDescriptionAddsItsOwnStrings) {
  key_decoder d;
  keys_add_terminal_sequence(d, "\x1b[200q", 59);
  keys_add_terminal_sequence(d, "x", 60);  // not a sequence: ignored
  keys_feed(d, "\x1b[200qx", 0);
  EXPECT_EQ(drain(d), (std::vector<console_key>{ext(59), chr('x')}));
}

// Ten keys more than fit are fed at once, and only keys_queue_size of them come out. Taking from
// the emptied queue returns a key with both fields 0, which is neither a character nor an extended
// key.
TEST(ConsoleKeys, FullQueueDropsFurtherKeys) {
  key_decoder d;
  keys_feed(d, std::string(keys_queue_size + 10, 'k'), 0);
  EXPECT_EQ(drain(d).size(), keys_queue_size);
  EXPECT_EQ(keys_take(d), console_key{});
}

// Scan codes follow the rows of the keyboard and not the alphabet, so they cannot be computed from
// the letter. Case makes no difference, and 0 means the character has no code here; Esc and a
// digit are accordingly decoded as two keys.
TEST(ConsoleKeys, AltScanCodesOfTheLetters) {
  EXPECT_EQ(keys_alt_scan('q'), 16);
  EXPECT_EQ(keys_alt_scan('A'), 30);
  EXPECT_EQ(keys_alt_scan('z'), 44);
  EXPECT_EQ(keys_alt_scan('1'), 0);
}

}  // namespace
