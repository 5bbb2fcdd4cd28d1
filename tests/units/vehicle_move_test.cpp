/*
 * Checks how a vehicle moves over the map: what it crushes, what blocks it, how it works round an
 * obstacle, and what a frame of movement or update does to it. Blocking is read from per-tile
 * layers, where a movement cost of 15 stops ground units and each vehicle's footprint adds to the
 * cost beneath it. Tests therefore often take the vehicle's own stamp off before probing. Control
 * orders go into VehicleControl, VehicleMove turns them into facing, speed and position, and
 * VehicleUpdate adds received network state, stun recovery and dying. Facings run 0 to 255, with 0
 * north and 128 south.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "testkit/damage.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "testkit/vehiclefix.h"
#include "units/trooper.h"
#include "world/itemparts.h"
#include "tests/units/real_vehicle_fixture.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/occupancy.h"
#include "testkit/items.h"
#include "world/object.h"

namespace {

// Supplies small jeeps and solid walls whose edges are easy to work out by hand. Because a jeep
// covers a single cell, a test can tell exactly which tile decides the result.
class VehicleMoveTest : public RealVehicleTest {
 protected:
  // A 24 x 24 jeep covers the one cell at (-4, -4) from its position.
  Vehicle* Jeep24(int x, int y, int facing = 0, int army = 0) {
    // The row is defined on the first call only, so one test can create several jeeps of type 0.
    if (!FindVehicleDef(0)) DefineType(0, Jeep(), 24, 24, false);
    return Create(0, x, y, army, facing);
  }
  // An object that blocks ground units over the box.
  Item* Wall(Rect box, int cost = 15) {
    // The item stands at the box's top left corner and its rectangles are relative to that, so
    // both run from 0, 0 to the width and height.
    Item* wall = Make(kItemTypeObject, box.left, box.top, {0, 0, box.right - box.left, box.bottom - box.top});
    ObjectFieldsOf(wall)->movementCost = static_cast<int8_t>(cost);
    const int32_t collision[4] = {0, 0, box.right - box.left, box.bottom - box.top};
    std::copy(collision, collision + 4, wall->Parts.collisionBox);
    return wall;
  }
};

// --- Crushing ---------------------------------------------------------------

TEST_F(VehicleMoveTest, CrushDamageBySpeedAndKindAtMostEvery100Ms) {
  // A trooper takes the full crush damage of 30 at either speed. An object takes 10 at speed 70
  // and 5 at speed 50, so speed matters for objects alone.
  const struct {
    int speed;
    bool trooper;
    int damage;
  } cases[] = {{70, true, 30}, {70, false, 10}, {50, false, 5}, {50, true, 30}};
  testkit::RecordDamage(true);
  for (const auto& c : cases) {
    testkit::DamageDealt().clear();
    Vehicle* v = Jeep24(200, 200);
    ASSERT_NE(v, nullptr);
    v->unit.item.Speed = c.speed;
    Item* victim = c.trooper ? &MakeTrooper(1)->item : Make(kItemTypeObject, 300, 300);
    victim->Flags |= kItemCrush;
    // The victim is passed as a list of one, so the link to a next item must be null.
    victim->QueryNext = nullptr;
    GameInfo.GameClockMs = 1000;
    // Objects are crushed only by tanks and half-tracks.
    if (!c.trooper) v->VehicleType = kVehicleHalfTrack;
    // The result 0 means the vehicle need not stop; the damage is dealt all the same.
    EXPECT_EQ(VehicleRunOverCheck(v, victim), 0);
    ASSERT_EQ(testkit::DamageDealt().size(), 1u) << c.speed;
    EXPECT_EQ(testkit::DamageDealt()[0].amount, c.damage) << c.speed << c.trooper;
    EXPECT_EQ(testkit::DamageDealt()[0].kind, 4);
    // 50 ms after the first hit nothing more is dealt. At 1100, exactly 100 ms after it, the next
    // hit lands, so the limit itself counts as elapsed.
    GameInfo.GameClockMs = 1050;
    VehicleRunOverCheck(v, victim);
    EXPECT_EQ(testkit::DamageDealt().size(), 1u);
    GameInfo.GameClockMs = 1100;
    VehicleRunOverCheck(v, victim);
    EXPECT_EQ(testkit::DamageDealt().size(), 2u);
  }
  testkit::RecordDamage(false);
}

TEST_F(VehicleMoveTest, WhatMayBeRunOver) {
  Vehicle* v = Jeep24(200, 200);
  ASSERT_NE(v, nullptr);
  Unit* friendTrooper = MakeTrooper(0);
  Unit* foe = MakeTrooper(1);
  Item* crate = Make(kItemTypeObject, 300, 300);
  crate->Flags |= kItemCrush;
  EXPECT_FALSE(VehicleCanRunOver(v, &friendTrooper->item));
  EXPECT_TRUE(VehicleCanRunOver(v, &foe->item));
  EXPECT_FALSE(VehicleCanRunOver(v, crate));  // a jeep crushes no crates
  // The same foe could be run over a moment ago. Raised to 17 it is out of reach, and the grid is
  // told of the change before the next query.
  foe->item.Altitude = 17;
  GridItemChanged(&foe->item);
  EXPECT_FALSE(VehicleCanRunOver(v, &foe->item));
  // The player driving by hand runs over friends too.
  v->unit.PlayerControlled = 1;
  EXPECT_TRUE(VehicleCanRunOver(v, &friendTrooper->item));
  Vehicle* other = Jeep24(600, 600);
  // Driving by hand lifts the rule about friends, but another vehicle is still not something to
  // run over.
  EXPECT_FALSE(VehicleCanRunOver(v, &other->unit.item));
}

TEST_F(VehicleMoveTest, AFastVehicleStopsAtAWallASlowOneOnlyWhenBlocked) {
  Vehicle* v = Jeep24(200, 200);
  ASSERT_NE(v, nullptr);
  Item* wall = Make(kItemTypeObject, 300, 300);
  // 20 is above the blocking cost of 15. At speed 90 the check alone stops the vehicle, while at
  // 50 it returns 0 and leaves the stopping to the blocking test.
  ObjectFieldsOf(wall)->movementCost = 20;
  wall->QueryNext = nullptr;
  v->unit.item.Speed = 90;
  EXPECT_EQ(VehicleRunOverCheck(v, wall), 1);
  v->unit.item.Speed = 50;
  EXPECT_EQ(VehicleRunOverCheck(v, wall), 0);
}

// --- Blocking ---------------------------------------------------------------

TEST_F(VehicleMoveTest, FootprintBlocking) {
  Vehicle* v = Jeep24(400, 404);
  ASSERT_NE(v, nullptr);
  // With its own stamp removed, the costs read below come from the map and the wall alone.
  RemoveItemFootprint(&v->unit.item);
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(400, 404), 0), 0);
  Wall({380, 360, 420, 398});
  // At y 398 the covered cell is probed at (396, 394), inside the wall, which ends at 398. At y
  // 404 it was (396, 400), just clear of it.
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(400, 398), 0), 15);
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(400, 10), 0), 0);
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(2, 2), 0), 15);  // the cell lies off the map
  // A tile too costly for ground units.
  MapState.Layers.Move[PosToTileIndex(PackPoint(600, 600))] = 15;
  // The position (604, 604) puts the covered cell at (600, 600), the tile just made costly. The
  // form that takes a type instead of a vehicle must agree.
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(604, 604), 0), 15);
  EXPECT_GE(VehicleFootprintBlocking(0, 0, PackPoint(604, 604)), 15);
  EXPECT_EQ(VehicleFootprintBlocking(0, 0, PackPoint(804, 804)), 0);
}

TEST_F(VehicleMoveTest, OtherVehiclesBlockOnlyWhenApproached) {
  Vehicle* v = Jeep24(400, 404);
  Vehicle* other = Jeep24(400, 380);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(other, nullptr);
  // The two jeeps stand 24 apart, which is enough for creation to leave the second where it was
  // asked for and not shift it along the spiral.
  EXPECT_EQ(other->unit.item.Y, 380);
  // Towards the other vehicle (north) is blocked, backing away is not, even
  // though its footprint raised the tile's cost.
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(400, 384), 0), 15);
  // Moving from y 404 to 420 widens the gap to the other jeep from 24 to 40, whereas 384 would
  // have cut it to 4.
  EXPECT_EQ(VehicleBlocking(v, 0, PackPoint(400, 420), 0), 0);
}

TEST_F(VehicleMoveTest, BoatsKeepToWater) {
  DefineType(4, Jeep(), 24, 24, false);
  // Bit 0 of the Trig layer is what lets a boat pass, so it is set on the whole map before the
  // boat is created.
  for (int t = 0; t < MapState.Layers.TileCount; ++t) MapState.Layers.Trig[t] |= 1;
  Vehicle* boat = Create(4, 400, 404);
  ASSERT_NE(boat, nullptr);
  RemoveItemFootprint(&boat->unit.item);
  EXPECT_EQ(VehicleBlocking(boat, 0, PackPoint(400, 404), 0), 0);
  // For a boat at (400, 384) the covered cell lies at (396, 380). Clearing the bit on that one
  // tile is enough to block the move.
  MapState.Layers.Trig[PosToTileIndex(PackPoint(396, 380))] &= ~1;
  EXPECT_EQ(VehicleBlocking(boat, 0, PackPoint(400, 384), 0), 15);
}

// A stamp adds 15 to a tile's cost. On a tile of 120 that would give 135, beyond the 127 a signed
// byte can hold, so such a tile must keep its cost both when the stamp goes on and when it comes
// off.
TEST_F(VehicleMoveTest, AVehicleOnAVeryCostlyTileNeverWrapsItsCost) {
  const uint16_t wall = PosToTileIndex(PackPoint(396, 396));
  MapState.Layers.Move[wall] = 120;
  const int8_t occupancy = MapState.Layers.Occupancy[wall];
  Vehicle* v = Jeep24(400, 400);
  ASSERT_NE(v, nullptr);
  // Creation may have moved the jeep off the blocked tile, so it is put back over it by hand.
  ItemSetPosition(&v->unit.item, PackPoint(400, 400));
  RemoveItemFootprint(&v->unit.item);
  // Many rounds are run so that even a drift of one per stamp and removal would show in the cost
  // or in the occupancy count.
  for (int i = 0; i < 300; ++i) {
    StampItemFootprint(&v->unit.item);
    EXPECT_EQ(MapState.Layers.Move[wall], 120);  // never wrapped to a passable value
    RemoveItemFootprint(&v->unit.item);
  }
  EXPECT_EQ(MapState.Layers.Move[wall], 120);
  EXPECT_EQ(MapState.Layers.Occupancy[wall], occupancy);
  // An ordinary cell takes the stamp and gives it back.
  MapState.Layers.Move[wall] = 3;
  StampItemFootprint(&v->unit.item);
  // The ordinary case: 3 + 15 = 18, and removal brings back exactly 3.
  EXPECT_EQ(MapState.Layers.Move[wall], 18);
  RemoveItemFootprint(&v->unit.item);
  EXPECT_EQ(MapState.Layers.Move[wall], 3);
}

// --- Avoidance -----------------------------------------------------------------

TEST_F(VehicleMoveTest, ABlockedVehicleTriesManoeuvresInTurn) {
  Vehicle* v = Jeep24(400, 404);
  ASSERT_NE(v, nullptr);
  RemoveItemFootprint(&v->unit.item);
  // The wall's lower edge is at 398 and the jeep's cell is probed at y 400, so the jeep stands
  // free but any drive northward runs into it.
  Wall({300, 360, 500, 398});  // wide: turning by 32 either way is blocked too
  GameInfo.GameClockMs = 5000;
  v->unit.item.Speed = 40;
  VehicleControl& c = v->Control;
  c.Action = kVehicleDrive;
  c.DesiredFacing = 0;
  VehicleAvoidObstacle(v, &c);
  // 0, 1 and 7 are blocked; 2 (stop, turn by 32) is free.
  EXPECT_EQ(v->AvoidManoeuvre, 0);
  // The tries went 0, 1, 7, 2, which makes four attempts. AvoidManoeuvre stays 0 although
  // manoeuvre 2 is the one applied, so the two fields have to be read together.
  EXPECT_EQ(v->AvoidAttempts, 4);
  EXPECT_EQ(v->AvoidStart, 5000u);
  EXPECT_EQ(c.Action, kVehicleStop);
  EXPECT_EQ(c.DesiredFacing, 32);
  // Within 1200 ms the same manoeuvre is applied again.
  GameInfo.GameClockMs = 6000;
  // The order is set back to a plain drive, as if given afresh. Only 1000 ms have passed, so the
  // chosen manoeuvre overrides it without a new search and the attempts stay at 4.
  c.Action = kVehicleDrive;
  c.DesiredFacing = 0;
  VehicleAvoidObstacle(v, &c);
  EXPECT_EQ(c.Action, kVehicleStop);
  EXPECT_EQ(c.DesiredFacing, 32);
  EXPECT_EQ(v->AvoidAttempts, 4);
}

TEST_F(VehicleMoveTest, ManoeuvreTable) {
  Vehicle* v = Jeep24(400, 404, 100);
  ASSERT_NE(v, nullptr);
  // Facings are 32 steps either side of the vehicle's own 100, so 132 or 68. They come from the
  // vehicle, since the control starts with a desired facing of 0.
  const struct {
    int manoeuvre, action, reverse, facing;
  } cases[] = {{0, kVehicleDrive, 0, 100}, {1, kVehicleDrive, 0, 132}, {2, kVehicleStop, 1, 132},
               {3, kVehicleDrive, 1, 132}, {4, kVehicleDrive, 1, 100}, {5, kVehicleDrive, 1, 68},
               {6, kVehicleStop, 1, 68},   {7, kVehicleDrive, 0, 68}};
  for (const auto& m : cases) {
    VehicleControl c{};
    c.Reverse = 1;  // kept by the stopping manoeuvres
    VehicleAvoidManoeuvre(m.manoeuvre, v, &c);
    EXPECT_EQ(c.Action, m.action) << m.manoeuvre;
    EXPECT_EQ(c.Reverse, m.reverse) << m.manoeuvre;
    EXPECT_EQ(c.DesiredFacing, m.facing) << m.manoeuvre;
  }
}

// --- Moving --------------------------------------------------------------------

TEST_F(VehicleMoveTest, ABoatTurnsBeforeItDrives) {
  DefineType(4, Jeep(), 24, 24, false);
  for (int t = 0; t < MapState.Layers.TileCount; ++t) MapState.Layers.Trig[t] |= 1;
  Vehicle* boat = Create(4, 400, 404);
  ASSERT_NE(boat, nullptr);
  boat->Control.Action = kVehicleDrive;
  boat->Control.DesiredFacing = 40;
  GameInfo.GameClockMs = 10000;
  // With 40 steps still to turn, the drive order is replaced by a left turn. One call brings the
  // hull from 0 to 8, and the boat neither gains speed nor leaves its place.
  VehicleMove(boat, &boat->Control);
  EXPECT_EQ(boat->Control.Action, kVehicleTurnLeft);
  EXPECT_EQ(boat->BodyAction, kVehicleTurnLeft);
  EXPECT_EQ(boat->unit.item.Speed, 0);
  EXPECT_EQ(boat->unit.item.Y, 404);
  EXPECT_EQ(boat->unit.item.Facing, 8);
}

TEST_F(VehicleMoveTest, ABoatShadesItsWaterWhileItMovesAndCarriesAHerosItems) {
  DefineType(4, Jeep(), 24, 24, false);
  for (int t = 0; t < MapState.Layers.TileCount; ++t) MapState.Layers.Trig[t] |= 1;
  Vehicle* boat = Create(4, 400, 600);
  ASSERT_NE(boat, nullptr);
  RemoveItemFootprint(&boat->unit.item);
  Unit* hero = MakeTrooper(0, 0, 1);
  ASSERT_TRUE(TrooperHeroFlag(&hero->item));
  Item* held[kTrooperSlots];
  // Each slot gets a weapon, so the loop further down proves that none is left behind when the
  // hero is carried along.
  for (int s = 0; s < kTrooperSlots; ++s) {
    held[s] = Make(kItemTypeWeapon, 380, 380, {-4, -4, 4, 4});
    hero->SlotUids[s] = held[s]->Uid;
  }
  UidListAppend(&boat->Passengers, hero->item.Uid);
  const DisplayElement* body = ItemElement(&boat->unit.item);
  ASSERT_NE(body, nullptr);
  boat->Control.Action = kVehicleDrive;
  boat->Control.DesiredFacing = 0;
  GameInfo.GameClockMs = 10000;
  for (int i = 0; i < 20; ++i) {
    // The clock advances 33 ms per move, about one frame at 30 a second.
    GameInfo.GameClockMs += 33;
    VehicleMove(boat, &boat->Control);
  }
  ASSERT_NE(boat->unit.item.Speed, 0);
  ASSERT_LT(boat->unit.item.Y, 590);
  EXPECT_EQ(body->shadeTable, DoubleShadeTable);
  // Riders take the boat's place before it moves on in the frame.
  EXPECT_LT(std::abs(hero->item.Y - boat->unit.item.Y), 16);
  for (Item* w : held) {
    EXPECT_EQ(w->X, hero->item.X);
    EXPECT_EQ(w->Y, hero->item.Y);
  }
  // Stopped, the water round it is still.
  boat->Control.Action = kVehicleStop;
  // The boat loses its speed over several frames. The bound of 60 keeps a boat that never stops
  // from hanging the test, and the assertion after the loop reports it.
  for (int i = 0; i < 60 && boat->unit.item.Speed != 0; ++i) {
    GameInfo.GameClockMs += 33;
    VehicleMove(boat, &boat->Control);
  }
  ASSERT_EQ(boat->unit.item.Speed, 0);
  EXPECT_EQ(body->shadeTable, ShadeTable);
}

TEST_F(VehicleMoveTest, SpeedGrowsToTheLimitAndTheVehicleMoves) {
  Vehicle* v = Jeep24(400, 600);
  ASSERT_NE(v, nullptr);
  RemoveItemFootprint(&v->unit.item);
  v->Control.Action = kVehicleDrive;
  v->Control.DesiredFacing = 0;
  // Facing 0 is north, so y falls while x stays at 400. Twenty moves are enough to reach the top
  // speed of 80 and stay there.
  for (int i = 0; i < 20; ++i) VehicleMove(v, &v->Control);
  EXPECT_EQ(v->unit.item.Speed, 80);
  EXPECT_LT(v->unit.item.Y, 560);
  EXPECT_EQ(v->unit.item.X, 400);
  // Turning and slowing each halve the limit.
  v->Control.Turning = v->Control.Slowing = 1;
  v->unit.item.Speed = 0;
  for (int i = 0; i < 20; ++i) VehicleMove(v, &v->Control);
  // Both flags together quarter the limit: 80 / 2 / 2 = 20.
  EXPECT_EQ(v->unit.item.Speed, 20);
}

TEST_F(VehicleMoveTest, OnAFixedCellTheVehicleKeepsTheCellsHeading) {
  const uint16_t tile = PosToTileIndex(PackPoint(400, 400));
  // A table with a single entry gives the tile under the jeep the heading 0.
  const std::vector<uint8_t> fix = testkit::WriteVehicleFix({{tile, 0}});
  ASSERT_EQ(LoadVehicleFixBytes(fix.data(), fix.size()), 1);
  // Facing 128 is opposite to the cell's heading, so the jeep drives south along it. Facing 16 is
  // close to the heading and is straightened to it, which is why x stays at 400 in both cases.
  for (const int facing : {128, 16}) {
    Vehicle* v = Jeep24(400, 400, facing);
    ASSERT_NE(v, nullptr);
    RemoveItemFootprint(&v->unit.item);
    v->unit.item.Speed = 50;
    v->Control.Action = kVehicleDrive;
    v->Control.DesiredFacing = static_cast<uint8_t>(facing);
    VehicleMove(v, &v->Control);
    // Facing the other way it drives along the cell's heading turned round.
    if (facing == 128) EXPECT_GT(v->unit.item.Y, 400);
    else EXPECT_LT(v->unit.item.Y, 400);
    EXPECT_EQ(v->unit.item.X, 400);
    // The jeep is taken off the map and out of the grid so that the next one can be created at the
    // same point.
    ItemUndeploy(&v->unit.item);
    WorldGridUnlink(&v->unit.item, &MapWorldGrid);
  }
}

TEST_F(VehicleMoveTest, RemoteVehiclesTakeTheReceivedState) {
  NetworkAsArmy0();
  LocalArmy = 0;
  Vehicle* v = Jeep24(400, 400, 0, 0);
  ASSERT_NE(v, nullptr);
  // Creation refuses an army that another machine runs, so the jeep is made for army 0 and handed
  // over afterwards.
  v->unit.item.Army = 1;  // now run by the other machine
  v->ReceivedFlags = kVehRecPosition | kVehRecFacings | kVehRecDesired;
  v->SentX = 500;
  v->SentY = 520;
  // The sent byte carries the action together with flag bits. These two come out below as Reverse
  // and Slowing, and Turning stays clear because its bit is not set.
  v->SentControl = kVehicleDrive | 0x80 | 0x20;
  v->SentFacing = 64;
  v->SentGunFacing = 70;
  v->SentDesiredFacing = 64;
  v->SentDesiredGunFacing = 72;
  v->unit.MoveGoal = PackPoint(1, 1);
  VehicleUpdate(&v->unit.item);
  // The flags are cleared once the state is applied, so the same record is not taken again on the
  // next update.
  EXPECT_EQ(v->ReceivedFlags, 0u);
  EXPECT_EQ(v->Control.CommandHeld, 1);
  EXPECT_EQ(v->Control.Reverse, 1);
  EXPECT_EQ(v->Control.Slowing, 1);
  EXPECT_EQ(v->Control.Turning, 0);
  EXPECT_EQ(v->unit.MoveGoal, 0u);
  // The update may also move the vehicle on from the received place in the same call, hence the
  // tolerance of 10.
  EXPECT_NEAR(v->unit.item.X, 500, 10);
  EXPECT_NEAR(v->unit.item.Y, 520, 10);
  EXPECT_EQ(v->unit.item.Facing, 64);
  EXPECT_TRUE(v->unit.item.State & kStateFootprint);
}

TEST_F(VehicleMoveTest, AStunnedVehicleFlickersThenRecovers) {
  Vehicle* v = Jeep24(400, 400);
  ASSERT_NE(v, nullptr);
  GameInfo.GameClockMs = 20000;
  // Damage of kind 6 freezes the vehicle instead of only wounding it, counting from the clock
  // value 20000. It still holds after 5000 ms and has ended after 10001.
  VehicleDamage(&v->unit.item, 1, 0, 6, 0);
  ASSERT_EQ(v->unit.Frozen, 1);
  GameInfo.GameClockMs = 25000;
  VehicleUpdate(&v->unit.item);
  EXPECT_EQ(v->unit.Frozen, 1);
  EXPECT_EQ(v->unit.item.X, 400);
  GameInfo.GameClockMs = 30001;
  VehicleUpdate(&v->unit.item);
  EXPECT_EQ(v->unit.Frozen, 0);
}

TEST_F(VehicleMoveTest, AWreckFinishesDyingAndIsUndeployed) {
  Vehicle* v = Jeep24(400, 400);
  ASSERT_NE(v, nullptr);
  VehicleDamage(&v->unit.item, 1000, 0, 2, 0);
  ASSERT_EQ(v->unit.item.Health, 0);
  ASSERT_EQ(v->Control.Action, kVehicleDying);
  // Dying takes several updates, so the wreck stays on the map until its last action has played.
  // The loop allows two seconds for that and ends as soon as the wreck is undeployed.
  for (int i = 0; i < 20 && !(v->unit.item.Flags & kItemUndeployed); ++i) {
    GameInfo.GameClockMs += 100;
    VehicleUpdate(&v->unit.item);
  }
  EXPECT_TRUE(v->unit.item.Flags & kItemUndeployed);
  EXPECT_EQ(v->BodyAction, kVehicleDying);
}

}  // namespace
