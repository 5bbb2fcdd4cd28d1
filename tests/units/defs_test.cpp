/*
 * Feeds definition text to the keyword parsers for troopers, weapons, vehicles, copters and
 * insects and checks the rows they store. Text goes in through Parse, which answers 1 when it is
 * accepted, or through Line, which returns a handler's own answer: 0 for success, otherwise a code
 * that for troopers, weapons and vehicles is the place of the failing token. Tables are sorted
 * before rows are looked up by key. The last two tests load whole files, the final one as far as
 * WeaponInfo and TroopStats. Results leave the installed handler through gLastResult and gIds, so
 * both need resetting before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/deffiles.h"
#include "tests/units/units_fixture.h"
#include "units/CopParse.h"
#include "units/TrpParse.h"
#include "units/VehParse.h"
#include "units/WeapParse.h"

namespace {

// Passing overwrites this for each line it is handed, so only the last line's answer survives.
// Line presets -2, which tells "no line arrived" apart from -1, "no handler of its own".
int gLastResult = 0;
// Both handlers append here and only the load test empties it, so a test that compares the ids
// must clear it first.
std::vector<int32_t> gIds;

// Hands each line to the keyword's own handler and keeps its answer.
int Passing(int32_t id, char* line) {
  gIds.push_back(id);
  // A handler is found by table row but only the id arrives, so the table is searched. A row with
  // the right id but no handler of its own is passed over and the search goes on.
  for (int row = 0; row < kDefKeywordCount; ++row)
    if (DefKeywordTable[row].id == id && DefOwnHandler(row)) return gLastResult = DefOwnHandler(row)(id, line);
  return gLastResult = -1;
}

// Only records which keyword ids arrive.
int Recording(int32_t id, char*) {
  gIds.push_back(id);
  return 0;
}

class Defs : public DefsTest {
 protected:
  // The handler's answer to one line.
  int Line(const std::string& line) {
    // Installed for this one Parse and removed straight after, so later Parse calls in the same
    // test do not pass through Passing.
    DefSetTestHandler(Passing);
    gLastResult = -2;
    Parse(line + "\n");
    DefSetTestHandler(nullptr);
    return gLastResult;
  }
  // Puts a space before each number, so the text can follow a keyword directly: Numbers(1, 3)
  // gives " 1 2 3". The result is empty when from is above to.
  static std::string Numbers(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += " " + std::to_string(i);
    return s;
  }
};

// A refusal gives the failing token's place, with the keyword as 1. "zombie e 1 2 3 4 5 6 7" has
// nine tokens, so the missing tenth answers 10, and "abc" as fourth token answers 4. Accepted
// lines also show that case is ignored, that commas and semicolons separate, that 0x10 is a
// number, and that e, m, h and p become difficulties 0 to 3.
TEST_F(Defs, TrooperLinesKeyedByTypeDifficultyAndGrade) {
  struct Case {
    const char* line;
    int result, type, difficulty, grade;
  } cases[] = {
      {"Rifleman m, 2; 100 30 200 150 50 40 120", 0, 0, 1, 2},
      {"stingerguy easy 1 1 2 3 4 5 6 7", 0, 21, 0, 1},
      {"extra3 H 3 1 2 3 4 5 6 7", 0, 24, 2, 3},
      {"brask p 3 0x10 2 3 4 5 6 7", 0, 25, 3, 3},
      {"zombie x 1 1 2 3 4 5 6 7", 2, -1, 0, 0},
      {"zombie", 2, -1, 0, 0},
      {"zombie e 1 2 3 4 5 6 7", 10, -1, 0, 0},
      {"zombie e 1 abc 3 4 5 6 7 8", 4, -1, 0, 0},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the count and rows[0] speak for this line alone. A type of -1 in
    // the case marks a line that must store nothing.
    FreeTroopTable();
    EXPECT_EQ(Line(c.line), c.result) << c.line;
    if (c.type < 0) {
      EXPECT_EQ(TroopDefs.count, 0) << c.line;
      continue;
    }
    ASSERT_EQ(TroopDefs.count, 1) << c.line;
    EXPECT_EQ(TroopDefs.rows[0].type, c.type) << c.line;
    EXPECT_EQ(TroopDefs.rows[0].difficulty, c.difficulty) << c.line;
    EXPECT_EQ(TroopDefs.rows[0].grade, c.grade) << c.line;
  }
  FreeTroopTable();
  Line("rifleman m 2 100 30 200 150 50 40 120");
  const TroopRecord& r = TroopDefs.rows[0];
  EXPECT_EQ(r.health, 100);
  EXPECT_EQ(r.facingTolerance, 30);
  EXPECT_EQ(r.weaponRange, 200);
  EXPECT_EQ(r.outsideRange, 150);
  EXPECT_EQ(r.reloadPercent, 50);
  EXPECT_EQ(r.hitReaction, 40);
  EXPECT_EQ(r.animSpeed, 120);
  EXPECT_EQ(ParseTroopLine(98, nullptr), 1);
}

// Capacity is noted after each added row, so caps[i] belongs to i + 1 rows: 50 rows still fit in
// 50, the 51st raises it to 70, and the 71st raises it to 90.
TEST_F(Defs, TablesGrowByTwentyAfterFifty) {
  std::vector<int> troopCaps, weaponCaps;
  for (int i = 0; i < 71; ++i) {
    // The trooper grade changes with i while the weapon line stays the same. The weapon table
    // grows all the same, because repeated weapon lines are appended.
    ASSERT_EQ(Parse("rifleman e " + std::to_string(i) + Numbers(1, 7) + "\n" + "rifle" + Numbers(1, 8) +
                    " t 10 11 1.0 1.0 1.0 1.0 f 17 18\n"),
              1);
    troopCaps.push_back(TroopDefs.capacity);
    weaponCaps.push_back(WeaponDefs.capacity);
  }
  for (const std::vector<int>& caps : {troopCaps, weaponCaps}) {
    EXPECT_EQ(caps[0], 50);
    EXPECT_EQ(caps[49], 50);
    EXPECT_EQ(caps[50], 70);
    EXPECT_EQ(caps[69], 70);
    EXPECT_EQ(caps[70], 90);
  }
  EXPECT_EQ(TroopDefs.count, 71);
}

// The rows are read in mixed order and share some keys, so a hit needs type, difficulty and grade
// to match together. Health is the first value after the grade, which makes 11, 31, 1 and 21 name
// the line each row came from.
TEST_F(Defs, TrooperLookupAfterSort) {
  ASSERT_EQ(Parse("brask p 3" + Numbers(1, 7) + "\nrifleman h 1" + Numbers(11, 17) +
                  "\nrifleman e 4" + Numbers(21, 27) + "\nrifleman h 2" + Numbers(31, 37) + "\n"),
            1);
  SortTroopTable();
  ASSERT_NE(FindTroopRecord(0, 2, 1), nullptr);
  EXPECT_EQ(FindTroopRecord(0, 2, 1)->health, 11);
  EXPECT_EQ(FindTroopRecord(0, 2, 2)->health, 31);
  EXPECT_EQ(FindTroopRecord(25, 3, 3)->health, 1);
  EXPECT_EQ(FindTroopRecord(0, 0, 4)->health, 21);
  EXPECT_EQ(FindTroopRecord(0, 0, 0), nullptr);
  EXPECT_EQ(FindTroopRecord(1, 2, 1), nullptr);
}

// Most integer values equal their place on the line, so a misplaced field shows its source. The
// fourth value is range and the fifth minRange; the ninth and sixteenth are Booleans stored as 1
// and 0.
TEST_F(Defs, WeaponValuesAreStoredOutOfReadingOrder) {
  ASSERT_EQ(Line("rifle 1 2 3 4 5 6 7 8 true 10 11 12.5 13.5 14.5 15.5 false 17 18"), 0);
  ASSERT_EQ(WeaponDefs.count, 1);
  const WeaponDef& w = WeaponDefs.rows[0];
  EXPECT_EQ(w.type, 9);
  // The order of this list is not the order of the line: its fourth entry, minRange, is the line's
  // fifth value. The "word" number in a failure counts entries in this list.
  const int32_t ints[] = {w.reload, w.speed, w.climb, w.minRange, w.range, w.maxCarried, w.flag9, w.damage,
                          w.explosionDamage};
  const int32_t wantInts[] = {1, 2, 3, 5, 4, 7, 1, 10, 11};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ints[i], wantInts[i]) << "word " << i + 1;
  EXPECT_FLOAT_EQ(w.trooperFactor, 12.5f);
  EXPECT_FLOAT_EQ(w.vehicleFactor, 13.5f);
  EXPECT_FLOAT_EQ(w.behindFactor, 14.5f);
  EXPECT_FLOAT_EQ(w.airFactor, 15.5f);
  EXPECT_EQ(w.flag16, 0);
  EXPECT_EQ(w.powerupWeight, 17);
  EXPECT_EQ(w.powerupCount, 18);
  EXPECT_EQ(w.value8, 8);
  EXPECT_EQ(w.value6, 6);
}

// Value n is token n + 1, since the keyword is token 1. The head carries 11 values, so three more
// leave value 15 absent and the answer is 16. The ackackgun line has all 18 values and is refused
// with 1, for its keyword.
TEST_F(Defs, BadWeaponLinesStoreNothing) {
  const std::string head = "rifle 1 2 3 4 5 6 7 8 t 10 11 ";
  struct Case {
    std::string line;
    int result;
  } cases[] = {
      {head + "1.0 1.0 1.0", 16},               // value 15 absent: its default is never kept
      {"rifle 1 2 3 4 5 6 7 8 maybe", 10},     // Boolean
      {"rifle 1 2 3", 5},
      {head + "1.0 x 1 1 t 1 1", 14},
      {"ackackgun" + Numbers(1, 8) + " t 10 11 1 1 1 1 f 17 18", 1},  // no weapon type
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.line), c.result) << c.line;
    EXPECT_EQ(WeaponDefs.count, 0) << c.line;
  }
}

// GetWeaponType takes a keyword's id, not its table row, and answers 117 for whatever is no
// weapon: known keywords such as jeep, and ids outside the table.
TEST_F(Defs, WeaponTypesDoNotFollowKeywordIds) {
  struct Case {
    const char* keyword;
    int type;
  } cases[] = {{"noweapon", 0},     {"airstrike", 24},   {"glue", 60},        {"napalmairstrike", 64},
               {"paratrooper", 25}, {"sniper", 30},      {"vehiclearmor", 31}, {"vehicleammo", 32},
               {"fleabash", 71},    {"sidegunright", 112}, {"beacon", 100},    {"airmine", 110},
               {"submissile", 106}, {"weaponupgrade2", 113}, {"stingerm", 116}, {"ackackgun", 117},
               {"rifleman", 117},   {"jeep", 117}};
  for (const Case& c : cases) {
    const int row = DefLookupKeyword(c.keyword);
    ASSERT_GE(row, 0) << c.keyword;
    EXPECT_EQ(GetWeaponType(DefKeywordTable[row].id), c.type) << c.keyword;
  }
  EXPECT_EQ(GetWeaponType(-5), 117);
  EXPECT_EQ(GetWeaponType(100000), 117);
}

// Weapon rows are not merged by type. After sorting, both type 4 rows stand ahead of the type 9
// row, and the lookup may return either of them; the test does not fix which.
TEST_F(Defs, DuplicateWeaponRowsBothStay) {
  const std::string tail = " t 10 11 1 1 1 1 f 17 18\n";
  ASSERT_EQ(Parse("bazooka" + Numbers(1, 8) + tail + "rifle" + Numbers(1, 8) + tail + "bazooka" + Numbers(1, 8) +
                  tail),
            1);
  EXPECT_EQ(WeaponDefs.count, 3);
  SortWeaponDefs();
  EXPECT_EQ(WeaponDefs.rows[0].type, 4);
  EXPECT_EQ(WeaponDefs.rows[1].type, 4);
  ASSERT_NE(FindWeaponDef(4), nullptr);
  EXPECT_EQ(FindWeaponDef(4)->type, 4);
  EXPECT_EQ(FindWeaponDef(5), nullptr);
}

// Sixteen values follow the keyword: ten numbers, a weapon keyword, two animation base names, a
// Boolean and two more numbers.
const char* kScout = "scout 6 100 300 150 40 200 256 180 500 25 forwardgun scoutbody scoutgun t 60 90";

// The weapon keyword is stored as its weapon type, forwardgun as 72, and ".ani" is added to both
// base names.
TEST_F(Defs, CopterLineFieldsAndTokenOrder) {
  ASSERT_EQ(Line(kScout), 0);
  SortCopterDefs();
  const CopterDef* c = FindCopterDef(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slotCount, 6);
  EXPECT_EQ(c->coastTurnRate, 100);
  EXPECT_EQ(c->maxSpeed, 300);
  EXPECT_EQ(c->brakeRate, 150);
  EXPECT_EQ(c->climbRate, 40);
  EXPECT_EQ(c->accelRate, 200);
  EXPECT_EQ(c->turnRate, 256);
  EXPECT_EQ(c->thrustTurnRate, 180);
  EXPECT_EQ(c->health, 500);
  EXPECT_EQ(c->collisionDamage, 25);
  EXPECT_EQ(c->weaponType, 72);
  EXPECT_STREQ(c->bodyAni, "scoutbody.ani");
  EXPECT_STREQ(c->gunAni, "scoutgun.ani");
  EXPECT_EQ(c->flightHeightsFlag, 1);
  EXPECT_EQ(c->clearance, 60);
  EXPECT_EQ(c->height, 90);
  EXPECT_EQ(FindCopterDef(1), nullptr);
}

// Copters and insects keep one row per type, unlike weapons. Thirty scout lines leave the capacity
// at 10, and the last scout line decides the slot count, 3.
TEST_F(Defs, LaterCopterAndInsectLinesReplaceEarlierOnes) {
  EXPECT_EQ(FindCopterDef(0), nullptr);
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::string(kScout) + "\n";
  text += "bigbertha 16 1 2 3 4 5 6 7 8 9 banana a b f 1 2\n";
  text += "scout 3 1 2 3 4 5 6 7 8 9 noweapon a b f 1 2\n";
  ASSERT_EQ(Parse(text), 1);
  SortCopterDefs();
  EXPECT_EQ(CopterDefs.count, 2);
  EXPECT_EQ(CopterDefs.capacity, 10);
  EXPECT_EQ(FindCopterDef(0)->slotCount, 3);
  EXPECT_EQ(FindCopterDef(3)->weaponType, 117);  // unknown weapon keyword

  std::string insects;
  // Only the final number differs between the lines, so a clearance of 19 proves that the
  // twentieth replaced the others.
  for (int i = 0; i < 20; ++i) insects += "mutantflea 1 2 3 4 5 6 7 8 9 10 roachbite flea t " + std::to_string(i) + "\n";
  ASSERT_EQ(Parse(insects), 1);
  SortInsectDefs();
  EXPECT_EQ(InsectDefs.count, 1);
  EXPECT_EQ(InsectDefs.capacity, 12);
  const InsectDef* f = FindInsectDef(6);
  ASSERT_NE(f, nullptr);
  const int32_t got[] = {f->maxSpeed, f->brakeRate, f->climbRate, f->accelRate, f->turnRate,
                         f->health,   f->collisionDamage, f->armour, f->wanderInterval, f->wanderTurn};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], i + 1) << "token " << i + 1;
  EXPECT_EQ(f->weaponType, 49);
  EXPECT_STREQ(f->ani, "flea.ani");
  EXPECT_EQ(f->clearance, 19);
}

// Values beyond the range are clamped and the line is still accepted. Cutting off the high bits
// instead would turn 40000 into -25536 and -2147483648 into 0. Values beside a clamped one stay as
// written.
TEST_F(Defs, CopterAndInsectValuesAreHeldToSixteenBits) {
  ASSERT_EQ(Parse("scout 6 -2147483648 300 150 40 200 256 180 500 25 forwardgun a b t 1 2\n"
                  "mutantflea 2147483647 2 3 4 5 6 7 8 40000 -40000 roachbite flea t 1\n"),
            1);
  SortCopterDefs();
  SortInsectDefs();
  EXPECT_EQ(FindCopterDef(0)->coastTurnRate, -32768);
  EXPECT_EQ(FindCopterDef(0)->maxSpeed, 300);
  const InsectDef* f = FindInsectDef(6);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->maxSpeed, 32767);
  EXPECT_EQ(f->wanderInterval, 32767);
  EXPECT_EQ(f->wanderTurn, -32768);
  EXPECT_EQ(f->brakeRate, 2);
}

TEST_F(Defs, BadCopterAndInsectLinesStoreNothing) {
  const char* lines[] = {
      "scout 6 100 300 150 40 200 256 180 500 25 forwardgun scoutbody scoutgun t 60",  // 15 values
      "scout 17 1 2 3 4 5 6 7 8 9 forwardgun a b t 1 2",                            // 17 slots
      "scout 6 1 2 3 4 5 6 7 8 9 forwardgun abcdefghijkl b t 1 2",                  // "%s.ani" too long
      "scout 6 1 2 3 4 5 6 7 8 9 forwardgun a b maybe 1 2",
      "roach 1 2 3 4 5 6 7 8 9 10 roachbite",
  };
  for (const char* line : lines) {
    EXPECT_NE(Line(line), 0) << line;
    EXPECT_EQ(CopterDefs.count + InsectDefs.count, 0) << line;
  }
  EXPECT_NE(DefCopterParse(152, nullptr), 0);
  EXPECT_NE(DefInsectParse(151, nullptr), 0);
  // The longest base name that fits is taken whole.
  ASSERT_EQ(Line("scout 6 1 2 3 4 5 6 7 8 9 forwardgun abcdefghijk b t 1 2"), 0);
  // Eleven letters, ".ani" and the terminator take 16 bytes. The twelve-letter name in the list
  // above needs 17 and is refused.
  EXPECT_STREQ(CopterDefs.rows[0].bodyAni, "abcdefghijk.ani");
}

TEST_F(Defs, VehicleKeywordsGiveTheirTypes) {
  struct Case {
    const char* keyword;
    int type;
  } cases[] = {{"jeep", 0},     {"half_track", 2}, {"roachcoach", 7}, {"boat", 4},
               {"submarine", 9}, {"destroyer", 8},  {"destrockets", 16}};
  std::string text;
  // Passengers is set to ten times the expected type, so each lookup shows that it found the row
  // of its own keyword. The other values are the same on each line.
  for (const Case& c : cases) text += std::string(c.keyword) + " " + std::to_string(c.type * 10) + Numbers(2, 8) + "\n";
  ASSERT_EQ(Parse(text), 1);
  SortVehicleDefs();
  for (const Case& c : cases) {
    const VehicleDef* d = FindVehicleDef(c.type);
    ASSERT_NE(d, nullptr) << c.keyword;
    EXPECT_EQ(d->passengers, c.type * 10) << c.keyword;
    EXPECT_EQ(d->armour, 8) << c.keyword;
  }
  EXPECT_EQ(FindVehicleDef(1), nullptr);
  EXPECT_EQ(Line("tank 1 2 3 x"), 5);
  EXPECT_EQ(Line("tank"), 2);
  EXPECT_EQ(DefVehicleParse(115, nullptr), 1);
}

// Recording replaces the real parsers, so one number after each keyword is enough. Seven files
// with one line each give seven ids, which shows that the missing copter file does not stop the
// load.
TEST_F(Defs, LoadReadsTheCommonFilesThenTheMissionObjects) {
  const char* files[][2] = {{"aai/Troop.aai", "rifleman"}, {"aai/Weapon.aai", "rifle"},
                            {"aai/vehicle.aai", "jeep"},   {"aai/Object.aai", "rocks"},
                            {"aai/Game.aai", "gravity"},   {"aai/copter.aai", "scout"},
                            {"aai/insect.aai", "roach"},   {"island/Object.aai", "bush"}};
  // Written in another order; the copter file is missing.
  for (int i = 7; i >= 0; --i)
    if (i != 5) root.PutText(files[i][0], std::string(files[i][1]) + " 1\n");
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "island");
  DefSetTestHandler(Recording);
  gIds.clear();
  LoadAaiFiles();
  DefSetTestHandler(nullptr);
  EXPECT_EQ(gIds, (std::vector<int32_t>{72, 10, 98, 127, 125, 152, 128}));
}

// Follows file text through the parsers into the tables the game indexes directly: WeaponInfo by
// weapon type, TroopStats by the row number from TroopStatsRowIndex.
TEST_F(Defs, WeaponInfoAndTroopStatsFromTheFiles) {
  root.PutText("aai/Weapon.aai",
               "rifle 1 2 3 4 5 6 7 8 true 10 11 12.5 13.5 14.5 15.5 false 17 18\n"
               "medkit 100 0 0 0 -2 0 3 0 f 40 0 1 1 1 1 f 0 0\n");
  root.PutText("aai/Troop.aai",
               "rifleman e 1 100 30 200 150 50 40 120\n"
               "rifleman e 2 110 30 200 150 250 40 120\n"
               "brask p 3 900 64 300 100 100 30 150\n");
  LoadAaiFiles();
  const WeaponInfoRow& r = WeaponInfo[9];
  const int32_t ints[] = {r.type, r.reload, r.speed, r.climb, r.range, r.minRange, r.maxCarried, r.damage,
                          r.explosionDamage, r.flag9, r.flag16, r.powerupWeight, r.powerupCount, r.value8, r.value6,
                          r.shotCounter};
  const int32_t want[] = {9, 1, 2, 3, 4, 5, 7, 10, 11, 1, 0, 17, 18, 8, 6, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ints[i], want[i]) << i;
  EXPECT_FLOAT_EQ(r.trooperFactor, 12.5f);
  EXPECT_FLOAT_EQ(r.airFactor, 15.5f);
  // The medkit is type 22. Its tenth value, 40, becomes damage, and its negative fifth value is
  // kept as minRange.
  EXPECT_EQ(WeaponInfo[22].damage, 40);
  EXPECT_EQ(WeaponInfo[22].minRange, -2);
  EXPECT_EQ(WeaponInfo[4].reload, 0);  // no line: a zero row

  const TroopStatsRow& low = TroopStats[TroopStatsRowIndex(0, 0, 1)];
  EXPECT_EQ(TroopStatsRowIndex(0, 0, 1), 1);
  EXPECT_EQ(low.range, 200);
  EXPECT_EQ(low.facingTolerance, 30);
  EXPECT_EQ(low.outsideRange, 150);
  EXPECT_FLOAT_EQ(low.reloadFactor, 1.0f);  // 50 percent is raised to 1.0
  // The line's sixth value after the grade, stored as hitReaction in the parsed record, arrives
  // here as poseChance.
  EXPECT_EQ(low.poseChance, 40);
  EXPECT_EQ(low.health, 100);
  EXPECT_EQ(low.unused, 0);
  EXPECT_EQ(low.animSpeed, 120);
  // 250 percent becomes 2.5; only factors below 1.0 are raised.
  EXPECT_FLOAT_EQ(TroopStats[2].reloadFactor, 2.5f);
  // Both indexes checked here fit 12 * type + 3 * difficulty + grade: 300 + 9 + 3 = 312, and 0 + 0
  // + 1 = 1.
  EXPECT_EQ(TroopStatsRowIndex(25, 3, 3), 312);
  EXPECT_EQ(TroopStats[312].health, 900);

  // A level whose files lack a row keeps the row of the level before; weapons are rebuilt.
  root.PutText("aai/Troop.aai", "rifleman e 2 555 1 1 1 100 1 100\n");
  // An empty weapon file clears row 9, while trooper row 1 keeps its health of 100 although the
  // new file has no line for it.
  root.PutText("aai/Weapon.aai", "");
  LoadAaiFiles();
  EXPECT_EQ(TroopStats[1].health, 100);
  EXPECT_EQ(TroopStats[2].health, 555);
  EXPECT_EQ(WeaponInfo[9].reload, 0);
  FreeAaiTables();
  EXPECT_EQ(TroopDefs.count + WeaponDefs.count, 0);
  EXPECT_EQ(TroopDefs.rows, nullptr);
}

}  // namespace
