#include "output/macros.h"

#include <gtest/gtest.h>

#include <string>

#include "state/serial_state.h"
#include "state/door_state.h"
#include "state/file_names.h"
#include "state/image_fields.h"
#include "state/pcbsetup_state.h"
#include "state/pcbsys_state.h"
#include "state/user_state.h"
#include "files/macro_params.h"
#include "platform/host.h"
#include "output/color_codes.h"
#include "state/input_state.h"
#include "state/output_state.h"

namespace {

const std::string esc = "\x1b";
constexpr int64_t june_29_1990_1305 = 646664700000;  // 13:05:00 UTC

// A whole number as the 8-byte MBF double of PCBoard's user file.
void set_mbf_double(size_t offset, uint64_t n) {
  std::fill_n(user.image.begin() + offset, 8, uint8_t{0});
  if (n == 0) return;
  int exponent = 184;
  while (n < (uint64_t{1} << 55)) {
    n <<= 1;
    --exponent;
  }
  n -= uint64_t{1} << 55;  // the leading bit is implied; the sign bit is 0
  for (int i = 0; i < 7; ++i) user.image[offset + i] = static_cast<uint8_t>(n >> (8 * i));
  user.image[offset + 7] = static_cast<uint8_t>(exponent);
}

std::string expanded(std::string text) {
  expand_macros(text);
  return text;
}

// A caller in the middle of a call, every source of the macros filled.
class Macros : public ::testing::Test {
 protected:
  void SetUp() override {
    host_set_utc_offset(0);
    host_set_test_clock(june_29_1990_1305);
    color_codes = {};
    output = {};
    input = {};
    macro_params = {};
    serial = {};
    file_names = {};
    door_run = {};
    pcbsetup = {};
    pcbsys = {};
    user = {};

    pcbsys.image.fill(' ');
    pcbsys.graphics_mode = true;
    image_set_text(pcbsys.image, pcbsys_connection, 5, "2400");
    image_set_text(pcbsys.image, pcbsys_port_speed, 5, "19200");
    image_set_u16(pcbsys.image, pcbsys_minutes_left, -5);
    image_set_u16(pcbsys.image, pcbsys_minutes_allowed, 60);
    image_set_u16(pcbsys.image, pcbsys_byte_limit, 500);
    image_set_u16(pcbsys.image, pcbsys_logon_minute, 13 * 60);

    image_set_text(user.image, user_city, 24, "SPRINGFIELD, IL");
    image_set_text(user.image, user_data_phone, 13, "217-555-0100");
    image_set_text(user.image, user_home_phone, 13, "217-555-0199");
    image_set_text(user.image, user_expiry_date, 6, "991231");
    image_set_text(user.image, user_date_last_on, 6, "900628");
    image_set_text(user.image, user_time_last_on, 5, "21:47");
    image_set_u16(user.image, user_times_on, 42);
    image_set_u16(user.image, user_uploads, 3);
    image_set_u16(user.image, user_downloads, 40000);
    image_set_u16(user.image, user_extra_download, 20);
    user.image[user_shown_conference] = 200;
    set_mbf_double(user_bytes_today, 1536);
    set_mbf_double(user_total_downloaded, 3000000000u);
    set_mbf_double(user_total_uploaded, 1048576);
    user.security_level = 110;
    user.current_conference = 7;

    door_run.full_name = "JOHN DOE";
    door_run.first_name = "JOHN";
    door_run.system_dir = "C:\\PCB";
    door_run.home_dir = "C:\\DOORS\\TUMBLER";
    file_names.scratch = "0.ZIP";
    file_names.mail = "0.ZIP";
    file_names.result = "\\$DOOR.RES";
    serial.com_port = 2;
    pcbsetup.sysop_name = "THE SYSOP   ";
    pcbsetup.node_number = "3 ";
    pcbsetup.board_name = "THE VAULT BBS  ";

    macro_params.macro_param2 = "two";
    macro_params.macro_param3 = "three";
    macro_params.macro_param4 = "four";
    macro_params.macro_param5 = 12;
    macro_params.macro_param6 = 65535;
    macro_params.macro_param7 = -123456789;
    macro_params.macro_param8 = {0x00, 0x00, 0x30, 0x82};  // 2.75
  }
  void TearDown() override { host_set_test_clock(std::nullopt); }
};

TEST_F(Macros, Values) {
  struct Row {
    const char* text;
    std::string expected;
  } rows[] = {
      {"Minutes Used: $5W$", "Minutes Used: 12"},
      {"[$2$|$3$|$4$]", "[two|three|four]"},
      {"$6W$ $7L$", "65535 -123456789"},
      {"$8S$", "3"},
      {"$C$/$B$ on $N$", "2400/19200 on 2"},
      {"$R$ $@$", "\\$DOOR.RES @C:\\PCB\\$DOOR.NAM"},
      {"$FIRST$ @FIRST@ $NAME$ @USER@", "JOHN JOHN JOHN DOE JOHN DOE"},
      {"$SCRATCH$ $MAIL$ $PLAY$", "0.ZIP 0.ZIP C:\\DOORS\\TUMBLER"},
      {"$SYSOP$|$NODE$|@BOARDNAME@", "THE SYSOP|3|THE VAULT BBS"},
      {"$CONF$ $CONFNUM$ @INCONF@.", "200 7 ."},
      {"$TIME$ @TIMELEFT@ @TIMELIMIT@ @TIMEUSED@", "-5 -5 60 5"},
      {"@BYTELIMIT@ @BYTESLEFT@", "500k 518k"},  // (520 * 1024 - 1536) / 1024
      {"@DAYBYTES@ @DLBYTES@ @UPBYTES@", "1k 0k 1024k"},  // 3e9 is beyond a long
      {"@CITY@|@DATAPHONE@|@HOMEPHONE@", "SPRINGFIELD, IL|217-555-0100|217-555-0199"},
      {"@EXPDATE@ @LASTDATEON@ @LASTTIMEON@", "12-31-99 06-28-90 21:47"},
      {"@NUMCALLS@ @NUMTIMESON@ @SECURITY@", "-1 42 110"},
      {"@UPFILES@ @DLFILES@", "3 -25536"},  // counts are shown signed
      {"@SYSDATE@ @SYSTIME@", "06-29-90 13:05"},
      {"$LASTMSGNO$ $MSGCOUNT$ $YES$ $NO$", "0 0 YES NO"},
      {"$CLREOL$", esc + "[K"},
      {"$RED$$GREEN$$YELLOW$$BLUE$", esc + "[1;31m" + esc + "[1;32m" + esc + "[1;33m" +
                                         esc + "[1;34m"},
      {"$MAGENTA$$CYAN$$WHITE$$GRAY$$DEFAULT$",
       esc + "[1;35m" + esc + "[1;36m" + esc + "[1;37m" + esc + "[0m" + esc + "[0m"},
      {"$name$ @User@ $5w$ $UNKNOWN$ @NOTHING@", "$name$ @User@ $5w$ $UNKNOWN$ @NOTHING@"},
  };
  for (const Row& r : rows) EXPECT_EQ(expanded(r.text), r.expected) << r.text;
}

TEST_F(Macros, TextWithoutMarksComesBackUnchanged) {
  std::string text;
  for (int b = 1; b < 256; ++b)
    if (b != '$' && b != '@') text += static_cast<char>(b);
  EXPECT_EQ(expanded(text), text);
}

TEST_F(Macros, BytesLeftNeverBelowZero) {
  set_mbf_double(user_bytes_today, 600 * 1024);  // more than 520k
  EXPECT_EQ(expanded("@BYTESLEFT@"), "0k");
}

TEST_F(Macros, BoardSettingsStayUntilLoaded) {
  pcbsetup = {};
  EXPECT_EQ(expanded("$SYSOP$ $NODE$ @BOARDNAME@"), "$SYSOP$ $NODE$ @BOARDNAME@");
}

TEST_F(Macros, TableOrderDecidesWhatValuesBringIn) {
  // A colour code in a parameter gets its colour: @X comes after $3$.
  macro_params.macro_param3 = "@X0CJOHN";
  EXPECT_EQ(expanded("$RED$($3$) on node ($5W$)"),
            esc + "[1;31m(" + esc + "[0;1;31mJOHN) on node (12)");

  // $2$ brings in $4$, which comes later; $4$ brings in $2$, which is done.
  macro_params.macro_param2 = "[$4$]";
  macro_params.macro_param4 = "<$2$>";
  EXPECT_EQ(expanded("$2$"), "[<$2$>]");

  // Acting macros arriving in a value still act.
  macro_params.macro_param2 = "@CLS@$NONSTOP$x";
  EXPECT_EQ(expanded("$2$"), esc + "[2J\fx");
  EXPECT_EQ(output.line_count, -30000);

  // current_color is the colour computed last in table order, not in text order.
  expanded("@X0C$GREEN$$RED$");
  EXPECT_EQ(color_codes.current_color, esc + "[0;1;31m");
  expanded("$GREEN$$RED$");
  EXPECT_EQ(color_codes.current_color, esc + "[1;32m");
}

// The caller's data is text: what his name, city or phones hold is shown
// as it stands, on every path that expands macros, and never joins the
// text around it into a macro or a colour code.
TEST_F(Macros, TheCallersDataIsNeverReadAsMacros) {
  door_run.first_name = "@X4FJOE";
  door_run.full_name = "$SYSOP$ @X0C$2$ @CLS@$DISP-";
  image_set_text(user.image, user_city, 24, "@USER@ $NONSTOP$");
  image_set_text(user.image, user_home_phone, 13, "X0C$CLREOL$");
  image_set_text(user.image, user_data_phone, 13, "$IFMEMBER-0$");
  output.line_count = 5;
  struct Row {
    const char* text;
    std::string expected;
  } rows[] = {
      {"Good luck, @FIRST@!", "Good luck, @X4FJOE!"},
      {"$FIRST$|$NAME$|@USER@", "@X4FJOE|$SYSOP$ @X0C$2$ @CLS@$DISP-|$SYSOP$ @X0C$2$ @CLS@$DISP-"},
      {"@CITY@|@HOMEPHONE@|@DATAPHONE@", "@USER@ $NONSTOP$|X0C$CLREOL$|$IFMEMBER-0$"},
      // Text around a name joins nothing with it.
      {"@$FIRST$", "@@X4FJOE"},
      {"@X@HOMEPHONE@", "X0C$CLREOL$"},
      {"$IFMEMBER-@DATAPHONE@", "YES$IFMEMBER-0$"},
      // The text's own macros and codes around a name still act.
      {"@X0C$FIRST$@X07 $GREEN$", esc + "[0;1;31m@X4FJOE" + esc + "[0m " + esc + "[1;32m"},
  };
  for (const Row& r : rows) EXPECT_EQ(expanded(r.text), r.expected) << r.text;
  EXPECT_EQ(output.line_count, 5) << "no acting macro of the data acted";
  EXPECT_EQ(expanded(std::string(240, 'x') + "$NAME$"), std::string(240, 'x') + "$SYSOP$ @X0C$2$")
      << "cut at 255 as any value";
}

TEST_F(Macros, TenReplacementsOfOneName) {
  std::string text;
  for (int i = 0; i < 11; ++i) text += "$NAME$ ";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "JOHN DOE ";
  EXPECT_EQ(expanded(text), expected + "$NAME$ ");

  // A value holding its own name is replaced again, ten times in all.
  macro_params.macro_param2 = "<$2$>";
  EXPECT_EQ(expanded("$2$"), std::string(10, '<') + "$2$" + std::string(10, '>'));
}

TEST_F(Macros, IfMember) {
  struct Row {
    const char* name;
    int16_t highest_conference;
    const char* text;
    const char* expected;
  } rows[] = {
      {"main board", 0, "[$IFMEMBER-0$]", "[YES]"},
      {"not registered", 10, "[$IFMEMBER-5$]", "[NO ]"},
      {"out of range", 0, "[$IFMEMBER-999$]", "[$IFMEMBER-]"},
      {"first number counts", 10, "$IFMEMBER-0$ $IFMEMBER-5$", "YES YES5$"},
      {"cut at the end", 0, "x$IFMEMBER-", "xYES"},
      {"no digits: the next character goes", 0, "$IFMEMBER-ab", "YESb"},
      {"number beyond any range", 10, "$IFMEMBER-99999999999999999999$.", "$IFMEMBER-."},
  };
  for (const Row& r : rows) {
    pcbsetup.highest_conference = r.highest_conference;
    EXPECT_EQ(expanded(r.text), r.expected) << r.name;
  }
}

TEST_F(Macros, ActingMacros) {
  output.line_count = 50;
  EXPECT_EQ(expanded("@CLS@Hello"), esc + "[2J\fHello");
  EXPECT_EQ(output.line_count, 1);

  EXPECT_EQ(expanded("A$NONSTOP$B"), "AB");
  EXPECT_EQ(output.line_count, -30000);

  // The pause drops the earlier answer; a caller being dropped answers it
  // at once.
  door_run.dump_user = true;
  input.answer_word = "EARLIER";
  EXPECT_EQ(expanded("A@MORE@B@MORE@"), "AB");
  EXPECT_NE(input.answer_word, "EARLIER");
  door_run.dump_user = false;

  // Ten clear-screens at most; the names beyond them vanish all the same.
  std::string text;
  for (int i = 0; i < 12; ++i) text += "@CLS@";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += esc + "[2J\f";
  EXPECT_EQ(expanded(text), expected);
}

TEST_F(Macros, DisplayRequestEmptiesTheText) {
  EXPECT_EQ(expanded("$NAME$ sees $DISP-OSTCHAT$"), "");
  EXPECT_EQ(expanded("$DISP-"), "");
}

TEST_F(Macros, ColourCodes) {
  struct Row {
    const char* name;
    bool graphics;
    std::string text;
    std::string expected;
  } rows[] = {
      {"code", true, "@X1FHi", esc + "[0;1;44mHi"},
      {"invalid digit vanishes", true, "a@X0cb", "ab"},
      {"cut at the end", true, "Hi@X", "Hi"},
      {"one digit at the end", true, "Hi@X0", "Hi"},
      {"graphics off", false, "$RED$Hi@X0C!", "Hi!"},
      {"removal joins a new code", false, "@@X0CX0C", ""},
      {"no join with graphics on", true, "@@X0CX0C", "@" + esc + "[0;1;31mX0C"},
  };
  for (const Row& r : rows) {
    pcbsys.graphics_mode = r.graphics;
    EXPECT_EQ(expanded(r.text), r.expected) << r.name;
  }

  std::string many;
  for (int i = 0; i < 12; ++i) many += "@X0C.";
  std::string expected;
  for (int i = 0; i < 12; ++i) expected += esc + "[0;1;31m.";
  pcbsys.graphics_mode = true;
  EXPECT_EQ(expanded(many), expected) << "more codes than one pass replaces";
}

TEST_F(Macros, LengthLimits) {
  // Longer texts are cut to 255 before anything else; values that push the
  // text past 255 are cut off at the end.
  std::string long_text(300, 'x');
  EXPECT_EQ(expanded(long_text).size(), 255u);

  std::string full = "$NAME$" + std::string(249, 'x');  // exactly 255
  std::string result = expanded(full);
  EXPECT_EQ(result, "JOHN DOE" + std::string(247, 'x'));

  // A value longer than 128 characters is cut to 128.
  macro_params.macro_param2 = std::string(200, 'v');
  EXPECT_EQ(expanded("$2$"), std::string(128, 'v'));

  // A name cut in the middle (as by the 240-character cut of the output
  // channel) is no name.
  std::string cut = std::string(237, 'x') + "$NA";
  EXPECT_EQ(expanded(cut), cut);

  // Ten values of 128 characters in a full text: nothing overruns.
  macro_params.macro_param2 = std::string(128, 'v');
  std::string tens;
  for (int i = 0; i < 10; ++i) tens += "$2$";
  EXPECT_EQ(expanded(tens), std::string(255, 'v'));
}

TEST_F(Macros, EveryByteValue) {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  EXPECT_EQ(expanded(text), text.substr(0, 255));
  EXPECT_EQ(expanded("\xff$NAME$\x80@X\xff\xff"), "\xff" "JOHN DOE\x80");
}

TEST_F(Macros, CaptureKeepsMarkedTextsWithALanguage) {
  door_run.debug_capture = true;
  image_set_text(pcbsys.image, pcbsys_language, 4, ".GER");
  EXPECT_EQ(expanded("{$NAME$}"), "{$NAME$}");
  EXPECT_EQ(expanded("[$NAME$]"), "[JOHN DOE]");
  image_set_text(pcbsys.image, pcbsys_language, 4, "");
  EXPECT_EQ(expanded("{$NAME$}"), "{JOHN DOE}");
}

}  // namespace
