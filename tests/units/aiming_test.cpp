/*
 * Tests the aiming marks drawn for the controlled unit and the point a lobbed shot is aimed at.
 * Controlled arms a unit, sets its weapon's reach and gives it control; AimingUpdateMode starts
 * the lobbed marker, and draws move it by the game clock. GetAimPoint then turns the marker's
 * distance and the unit's facing into map coordinates and ends the marker.
 */
#include <gtest/gtest.h>

#include "tests/units/unit_world_fixture.h"

namespace {

constexpr int kMortar = 5, kSniper = 30, kRifle = 8;

class AimingTest : public UnitWorldTest {
 protected:
  Unit* Controlled(uint32_t kind, int weaponType, int range, int minRange) {
    Unit* u = MakeUnit(kind, 0, 500, 500);
    Arm(u, weaponType);
    // Reach is held per weapon type, not per unit.
    WeaponInfo[weaponType].range = range;
    WeaponInfo[weaponType].minRange = minRange;
    SetControlledUnit(&u->item);
    return u;
  }
  void DrawAt(uint32_t ms) {
    GameInfo.GameClockMs = ms;
    AimingDraw();
  }
};

TEST_F(AimingTest, LobbedMarkerSweepsBetweenMinimumRangeAndReach) {
  Controlled(kItemTypeTrooper, kMortar, 300, 100);
  GameInfo.GameClockMs = 1000;
  AimingUpdateMode();
  ASSERT_EQ(AimingMarker.lobbedActive, 1);
  EXPECT_EQ(AimingMarker.distance, 100);
  DrawAt(1010);  // under 21 ms: no step
  EXPECT_EQ(AimingMarker.distance, 100);
  // 195 counts from 1000, since the draw at 1010 took no step: nine whole 21 ms steps of 20 pixels
  // make 180.
  DrawAt(1195);  // 195 ms: 180 pixels
  EXPECT_EQ(AimingMarker.distance, 280);
  // One step overshoots: 2 x 300 - 310 lands back on 290, so only the direction shows that the
  // marker moved.
  AimingMarker.distance = 290;
  DrawAt(1216);  // 21 ms: 20 out, 310 reflected at 300
  EXPECT_EQ(AimingMarker.distance, 290);
  EXPECT_EQ(AimingMarker.direction, -1);
  AimingMarker.distance = 110;
  DrawAt(1260);  // 44 ms: 40 in, 70 reflected at 100
  EXPECT_EQ(AimingMarker.distance, 130);
  EXPECT_EQ(AimingMarker.direction, 1);
  // A long pause keeps the marker inside its range.
  DrawAt(4000000000u);
  EXPECT_GE(AimingMarker.distance, 100);
  EXPECT_LE(AimingMarker.distance, 300);

  int32_t x = 0, y = 0, altitude = 0;
  AimingMarker.distance = 200;
  ASSERT_EQ(GetAimPoint(&x, &y, &altitude), 1);
  EXPECT_EQ(x, 500);  // facing north
  // North-south distance is scaled by 0.85: 200 becomes 170, giving y near 330.
  EXPECT_NEAR(y, 500 - 200 * 0.85, 1.5);
  EXPECT_EQ(altitude, -10000);
  EXPECT_EQ(GetAimPoint(&x, &y, &altitude), 0);  // the marker ended
}

TEST_F(AimingTest, WhatIsDrawn) {
  struct Case {
    const char* what;
    uint32_t kind;
    int weapon;
    int range;
    int minRange;
    int state;
    int marks;
  };
  const Case cases[] = {
      {"rifle while aiming: the dot", kItemTypeTrooper, kRifle, 200, 0, 2, 1},
      {"rifle not aiming: nothing", kItemTypeTrooper, kRifle, 200, 0, 0, 0},
      {"reach below 20: nothing", kItemTypeTrooper, kRifle, 19, 0, 2, 0},
      {"sniper, secondary aim: 10 dots and the end", kItemTypeTrooper, kSniper, 200, 0, 3, 11},
      {"copter: nothing", kItemTypeCopter, kRifle, 200, 0, 2, 0},
      {"vehicle while aiming: the dot", kItemTypeVehicle, kRifle, 200, 0, 4, 1},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh world. gtest has already run SetUp, so TearDown comes first, and its
    // own TearDown closes the last one.
    TearDown();
    SetUp();
    Controlled(c.kind, c.weapon, c.range, c.minRange);
    GameInfo.PlayerControlState = c.state;
    AimingDraw();
    EXPECT_EQ(AimingMarker.marksDrawn, c.marks) << c.what;
  }
  // A mortar (minimum 100, reach 300): 10 line dots, the end, 4 dots inside
  // the minimum range and the marker.
  TearDown();
  SetUp();
  Controlled(kItemTypeTrooper, kMortar, 300, 100);
  AimingUpdateMode();
  AimingDraw();
  EXPECT_EQ(AimingMarker.marksDrawn, 10 + 1 + 4 + 1);
  AimingHide();
  EXPECT_EQ(AimingMarker.lobbedActive, 0);
}

TEST_F(AimingTest, VehicleAimsFromItsTurret) {
  Unit* tank = Controlled(kItemTypeVehicle, kMortar, 300, 100);
  const Rect parts[2] = {{-8, -8, 8, 8}, {-4, -4, 4, 4}};
  ASSERT_EQ(InitItemParts(&tank->item.Parts, 2, parts, 500, 500, Rect{-8, -8, 8, 8}, nullptr, &tank->item), 1);
  // The second part is moved off the unit's centre so that the result tells which position was
  // used.
  ItemElement2(&tank->item)->position = PackPoint(530, 490);
  tank->AimFacing = 192;  // east
  AimingUpdateMode();
  int32_t x = 0, y = 0, altitude = 0;
  ASSERT_EQ(GetAimPoint(&x, &y, &altitude), 1);
  // The marker starts at the minimum range: 530 + 100 = 630, with no 0.85 going east.
  EXPECT_EQ(x, 630);
  EXPECT_EQ(y, 490);
}

}  // namespace
