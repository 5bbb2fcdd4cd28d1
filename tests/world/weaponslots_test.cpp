/*
 * Checks the rules that decide which of a trooper's slots, if any, an offered weapon goes to. The
 * first test covers the type rules alone: which types exclude one another, which replace which,
 * and which need no slot. The others build troopers holding chosen weapons and call
 * FindWeaponSlot, whose result, slot and refusal flag the Find helper folds into one pair.
 */
#include "itemkind_fixture.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/trooper.h"
#include "world/weaponslots.h"

namespace {

TEST(WeaponSlotRules, ReplacementsWithinTheExclusiveSet) {
  const int exclusive[] = {1, 7, 8, 9, 10, 29, 46};
  // Held type, then the types that replace it.
  const std::vector<std::pair<int, std::vector<int>>> table = {
      {1, {}}, {7, {}}, {8, {29, 46}}, {9, {1, 7, 8, 10, 29, 46}}, {10, {8, 29, 46}}, {29, {46}}, {46, {}}};
  // The order is no plain ranking: 9 gives way to the six others, but 1 and 7 give way to none,
  // not even 46. No type replaces itself.
  for (const auto& [held, replacing] : table)
    for (int offered : exclusive) {
      const bool want = std::find(replacing.begin(), replacing.end(), offered) != replacing.end();
      EXPECT_EQ(WeaponTypeReplaces(held, offered), want ? 1 : 0) << held << " by " << offered;
    }
  for (int t : {14, 22, 28, 66, 68}) EXPECT_EQ(IsSlotlessWeaponType(t), 1) << t;
  // Some of these sit right beside slotless types, as 67 does between 66 and 68, so a simple range
  // check would fail here.
  for (int t : {0, 2, 13, 15, 23, 67, 69}) EXPECT_EQ(IsSlotlessWeaponType(t), 0) << t;
  for (int t : exclusive) EXPECT_EQ(IsExclusiveWeaponType(t), 1) << t;
  for (int t : {0, 2, 11, 30, 45, 47}) EXPECT_EQ(IsExclusiveWeaponType(t), 0) << t;
}

class WeaponSlots : public ItemKindTest {
 protected:
  void TearDown() override {
    ItemKindTest::TearDown();
  }
  // A weapon item of the type; its power-up picture's template.
  static Item* Weapon(int type, int count = 5) {
    Item* w = WeaponCreate(nullptr, 4, FindObjectTemplate(45, type, 0), PackPoint(300, 300), kItemMap, count, 1);
    WeaponSetTypeAndCount(w, type, count);
    return w;
  }
  // A trooper holding weapons of these types in its first slots.
  static Item* Trooper(const std::vector<int>& held) {
    // Slots are filled from 0 in the order given and hold the weapon's Uid, not a pointer.
    Item* t = EmptyHanded(ItemKindTest::Trooper(0));
    for (size_t i = 0; i < held.size(); ++i) AsUnit(t)->SlotUids[i] = Weapon(held[i])->Uid;
    return t;
  }
  static std::pair<int, int> Find(Item* weapon, Item* trooper) {
    // A failure reads as -9, or as -100 when the refused flag is set. On success the slot comes
    // through as reported, and -1 is then a valid answer for a weapon that takes no slot.
    int slot = -9, refused = 0;
    const int ok = FindWeaponSlot(weapon, trooper, &slot, &refused);
    return {ok, ok ? slot : (refused ? -100 : -9)};
  }
};

TEST_F(WeaponSlots, FindWeaponSlotTable) {
  struct Case {
    const char* what;
    std::vector<int> held;
    int offered;
    std::pair<int, int> want;  // result and slot
  } cases[] = {
      {"empty hands", {}, 9, {1, 0}},
      {"a rifle gives way to a medium gun", {2, 9}, 7, {1, 1}},
      {"a heavy laser keeps its slot", {46}, 8, {0, -9}},
      {"six other weapons, then a medkit", {2, 3, 4, 5, 6, 11}, 22, {1, -1}},
      {"six other weapons, then a grenade launcher", {2, 3, 4, 5, 6, 11}, 56, {0, -9}},
      {"the same kind tops it up", {2, 3}, 3, {1, 1}},
  };
  // Free slots don't help an exclusive type: 7 goes to slot 1 in place of the 9 though later slots
  // are empty, and 8 is turned down by a trooper holding nothing but 46.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* trooper = Trooper(c.held);
    EXPECT_EQ(Find(Weapon(c.offered), trooper), c.want);
  }
}

TEST_F(WeaponSlots, EmptyKindsOwnDropsAndFutureTimesAreRefused) {
  Item* trooper = Trooper({3});
  WeaponSetTypeAndCount(ItemFromUid(AsUnit(trooper)->SlotUids[0]), 3, 0);
  EXPECT_EQ(Find(Weapon(3), trooper), std::make_pair(0, -9));  // an empty grenade bag takes no second
  Item* dropped = Weapon(4);
  AsTrooper(trooper)->DroppedUid = dropped->Uid;
  EXPECT_EQ(Find(dropped, trooper), std::make_pair(0, -100));
  // Type 22 needs no slot, so the failure comes from the pickup time alone, one millisecond ahead
  // of the clock.
  Item* later = Weapon(22);
  WeaponSetPickupTime(later, GameInfo.GameClockMs + 1);
  EXPECT_EQ(Find(later, trooper), std::make_pair(0, -9));
  // A slot naming something that is no weapon any more is cleared and used.
  AsUnit(trooper)->SlotUids[0] = trooper->Uid;
  EXPECT_EQ(Find(Weapon(5), trooper), std::make_pair(1, 0));
  // The stale Uid is wiped but the new weapon is not stored: the call finds a slot and leaves
  // filling it to the caller.
  EXPECT_EQ(AsUnit(trooper)->SlotUids[0], 0u);
  EXPECT_EQ(Find(ItemKindTest::Trooper(0, 1, 1), trooper),
            std::make_pair(0, -9));
}

}  // namespace
