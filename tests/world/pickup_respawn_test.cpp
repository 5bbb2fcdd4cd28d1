/*
 * Checks what becomes of a weapon item once it is picked up. SpawnWeaponFromItem adds a
 * replacement at the end of WorldItemIndex, undeployed at first, and the timer queue later puts it
 * into play. The fixture fixes the clock, the mission flag and the respawn delay, which are
 * globals, so times in the tests count from 1000 ms. The last test covers the pickup handlers
 * themselves, for a host-approved and a remote pickup.
 */
#include <gtest/gtest.h>

#include <vector>

#include "itemkind_fixture.h"
#include "missions/compound.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unitdefs.h"
#include "units/weapon.h"

namespace {

// Picked-up weapons in a mission started on its own: the respawn listener
// runs, power-ups come back after ten seconds.
class PickupRespawnTest : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    GameInfo.StandaloneMission = 1;
    MpOptions.powerUpRespawnSeconds = 10;
    GameInfo.GameClockMs = 1000;
    EventSystemStart();
  }
  void TearDown() override {
    GameInfo.StandaloneMission = 0;
    ItemKindTest::TearDown();
  }
  // Runs the timer queue until the given game time.
  static void RunUntil(uint32_t ms) {
    while (GameInfo.GameClockMs < ms) {
      // Steps of 100 ms let timers fire in order near their due time; a single jump would give the
      // queue only one tick.
      GameInfo.GameClockMs += 100;
      TimersTick();
    }
  }
  // Valid only straight after a spawn and with a non-empty index, since it reads the last entry.
  static Item* Newest() { return WorldItemIndex.entries[WorldItemIndex.count - 1].item; }
};

TEST_F(PickupRespawnTest, ATakenWeaponComesBackWhereItFirstLayAfterTheRespawnTime) {
  Item* w = Weapon(9, 5, 4, 300, 300);
  ASSERT_NE(w, nullptr);
  ItemSetPosition(w, PackPoint(360, 320));  // moved since it was placed
  const int32_t before = WorldItemIndex.count;
  SpawnWeaponFromItem(w);
  ASSERT_EQ(WorldItemIndex.count, before + 1);
  Item* fresh = Newest();
  EXPECT_EQ(WeaponTypeOf(fresh), 9);
  EXPECT_EQ(WeaponCount(fresh), WeaponCount(w));
  // The delay runs from 1000 ms, so the item is due at 11000: still undeployed at 10500, in play
  // by 11500.
  RunUntil(10500);
  EXPECT_TRUE(fresh->Flags & kItemUndeployed);
  RunUntil(11500);
  EXPECT_FALSE(fresh->Flags & kItemUndeployed);
  EXPECT_EQ(PackPoint(fresh->X, fresh->Y), PackPoint(300, 300));
  // Once only.
  SpawnWeaponFromItem(w);
  EXPECT_EQ(WorldItemIndex.count, before + 1);
}

TEST_F(PickupRespawnTest, AMarkedPickUpComesBackAsARandomPowerUp) {
  // The only power-up with a weight: the medkit.
  std::vector<int32_t> weights;
  // WeaponInfo is shared by all tests, so the old weights are saved in row order and put back at
  // the end.
  for (WeaponInfoRow& r : WeaponInfo) {
    weights.push_back(r.powerupWeight);
    r.powerupWeight = 0;
  }
  WeaponInfo[22].powerupWeight = 3;
  // Must follow the weight changes, as the table is built from them.
  BuildPowerupTable(5);
  Item* w = Weapon(9, 5, 4, 300, 300);
  w->State |= kStateRandomPowerup;
  SpawnWeaponFromItem(w);
  EXPECT_EQ(WeaponTypeOf(Newest()), 22);
  FreePowerupTable();
  for (size_t i = 0; i < weights.size(); ++i) WeaponInfo[i].powerupWeight = weights[i];
}

TEST_F(PickupRespawnTest, TheForcefieldPickUpRaisesTheFieldAndOtherMachinesHoldTheItemBack) {
  Item* hero = Trooper(0, 400, 400);
  Item* field = Weapon(68, 1, 4, 400, 400);
  ASSERT_TRUE(hero && field);
  TrooperHostApprovedPickupItem(hero, field, 1, 1);
  auto* t = AsTrooper(hero);
  Item* shimmer = ItemFromUid(t->ForcefieldUid);
  ASSERT_NE(shimmer, nullptr);
  EXPECT_EQ(shimmer->Type, kItemTypeExplosion);
  EXPECT_TRUE(hero->Flags & kItemInvincible);

  Item* other = Trooper(1, 500, 400);
  Item* kit = Weapon(28, 3, 4, 500, 400);
  TrooperRemotePickupItem(other, kit, 1, 3);
  EXPECT_EQ(other->Armour, WeaponCount(kit));
  // The clock still reads 1000 here, so the pickup time lies ahead of it, at 6000.
  EXPECT_EQ(WeaponPickupTime(kit), GameInfo.GameClockMs + 5000);
}

}  // namespace
