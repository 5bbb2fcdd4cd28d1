// The AI of ground vehicles and boats: what the vehicle knows, the
// behaviour its order and AI mode choose, and its route follower.
#include <cstring>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/timer.h"
#include "units/orders.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/map.h"
#include "world/path.h"
#include "world/region.h"

namespace {
// A vehicle exactly 32 away counts as arrived in both tests: DriveToDestination drives only beyond
// it, and VehicleDriveToGoal stops at or within it.
constexpr int kArrived = 32;
constexpr uint32_t kAimTurnMs = 130;

uint32_t Clock() { return GameInfo.GameClockMs; }
uint32_t At(const Item* item) { return PackPoint(item->X, item->Y); }

bool Usable(const Item* item) {
  return item && !(item->Flags & (kItemUndeployed | kItemInvisible)) && item->Health > 0;
}

void Measure(const Item* from, uint32_t to, int32_t* distance, uint8_t* direction) {
  int d = 0;
  uint8_t dir = 0;
  DistanceAndDirection(At(from), to, d, dir);
  *distance = d;
  *direction = dir;
}

void Aim(VehicleControl* c, uint8_t direction) { c->DesiredGunFacing = direction; }

void DriveTo(Vehicle* v, VehicleControl* c, uint32_t point) {
  v->unit.MoveGoal = point;
  VehicleDriveToGoal(v, c);
}

// Beyond 32 of the destination the vehicle drives there (true); else the
// destination is reached and forgotten.
bool DriveToDestination(Vehicle* v, VehicleControl* c, const AiContext* ctx) {
  if (v->unit.Destination && ctx->DestinationDistance > kArrived) {
    DriveTo(v, c, v->unit.Destination);
    return true;
  }
  v->unit.Destination = 0;
  return false;
}

// Found is null until the next search is due, and then the current target stays. Writing both the
// unit and the context lets the later aiming and firing steps of the same frame use the new
// target.
void EngageFound(Unit* u, AiContext* ctx) {
  if (!ctx->Found) return;
  u->AttackTargetUid = ctx->Found->Uid;
  ctx->AttackTarget = ctx->Found;
  ctx->AttackDistance = ctx->FoundDistance;
  ctx->AttackDirection = ctx->FoundDirection;
}

// A hit turns the gun only while nothing is being attacked. The direction is cleared either way,
// so an old hit cannot pull the gun round later.
void AimAtHit(Unit* u, VehicleControl* c, const AiContext* ctx) {
  if (u->HitDirection && !ctx->AttackTarget) Aim(c, u->HitDirection);
  u->HitDirection = 0;
}

void AimAtAttackTarget(Unit* u, VehicleControl* c, const AiContext* ctx) {
  if (ctx->AttackTarget && Clock() - u->LastTurnTime >= kAimTurnMs) Aim(c, ctx->AttackDirection);
}

// The trooper's aim-and-fire decision, written into the vehicle's control.
void AimAndFire(Unit* u, VehicleControl* c, AiContext* ctx) {
  TrooperCommand command{};
  AiAimAndFire(u, &command, ctx);
  // Without a request the control stays untouched. A request set here stays until VehicleMove
  // clears it, and while it waits a crewed vehicle does not think again.
  if (!command.FireRequest) return;
  c->FireRequest = 1;
  c->TargetX = command.TargetX;
  c->TargetY = command.TargetY;
  c->TargetAltitude = command.TargetAltitude;
  c->TargetUid = command.TargetUid;
}
}  // namespace

void AiAssessVehicleWeapon(Unit* u, AiContext* ctx) {
  Item* self = &u->item;
  // Cleared first, so a second call after a change of slot leaves nothing of the former weapon
  // behind.
  ctx->WeaponType = ctx->MinRange = ctx->BandLow = ctx->BandHigh = ctx->WeaponReady = 0;
  // Copters, creatures and balloons fight with the weapon in their selected
  // slot, which the unit-wide rule leaves out.
  const int slot = u->SelectedSlot;
  if (IsVehicle(self)) ctx->Weapon = UnitCurrentWeapon(u);
  else ctx->Weapon = slot >= 0 && slot < 16 ? WeaponFromUid(u->SlotUids[slot]) : nullptr;
  if (ctx->Weapon) {
    // The type and minimum range as WeaponTypeOf and GetWeaponRangeBand
    // give them, without the band's own lookups of the same record.
    const int32_t type = WeaponItemType(ctx->Weapon);
    ctx->WeaponType = type < 0 ? 0 : type;
    ctx->MinRange = type >= 0 && type < kWeaponTypeCount ? WeaponInfo[type].minRange : 0;
    const int range = WeaponRangeFrom(ctx->Weapon, self);
    // A range of 400 gives a band from 300 to 440. VehicleActAttackMode stops closing in on its
    // order target once inside BandLow, unless that target is a trooper.
    ctx->BandLow = static_cast<int32_t>(0.75 * range);
    ctx->BandHigh = static_cast<int32_t>(1.1 * range);
    ctx->WeaponReady = WeaponIsReady(u, ctx->Weapon);
  } else if (IsCreature(self)) {
    // A creature without a weapon item still counts as ready, with no minimum range and a reach of
    // 1000.
    ctx->BandHigh = 1000;
    ctx->WeaponReady = 1;
  }
}

void AiAssessVehicle(Unit* u, AiContext* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  Item* self = &u->item;
  if (u->OrderTargetUid) {
    Item* order = ItemFromUid(u->OrderTargetUid);
    if (!order) {
      u->OrderTargetUid = 0;
    } else if (order->Flags & (kItemUndeployed | kItemInvisible)) {
      // A trooper riding in a vehicle is followed through its vehicle.
      Item* ride = IsTrooper(order) ? ItemFromUid(TrooperVehicleUid(order)) : nullptr;
      if (ride && Usable(ride)) {
        order = ride;
        u->OrderTargetUid = ride->Uid;
      } else {
        u->OrderTargetUid = 0;
        order = nullptr;
      }
    }
    if (order && order->Health <= 0) {
      u->AttackTargetUid = 0;
      order = nullptr;
    }
    if (order) {
      ctx->OrderTarget = order;
      // A friend is met at the place for this unit's formation slot, an enemy at its own position.
      // OrderDistance and OrderDirection below refer to that point.
      if (UnitIsFriendlyTo(self, order)) GetAttackPosition(self, order, &ctx->OrderPoint, u->FormationSlot);
      else ctx->OrderPoint = PackPoint(order->X, order->Y);
      Measure(self, ctx->OrderPoint, &ctx->OrderDistance, &ctx->OrderDirection);
    }
  }
  if (u->AttackTargetUid) {
    Item* target = ItemFromUid(u->AttackTargetUid);
    if (!Usable(target)) {
      u->AttackTargetUid = 0;
    } else {
      ctx->AttackTarget = target;
      int d = 0;
      // Measured from the muzzle to the target's centre, as the gun needs it, while the order
      // target is measured from the vehicle's own position.
      UnitMeasureFromMuzzle(u, ItemCentre(target), &d, &ctx->AttackDirection);
      ctx->AttackDistance = d;
    }
  }
  // Before NextSearchTime no search runs and the found fields stay 0, so EngageFound does nothing.
  if (Clock() >= u->NextSearchTime)
    ctx->Found = FindTarget(u, &ctx->FoundDistance, &ctx->FoundDirection, &ctx->FoundSeen, &ctx->FoundPriorityOne, 0);
  if (u->Destination) ctx->DestinationDistance = PointDistance(At(self), u->Destination);
  AiAssessVehicleWeapon(u, ctx);
  ctx->Random = static_cast<uint8_t>(GameRand());
}

void VehicleActOtherModes(Vehicle* v, VehicleControl* c, AiContext* ctx) {
  Unit& u = v->unit;
  // The gun answers a hit only once the vehicle has no destination left; engaging and firing go on
  // during the drive.
  if (!DriveToDestination(v, c, ctx)) AimAtHit(&u, c, ctx);
  EngageFound(&u, ctx);
  AimAtAttackTarget(&u, c, ctx);
  AimAndFire(&u, c, ctx);
}

void VehicleActAttackMode(Vehicle* v, VehicleControl* c, AiContext* ctx) {
  Unit& u = v->unit;
  // Set when the standing destination takes this frame's drive, so that the order target below
  // cannot replace the move goal.
  bool moved = false;
  if (v->unit.Destination && ctx->DestinationDistance > kArrived) {
    DriveTo(v, c, u.Destination);
    EngageFound(&u, ctx);
    moved = true;
  } else {
    u.Destination = 0;
  }
  // The order target is hostile here, since VehicleThink sends friendly ones to VehicleActFollow.
  Item* order = ctx->OrderTarget;
  if (order) {
    const uint32_t there = PackPoint(order->X, order->Y);
    if (!ctx->AttackTarget) {
      if (!moved) DriveTo(v, c, there);
      Aim(c, ctx->OrderDirection);
      EngageFound(&u, ctx);
    } else {
      if (ctx->OrderDistance > ctx->BandLow) {
        if (!moved) DriveTo(v, c, there);
      } else {
        u.HitDirection = 0;
        // Infantry in reach is run down.
        if (IsTrooper(order) && !moved) DriveTo(v, c, there);
      }
      u.AttackTargetUid = order->Uid;
      ctx->AttackTarget = order;
      ctx->AttackDistance = ctx->OrderDistance;
      ctx->AttackDirection = ctx->OrderDirection;
      Aim(c, ctx->OrderDirection);
    }
  } else {
    AimAtHit(&u, c, ctx);
    if (ctx->Found) {
      EngageFound(&u, ctx);
      Aim(c, ctx->FoundDirection);
    }
    if (ctx->AttackTarget) {
      AimAtAttackTarget(&u, c, ctx);
      UnitSetTarget(&u.item, ctx->AttackTarget);
    }
  }
  AimAndFire(&u, c, ctx);
}

void VehicleActFollow(Vehicle* v, VehicleControl* c, AiContext* ctx) {
  Unit& u = v->unit;
  u.Destination = 0;
  const Item* leader = ctx->OrderTarget;
  const bool leaderMoved = leader && (leader->X != leader->PrevX || leader->Y != leader->PrevY);
  // OrderDistance runs to the formation place, not to the leader. Within 240 the vehicle still
  // drives while the leader is moving, so it sets off with the leader instead of waiting for the
  // gap to open.
  if (ctx->OrderDistance > 240 || leaderMoved) {
    DriveTo(v, c, ctx->OrderPoint);
  } else {
    AimAtHit(&u, c, ctx);
    EngageFound(&u, ctx);
    AimAtAttackTarget(&u, c, ctx);
  }
  EngageFound(&u, ctx);
  if (u.AiMode != kAiIgnore) AimAndFire(&u, c, ctx);
}

void VehicleThink(Vehicle* v, VehicleControl* c) {
  Unit& u = v->unit;
  Item* self = &u.item;
  AiContext ctx;
  AiAssessVehicle(&u, &ctx);
  // A friendly order target comes before the AI mode, so even an ignoring vehicle follows it.
  if (ctx.OrderTarget && UnitIsFriendlyTo(self, ctx.OrderTarget)) {
    VehicleActFollow(v, c, &ctx);
  } else if (u.AiMode == kAiAttack) {
    VehicleActAttackMode(v, c, &ctx);
  } else if (u.AiMode == kAiIgnore) {
    // This mode neither takes up found targets nor fires; without a destination it only turns the
    // gun.
    if (!DriveToDestination(v, c, &ctx)) {
      AimAtHit(&u, c, &ctx);
      AimAtAttackTarget(&u, c, &ctx);
    }
  } else {
    VehicleActOtherModes(v, c, &ctx);
  }
  // Stored after acting, so the path budget in VehicleDriveToGoal rests on a region stored
  // earlier, not on this one.
  u.Region = static_cast<int16_t>(RegionOfTile(self->Tile));
}

void VehicleDriveToGoal(Vehicle* v, VehicleControl* c) {
  Unit& u = v->unit;
  Item* self = &u.item;
  if (v->TopSpeed == 0 || VehicleIsImmobile(self)) {
    c->Action = kVehicleStop;
    u.MoveGoal = 0;
    return;
  }
  if (!u.MoveGoal) return;
  uint32_t p = u.MoveGoal;
  UnitRoute& r = u.Route;
  const int here = RegionOfTile(self->Tile);
  const int there = RegionOfTile(PosToTileIndex(p));
  uint32_t straight = p;
  if (PlanStraightPath(self, &r, &straight)) {
    // The route's current point is p itself: were it the starting point, the
    // move would soon find it behind the vehicle and back up to it.
    u.RouteGoal = p;
    r.Waypoints[0] = At(self);
    r.Waypoints[1] = p;
    r.WaypointIndex = 1;
    r.WaypointCount = 2;
  } else {
    if (here > 0 && there > 0 && here != there) {
      u.GoalRegion = static_cast<int16_t>(there);
      const int next = RegionRouteNext(here, there);
      // The link towards the next region becomes the target only for a region other than
      // RouteRegion or a stuck vehicle; otherwise p stays the final goal.
      if (next > 0 && (here != u.RouteRegion || u.StuckCount != 0)) {
        const int slot = RegionLinkSlot(here, next);
        const RegionEntry* entry = RegionAt(here);
        if (slot >= 0 && entry && static_cast<uint32_t>(slot) < entry->LinkCount) {
          int x = 0, y = 0;
          TileCentre(entry->Links[slot].ToTile, &x, &y);
          p = PackPoint(x, y);
        }
      }
    }
    const bool waypointsAhead = r.WaypointIndex < r.WaypointCount;
    // A target that shifts by 48 or less keeps the present route while waypoints remain, which
    // saves a new search each frame for a moving goal.
    if (PointDistance(u.RouteGoal, p) > 48 || !waypointsAhead) {
      u.RouteGoal = p;
      uint32_t goal = p;
      const int budget = u.Region > 0 && there > 0 ? 50000 : 48;
      if (!PlanUnitPath(self, &r, &goal, budget)) {
        // A failed search falls back to driving straight at the point, so the vehicle still moves
        // and the footprint test stops it where it must.
        r.Waypoints[0] = At(self);
        r.Waypoints[1] = p;
        r.WaypointIndex = 1;
        r.WaypointCount = 2;
      } else {
        r.WaypointIndex = 0;
      }
    }
    if (u.RouteGoal == p && r.WaypointIndex < r.WaypointCount) {
      // Waypoints closer than 32 are passed over, but never the last one, so the index stays
      // valid.
      while (r.WaypointIndex + 1 < r.WaypointCount && PointDistance(At(self), r.Waypoints[r.WaypointIndex]) < 32)
        ++r.WaypointIndex;
      p = r.Waypoints[r.WaypointIndex];
    }
  }
  const int distance = PointDistance(At(self), u.MoveGoal);
  if (distance <= kArrived) {
    c->Action = kVehicleStop;
    u.MoveGoal = 0;
    return;
  }
  c->DesiredFacing = DirectionBetween(At(self), p);
  c->Action = kVehicleDrive;
  const uint8_t* marks = MapState.Layers.Marks;
  const bool fixed = marks && self->Tile < MapState.Layers.TileCount && (marks[self->Tile] & kMarkFixedHeading);
  const int toP = PointDistance(At(self), p);
  // Each flag halves the limit in SpeedLimit: with a top speed of 120, a point 70 away allows 60
  // and one 50 away allows 30. Tiles with a fixed heading are not slowed here.
  if (!fixed && toP < 72) {
    c->Slowing = 1;                // close
    if (toP < 64) c->Turning = 1;  // near
  }
}
