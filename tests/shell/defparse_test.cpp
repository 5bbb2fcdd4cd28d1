/*
 * Runs definition files through the parser and checks the keyword table and the token readers
 * beneath it. Most parser tests write a small file into a scratch root, install a test handler in
 * place of the table's own, and parse the file by name. For each record the parser looks up the
 * keyword and calls the handler with its id and the rest of the line; the handler then pulls
 * tokens with NextToken or the typed readers. A nonzero result from the handler, or an unknown
 * keyword, ends the file with 0. Handlers report back through globals, so those must be cleared
 * between parses that are counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "missions/scenario.h"
#include "net/placement.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/level.h"
#include "testkit/datadir.h"
#include "testkit/deffiles.h"
#include "units/CopParse.h"
#include "units/TrpParse.h"
#include "units/VehParse.h"
#include "units/WeapParse.h"
#include "world/objdefs.h"

namespace {

struct Call {
  int32_t id;
  std::string rest;
  std::vector<std::string> tokens;
};

std::vector<Call> gCalls;
int gRejectId = -1;   // the handler rejects this id ...
// SetUp leaves this one alone: it is only returned when the id matches, and resetting gRejectId to
// -1 matches no keyword.
int gRejectToken = 0;  // ... with this token number

// Records each call and reads the rest of the line as tokens.
int RecordingHandler(int32_t id, char* line) {
  // The line is copied before the first NextToken call, so rest shows what the handler was given,
  // whatever reading tokens does to the buffer.
  Call c{id, line, {}};
  while (char* t = NextToken()) c.tokens.emplace_back(t);
  gCalls.push_back(c);
  // 0 accepts the record; a nonzero token number rejects it and stops the file.
  return id == gRejectId ? gRejectToken : 0;
}

class DefParse : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init(plat::Backend::Test);
    FileioReset();
    gCalls.clear();
    gRejectId = -1;
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    // The test handler outlives the fixture, so it is removed here; otherwise later tests would
    // not reach the table's own handlers.
    DefSetTestHandler(nullptr);
    FileioReset();
    FreeObjectDefs();
  }
  // Writes the file into the root, which SetUp made the current folder, because DefParseInfoFile
  // looks the name up there. The result is 1 only if the whole file was accepted.
  int Parse(const testkit::DefFile& file, const char* name = "test.aai") {
    root.PutText(name, file.text);
    return DefParseInfoFile(name);
  }

  testkit::ScratchDataDir root;
};

TEST(DefKeywords, TableShapeAndOrder) {
  // The row after the last keyword has an empty name and marks the end of the table.
  EXPECT_STREQ(DefKeywordTable[kDefKeywordCount].keyword, "");
  std::set<int32_t> ids;
  for (int row = 0; row < kDefKeywordCount; ++row) {
    ASSERT_NE(DefKeywordTable[row].keyword[0], '\0') << row;
    ids.insert(DefKeywordTable[row].id);
    // Getting the same row back also proves that keywords are unique: a duplicate would give one
    // row for both.
    EXPECT_EQ(DefLookupKeyword(DefKeywordTable[row].keyword), row);
  }
  // Ids up to 208 with 145 left out: 209 values from 0, less one, make 208.
  EXPECT_EQ(ids.size(), 208u);
  EXPECT_EQ(ids.count(145), 0u);
  EXPECT_EQ(*ids.rbegin(), 208);

  struct Row {
    const char* keyword;
    int row;
    int32_t id;
    DefHandler handler;
  };
  // Row and id are different numbers and must not be swapped: "rifleman" is row 1 with id 72, and
  // "sidegun" and "sidegunright" are neighbours with ids 168 and 206.
  const Row rows[] = {
      {"#", 0, 0, nullptr},
      {"rifleman", 1, 72, ParseTroopLine},
      {"brask", 26, 97, ParseTroopLine},
      {"noweapon", 27, 1, DefWeaponParse},
      {"gustfall", 97, 71, DefWeaponParse},
      {"jeep", 98, 98, DefVehicleParse},
      {"destrockets", 114, 114, DefVehicleParse},
      {"vehicle_danger", 115, 115, DefGameParse},
      {"scroll_speed", 126, 126, DefGameParse},
      {"rocks", 127, 127, DefObjParse},
      {"powerups", 142, 142, DefObjParse},
      {"link", 143, 143, DefLinkParse},
      {"map", 144, 144, ParseMapLine},
      {"rulemap", 145, 146, ParseRuleMapLine},
      {"place", 146, 147, DefPlaceParse},
      {"scout", 147, 148, DefCopterParse},
      {"bigbertha", 150, 151, DefCopterParse},
      {"roach", 151, 152, DefInsectParse},
      {"mutantfireant", 158, 159, DefInsectParse},
      {"fleabash", 159, 160, DefWeaponParse},
      {"sidegun", 165, 168, DefWeaponParse},
      {"sidegunright", 166, 206, DefWeaponParse},
      {"beacon", 174, 208, DefWeaponParse},
      {"groundmissile", 194, 195, DefWeaponParse},
      {"elevation_factor", 195, 198, DefGameParse},
      {"respawnpowerupdelay", 196, 207, DefGameParse},
      {"flightheight_factor", 197, 197, DefGameParse},
      {"submissile", 198, 196, DefWeaponParse},
      {"extra", 199, 199, DefExtraParse},
      {"blackgostone", 200, 200, DefWeaponParse},
      {"weaponupgrade2", 204, 166, DefWeaponParse},
      {"stingerm", 207, 205, DefWeaponParse},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DefLookupKeyword(r.keyword), r.row) << r.keyword;
    EXPECT_EQ(DefKeywordTable[r.row].id, r.id) << r.keyword;
    EXPECT_EQ(DefKeywordTable[r.row].handler, r.handler) << r.keyword;
  }
  // The lookup itself is case-sensitive. Mixed case works in files because the parser lower-cases
  // the line first.
  EXPECT_EQ(DefLookupKeyword("Rifleman"), -1);
  EXPECT_EQ(DefLookupKeyword("rifle man"), -1);
  EXPECT_EQ(DefLookupKeyword(""), -1);
  EXPECT_EQ(DefLookupKeyword(nullptr), -1);
}

TEST_F(DefParse, LinesAreLowerCasedSplitAndDispatched) {
  DefSetTestHandler(RecordingHandler);
  testkit::DefFile f;
  // Nine lines give five calls. The first four give none, not even "#rifleman", where no space
  // follows the comment sign.
  f.Comment("Troopers")
      .Blank()
      .Raw("   \t  ")
      .Raw("#rifleman 1 2")
      .Record("RifleMan", {"A", "0x1F", "12"}, ", ")
      .Record("jeep", {"1", "2", "3"}, ";")
      .Record("\tLINK", {"Rocks", "4"}, "\t")
      .Raw("map;;,, one ,two\t;three")
      .Raw("scout");
  EXPECT_EQ(Parse(f), 1);
  ASSERT_EQ(gCalls.size(), 5u);
  EXPECT_EQ(gCalls[0].id, 72);
  EXPECT_EQ(gCalls[0].tokens, (std::vector<std::string>{"a", "0x1f", "12"}));
  EXPECT_EQ(gCalls[1].id, 98);
  EXPECT_EQ(gCalls[1].tokens, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(gCalls[2].id, 143);
  EXPECT_EQ(gCalls[2].tokens, (std::vector<std::string>{"rocks", "4"}));
  EXPECT_EQ(gCalls[3].id, 144);
  // One separator after the keyword is consumed, so "map;;,," leaves ";,,". The line end is still
  // there, and NextToken has to skip it along with runs of separators.
  EXPECT_EQ(gCalls[3].rest, ";,, one ,two\t;three\n");
  EXPECT_EQ(gCalls[3].tokens, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(gCalls[4].id, 148);
  EXPECT_TRUE(gCalls[4].tokens.empty());
}

TEST_F(DefParse, CrlfFilesReadLikeLfFiles) {
  DefSetTestHandler(RecordingHandler);
  testkit::DefFile f;
  // If the carriage return were kept, the last token of the first record would read "8\r" instead
  // of "8".
  f.crlf = true;
  f.Record("tank", {"7", "8"}).Comment("x").Blank().Record("roach", {"true"});
  EXPECT_EQ(Parse(f), 1);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].tokens, (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(gCalls[1].tokens, (std::vector<std::string>{"true"}));
}

TEST_F(DefParse, UnknownKeywordStopsTheFile) {
  DefSetTestHandler(RecordingHandler);
  testkit::DefFile f;
  f.Record("jeep", {"1"}).Record("tank", {"2"}).Record("spaceship", {"3"}).Record("boat", {"4"});
  EXPECT_EQ(Parse(f), 0);
  // Records before the bad keyword have already been handled and are not undone; "boat" after it
  // is never reached.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[1].id, 99);
}

TEST_F(DefParse, RejectedRecordStopsTheFile) {
  DefSetTestHandler(RecordingHandler);
  gRejectId = 99;
  gRejectToken = 3;
  testkit::DefFile f;
  f.Record("jeep", {"1"}).Record("tank", {"2"}).Record("boat", {"4"});
  EXPECT_EQ(Parse(f), 0);
  // The rejected "tank" counts too, since the handler records the call before it returns 3.
  EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(DefParse, LongLinesAreReadInPieces) {
  DefSetTestHandler(RecordingHandler);
  // The first piece is 319 characters: "jeep" and padding; the rest of the
  // line is a line of its own, starting with "tank".
  std::string line = "jeep" + std::string(315, ' ') + "tank 5";
  testkit::DefFile f;
  // The 319 letters fill the second line's first piece, so parsing stops there and the "jeep"
  // behind them is never read.
  f.Raw(line).Raw(std::string(319, 'x') + "jeep");
  EXPECT_EQ(Parse(f), 0);  // the second line's first piece is no keyword
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].id, 98);
  EXPECT_TRUE(gCalls[0].tokens.empty());
  EXPECT_EQ(gCalls[1].id, 99);
  EXPECT_EQ(gCalls[1].tokens, (std::vector<std::string>{"5"}));

  // A token longer than a line is cut into pieces too, never overrun.
  gCalls.clear();
  testkit::DefFile g;
  g.Record("map", {std::string(1000, 'q')});
  EXPECT_EQ(Parse(g), 0);
  ASSERT_EQ(gCalls.size(), 1u);
  // Of the 319 characters in the first piece, "map" takes three and the separator one, leaving
  // 315. The next piece starts with more of the letters, which is no keyword, hence the 0 above.
  EXPECT_EQ(gCalls[0].tokens[0].size(), 315u);
}

TEST_F(DefParse, FilesComeFromTheCurrentFolderOnly) {
  root.PutText("aai/Weapon.AAI", "# weapons\n");
  root.PutText("outside.aai", "# outside\n");
  EXPECT_EQ(DefParseInfoFile(nullptr), 0);
  EXPECT_EQ(DefParseInfoFile(""), 0);
  ASSERT_EQ(ChangeToDataDir("AAI"), 1);
  EXPECT_EQ(DefParseInfoFile("weapon.aai"), 1);
  EXPECT_EQ(DefParseInfoFile("missing.aai"), 0);
  // This file does exist in the parent folder, so the 0 comes from the name and not from a missing
  // file.
  EXPECT_EQ(DefParseInfoFile("..\\outside.aai"), 0);
  EXPECT_EQ(DefParseInfoFile("/etc/passwd"), 0);
}

TEST_F(DefParse, EveryKeywordReachesAnAcceptingHandler) {
  testkit::DefFile f;
  // The unit and weapon handlers read whole records (their own tests); the
  // object keywords' handlers get whole records here.
  const std::set<DefHandler> unitHandlers = {ParseTroopLine, DefWeaponParse, DefVehicleParse, DefCopterParse,
                                             DefInsectParse};
  // Row 0 is the comment sign and has no handler, so the loop starts at 1.
  for (int row = 1; row < kDefKeywordCount; ++row) {
    const int32_t id = DefKeywordTable[row].id;
    if (unitHandlers.count(DefKeywordTable[row].handler)) continue;
    // A campaign "map" line has its fifteen values.
    if (std::string(DefKeywordTable[row].keyword) == "map")
      f.Record("map", {"isle", "t", "m", "ts", "0", "a", "b", "c", "d", "e", "f", "0", "g", "h", "i"});
    else if (std::string(DefKeywordTable[row].keyword) == "rulemap")
      f.Record("rulemap", {"ctf", "flag", "isle", "ctf.txt"});
    else if (id >= 127 && id <= 142)
      f.Record(DefKeywordTable[row].keyword, {"1", "2", "0", "1", "5", "6", "0", "0", "0", "0", "0"});
    else if (id == 143) f.Record("link", {"rocks", "1", "bush", "2", "0", "0"});
    else if (id == 199) f.Record("extra", {"bridge", "1", "8"});
    else f.Record(DefKeywordTable[row].keyword, {"1", "2"});
  }
  // One rejected record would end the file with 0, so a 1 means that every record written above
  // was accepted.
  EXPECT_EQ(Parse(f), 1);
  SortDefinitionTables();
}

int NestedHandler(int32_t id, char*) {
  // A handler that reads another file must get its own line back after.
  int32_t a = 0, b = 0;
  int count = 1;
  NextTokenInt(&a, &count);
  // Only "jeep" opens the inner file. The inner record is a "tank", so the handler does not
  // recurse again.
  if (id == 98) DefParseInfoFile("inner.aai");
  NextTokenInt(&b, &count);
  gCalls.push_back({id, std::to_string(a) + "," + std::to_string(b), {}});
  return 0;
}

TEST_F(DefParse, NestedFilesKeepTheOuterLine) {
  DefSetTestHandler(NestedHandler);
  root.PutText("inner.aai", "tank 7 8\n");
  root.PutText("outer.aai", "jeep 1 2\n");
  EXPECT_EQ(DefParseInfoFile("outer.aai"), 1);
  ASSERT_EQ(gCalls.size(), 2u);
  // The inner record comes first because the outer call is recorded after its nested parse. If the
  // outer line were lost, the second entry would not be "1,2".
  EXPECT_EQ(gCalls[0].rest, "7,8");
  EXPECT_EQ(gCalls[1].rest, "1,2");
}

TEST(DefTokens, Integers) {
  struct Case {
    const char* token;
    int ok;
    int32_t value;
  };
  // Reading stops at the first character that does not fit, so "12abc" gives 12, and "0X1F" gives
  // 0 because only a small x starts hex. Hex may fill all 32 bits, so 0xffffffff becomes -1, while
  // decimal 2147483648 is out of range and fails.
  const Case cases[] = {
      {"0x1F", 1, 31},     {"0x1f", 1, 31},        {"12abc", 1, 12},        {"-40", 1, -40},
      {" +7", 1, 7},       {"2147483647", 1, INT32_MAX}, {"-2147483648", 1, INT32_MIN},
      {"0xffffffff", 1, -1}, {"0x80000000", 1, INT32_MIN}, {"abc", 0, 0},      {"", 0, 0},
      {"0x", 0, 0},        {"0xzz", 0, 0},         {"2147483648", 0, 0},    {"-2147483649", 0, 0},
      {"0x100000000", 0, 0}, {"99999999999999999999999", 0, 0}, {"0X1F", 1, 0},
  };
  for (const Case& c : cases) {
    // The odd start value shows that a failed parse stores 0; only a null token, tested below,
    // leaves the variable as it was.
    int32_t v = 12345;
    EXPECT_EQ(ParseInt(&v, c.token), c.ok) << c.token;
    EXPECT_EQ(v, c.value) << c.token;
  }
  int32_t v = 5;
  EXPECT_EQ(ParseInt(&v, nullptr), 0);
  EXPECT_EQ(v, 5);
}

TEST(DefTokens, FloatsBooleansAndCharacters) {
  struct FloatCase {
    const char* token;
    int ok;
    float value;
  };
  // Trailing text is ignored, as in "-2e3x". 1e39 is above the largest float, about 3.4e38, so it
  // fails and stores 0 instead of infinity.
  for (FloatCase c : {FloatCase{"1.5", 1, 1.5f}, FloatCase{"-2e3x", 1, -2000.0f}, FloatCase{"7", 1, 7.0f},
                      FloatCase{"x1", 0, 0.0f}, FloatCase{"1e39", 0, 0.0f}, FloatCase{"-1e300", 0, 0.0f},
                      FloatCase{"inf", 0, 0.0f}, FloatCase{"nan", 0, 0.0f}}) {
    float f = 9.0f;
    EXPECT_EQ(ParseFloat(&f, c.token), c.ok) << c.token;
    EXPECT_EQ(f, c.value) << c.token;
  }
  for (const char* t : {"TRUE", "true", "True", "T", "t", "1"}) {
    int32_t b = 0;
    EXPECT_EQ(ParseBool(&b, t), 1) << t;
    EXPECT_EQ(b, 1) << t;
  }
  for (const char* t : {"FALSE", "false", "False", "F", "f", "0"}) {
    int32_t b = 1;
    EXPECT_EQ(ParseBool(&b, t), 1) << t;
    EXPECT_EQ(b, 0) << t;
  }
  // "tRUE" fails because only certain spellings are accepted, not every mix of case.
  for (const char* t : {"yes", "tRUE", "2", ""}) {
    int32_t b = 1;
    EXPECT_EQ(ParseBool(&b, t), 0) << t;
    EXPECT_EQ(b, 0) << t;
  }
  int32_t b = 7;
  EXPECT_EQ(ParseBool(&b, nullptr), 0);
  EXPECT_EQ(b, 7);
  char c = 0;
  EXPECT_EQ(ParseChar(&c, "qrs"), 1);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(ParseChar(&c, nullptr), 0);
}

int gCount = 0;
int32_t gValues[3];
// The count starts at 1 and each successful read adds one. The && chain stops at the first
// failure, so gCount then holds the number of the token that failed, and the nonzero return
// rejects the record.
int CountingHandler(int32_t, char*) {
  gCount = 1;
  if (NextTokenInt(&gValues[0], &gCount) && NextTokenBool(&gValues[1], &gCount) &&
      NextTokenInt(&gValues[2], &gCount))
    return 0;
  return gCount + 1;
}

TEST_F(DefParse, TokenReadersCountWhatTheyRead) {
  DefSetTestHandler(CountingHandler);
  root.PutText("a.aai", "jeep 0x10 t -3\n");
  EXPECT_EQ(DefParseInfoFile("a.aai"), 1);
  // Three good tokens take the count from 1 to 4; in the next file "maybe" is no boolean, so it
  // stays at 2.
  EXPECT_EQ(gCount, 4);
  EXPECT_EQ(gValues[0], 16);
  EXPECT_EQ(gValues[1], 1);
  EXPECT_EQ(gValues[2], -3);
  root.PutText("b.aai", "jeep 5 maybe 1\n");
  EXPECT_EQ(DefParseInfoFile("b.aai"), 0);
  EXPECT_EQ(gCount, 2);
  root.PutText("c.aai", "jeep 5 f\n");  // a missing token is no token
  EXPECT_EQ(DefParseInfoFile("c.aai"), 0);
  EXPECT_EQ(gCount, 3);
}

}  // namespace
