/*
 * Tests how a unit picks its target and rates it: distance, priority, minimum range, facing, sight
 * lines, pick-ups, revealing, and the damage and range figures behind the choice. The fixture
 * fills the global WeaponInfo rows and the alliances, a test places its units and arms the
 * searcher, and Find passes the call on to FindTarget. Results come back through the returned
 * item, the out values and fields written on the searcher, its friends and its enemies. A unit or
 * wall moved or resized by hand is reported to the grid before the next search.
 */
#include <gtest/gtest.h>

#include "tests/units/unit_world_fixture.h"

namespace {

// Facings are bytes with 256 steps to the turn: 0 is north, 64 west and 192 east, so they run
// anticlockwise.
constexpr uint8_t kEast = 192;
constexpr int kRifle = 8, kGrenade = 2, kMortar = 5;
// Units of the searcher's own army are never candidates; an allied army's are.
constexpr int kAlly = 2;

class TargetTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    SetStats(400, 64, 100);
    Weapon(kRifle, 300, 0, 10);
    Weapon(kGrenade, 300, 0, 10);
    Weapon(kMortar, 300, 0, 10);
    // Alliance is stored per direction, so both calls are needed for the two armies to count each
    // other as friends.
    SetArmyAlliance(0, kAlly, 1);
    SetArmyAlliance(kAlly, 0, 1);
  }
  // Writes the global row for the type, so a later call inside a test replaces what SetUp put
  // there. With the four factors at 1 the damage stays as given, whatever the target.
  static void Weapon(int type, int range, int minRange, int damage) {
    WeaponInfoRow& row = WeaponInfo[type];
    row.type = type;
    row.reload = 1000;
    row.range = range;
    row.minRange = minRange;
    row.damage = damage;
    row.trooperFactor = row.vehicleFactor = row.behindFactor = row.airFactor = 1.0f;
  }
  // Callers name just the results they check; a null argument is replaced by a local, so
  // FindTarget gets a real address for each out value.
  Item* Find(Unit* u, int* d = nullptr, uint8_t* dir = nullptr, int* seen = nullptr, int* one = nullptr,
             int pickup = 0) {
    int dd, ss, oo;
    uint8_t rr;
    return FindTarget(u, d ? d : &dd, dir ? dir : &rr, seen ? seen : &ss, one ? one : &oo, pickup);
  }
};

TEST_F(TargetTest, PicksTheStrictlyNearerOfEqualPriorities) {
  for (int order = 0; order < 2; ++order) {
    // The framework has already run SetUp once, so the world is torn down before it is built
    // again; that leaves exactly one world for the final TearDown.
    TearDown();
    SetUp();
    Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
    Arm(shooter, kRifle);
    Unit* far = nullptr;
    Unit* near = nullptr;
    if (order == 0) {
      far = MakeUnit(kItemTypeTrooper, 1, 251, 300);
      near = MakeUnit(kItemTypeTrooper, 1, 250, 300);
    } else {
      near = MakeUnit(kItemTypeTrooper, 1, 250, 300);
      far = MakeUnit(kItemTypeTrooper, 1, 251, 300);
    }
    int d = 0, seen = 0;
    // The targets stand 150 and 151 away, so one unit decides, whichever was made first. The out
    // value reads 1 with two enemies in view, while TargetsSeen counts both.
    EXPECT_EQ(Find(shooter, &d, nullptr, &seen), &near->item) << order;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(shooter->TargetsSeen, 2);
    EXPECT_EQ(shooter->NextSearchTime, GameInfo.GameClockMs + 2000);
    (void)far;
  }
}

TEST_F(TargetTest, PriorityTable) {
  struct Case {
    const char* what;
    int weapon;
    int minRange;
    int friendDx;  // a friend beside the target, 0 none
    int expectPriorityOne;
    bool found;
  };
  const Case cases[] = {
      {"rifle, clear shot", kRifle, 0, 0, 0, true},
      {"grenade, friend 20 from the target", kGrenade, 0, 20, 1, true},
      {"grenade, friend 40 from the target", kGrenade, 0, 40, 0, true},
      {"mortar, friend 90 from the target", kMortar, 0, 90, 1, true},
      {"mortar inside its minimum range", kMortar, 250, 0, 0, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // Replaces the row SetUp wrote, here to bring in the case's minimum range: the last case has
    // 250 with the enemy 200 away, and the enemy is still returned.
    Weapon(c.weapon, 300, c.minRange, 10);
    Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
    Arm(shooter, c.weapon);
    Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 300, 300);
    // The friend is of the allied army and stands beyond the enemy, so it can only affect the
    // priority and cannot be picked itself.
    if (c.friendDx) MakeUnit(kItemTypeTrooper, kAlly, 300 + c.friendDx, 300);
    // Starting from -1 makes a search that never writes the value fail both expectations, 0 and 1.
    int one = -1;
    Item* got = Find(shooter, nullptr, nullptr, nullptr, &one);
    EXPECT_EQ(got == &enemy->item, c.found) << c.what;
    EXPECT_EQ(one, c.expectPriorityOne) << c.what;
  }
}

TEST_F(TargetTest, InRangeTargetBeatsOneInsideTheMinimumRange) {
  Weapon(kMortar, 300, 150, 10);
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Arm(shooter, kMortar);
  MakeUnit(kItemTypeTrooper, 1, 200, 300);  // 100 away: rated 2
  // 290 away, inside the band of 150 to 300. It is the farther of the two, so the range rating
  // must be compared before the distance.
  Unit* inBand = MakeUnit(kItemTypeTrooper, 1, 390, 300);
  EXPECT_EQ(Find(shooter), &inBand->item);
}

TEST_F(TargetTest, IgnoringUnitStillHelpsAFriendsTarget) {
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Arm(shooter, kRifle);
  shooter->AiMode = kAiIgnore;
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 300, 300);
  EXPECT_EQ(Find(shooter), nullptr);
  EXPECT_EQ(shooter->TargetsSeen, 0);

  // The mate stands apart from the shooter and already has the enemy as its target; that alone
  // makes the ignoring shooter return it.
  Unit* mate = MakeUnit(kItemTypeTrooper, kAlly, 120, 340);
  mate->AttackTargetUid = enemy->item.Uid;
  EXPECT_EQ(Find(shooter), &enemy->item);

  // A friend's target that died is cleared from the friend.
  enemy->item.Health = 0;
  // The search writes to other units too: finding the mate's target dead, it sets the mate's uid
  // to 0.
  EXPECT_EQ(Find(shooter), nullptr);
  EXPECT_EQ(mate->AttackTargetUid, 0u);
}

TEST_F(TargetTest, WeaponItemsComeBackOnlyAsThePickUp) {
  Weapon(29, 0, 0, 0);
  Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Arm(trooper, kRifle);
  Item* lying = MakeTestWeapon(29, 1, 1, 200, 300, kItemMap);
  lying->Health = 1;
  EXPECT_EQ(Find(trooper), nullptr);

  trooper->PickupItemUid = lying->Uid;
  trooper->SlotUids[0] = 0;  // a free slot for it
  int d = 0;
  uint8_t dir = 0;
  // The weapon lies 100 away, yet distance and direction come back as the two "no target"
  // constants, so a caller can tell a pick-up from something to shoot at.
  EXPECT_EQ(Find(trooper, &d, &dir), lying);
  EXPECT_EQ(d, kNoTargetDistance);
  EXPECT_EQ(dir, kNoTargetDirection);
}

TEST_F(TargetTest, WallHidesALowerEnemyOnlyWhenItReachesNearTheTroopersTop) {
  for (int wallHeight : {30, 40}) {
    TearDown();
    SetUp();
    Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
    Arm(trooper, kRifle);
    trooper->item.Altitude = 40;  // top 60
    GridItemChanged(&trooper->item);
    Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 300, 300);  // top 20
    Item* wall = Make(kItemTypeObject, 190, 280, {0, 0, 20, 40}, kItemMap | kItemVisblock, 4);
    wall->Height = static_cast<int16_t>(wallHeight);
    GridItemChanged(wall);
    // A wall of 30 gives 54, below the trooper's top of 60, and the enemy is seen; a wall of 40
    // gives 64 and hides it.
    const bool hidden = wallHeight + 24 >= 60;
    EXPECT_EQ(Find(trooper) == nullptr, hidden) << wallHeight;
    // Without the wall the enemy is seen.
    if (hidden) {
      wall->Flags &= ~kItemVisblock;
      EXPECT_EQ(Find(trooper), &enemy->item);
    }
  }
}

TEST_F(TargetTest, RidgeHidesTheGroundBeyondIt) {
  Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Arm(trooper, kRifle);
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 360, 300);
  EXPECT_EQ(Find(trooper), &enemy->item);
  // A ridge of 40 two tiles in front, then low ground.
  for (int row = 0; row < kTiles; ++row) SetTileGroundHeight(static_cast<uint16_t>(row * kTiles + 8), 40);
  EXPECT_EQ(Find(trooper), nullptr);
}

TEST_F(TargetTest, OutsideTheFacingToleranceOnlyTheSideRangeCounts) {
  // A tolerance of 32 leaves out a target due east of a trooper facing north, which is 64 steps
  // off. Then the side range of 100 decides: 150 away is not found, 80 away is.
  SetStats(400, 32, 100);
  Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 300, 300, 0);  // facing north
  Arm(trooper, kRifle);
  Unit* east = MakeUnit(kItemTypeTrooper, 1, 450, 300);
  EXPECT_EQ(Find(trooper), nullptr);
  east->item.X = 380;
  GridItemChanged(&east->item);
  ItemLinkWorld(&east->item);
  int d = 0, flag = -1;
  uint8_t dir = 0;
  EXPECT_EQ(CanEngageTarget(trooper, &east->item, &d, &dir, &flag), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Find(trooper), &east->item);
}

TEST_F(TargetTest, LocalArmyRevealsWhatItsUnitsSee) {
  Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Arm(trooper, kRifle);
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 300, 300);
  GameInfo.GameClockMs = 5000;
  // The returned target is not needed here; revealing is a side effect of the search and lasts
  // 2000 ms, from 5000 to 7000.
  Find(trooper);
  EXPECT_TRUE(enemy->item.Flags & kItemStratMap);
  EXPECT_EQ(enemy->item.RevealEnd, 7000u);
}

TEST_F(TargetTest, DamageEstimateAndRangeBand) {
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 300, kEast);
  Item* rifle = Arm(shooter, kRifle);
  WeaponInfo[kRifle].damage = 10;
  WeaponInfo[kRifle].explosionDamage = 12;
  WeaponInfo[kRifle].trooperFactor = 1.5f;
  WeaponInfo[kRifle].behindFactor = 2.0f;
  WeaponInfo[kRifle].vehicleFactor = 0.5f;
  Unit* target = MakeUnit(kItemTypeTrooper, 1, 200, 300, kEast);  // back turned
  target->item.Armour = 3;
  int armour = -1;
  // The explosion damage of 12 is what counts, not the direct 10: 12 x 1.5 x 2 = 36 from behind,
  // 18 from the front, and 12 x 0.5 = 6 against the vehicle. Armour is reported separately and
  // takes nothing off these figures.
  EXPECT_EQ(WeaponDamageAgainst(rifle, &shooter->item, &target->item, &armour), 36);
  EXPECT_EQ(armour, 1);
  target->item.Facing = 64;  // facing the shooter
  EXPECT_EQ(WeaponDamageAgainst(rifle, &shooter->item, &target->item, &armour), 18);
  Unit* tank = MakeUnit(kItemTypeVehicle, 1, 200, 300);
  tank->item.Armour = 4;
  EXPECT_EQ(WeaponDamageAgainst(rifle, &shooter->item, &tank->item, &armour), 6);
  EXPECT_EQ(armour, 4);
  tank->item.Health = 0;
  EXPECT_EQ(WeaponDamageAgainst(rifle, &shooter->item, &tank->item, &armour), 0);

  int m = 0, low = 0, high = 0;
  GetWeaponRangeBand(shooter, rifle, &m, &low, &high);
  // The band is the range of 300 less and plus a tenth. A range of 0 gives 4096 for both ends
  // instead.
  EXPECT_EQ(low, 270);
  EXPECT_EQ(high, 330);
  WeaponInfo[kRifle].range = 0;
  GetWeaponRangeBand(shooter, rifle, &m, &low, &high);
  EXPECT_EQ(low, 4096);
  EXPECT_EQ(high, 4096);
}

}  // namespace
