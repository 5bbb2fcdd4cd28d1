/*
 * Feeds scenario chunks to the reader, spawns armies from the result and checks the troopers that
 * appear. A test describes blocks with testkit, Read turns them into chunk bytes and hands them to
 * ReadScenarioChunk, and SpawnScenarioArmies then works from the stored blocks, so reading has to
 * come first. Troopers finds the spawned units through the army lists, and Adopt enters them in
 * the fixture's made_ list. The cases run from refused data through weapons and network messages
 * to a squad carried over from an earlier map.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "missions/scenario.h"
#include "net/comm.h"
#include "shell/endian.h"
#include "testkit/armycapture.h"
#include "world/itemmsg.h"
#include "shell/army.h"
#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "tests/units/trooper_fixture.h"
#include "units/selection.h"

namespace {

class ScenarioTest : public TrooperTest {
 protected:
  // Scenario and selection go first, while the world of the base fixture still stands.
  void TearDown() override {
    FreeScenario();
    SelectionClear();
    TrooperTest::TearDown();
  }
  // Reads the chunk's data (without its id and size).
  static int Read(const std::vector<testkit::ScenBlock>& blocks) {
    const testkit::Chunk c = testkit::ScenChunk(blocks);
    return ReadScenarioChunk(c.data.data(), c.data.size());
  }
  // The troopers the spawn made, in army list order.
  static std::vector<Item*> Troopers(int army) {
    std::vector<Item*> out;
    // An army without a list gives an empty result, and members that are not troopers are passed
    // over.
    for (int i = 0; ArmyForces[army] && i < ArmyForces[army]->count; ++i)
      if (Item* t = ItemFromUid(ArmyForces[army]->array[i]); IsTrooper(t)) out.push_back(t);
    return out;
  }
  // Enters the spawned troopers in the same made_ list that the last test walks to destroy its
  // squad. The spawn makes them without the fixture's help, so each test has to do this itself.
  void Adopt(int army) {
    for (Item* t : Troopers(army)) made_.push_back(t);
  }
};

// Describes one unit entry of a chunk. Inside this namespace the name hides the unit type, which
// the tests therefore reach through AsUnit. Coordinates are cut to signed 16 bits, so a negative x
// survives.
testkit::ScenUnit Unit(uint32_t kind, int x, int y, uint8_t facing = 0, uint8_t hold = 0, const char* name = "") {
  testkit::ScenUnit u;
  u.kind = kind;
  u.x = static_cast<int16_t>(x);
  u.y = static_cast<int16_t>(y);
  u.facing = facing;
  u.hold = hold;
  u.name = name;
  return u;
}

TEST_F(ScenarioTest, BlocksAreReadIntoTheSlotTheirDigitNames) {
  testkit::ScenBlock one, two;
  two.name = "Scenario2";
  one.armies[1] = {Unit(0, 100, 200, 0, 1, "guard"), Unit(3, 300, 400, 64)};
  two.armies[3] = {Unit(0, 50, 60)};
  // The blocks are passed in reverse order, yet Scenario1 ends up in slot 0: the digit less one
  // picks the slot, not the place in the chunk.
  ASSERT_EQ(Read({two, one}), 2);
  const ScenarioBlock* b = ScenarioBlockAt(0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->armies[1].units.size(), 2u);
  EXPECT_STREQ(b->armies[1].units[0].name, "guard");
  EXPECT_EQ(b->armies[1].units[0].facing, 1);  // 0 reads as 1
  EXPECT_EQ(b->armies[1].units[0].hold, 1);
  EXPECT_EQ(b->armies[1].units[1].x, 300);
  EXPECT_EQ(b->armies[1].units[1].y, 400);
  EXPECT_EQ(ScenarioBlockAt(1)->armies[3].units.size(), 1u);

  // A lone Scenario2 fills slot 1 of one: slot 0 is out of range, so the
  // chunk is refused and nothing spawns.
  EXPECT_EQ(Read({two}), 0);
  EXPECT_EQ(SpawnScenarioArmies(), 1);  // the (empty) first slot
  EXPECT_TRUE(Troopers(3).empty());
}

TEST_F(ScenarioTest, MalformedChunksAreRefused) {
  testkit::ScenBlock one;
  one.armies[0] = {Unit(0, 100, 100, 0, 0, "longname")};
  const std::vector<uint8_t> good = testkit::ScenChunk({one}).data;
  // The undamaged chunk has to be accepted first; otherwise the refusals below could have some
  // other cause than the damage each case adds.
  ASSERT_EQ(ReadScenarioChunk(good.data(), good.size()), 1);
  // The fuzz seed (SKYVANE_WRITE_CORPUS=1 writes it afresh).
  const std::string seed = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/scen/one_block";
  if (std::getenv("SKYVANE_WRITE_CORPUS")) {
    ASSERT_TRUE(testkit::WriteFileBytes(seed, good));
  }
  // The stored seed must equal the bytes written now, so a change to the chunk layout fails here
  // until the seed is written afresh.
  EXPECT_EQ(testkit::ReadFileBytes(seed), good);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> b = good;
  // The name begins at byte 4, behind the 32-bit block count, which puts its ninth character, the
  // digit, at 4 + 8 = 12.
  b[4] = 'X';  // "Xcenario1"
  cases.push_back({"bad name", b});
  b = good;
  b[12] = 'A';  // "ScenarioA": no digit
  cases.push_back({"bad digit", b});
  b = good;
  b[0] = 200;  // 200 blocks in a few bytes
  cases.push_back({"count past the data", b});
  cases.push_back({"cut in the name", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  cases.push_back({"cut in a list", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
  b = good;
  b[20 + 16] = 0xFF;  // a skipped list of 2^32 - 1 entries... read as negative: 0
  b[20 + 17] = 0xFF;
  b[20 + 18] = 0xFF;
  // Low byte first, the four bytes make 0x7FFFFFFF = 2147483647, a positive count far beyond what
  // the data holds.
  b[20 + 19] = 0x7F;
  cases.push_back({"skip past the data", b});
  for (const Case& c : cases) EXPECT_EQ(ReadScenarioChunk(c.bytes.data(), c.bytes.size()), 0) << c.what;
  EXPECT_EQ(ReadScenarioChunk(nullptr, 0), 0);
}

TEST_F(ScenarioTest, TheFirstScenarioSpawnsArmedTroopersAndTheHero) {
  testkit::ScenBlock one;
  one.armies[0] = {Unit(kScenarioHero, 300, 300, 192, 0, "Brask"), Unit(0, 340, 300)};
  // The third entry keeps its x of -5, so four entries make three troopers. The first has hold set
  // and ends up in kAiIgnore, the second has not and ends up in kAiAttack.
  one.armies[1] = {Unit(2, 600, 300, 0, 1), Unit(4, 640, 300), Unit(0, -5, 300), Unit(5, 680, 300)};
  ASSERT_EQ(Read({one}), 1);
  ASSERT_EQ(SpawnScenarioArmies(), 1);
  // The chunk orders its armies by colour, so the second army is looked up by colour instead of
  // taking 1 as its index.
  const std::vector<Item*> green = Troopers(0), tan = Troopers(FindArmyByColor(1));
  // Done before the assertions, since a failed one leaves the test at once and the troopers would
  // not be entered for clean-up.
  Adopt(0);
  Adopt(FindArmyByColor(1));
  ASSERT_EQ(green.size(), 2u);
  ASSERT_EQ(tan.size(), 3u);  // x <= 0 is not spawned
  Item* hero = green[0];
  EXPECT_EQ(AsTrooper(hero)->Hero, 1);
  EXPECT_EQ(GameInfo.HeroUid, hero->Uid);
  EXPECT_EQ(UnitSelection.count, 1);
  EXPECT_EQ(hero->Facing, 192);
  EXPECT_EQ(AsUnit(tan[0])->AiMode, kAiIgnore);
  EXPECT_EQ(AsUnit(tan[1])->AiMode, kAiAttack);
  // Kind 2 carries a flamer and turns flamerman; kind 4 a rifle; kind 5 the
  // mortar of power-up 5.
  EXPECT_EQ(WeaponTypeOf(UnitCurrentWeapon(AsUnit(tan[0]))), 3);
  EXPECT_EQ(TrooperTypeOf(tan[0]), kTrooperFlamerman);
  EXPECT_EQ(WeaponTypeOf(UnitCurrentWeapon(AsUnit(tan[1]))), 1);
  EXPECT_EQ(WeaponTypeOf(UnitCurrentWeapon(AsUnit(tan[2]))), 5);
  EXPECT_EQ(TrooperTypeOf(tan[2]), kTrooperMortarman);
}

TEST_F(ScenarioTest, InANetworkGameTheLocalArmysWeaponsAreToldToThePeers) {
  // Pretends a two-player game with this machine as host and player 1 on another one, so that just
  // army 0 is to be made here.
  GameInfo.NetworkMode = 1;
  gpComm->isHost = 1;
  gpComm->sessionOpen = 1;
  gpComm->connected = 1;
  gpComm->numPlayers = 2;
  gpComm->players[0].inUse = gpComm->players[1].inUse = 1;
  gpComm->players[1].remote = 1;
  LocalArmy = 0;
  ArmyMessagesSent().clear();
  testkit::ScenBlock one;
  one.armies[0] = {Unit(kScenarioHero, 300, 300), Unit(1, 340, 300)};
  one.armies[1] = {Unit(kScenarioHero, 900, 300), Unit(0, 940, 300)};
  ASSERT_EQ(Read({one}), 1);
  ASSERT_EQ(SpawnScenarioArmies(), 1);
  const std::vector<Item*> green = Troopers(0);
  Adopt(0);
  ASSERT_EQ(green.size(), 2u);
  EXPECT_TRUE(Troopers(1).empty()) << "the other machine makes its own army";
  std::vector<uint32_t> told;
  // Picks out the messages that announce a new weapon: the message type is at byte 2, the item's
  // uid at 4 and its type at 72.
  for (const auto& m : ArmyMessagesSent())
    if (m.size() == kItemCreateMsgSize && ReadLe16(&m[2]) == kMsgItemCreate && ReadLe16(&m[72]) == kItemTypeWeapon)
      told.push_back(ReadLe32(&m[4]));
  // The peer's copies fire with these uids, so it must know them.
  for (Item* t : green) {
    const Item* weapon = UnitCurrentWeapon(AsUnit(t));
    ASSERT_NE(weapon, nullptr);
    EXPECT_NE(std::find(told.begin(), told.end(), weapon->Uid), told.end()) << WeaponTypeOf(weapon);
  }
  // These are globals that outlive the test, so they are put back for the next one.
  GameInfo.NetworkMode = 0;
  *gpComm = Comm{};
}

// A carried-over squad (hero and two troopers far from each other) meets a
// map whose first scenario has or lacks a hero entry for the player.
TEST_F(ScenarioTest, CarriedOverTroopersGatherRoundTheLeaderWithOrWithoutAHeroEntry) {
  // With a hero entry the squad moves to the place and facing of that entry. Without one the hero
  // stays at (900, 700) facing 32, and the others come to him.
  struct Case {
    bool heroEntry;
    int startX, startY, facing;
  } cases[] = {{true, 500, 500, 64}, {false, 900, 700, 32}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.heroEntry);
    GameInfo.NetworkMode = 0;
    GameInfo.FreshStart = 1;
    GameInfo.CarryOverWanted = 1;
    Item* hero = Create(kTrooperRifleman, 0, 900, 700);
    TrooperMakeHero(hero);
    hero->Facing = 32;
    GameInfo.HeroUid = hero->Uid;
    Item* a = Create(kTrooperRifleman, 0, 100, 1500);
    Item* b = Create(kTrooperRifleman, 0, 1500, 100);
    for (Item* t : {hero, a, b}) AsUnit(t)->AiControlled = 0;  // the player's squad
    testkit::ScenBlock one;
    if (k.heroEntry) one.armies[0] = {Unit(kScenarioHero, 500, 500, 64)};
    one.armies[1] = {Unit(0, 1200, 1200)};
    ASSERT_EQ(Read({one}), 1);
    ASSERT_EQ(SpawnScenarioArmies(), 1);
    Adopt(FindArmyByColor(1));
    EXPECT_EQ(Troopers(0).size(), 3u);  // none made for the player
    EXPECT_EQ(PackPoint(hero->X, hero->Y), PackPoint(k.startX, k.startY));
    EXPECT_EQ(hero->Facing, k.facing);
    EXPECT_EQ(UnitSelection.count, 1);
    for (Item* t : {a, b}) {
      // Both began more than 800 away from either starting point, so a distance under 200 shows
      // that they were moved.
      EXPECT_LT(PointDistance(PackPoint(t->X, t->Y), PackPoint(k.startX, k.startY)), 200);
      EXPECT_EQ(t->Facing, k.facing);
      EXPECT_EQ(AsTrooper(t)->Command.Action, 1);
    }
    EXPECT_NE(PackPoint(a->X, a->Y), PackPoint(b->X, b->Y));
    // TearDown runs once for the whole test, so each case clears away its own troopers, scenario
    // and selection; the second would otherwise begin with the squad of the first.
    for (Item* t : made_) DestroyTrooper(t, 1);
    made_.clear();
    FreeScenario();
    SelectionClear();
  }
}

}  // namespace
