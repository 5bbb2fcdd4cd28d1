// Plastic values of live units, on real items made by their kinds.
#include <gtest/gtest.h>

#include "itemkind_fixture.h"
#include "net/placement.h"
#include "units/trooper.h"

namespace {

class Placement : public ItemKindTest {
 protected:
  // EXPECT is used because ASSERT cannot return from a function with a result; callers check for
  // null themselves.
  Item* Trooper(int type) {
    Item* t = CreateTrooper(nullptr, 200, 200, 0, 0, kItemMap, 0, 0, 0, -1, type, 0, 0, kGroundAltitude);
    EXPECT_NE(t, nullptr);
    return t;
  }
  // Links the weapon by Uid in slot 2 and selects that slot, which is how the trooper comes to
  // have it in hand. A failed ASSERT leaves only this helper, not the calling test.
  void Hold(Item* trooper, int weaponType) {
    Item* weapon = testkit::MakeWeapon(weaponType, 10, 0, 200, 200, 0);
    ASSERT_NE(weapon, nullptr);
    AsUnit(trooper)->SlotUids[2] = weapon->Uid;
    AsUnit(trooper)->SelectedSlot = 2;
  }
  void TearDown() override {
    testkit::FreeCombatItems();
    ItemKindTest::TearDown();
  }
};

TEST_F(Placement, TroopersAreWorthTheWeaponInTheirHand) {
  struct Case {
    // Weapon 6 shows that a held weapon can still be worth 0, so 0 does not always mean an empty
    // hand.
    int weaponType, value;
  } cases[] = {{1, 100}, {4, 250}, {5, 150}, {53, 250}, {56, 400}, {45, 150}, {6, 0}};
  for (const Case& c : cases) {
    Item* t = Trooper(kTrooperRifleman);
    ASSERT_NE(t, nullptr);
    Hold(t, c.weaponType);
    EXPECT_EQ(PlacementValue(t), c.value) << "weapon " << c.weaponType;
  }
}

TEST_F(Placement, RidingEmptyHandedAndNonUnitsAreWorthNothing) {
  Item* rifleman = Trooper(kTrooperRifleman);
  ASSERT_NE(rifleman, nullptr);
  Hold(rifleman, 1);
  // Establishes 100 first, so the 0 that follows can only come from RideUid.
  ASSERT_EQ(PlacementValue(rifleman), 100);
  // The leading :: is needed because the fixture's Trooper method hides the struct of that name.
  reinterpret_cast<::Trooper*>(rifleman)->RideUid = 12345;
  EXPECT_EQ(PlacementValue(rifleman), 0);

  Item* unarmed = Trooper(kTrooperRifleman);
  ASSERT_NE(unarmed, nullptr);
  EXPECT_EQ(PlacementValue(unarmed), 0);

  Item* crate = MakeObject("", 0, MakeObjId(43, 3, 0), PackPoint(140, 100), kItemMap, 0, 0);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(PlacementValue(crate), 0);
  EXPECT_EQ(PlacementValue(nullptr), 0);
}

TEST_F(Placement, TheHeroIsWorthFiveHundredWhateverHeCarries) {
  Item* hero = Trooper(kTrooperRifleman);
  ASSERT_NE(hero, nullptr);
  // Weapon 1 alone would give 100, so a result of 500 shows that the Hero flag overrides the
  // weapon.
  Hold(hero, 1);
  reinterpret_cast<::Trooper*>(hero)->Hero = 1;
  EXPECT_EQ(PlacementValue(hero), 500);
}

TEST_F(Placement, VehiclesAreWorthTheirTypesRow) {
  struct Case {
    int type, value;
  } cases[] = {{5, 250}, {1, 500}, {3, 100}, {7, 200}};
  for (const Case& c : cases) {
    Item* v = VehicleCreate(c.type, nullptr, 300, 300, 0, 0, kItemMap, 1, 0, 0, kGroundAltitude);
    ASSERT_NE(v, nullptr) << c.type;
    EXPECT_EQ(PlacementValue(v), c.value) << "vehicle " << c.type;
  }
}

TEST(PlacementTable, RowsAreGatedByTheirOptionWord) {
  // The second argument is options1 and the third options3. Each row is tried with its bit in the
  // right word and then in the other, so swapping the words would fail.
  EXPECT_TRUE(PlaceRowAllowed(0, 0, 0x10));     // rifleman: options3
  EXPECT_FALSE(PlaceRowAllowed(0, 0x10, 0));
  EXPECT_TRUE(PlaceRowAllowed(29, 0x80, 0));    // mine: options1
  EXPECT_FALSE(PlaceRowAllowed(29, 0, 0x80));
  // With every bit set in both words, a refusal cannot be due to a missing option; row 33 and the
  // negative index are refused regardless.
  EXPECT_FALSE(PlaceRowAllowed(33, ~0u, ~0u));
  EXPECT_FALSE(PlaceRowAllowed(-1, ~0u, ~0u));
}

}  // namespace
