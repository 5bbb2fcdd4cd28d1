#include "testkit/resets.h"
#include "units/balloon.h"
#include "units/creature.h"
#include "world/object.h"
#include "world_fixture.h"

namespace {

constexpr int kNorth = 0;
constexpr int kWest = 64;
constexpr int kEast = 192;

class FlightTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    FlightReset();
  }

  static uint16_t TileAt(int x, int y) { return static_cast<uint16_t>((y / 16) * kTiles + x / 16); }
  // Layer values over the tiles of a pixel rectangle.
  static void Ground(int left, int top, int right, int bottom, int16_t h) {
    for (int y = top; y < bottom; y += 16)
      for (int x = left; x < right; x += 16) SetTileGroundHeight(TileAt(x, y), h);
  }
  static void Flight(int left, int top, int right, int bottom, int16_t h) {
    for (int y = top; y < bottom; y += 16)
      for (int x = left; x < right; x += 16) SetTileFlightHeight(TileAt(x, y), h);
  }
  static void Trig(int left, int top, int right, int bottom, uint8_t bits) {
    for (int y = top; y < bottom; y += 16)
      for (int x = left; x < right; x += 16) SetTileTrig(TileAt(x, y), bits);
  }

  // A flyer of the kind with a 16-pixel hit box, clearance 20, at altitude 30.
  Item* Flyer(uint32_t type, int x, int y, int army = 0) {
    Item* item = Make(type, x, y, {-8, -8, 8, 8}, kItemMap, army);
    const Rect rect = {0, 0, 16, 16};
    InitItemParts(&item->Parts, 1, &rect, x, y, {-8, -8, 8, 8}, nullptr, item);
    ItemElement(item)->image = Image(16, 16, 8, 16);
    item->Health = 100;
    item->Height = 16;
    item->Altitude = 30;
    GridItemChanged(item);
    FlyerPart* f = UnitFlyerPart(item);
    f->clearance = 20;
    f->climbRate = 50;
    f->control.desiredSpeed = 100;
    return item;
  }
  static FlyerPart* F(Item* unit) { return UnitFlyerPart(unit); }

  // A tall object filling the pixel square around the point.
  Item* Wall(int x, int y, int half, uint32_t type = kItemTypeObject, int army = 4) {
    Item* wall = Make(type, x, y, {-half, -half, half, half}, kItemMap, army);
    int32_t* cb = wall->Parts.collisionBox;
    cb[0] = cb[1] = -half;
    cb[2] = cb[3] = half;
    wall->Height = 500;
    GridItemChanged(wall);
    return wall;
  }
};

TEST_F(FlightTest, TerrainClearanceFromGroundFlightHeightsAndPlatforms) {
  Item* u = Flyer(kItemTypeCopter, 400, 400);
  const uint32_t p = PackPoint(500, 400);
  struct Case {
    const char* what;
    int16_t groundP, groundOwn, flightP, flightOwn, platform;
    int flightHeights, altitudeOffset, expect;
  };
  const Case cases[] = {
      {"ground + clearance", 40, 0, 1, 1, 0, 0, 0, 60},
      {"own tile higher", 40, 70, 1, 1, 0, 0, 0, 90},
      {"flight height alone", 40, 0, 100, 1, 0, 1, 0, 100},
      {"own flight height higher", 40, 0, 100, 150, 0, 1, 0, 150},
      {"copter altitude offset", 40, 0, 100, 1, 0, 1, 25, 125},
      {"platform above the flight height", 40, 0, 100, 1, 120, 1, 0, 140},
      {"ground reaches the flight height", 110, 130, 100, 1, 0, 1, 0, 150},
  };
  for (const Case& c : cases) {
    SetTileGroundHeight(TileAt(500, 400), c.groundP);
    SetTileGroundHeight(TileAt(400, 400), c.groundOwn);
    SetTileFlightHeight(TileAt(500, 400), c.flightP);
    SetTileFlightHeight(TileAt(400, 400), c.flightOwn);
    F(u)->platformHeight = c.platform;
    F(u)->flightHeights = c.flightHeights;
    SetCopterWinch(u, 0, 0, static_cast<int16_t>(c.altitudeOffset));
    EXPECT_EQ(TerrainClearance(u, F(u), p), c.expect) << c.what;
  }

  // A closed tile, and a flight-height factor of 0 that reads as 1.
  SetTileFlightHeight(TileAt(500, 400), 255);
  EXPECT_EQ(TerrainClearance(u, F(u), p), 0);
  SetFlightHeightFactor(0);
  EXPECT_EQ(TerrainClearance(u, F(u), p), 0);
  SetFlightHeightFactor(2);
  EXPECT_NE(TerrainClearance(u, F(u), p), 0);
  SetFlightHeightFactor(1);

  // A creature flies low while it feeds; a remote unit keeps its altitude.
  Item* fly = Flyer(kItemTypeCreature, 400, 600);
  EXPECT_EQ(TerrainClearance(fly, F(fly), PackPoint(400, 600)), 20);
  GameInfo.GameClockMs = 1000;
  AsCreature(fly)->feedingUntil = 2000;
  EXPECT_EQ(TerrainClearance(fly, F(fly), PackPoint(400, 600)), 5);
  GameInfo.NetworkMode = 1;
  fly->Army = 2;
  EXPECT_EQ(TerrainClearance(fly, F(fly), PackPoint(400, 600)), 30);
}

TEST_F(FlightTest, AVerticalRunTakesTheTileBeyondItSeenFromTheUnit) {
  // Rows 20..22 form a run; north of it ground 10, south of it ground 60.
  Ground(0, 0, kPixels, 320, 10);
  Trig(0, 320, kPixels, 368, kTrigVerticalRun);
  Ground(0, 320, kPixels, 368, 200);
  Ground(0, 368, kPixels, kPixels, 60);
  Item* from_north = Flyer(kItemTypeBalloon, 400, 200);
  EXPECT_EQ(TerrainClearance(from_north, F(from_north), PackPoint(400, 330)), 60 + 20);
  // A unit in the run itself: its own tile does not count.
  Item* from_south = Flyer(kItemTypeBalloon, 400, 366);
  EXPECT_EQ(TerrainClearance(from_south, F(from_south), PackPoint(400, 322)), 10 + 20);
  // The run's far side closed to flyers.
  Flight(0, 368, kPixels, 384, 255);
  EXPECT_EQ(TerrainClearance(from_north, F(from_north), PackPoint(400, 330)), 0);
  EXPECT_EQ(FlyerCanEnter(from_north, F(from_north), PackPoint(400, 330)), 0);  // not even at its altitude

  // A run reaching the map's edge: the walk stops there.
  Trig(0, 0, kPixels, 320, kTrigVerticalRun);
  EXPECT_EQ(TerrainClearance(from_north, F(from_north), PackPoint(400, 100)), 0);
}

TEST_F(FlightTest, ALowLoadRaisesTheClearance) {
  Item* copter = Flyer(kItemTypeCopter, 400, 400);
  copter->Altitude = 40;
  GridItemChanged(copter);
  Item* crate = Make(kItemTypeWinchable, 400, 420);
  crate->Height = 10;
  GridItemChanged(crate);
  Item* gun = Make(kItemTypeWeapon, 400, 420);
  struct Case {
    uint32_t uid;
    int16_t ground;
    int expect;
  };
  // r = 20 + ground; bottom - 10 at or below the ground doubles it less 10.
  const Case cases[] = {
      {crate->Uid, 0, 30},    // bottom 40 - 10 - 20 = 10, -10 + 10 = 0 <= 0
      {crate->Uid, -30, -10}, // far above the ground: unchanged
      {gun->Uid, 20, 70},     // bottom 30, 20 <= 20
      {gun->Uid, 19, 39},
  };
  for (const Case& c : cases) {
    Ground(0, 0, kPixels, kPixels, c.ground);
    SetCopter(copter, 0, c.uid, 0);
    EXPECT_EQ(TerrainClearance(copter, F(copter), PackPoint(400, 400)), c.expect) << c.uid << " " << c.ground;
  }
  Ground(0, 0, kPixels, kPixels, 49);
  SetCopter(copter, 0, crate->Uid, 0);
  EXPECT_EQ(TerrainClearance(copter, F(copter), PackPoint(400, 400)), 128);
  crate->Height = -20;  // hangs above the hook
  GridItemChanged(crate);
  EXPECT_EQ(TerrainClearance(copter, F(copter), PackPoint(400, 400)), 69);
  // A load that no longer exists is let go.
  SetCopter(copter, 0, 99999, 0);
  EXPECT_EQ(TerrainClearance(copter, F(copter), PackPoint(400, 400)), 128);
  EXPECT_EQ(CopterCarriedUid(copter), 0u);

  // A balloon rises by the shortfall of its load's bottom.
  Ground(0, 0, kPixels, kPixels, 0);
  Item* balloon = Flyer(kItemTypeBalloon, 600, 600);
  balloon->Altitude = 50;
  GridItemChanged(balloon);
  crate->Height = 10;
  GridItemChanged(crate);
  AsBalloon(balloon)->carriedUid = crate->Uid;
  EXPECT_EQ(TerrainClearance(balloon, F(balloon), PackPoint(600, 600)), 20);  // bottom 40: 10 to spare
  crate->Height = 30;
  GridItemChanged(crate);
  EXPECT_EQ(TerrainClearance(balloon, F(balloon), PackPoint(600, 600)), 30);  // 10 short
}

TEST_F(FlightTest, CanEnterRefusesTheEdgeClosedTilesTheTopAndItemsInTheWay) {
  Item* u = Flyer(kItemTypeCreature, 400, 400);
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 20);
  for (uint32_t edge : {PackPoint(0, 400), PackPoint(400, 0), PackPoint(kPixels, 400), PackPoint(400, kPixels)})
    EXPECT_EQ(FlyerCanEnter(u, F(u), edge), 0);
  SetTileFlightHeight(TileAt(500, 400), 255);
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 0);
  SetTileFlightHeight(TileAt(500, 400), 1);
  F(u)->topAltitude = 19;
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 0);
  F(u)->topAltitude = 20;
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 20);

  // A wall up to 25: blocked at the clearance 20, free at the current 30.
  Item* wall = Wall(500, 400, 16);
  wall->Height = 25;
  GridItemChanged(wall);
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 30);
  wall->Height = 500;
  GridItemChanged(wall);
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 0);
  GameInfo.GameClockMs = 100;
  F(u)->blockingPause = 101;
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 20);
  F(u)->blockingPause = 0;
  wall->Type = kItemTypeWeapon;
  EXPECT_EQ(FlyerCanEnter(u, F(u), PackPoint(500, 400)), 20);
}

TEST_F(FlightTest, ThePlayersCopterStaysInThePlayAreaButMayFlyBackIn) {
  Item* copter = Flyer(kItemTypeCopter, 150, 150);
  SetCopter(copter, 0, 0, 1);
  SetPlayArea({100, 100, 900, 900});
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(90, 150)), 0);
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(150, 90)), 0);
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(110, 150)), 20);
  copter->X = 50;
  GridItemChanged(copter);
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(70, 150)), 20);
  // Another army's player copter and a computer-flown copter are not held.
  copter->Army = 1;
  copter->X = 150;
  GridItemChanged(copter);
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(90, 150)), 20);
}

TEST_F(FlightTest, MoveLineWalksTheWayInSixteenPixelSteps) {
  Item* u = Flyer(kItemTypeAirmine, 200, 200);
  uint32_t p = PackPoint(300, 260);
  EXPECT_EQ(FlyerCanMoveLine(u, F(u), &p, 1), 20);
  Flight(240, 224, 256, 240, 255);  // closed on the way
  p = PackPoint(300, 260);
  EXPECT_EQ(FlyerCanMoveLine(u, F(u), &p, 1), 0);
  p = PackPoint(300, 260);
  EXPECT_EQ(FlyerCanMoveLine(u, F(u), &p, 0), 20);  // only the end point
  p = PackPoint(300, 200);
  EXPECT_EQ(FlyerCanMoveLine(u, F(u), &p, 1), 20);  // same row: no walk
}

TEST_F(FlightTest, MoveStepsAlongTheHeadingAndSetsTheTargetAltitude) {
  Item* u = Flyer(kItemTypeCopter, 400, 400);
  F(u)->control.desiredHeading = kEast;
  F(u)->travelHeading = kEast;
  uint32_t out = 0;
  EXPECT_EQ(FlyerMove(u, F(u), &out), 1);
  EXPECT_EQ(out, PackPoint(410, 400));
  EXPECT_EQ(F(u)->control.targetAltitude, 20);

  SetFrame(0);
  EXPECT_EQ(FlyerMove(u, F(u), &out), 30);
  EXPECT_EQ(out, PackPoint(400, 400));
  SetFrame(100);

  // Ground ahead above the unit: it stays and climbs to the ground + 10.
  Ground(400, 384, 432, 416, 30);
  EXPECT_EQ(FlyerMove(u, F(u), &out), 1);
  EXPECT_EQ(out, PackPoint(400, 400));
  EXPECT_EQ(F(u)->control.desiredSpeed, 0);
  EXPECT_EQ(F(u)->control.targetAltitude, 40);
}

TEST_F(FlightTest, ABlockedRightFeelerSwingsLeftInStepsOfTen) {
  Item* u = Flyer(kItemTypeCreature, 400, 400);
  u->Facing = kEast;
  F(u)->control.desiredHeading = kEast;
  F(u)->travelHeading = kEast;
  F(u)->control.desiredSpeed = 200;  // 20 pixels a frame
  // A block east and south-east of the unit, from x 416 and y 396: a step
  // of 20 pixels is free from 20 to the left of east on (the hit box's
  // 8-pixel lattice then stays above the block).
  Wall(440, 420, 24);
  ProbeFeelers(u, F(u));
  EXPECT_EQ(F(u)->feelerFlags, kFeelerRight | kFeelerAhead);
  uint32_t out = 0;
  EXPECT_EQ(FlyerMove(u, F(u), &out), 1);
  EXPECT_EQ(F(u)->control.desiredHeading, kEast + 20);
  EXPECT_NE(out, PackPoint(400, 400));
  EXPECT_GT(F(u)->control.desiredSpeed, 0);
}

TEST_F(FlightTest, WithEveryHeadingBlockedTheFlyerStopsAndRams) {
  Item* a = Flyer(kItemTypeCopter, 400, 400, 0);
  Item* b = Flyer(kItemTypeCopter, 420, 400, 1);
  Flyer(kItemTypeCopter, 424, 404, 0);  // a friend in the way is spared
  F(a)->ramDamage = 7;
  F(a)->control.desiredHeading = kEast;
  F(a)->travelHeading = kEast;
  F(a)->feelerFlags = kFeelerLeft | kFeelerRight;
  F(a)->control.desiredSpeed = 200;
  Wall(400, 400, 60, kItemTypeObject, 0);  // of its own army: blocks, not rammed
  uint32_t out = 0;
  EXPECT_EQ(FlyerMove(a, F(a), &out), 0);
  EXPECT_EQ(out, PackPoint(400, 400));
  EXPECT_EQ(F(a)->control.desiredSpeed, 0);
  EXPECT_EQ(F(a)->control.targetAltitude, 30);
  // The enemy copter takes the ram and gives it back.
  EXPECT_EQ(a->Health, 93);
  EXPECT_EQ(b->Health, 93);

  // A step off the map collides too.
  Item* edge = Flyer(kItemTypeBalloon, 5, 400);
  F(edge)->control.desiredHeading = kWest;
  EXPECT_EQ(FlyerMove(edge, F(edge), &out), 0);
  EXPECT_EQ(out, PackPoint(5, 400));
  EXPECT_EQ(F(edge)->control.desiredSpeed, 0);
}

TEST_F(FlightTest, FeelersProbeAheadLeftAndRight) {
  Item* u = Flyer(kItemTypeCopter, 400, 400);
  u->Speed = 0;
  F(u)->travelHeading = kNorth;
  ProbeFeelers(u, F(u));
  // Distance 32 north; 24 to each side.
  EXPECT_EQ(F(u)->feelerAhead, PackPoint(400, 368));
  EXPECT_EQ(F(u)->feelerLeft, PackPoint(376, 368));
  EXPECT_EQ(F(u)->feelerRight, PackPoint(424, 368));
  EXPECT_EQ(F(u)->feelerFlags, 0);
  u->Speed = 100;  // 100 / 16 = 6, at most 3: 80 ahead
  ProbeFeelers(u, F(u));
  EXPECT_EQ(F(u)->feelerAhead, PackPoint(400, 320));

  SetTileFlightHeight(TileAt(376, 320), 255);
  ProbeFeelers(u, F(u));
  EXPECT_EQ(F(u)->feelerFlags, kFeelerLeft);
  EXPECT_EQ(F(u)->feelerStop, 0.0f);
  AsUnit(u)->StuckCount = 1;
  ProbeFeelers(u, F(u));
  EXPECT_EQ(F(u)->feelerFlags, kFeelerLeft | kFeelerAhead);
  EXPECT_EQ(F(u)->feelerStop, 1.0f);

  // A walking creature reads MOVE and answers a clear probe itself.
  Item* roach = Flyer(kItemTypeCreature, 600, 600);
  F(roach)->climbRate = 0;
  F(roach)->travelHeading = kNorth;
  Item* other = Flyer(kItemTypeCreature, 620, 600);
  other->Altitude = 0;
  GridItemChanged(other);
  roach->Altitude = 0;
  GridItemChanged(roach);
  ProbeFeelers(roach, F(roach));
  EXPECT_TRUE(F(roach)->feelerFlags == 5 || F(roach)->feelerFlags == 6);  // the other creature's answer
  MapState.Layers.Move[TileAt(600, 568)] = 15;
  ProbeFeelers(roach, F(roach));
  EXPECT_EQ(F(roach)->feelerFlags, kFeelerAhead);
}

TEST_F(FlightTest, FeelerSideTurnsAwayAndRemembersItsTurn) {
  Item* u = Flyer(kItemTypeCreature, 400, 400);
  u->Facing = 100;
  struct Case {
    int flags, sideBefore, heading, sideAfter;
  };
  const Case cases[] = {
      {0, 2, 100, 0},   {1, 0, 100, 1},   {2, 0, 100, 2},  {3, 1, 100, 1},
      {4, 1, 92, 1},    {4, 2, 108, 2},   {4, 0, 108, 0},  {5, 2, 92, 1},
      {6, 1, 108, 2},   {7, 1, 92, 1},    {7, 2, 108, 2},
  };
  for (const Case& c : cases) {
    F(u)->feelerFlags = c.flags;
    F(u)->feelerSide = c.sideBefore;
    EXPECT_EQ(FeelerSide(u, F(u)), c.heading) << c.flags << " " << c.sideBefore;
    EXPECT_EQ(F(u)->feelerSide, c.sideAfter) << c.flags << " " << c.sideBefore;
  }
  u->Facing = 4;
  F(u)->feelerFlags = 5;
  EXPECT_EQ(FeelerSide(u, F(u)), 252);
}

TEST_F(FlightTest, UnstickFindsTheFirstFreePointNorthWestSouthOrEast) {
  Item* copter = Flyer(kItemTypeCopter, 400, 400);
  Item* building = Wall(400, 400, 40);
  EXPECT_EQ(FlyerCanEnter(copter, F(copter), PackPoint(400, 400)), 0);
  // Free north only past the building: the ring of 54 (hit box 8 clears 48).
  EXPECT_EQ(FlyerUnstick(copter, F(copter)), 20);
  EXPECT_EQ(PackPoint(copter->X, copter->Y), PackPoint(400, 346));
  EXPECT_EQ(F(copter)->control.desiredSpeed, 100);  // held at 0 only for the test

  // Blocked to the north: the west comes next.
  ItemSetPosition(copter, PackPoint(400, 400));
  Flight(0, 0, kPixels, 392, 255);
  EXPECT_EQ(FlyerUnstick(copter, F(copter)), 20);
  EXPECT_EQ(PackPoint(copter->X, copter->Y), PackPoint(346, 400));

  // Nowhere free.
  ItemSetPosition(copter, PackPoint(400, 400));
  building->Height = 500;
  GridItemChanged(building);
  Flight(0, 0, kPixels, kPixels, 255);
  EXPECT_EQ(FlyerUnstick(copter, F(copter)), 0);
  EXPECT_EQ(PackPoint(copter->X, copter->Y), PackPoint(400, 400));
}

TEST_F(FlightTest, PlatformHeightFollowsThePlatformUnderTheUnit) {
  Item* deck = Make(kItemTypeObject, 300, 300, {-32, -32, 32, 32}, kItemMap | kItemHorizontal);
  GiveImage(deck, Image(64, 64, 32, 32), {-32, -32, 32, 32});
  ItemSetAltitude(deck, 20);
  deck->Height = 10;
  GridItemChanged(deck);
  Item* u = Flyer(kItemTypeCopter, 300, 300);
  ItemElement(u)->lift = 0;
  u->Altitude = 50;
  GridItemChanged(u);
  UpdatePlatformHeight(u, F(u));
  EXPECT_EQ(F(u)->platformHeight, 30);
  u->Altitude = 30;  // resting on the top
  GridItemChanged(u);
  UpdatePlatformHeight(u, F(u));
  EXPECT_EQ(F(u)->platformHeight, 30);
  ItemSetPosition(u, PackPoint(500, 300));
  UpdatePlatformHeight(u, F(u));
  EXPECT_EQ(F(u)->platformHeight, 0);
  // Below the deck it does not count.
  ItemSetPosition(u, PackPoint(300, 300));
  u->Altitude = 10;
  GridItemChanged(u);
  UpdatePlatformHeight(u, F(u));
  EXPECT_EQ(F(u)->platformHeight, 0);
}

TEST_F(FlightTest, AltitudeStepClimbsSinksAndStopsAtTheTarget) {
  Item* u = Flyer(kItemTypeBalloon, 300, 300);
  F(u)->control.targetAltitude = 60;
  FlyerAltitudeStep(u, F(u));
  EXPECT_EQ(u->VerticalSpeed, 50.0f);
  F(u)->control.targetAltitude = 10;
  FlyerAltitudeStep(u, F(u));
  EXPECT_EQ(u->VerticalSpeed, -50.0f);
  u->Health = -1;
  FlyerAltitudeStep(u, F(u));
  EXPECT_EQ(u->VerticalSpeed, -500.0f);
  u->Health = 100;
  u->Altitude = 10;
  GridItemChanged(u);
  u->VerticalSpeed = -50;
  FlyerAltitudeStep(u, F(u));
  EXPECT_EQ(u->VerticalSpeed, 0.0f);
  EXPECT_EQ(u->Altitude, 10);
  u->Health = 0;
  u->VerticalSpeed = 5;
  F(u)->control.targetAltitude = 90;
  FlyerAltitudeStep(u, F(u));
  EXPECT_EQ(u->VerticalSpeed, 5.0f);
}

TEST(PosCross, TellsTheSideOfAPoint) {
  const uint32_t p = PackPoint(0, 0), q = PackPoint(0, 100);
  EXPECT_LT(PosCross(p, q, PackPoint(-40, 50)), 0);
  EXPECT_GT(PosCross(p, q, PackPoint(40, 50)), 0);
  EXPECT_EQ(PosCross(p, q, PackPoint(3, 50)), 0);  // within a quarter-pixel step
}

}  // namespace
