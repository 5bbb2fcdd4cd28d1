/*
 * Exercises the orders given to units: following or attacking a target, moving to a point, taking
 * places in a formation, and what a click does to the selected units. Following is kept on two
 * sides, in the leader's Followers list and in the follower's OrderTargetUid and FormationSlot,
 * and the tests check that both agree. Points are packed into 32 bits, y grows southward, and
 * distances along y are shortened by 0.85.
 */
#include <gtest/gtest.h>

#include "tests/units/unit_world_fixture.h"
#include "ui/pointer.h"

namespace {

class OrdersTest : public UnitWorldTest {};

TEST_F(OrdersTest, FollowingTwiceKeepsOneEntryAndTheSlotIsItsIndex) {
  Unit* leader = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  Unit* a = MakeUnit(kItemTypeTrooper, 0, 320, 300);
  Unit* b = MakeUnit(kItemTypeTrooper, 0, 340, 300);
  // The list goes from (a) to (a, b) and then to (b, a): the repeated order takes out the old
  // entry of a and appends a new one, so its slot becomes index 1.
  UnitSetTarget(&a->item, &leader->item);
  UnitSetTarget(&b->item, &leader->item);
  UnitSetTarget(&a->item, &leader->item);
  ASSERT_EQ(leader->Followers.count, 2);
  EXPECT_EQ(leader->Followers.array[0], b->item.Uid);
  EXPECT_EQ(leader->Followers.array[1], a->item.Uid);
  EXPECT_EQ(a->FormationSlot, 1);
  EXPECT_EQ(a->OrderTargetUid, leader->item.Uid);

  // An attack order leaves the leader's list and changes no other list.
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 500, 300);
  // A leftover attack target, which the new order has to clear.
  a->AttackTargetUid = 77;
  UnitSetTarget(&a->item, &enemy->item);
  EXPECT_EQ(leader->Followers.count, 1);
  EXPECT_EQ(enemy->Followers.count, 0);
  EXPECT_EQ(a->AttackTargetUid, 0u);
  UnitSetTarget(&a->item, nullptr);
  EXPECT_EQ(a->OrderTargetUid, 0u);
  EXPECT_EQ(a->FormationSlot, 0);
  // A unit cannot follow itself.
  UnitSetTarget(&b->item, &b->item);
  EXPECT_EQ(b->OrderTargetUid, leader->item.Uid);
}

TEST_F(OrdersTest, MoveOrder) {
  Unit* u = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  // The fields start out nonzero so that their clearing shows. An order to the spot where the unit
  // already stands returns 0 and halts it, yet still stores the destination.
  u->item.Speed = 50;
  u->TargetsSeen = 2;
  u->ApproachPoint = PackPoint(1, 1);
  u->item.Timer = 99;
  EXPECT_EQ(UnitOrderMoveTo(&u->item, PackPoint(300, 300)), 0);
  EXPECT_EQ(u->item.Speed, 0);
  EXPECT_EQ(u->Destination, PackPoint(300, 300));
  EXPECT_EQ(u->PressOn, 1);
  EXPECT_EQ(u->ApproachPoint, 0u);
  EXPECT_EQ(u->item.Timer, 0u);
  Unit* bug = MakeUnit(kItemTypeCreature, 0, 100, 100);
  EXPECT_EQ(UnitOrderMoveTo(&bug->item, PackPoint(200, 200)), 1);
  EXPECT_EQ(UnitOrderMoveTo(nullptr, PackPoint(200, 200)), 0);
}

TEST_F(OrdersTest, FormationRingsAndVehicleDoubling) {
  Unit* trooper = MakeUnit(kItemTypeTrooper, 0, 500, 700);
  Unit* tank = MakeUnit(kItemTypeVehicle, 0, 500, 700);
  const uint32_t goal = PackPoint(500, 500);  // straight north of both
  uint32_t p[kFormationSlots];
  for (int slot = 0; slot < kFormationSlots; ++slot) FormationSlotPos(slot, goal, &trooper->item, &p[slot]);
  EXPECT_EQ(p[0], goal);
  EXPECT_EQ(FormationSlots[0].facing, 0);
  // Slot 1 stands 80 behind (south of) the point.
  EXPECT_EQ(PointX(p[1]), 500);
  // 80 * 0.85 = 68, so slot 1 is near (500, 568).
  EXPECT_NEAR(PointY(p[1]), 500 + 80 * 0.85, 1.5);
  // Slots 9 and 10 hang 128 from slot 1, 16 direction units to either side.
  for (int slot : {9, 10}) {
    const int facing = FormationSlots[1].facing + (slot == 9 ? -16 : 16);
    EXPECT_EQ(FormationSlots[slot].facing, static_cast<uint8_t>(facing)) << slot;
    // Masking with 255 wraps a turn below zero: a facing of 0 less 16 gives 240.
    EXPECT_NEAR(PointX(p[slot]) - PointX(p[1]), DirectionDX(facing & 255) * 128, 1.5) << slot;
  }
  uint32_t v = 0;
  FormationSlotPos(9, goal, &tank->item, &v);
  // The vehicle's distance is doubled, from 128 to 256. Measuring from the trooper's slot 1 still
  // works, because that slot lies straight south and has x = 500 at whatever distance.
  EXPECT_NEAR(PointX(v) - PointX(p[1]), DirectionDX((FormationSlots[1].facing - 16) & 255) * 256, 1.5);
  // Slots past 63 and a null unit do nothing.
  uint32_t untouched = 7;
  FormationSlotPos(64, goal, &trooper->item, &untouched);
  FormationSlotPos(3, goal, nullptr, &untouched);
  EXPECT_EQ(untouched, 7u);
}

TEST_F(OrdersTest, AttackPositionInFrontOfAVehicleIsPushedAside) {
  Unit* attacker = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  Unit* tank = MakeUnit(kItemTypeVehicle, 1, 500, 500, 0);  // facing north
  uint32_t p = 0;
  GetAttackPosition(&attacker->item, &tank->item, &p, 8);  // angle 0, distance 128
  // Doubled to 256, then 32 farther and turned 61 further (west of north).
  const int angle = 61, distance = 288;
  EXPECT_NEAR(PointX(p), 500 + DirectionDX(angle) * distance, 8.5);
  EXPECT_NEAR(PointY(p), 500 + DirectionDYScaled(angle) * distance, 8.5);
  // Behind a trooper slot 0 stands 64 away; the map edge clamps.
  Unit* trooper = MakeUnit(kItemTypeTrooper, 1, 10, 10, 128);  // facing south
  // With the trooper facing south, behind him is north: 10 - 64 * 0.85 is about -44, off the map,
  // so y has to be brought back to the edge.
  GetAttackPosition(&attacker->item, &trooper->item, &p, 0);
  EXPECT_GE(PointY(p), 0);
  EXPECT_LT(PointY(p), 20);
  // With no open tile anywhere the clamped point stands.
  for (int t = 0; t < kTiles * kTiles; ++t) MapState.Layers.Move[t] = 20;
  GetAttackPosition(&attacker->item, &trooper->item, &p, 20);
  EXPECT_GE(PointX(p), 0);
  EXPECT_LT(PointX(p), kPixels);
  EXPECT_GE(PointY(p), 0);
  EXPECT_LT(PointY(p), kPixels);
}

TEST_F(OrdersTest, AssignFormationSlotsGivesNearestFollowerEachSlot) {
  Unit* leader = MakeUnit(kItemTypeTrooper, 0, 500, 500, 0);
  Unit* a = MakeUnit(kItemTypeTrooper, 0, 500, 440);  // in front
  Unit* b = MakeUnit(kItemTypeTrooper, 0, 500, 560);  // behind: slot 0 (angle 128)
  // Following in this order gives a slot 0 and b slot 1. The assignment has to swap them: the
  // leader faces north, slot 0 lies behind him, and b is the one standing there.
  UnitSetTarget(&a->item, &leader->item);
  UnitSetTarget(&b->item, &leader->item);
  AssignFormationSlots(&leader->item);
  EXPECT_EQ(b->FormationSlot, 0);
  EXPECT_EQ(a->FormationSlot, 1);
}

TEST_F(OrdersTest, ClickOnAnEnemySendsAttackModeMembersAndMovesTheRest) {
  Unit* lead = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  Unit* attacker = MakeUnit(kItemTypeTrooper, 0, 320, 300);
  Unit* defender = MakeUnit(kItemTypeTrooper, 0, 340, 300);
  for (Unit* u : {lead, attacker, defender}) ASSERT_EQ(SelectionAdd(&u->item, 0), 0);
  SelectionChooseLeader(&lead->item);
  ASSERT_EQ(GameInfo.ControlledUnit, &lead->item);
  // The modes decide the outcome: the member in attack mode gets the enemy as its target and loses
  // PlayerControlled, while the two in defend mode get destinations, the leader the clicked point
  // itself.
  attacker->AiMode = kAiAttack;
  attacker->PlayerControlled = 1;
  defender->AiMode = kAiDefend;
  lead->AiMode = kAiDefend;
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 600, 300);
  OrderSelectedUnits(enemy->item.Uid, PackPoint(600, 300));
  EXPECT_EQ(attacker->OrderTargetUid, enemy->item.Uid);
  EXPECT_EQ(attacker->PlayerControlled, 0);
  EXPECT_EQ(defender->OrderTargetUid, 0u);
  EXPECT_NE(defender->Destination, 0u);
  EXPECT_EQ(lead->Destination, PackPoint(600, 300));
  // A click on the controlled unit itself orders nothing.
  defender->Destination = 0;
  OrderSelectedUnits(lead->item.Uid, PackPoint(1, 1));
  EXPECT_EQ(defender->Destination, 0u);
}

TEST_F(OrdersTest, SetControlledUnit) {
  Unit* u = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  GameInfo.PlayerControlState = 2;
  GameInfo.CameraFollowState = 3;
  SetPointerType(kPointerOutOfRange, 1);
  ASSERT_EQ(GameInfo.PlayerPointerState, kPointerOutOfRange);
  SetControlledUnit(&u->item);
  EXPECT_EQ(GameInfo.ControlledUnitUid, u->item.Uid);
  EXPECT_EQ(GameInfo.CameraFocusUid, u->item.Uid);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
  EXPECT_EQ(GameInfo.PlayerPointerState, 0);
  EXPECT_EQ(Pointer.type, kPointerNormal);
  EXPECT_EQ(GameInfo.CameraFollowState, 0);
  // Set again because the call above reset it. A null unit gives up control but leaves the
  // camera's focus and follow state as they are.
  GameInfo.CameraFollowState = 3;
  SetControlledUnit(nullptr);
  EXPECT_EQ(GameInfo.ControlledUnit, nullptr);
  EXPECT_EQ(GameInfo.CameraFocusUid, u->item.Uid);  // the camera keeps its focus
  EXPECT_EQ(GameInfo.CameraFollowState, 3);
}

}  // namespace
