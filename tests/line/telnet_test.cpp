// The telnet filter: commands never reach the door as keys however the
// reads split them, the options are answered once and only as a
// character-mode door must, and 255 is doubled on the way out.
#include "line/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Built from ints because a literal passed as a plain C string would stop at a 0, which the
// subnegotiation and CR NUL rows need in the middle. Values above 127 narrow to the char with the
// same byte.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

constexpr int iac = 255, will = 251, wont = 252, do_ = 253, dont = 254, sb = 250, se = 240;
constexpr int echo = 1, sga = 3, ttype = 24, naws = 31, linemode = 34;

struct result {
  std::string data;
  std::string reply;
};

// The strings start empty on every call, so a result holds only what this one piece gave. Whatever
// must outlive a read, such as half a command, has to be kept in the state passed in.
result feed(telnet_state& s, const std::string& in) {
  result r;
  telnet_receive(s, in, r.data, r.reply);
  return r;
}

// The same stream cut at every place, and fed byte by byte.
TEST(Telnet, CommandsAreTakenOutWhereverTheReadsSplitThem) {
  struct row {
    const char* name;
    std::string in;
    std::string data;
  };
  const std::vector<row> rows = {
      {"negotiation between keys", "1" + bytes({iac, do_, ttype}) + "2" + bytes({iac, will, naws}) + "3", "123"},
      {"a subnegotiation", "a" + bytes({iac, sb, naws, 0, 80, 0, 25, iac, se}) + "b", "ab"},
      {"255 inside a subnegotiation", bytes({iac, sb, ttype, iac, iac, 1, iac, se}) + "x", "x"},
      {"a doubled 255 is the byte 255", "a" + bytes({iac, iac}) + "b", "a\xff" "b"},
      {"CR NUL and CR LF are one CR", "1\r" + bytes({0}) + "2\r\n3", "1\r2\r3"},
      {"CR before anything else stays", "\r\r9", "\r\r9"},
      {"NOP, AYT and go-ahead are nothing", bytes({iac, 241, iac, 246, iac, 249}) + "k", "k"},
      {"every other byte passes", bytes({1, 27, 128, 193, 254}), bytes({1, 27, 128, 193, 254})},
  };
  for (const row& r : rows) {
    // A cut at 0 or at the full length makes one of the two reads empty, which must change
    // nothing. The state is new for every cut, so no half command leaks from one split into the
    // next.
    for (size_t cut = 0; cut <= r.in.size(); ++cut) {
      telnet_state s;
      std::string data = feed(s, r.in.substr(0, cut)).data;
      data += feed(s, r.in.substr(cut)).data;
      EXPECT_EQ(data, r.data) << r.name << ", cut at " << cut;
    }
    // One cut never breaks a command twice; here IAC DO 24 arrives in three reads, so the state
    // must hold the IAC and then the verb.
    telnet_state s;
    std::string data;
    for (char c : r.in) data += feed(s, std::string(1, c)).data;
    EXPECT_EQ(data, r.data) << r.name << ", byte by byte";
  }
}

TEST(Telnet, TheDoorAnnouncesEchoAndSuppressGoAheadOnce) {
  telnet_state s;
  EXPECT_EQ(telnet_start(s), bytes({iac, will, echo, iac, will, sga}));
  EXPECT_EQ(telnet_start(s), "");
  // The client's agreement needs no answer: no loop.
  EXPECT_EQ(feed(s, bytes({iac, do_, echo, iac, do_, sga})).reply, "");
  EXPECT_EQ(feed(s, bytes({iac, do_, echo})).reply, "") << "already doing it";
}

TEST(Telnet, OptionsAreAnsweredOnlyWhenTheirStateChanges) {
  struct row {
    const char* name;
    std::string in;
    std::string reply;
  };
  const std::vector<row> rows = {
      {"asked to do something else: WONT", bytes({iac, do_, ttype}), bytes({iac, wont, ttype})},
      {"offered something else: DONT", bytes({iac, will, naws}), bytes({iac, dont, naws})},
      {"linemode refused", bytes({iac, will, linemode}), bytes({iac, dont, linemode})},
      {"the client's echo refused", bytes({iac, will, echo}), bytes({iac, dont, echo})},
      {"the client suppressing go-ahead accepted once", bytes({iac, will, sga, iac, will, sga}),
       bytes({iac, do_, sga})},
      {"stop echoing: WONT once", bytes({iac, dont, echo, iac, dont, echo}), bytes({iac, wont, echo})},
      {"WONT of something never on: nothing", bytes({iac, wont, naws}), ""},
      {"DONT of something never on: nothing", bytes({iac, dont, ttype}), ""},
  };
  // Each row starts with echo and suppress-go-ahead announced and agreed to. That is why DONT ECHO
  // is a change from on to off and gets WONT, while the second DONT finds it off already and gets
  // nothing.
  for (const row& r : rows) {
    telnet_state s;
    (void)telnet_start(s);
    (void)feed(s, bytes({iac, do_, echo, iac, do_, sga}));
    EXPECT_EQ(feed(s, r.in).reply, r.reply) << r.name;
  }
  // A refusal of the door's own announcement is taken without a reply.
  telnet_state s;
  (void)telnet_start(s);
  // Unlike the DONT ECHO row above, nobody has agreed to the offer yet, so this DONT is the answer
  // to it.
  EXPECT_EQ(feed(s, bytes({iac, dont, echo})).reply, "");
  EXPECT_EQ(feed(s, bytes({iac, do_, echo})).reply, bytes({iac, will, echo})) << "asked again later";
}

TEST(Telnet, AnUnendedSubnegotiationGivesTheTypingBack) {
  telnet_state s;
  // The option byte and the bytes behind it count towards the bound.
  std::string in = bytes({iac, sb, ttype}) + std::string(telnet_subnegotiation_max - 1, 'x');
  // The option byte and the x's make exactly telnet_subnegotiation_max bytes, so the bound is
  // reached but not passed and everything is still swallowed.
  EXPECT_EQ(feed(s, in).data, "");
  // The "h" is the byte past the bound: it is lost with the subnegotiation, and the typing resumes
  // at "e".
  EXPECT_EQ(feed(s, "hello").data, "ello") << "the first byte past the bound ends it";
  EXPECT_EQ(feed(s, "\r\n").data, "\r");
}

TEST(Telnet, SentTextHas255Doubled) {
  EXPECT_EQ(telnet_encode("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
  // Only 255 is changed: CR LF gets no NUL, and the escape sequence leaves as it came.
  EXPECT_EQ(telnet_encode("\r\n\x1b[0m"), "\r\n\x1b[0m");
}

}  // namespace
