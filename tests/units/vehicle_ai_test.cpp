/*
 * Checks how a computer-driven vehicle decides and moves: what it does with orders and targets,
 * when its gun may fire, how it follows a goal, and which weapon data and repair pad it uses. Most
 * tests set fields on one jeep, run a single decision step and read the resulting VehicleControl;
 * one runs whole updates until the jeep arrives. Two larger tests compare the vehicle code with a
 * slower reference calculation over many generated states, so a change to either side shows as a
 * mismatch. Facings run from 0 to 255, with 0 north, 128 south and 192 east.
 */
#include <gtest/gtest.h>

#include <random>

#include "testkit/objects.h"
#include "tests/units/real_vehicle_fixture.h"
#include "world/grid.h"
#include "world/object.h"
#include "world/objdefs.h"
#include "units/trooperai.h"
#include "world/occupancy.h"

namespace {

class VehicleAiTest : public RealVehicleTest {
 protected:
  void SetUp() override {
    RealVehicleTest::SetUp();
    // Type 0 has to be defined here, as Made creates its vehicles from it.
    DefineType(0, Jeep(), 24, 24, true);
  }
  // Hands back null when creation fails, so callers assert on the result before using it. The
  // footprint is taken off because the decision code is called directly here; a test that runs
  // VehicleUpdate has to stamp it again first.
  Vehicle* Made(int x, int y, int army = 0) {
    Vehicle* v = Create(0, x, y, army);
    if (!v) return nullptr;
    v->unit.NextSearchTime = 0xFFFFFFFFu;  // no target search unless asked
    RemoveItemFootprint(&v->unit.item);    // as during its frame
    return v;
  }
};

TEST_F(VehicleAiTest, IgnoreModeAtItsDestinationKeepsTheTurretStill) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  v->unit.AiMode = kAiIgnore;
  // Ten pixels away already counts as arrived, so the destination is cleared and the gun keeps its
  // old heading of 77.
  v->unit.Destination = PackPoint(410, 400);
  v->Control.DesiredGunFacing = 77;
  VehicleThink(v, &v->Control);
  EXPECT_EQ(v->unit.Destination, 0u);
  EXPECT_EQ(v->Control.DesiredGunFacing, 77);
  EXPECT_EQ(v->Control.FireRequest, 0);
  // A hit turns the gun towards where it came from.
  v->unit.HitDirection = 90;
  VehicleThink(v, &v->Control);
  EXPECT_EQ(v->Control.DesiredGunFacing, 90);
  // The hit direction is used up by one decision step, so a single hit turns the gun once.
  EXPECT_EQ(v->unit.HitDirection, 0);
}

TEST_F(VehicleAiTest, TheGunNotTheHullDecidesWhetherItFires) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  Unit* foe = MakeUnit(kItemTypeTrooper, 1, 500, 400);
  AiContext ctx{};
  ctx.AttackTarget = &foe->item;
  ctx.AttackDistance = 100;
  ctx.AttackDirection = 192;  // east
  // The target at distance 100 is well inside the band and the weapon is ready, which leaves the
  // facing as the only thing that can prevent a shot.
  ctx.BandHigh = 300;
  ctx.WeaponReady = 1;
  struct Case {
    uint8_t hull, gun;
    // The target lies at 192. A gun at 192 fires although the hull points north, a gun at 0 does
    // not although the hull is on target, and a gun 4 units off at 196 is still close enough.
    bool fires;
  } cases[] = {{0, 192, true}, {192, 0, false}, {192, 196, true}};
  for (const Case& c : cases) {
    v->unit.item.Facing = c.hull;
    v->unit.AimFacing = c.gun;
    TrooperCommand command{};
    AiAimAndFire(&v->unit, &command, &ctx);
    EXPECT_EQ(command.FireRequest != 0, c.fires) << int{c.hull} << " " << int{c.gun};
  }
}

TEST_F(VehicleAiTest, IgnoreModeDrivesToAFarDestination) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  v->unit.AiMode = kAiIgnore;
  v->unit.Destination = PackPoint(400, 700);
  VehicleThink(v, &v->Control);
  // The order's destination becomes the goal that the driving code steers to.
  EXPECT_EQ(v->unit.MoveGoal, PackPoint(400, 700));
  EXPECT_EQ(v->Control.Action, kVehicleDrive);
  EXPECT_EQ(v->Control.DesiredFacing, 128);  // south
}

TEST_F(VehicleAiTest, AnAiVehicleDrivesToItsDestinationAndStops) {
  Vehicle* v = Made(400, 300);
  ASSERT_NE(v, nullptr);
  // Undoes the removal in Made, since VehicleUpdate expects to find the vehicle stamped between
  // frames.
  StampItemFootprint(&v->unit.item);
  v->unit.AiMode = kAiIgnore;
  v->unit.Destination = PackPoint(560, 700);
  int backwards = 0;
  // 200 frames of 100 ms give 20 seconds for a straight distance of about 431 pixels.
  for (int frame = 0; frame < 200; ++frame) {
    GameInfo.GameClockMs += 100;
    VehicleUpdate(&v->unit.item);
    // Counts the frames spent in reverse, the comparison adding 1 or 0.
    backwards += v->unit.item.Speed < 0;
  }
  EXPECT_EQ(backwards, 0);  // nothing lies behind it on the way
  EXPECT_LE(PointDistance(PackPoint(v->unit.item.X, v->unit.item.Y), PackPoint(560, 700)), 40);
  EXPECT_EQ(v->unit.Destination, 0u);
  EXPECT_EQ(v->unit.item.Speed, 0);
  // The update must leave the vehicle stamped again, or others would plan their way through it.
  EXPECT_TRUE(v->unit.item.State & kStateFootprint);
}

TEST_F(VehicleAiTest, OrderedToAttackATrooperItDrivesOntoIt) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  Unit* foe = MakeUnit(kItemTypeTrooper, 1, 400, 300);
  v->unit.AiMode = kAiAttack;
  v->unit.OrderTargetUid = foe->item.Uid;
  v->unit.AttackTargetUid = foe->item.Uid;
  VehicleThink(v, &v->Control);
  EXPECT_EQ(v->unit.AttackTargetUid, foe->item.Uid);
  // The goal is the trooper's own position, not a point within weapon range, and both hull and gun
  // are sent north towards it.
  EXPECT_EQ(v->unit.MoveGoal, PackPoint(400, 300));
  EXPECT_EQ(v->Control.Action, kVehicleDrive);
  EXPECT_EQ(v->Control.DesiredFacing, 0);
  EXPECT_EQ(v->Control.DesiredGunFacing, 0);
}

TEST_F(VehicleAiTest, AFriendlyOrderTargetIsFollowed) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  Unit* leader = MakeUnit(kItemTypeTrooper, 0, 400, 800);
  // The order target is of the vehicle's own army, so it is followed instead of attacked. At 400
  // pixels it is beyond the 240 at which following starts.
  v->unit.OrderTargetUid = leader->item.Uid;
  v->unit.AiMode = kAiStandfire;
  VehicleThink(v, &v->Control);
  EXPECT_EQ(v->Control.Action, kVehicleDrive);  // more than 240 away
  EXPECT_NE(v->unit.MoveGoal, 0u);
  // A gone order target is forgotten.
  v->unit.OrderTargetUid = 123456;
  VehicleThink(v, &v->Control);
  EXPECT_EQ(v->unit.OrderTargetUid, 0u);
}

TEST_F(VehicleAiTest, WithoutSpeedTheVehicleStopsAndForgetsItsGoal) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  v->TopSpeed = 0;
  v->unit.MoveGoal = PackPoint(600, 600);
  v->Control.Action = kVehicleDrive;
  // With a top speed of 0 the goal could never be reached, so it is dropped rather than kept for
  // later frames.
  VehicleDriveToGoal(v, &v->Control);
  EXPECT_EQ(v->Control.Action, kVehicleStop);
  EXPECT_EQ(v->unit.MoveGoal, 0u);
}

TEST_F(VehicleAiTest, TheRouteFollowerStopsAtItsGoalAndSlowsNearIt) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  const struct {
    // The goals lie 300, 60, 68 and 20 pixels south of the vehicle. At 300 it drives freely, at 68
    // it slows, at 60 it is also flagged as turning, and at 20 it has arrived. The arrival comes
    // last because the check after the loop expects the goal to be cleared.
    int goalY, action, slowing, turning;
  } cases[] = {{700, kVehicleDrive, 0, 0}, {460, kVehicleDrive, 1, 1}, {468, kVehicleDrive, 1, 0},
               {420, kVehicleStop, 0, 0}};
  for (const auto& c : cases) {
    // A fresh control each time, so that flags set by one distance do not carry into the next.
    v->Control = VehicleControl{};
    v->unit.MoveGoal = PackPoint(400, c.goalY);
    VehicleDriveToGoal(v, &v->Control);
    EXPECT_EQ(v->Control.Action, c.action) << c.goalY;
    EXPECT_EQ(v->Control.Slowing, c.slowing) << c.goalY;
    EXPECT_EQ(v->Control.Turning, c.turning) << c.goalY;
  }
  EXPECT_EQ(v->unit.MoveGoal, 0u);
}

TEST_F(VehicleAiTest, AssessmentDropsDeadTargetsAndMeasuresLiveOnes) {
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  Unit* foe = MakeUnit(kItemTypeTrooper, 1, 400, 300);
  v->unit.AttackTargetUid = foe->item.Uid;
  AiContext ctx;
  AiAssessVehicle(&v->unit, &ctx);
  EXPECT_EQ(ctx.AttackTarget, &foe->item);
  // The distance is an approximation, hence the tolerance of 8.
  EXPECT_NEAR(ctx.AttackDistance, 100, 8);
  foe->item.Health = 0;
  AiAssessVehicle(&v->unit, &ctx);
  EXPECT_EQ(ctx.AttackTarget, nullptr);
  // The uid is cleared along with the context, so later frames do not look up the dead target
  // again.
  EXPECT_EQ(v->unit.AttackTargetUid, 0u);
}

}  // namespace

namespace {

// What the weapon half of the assessment gives, read through the weapon
// module's own accessors, each looking the weapon up again.
struct WeaponView {
  Item* weapon;
  int type, minRange, bandLow, bandHigh, ready;
  bool operator==(const WeaponView&) const = default;
};

// The reference answer. The band returned by GetWeaponRangeBand is ignored and only its minimum
// range kept; the band is worked out from the weapon's own range, cut to whole numbers: a range of
// 49 gives 36 and 53. An unarmed creature gets a band up to 1000 and is ready, while other unarmed
// units keep zeros.
WeaponView ThroughAccessors(Unit* u) {
  Item* self = &u->item;
  const int slot = u->SelectedSlot;
  WeaponView v{};
  // Vehicles go through UnitCurrentWeapon, which fixes them to slot 0. Others read the selected
  // slot, bounded here to the sixteen that exist.
  v.weapon = IsVehicle(self) ? UnitCurrentWeapon(u) : slot >= 0 && slot < 16 ? WeaponFromUid(u->SlotUids[slot]) : nullptr;
  if (v.weapon) {
    v.type = WeaponTypeOf(v.weapon);
    int low = 0, high = 0;
    GetWeaponRangeBand(u, v.weapon, &v.minRange, &low, &high);
    const int range = WeaponRangeFrom(v.weapon, self);
    v.bandLow = static_cast<int32_t>(0.75 * range);
    v.bandHigh = static_cast<int32_t>(1.1 * range);
    v.ready = WeaponIsReady(u, v.weapon);
  } else if (IsCreature(self)) {
    v.bandHigh = 1000;
    v.ready = 1;
  }
  return v;
}

WeaponView Assessed(Unit* u) {
  // Zeroed first, so a field the assessment leaves alone compares equal to the reference's zero.
  AiContext ctx{};
  AiAssessVehicleWeapon(u, &ctx);
  return {ctx.Weapon, ctx.WeaponType, ctx.MinRange, ctx.BandLow, ctx.BandHigh, ctx.WeaponReady};
}

TEST_F(VehicleAiTest, WeaponAssessmentReadsWhatTheWeaponAccessorsRead) {
  for (int t = 0; t < kWeaponTypeCount; ++t) {
    // Gives types different numbers, so reading the wrong row shows, and mixes in zero ranges and
    // negative minimum ranges as edge cases.
    WeaponInfo[t].range = t % 7 == 0 ? 0 : 40 + 9 * t;
    WeaponInfo[t].minRange = t % 5 == 0 ? -2 : 3 * t;
    WeaponInfo[t].reload = 50 + t;
  }
  Vehicle* v = Made(400, 400);
  ASSERT_NE(v, nullptr);
  Unit* flyer = MakeUnit(kItemTypeCopter, 0, 300, 300);
  Unit* creature = MakeUnit(kItemTypeCreature, 1, 500, 300);
  Unit* walker = MakeUnit(kItemTypeTrooper, 1, 500, 500);
  // With the ground at 16, the altitudes used below put a unit on the ground, 24 above it and 317
  // above it.
  for (Unit* u : {&v->unit, flyer, creature, walker}) SetTileGroundHeight(u->item.Tile, 16);
  // Unarmed: a creature fights with what it is, anything else not at all.
  for (Unit* u : {creature, walker}) EXPECT_EQ(Assessed(u), ThroughAccessors(u));
  int compared = 0;
  for (int t = 1; t < kWeaponTypeCount; ++t) {
    Item* w = MakeTestWeapon(t, 1, 0, 400, 400, kItemMap | kItemUndeployed);
    if (!w) continue;
    Weapon* record = AsWeapon(w);
    ASSERT_NE(record, nullptr);
    v->unit.SlotUids[0] = w->Uid;
    flyer->SlotUids[3] = w->Uid;
    flyer->SelectedSlot = 3;
    for (int altitude : {16, 40, 333}) {
      for (Unit* u : {&v->unit, flyer}) {
        u->item.Altitude = altitude;
        GridItemChanged(&u->item);
      }
      // The record's own row may differ from its type's: the reach is the
      // record's, the minimum range the type's.
      const WeaponInfoRow* rows[] = {&WeaponInfo[t], &WeaponInfo[(t * 3) % kWeaponTypeCount], nullptr};
      for (const WeaponInfoRow* info : rows) {
        record->info = info;
        // With the clock at 1000, the last shot was 1000, 10 or 100 ms ago, to be judged against
        // reload values from 50 upwards.
        for (uint32_t fired : {0u, 990u, 900u}) {
          record->lastFireTime = fired;
          GameInfo.GameClockMs = 1000;
          for (Unit* u : {&v->unit, flyer}) {
            EXPECT_EQ(Assessed(u), ThroughAccessors(u)) << "type " << t << " altitude " << altitude;
            ++compared;
          }
        }
      }
    }
  }
  // Guards against a loop that skipped its weapons: each one adds 3 * 3 * 3 * 2 = 54 comparisons,
  // so at least 19 must have been made.
  EXPECT_GT(compared, 1000);
}

}  // namespace

namespace {

// The pad a vehicle standing at a point is healed by: the first live repair
// pad of the point's whole chain, as the vehicle's move walked it.
TEST_F(VehicleAiTest, TheRepairPadIsTheFirstOfThePointsChain) {
  const int pad = testkit::AddObjectTemplate(MakeObjId(33, 5, 0), 10, 4);
  const int crate = testkit::AddObjectTemplate(MakeObjId(34, 5, 0), 10, 4);
  ASSERT_GE(pad, 0);
  ASSERT_GE(crate, 0);
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(3333);
  std::vector<Item*> items;
  for (int i = 0; i < 160; ++i) {
    const int x = 100 + static_cast<int>(rng() % 300), y = 100 + static_cast<int>(rng() % 300);
    if (i % 4 == 3) {
      items.push_back(&MakeUnit(kItemTypeTrooper, 0, x, y)->item);
      continue;
    }
    Item* item = Make(kItemTypeObject, x, y, {-40, -40, 40, 40});
    // In every four items there are one crate, two pads and one trooper, so the search has to pass
    // over items that are no pads. About a fifth of the objects are also dead.
    reinterpret_cast<WorldObject*>(item)->object.templateIndex = i % 4 == 0 ? crate : pad;
    item->Health = rng() % 5 == 0 ? 0 : 10;
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -30 : 30;
    items.push_back(item);
  }
  int found = 0, several = 0;
  for (int round = 0; round < 20; ++round) {
    for (Item* item : items) {
      if (rng() % 6 == 0) {
        item->Flags ^= kItemUndeployed;
        GridItemChanged(item);
      }
      if (rng() % 4 == 0) {
        // The old position is stored before X changes, and only then is the item linked anew in
        // the grid.
        item->PrevX = item->X;
        item->PrevY = item->Y;
        item->X = static_cast<int16_t>(100 + rng() % 300);
        GridItemChanged(item);
        WorldGridRelink(item, &MapWorldGrid, 0);
      }
    }
    for (int p = 0; p < 300; ++p) {
      const uint32_t point = PackPoint(80 + static_cast<int>(rng() % 340), 80 + static_cast<int>(rng() % 340));
      Item* first = nullptr;
      int pads = 0;
      for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it; it = it->QueryNext) {
        // Bits 19 to 25 of the object id hold its kind, and 33 is the repair pad given to
        // MakeObjId above.
        if (it->Type != kItemTypeObject || !it->Health || ((ObjectIdOf(it) >> 19) & 0x7F) != 33) continue;
        if (!first) first = it;
        ++pads;
      }
      // Compares the item itself, so where pads overlap, finding another live one is not enough.
      ASSERT_EQ(VehicleRepairPadAt(point), first) << "round " << round << " point " << p;
      found += first != nullptr;
      several += pads > 1;
    }
  }
  EXPECT_GT(found, 1000);
  // Of the 6000 points, enough must lie on more than one pad; otherwise the rule that the first
  // one wins would hardly be tested.
  EXPECT_GT(several, 300);
}

}  // namespace
