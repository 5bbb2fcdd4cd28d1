/*
 * Turns what a soldier can see and has been told into one TrooperCommand per think. AiAssess first
 * measures targets, orders, distances and the weapon into an AiContext that lives for that think;
 * one mode step then picks a goal and a stance, and AiMoveToGoal and AiAimAndFire write the
 * command. What must outlast the think is kept in the unit: MoveGoal, ApproachPoint, PressOn, the
 * target uids and the route, plus the item's Timer, which several steps share with different
 * meanings. Movement has to come before fire, because moving clears FireNow.
 */
#include "units/trooperai.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/timer.h"
#include "units/actions.h"
#include "units/copter.h"
#include "units/orders.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/unitdefs.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/path.h"
#include "world/position.h"
#include "world/region.h"

namespace {

uint32_t Clock() { return GameInfo.GameClockMs; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
int Dist(uint32_t a, uint32_t b) { return PointDistance(a, b); }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }

void Face(TrooperCommand* c, uint8_t direction) { c->DesiredFacing = c->DesiredFacing2 = direction; }

// Health 0 rules out any target, but negative health rules out objects alone. Weapons are refused
// here, so a pick-up found by a search cannot stay as the lasting attack target.
bool Usable(const Item* target) {
  if (!target || (target->Flags & (kItemUndeployed | kItemInvisible)) || target->Health == 0) return false;
  if (target->Type == kItemTypeObject && target->Health < 0) return false;
  return target->Type != kItemTypeWeapon;
}

// Needs a non-null Found. The uid carries the choice to later thinks; the context copy lets the
// fire step of this same think shoot without waiting for the next AiAssess.
void Engage(Unit* u, AiContext* c) {
  u->AttackTargetUid = c->Found->Uid;
  c->AttackTarget = c->Found;
  c->AttackDistance = c->FoundDistance;
  c->AttackDirection = c->FoundDirection;
}

// The order target's point, else the destination, else where it stands.
uint32_t Reference(Unit* u, AiContext* c, int* distance) {
  // For a friend the order point is its formation place, not the friend itself, so the distance
  // handed out here is the way left to that place.
  if (c->OrderTarget) {
    *distance = c->OrderDistance;
    return c->OrderPoint;
  }
  if (u->Destination) {
    *distance = c->DestinationDistance;
    return u->Destination;
  }
  *distance = 0;
  return Pos(&u->item);
}

// MoveGoal stays set after the think, and TrooperKeepRange relies on that to finish a move it
// began earlier.
void MoveTo(Unit* u, TrooperCommand* cmd, AiContext* c, uint32_t point) {
  u->MoveGoal = point;
  AiMoveToGoal(u, cmd, c);
}

// Takes the found target as the attack target when it is no notice and is
// seen, or when the weapon fires over what blocks the view.
bool EngageFound(Unit* u, AiContext* c) {
  if (!c->Found || c->Found->Type == kItemTypeNotice || !(c->FoundSeen || IsIndirectFireWeapon(c->WeaponType)))
    return false;
  Engage(u, c);
  return true;
}

// The point at a distance from an origin in a direction.
uint32_t PointToward(int x, int y, int direction, int distance) {
  // Callers pass sums such as a facing plus a jitter of -32 to 31, which can leave 0..255. The
  // mask wraps them: -10 becomes 246.
  return PackPoint(x + static_cast<int>(DirectionDX(direction & 0xFF) * distance),
                   y + static_cast<int>(DirectionDY(direction & 0xFF) * distance));
}

// The common end of the fighting steps: aim, fire, run with a flamer.
void FireStep(Item* t, TrooperCommand* cmd, AiContext* c) {
  AiAimAndFire(AsUnit(t), cmd, c);
  // A flamer that walks (2) with its target inside the band runs (3) instead. An AttackDistance of
  // 0 is left out because it also stands for no target.
  if (c->WeaponType == 3 && c->AttackTarget && c->AttackDistance > 0 && c->AttackDistance < c->BandHigh &&
      cmd->Action == 2)
    cmd->Action = 3;
  // FireRequest comes from AiAimAndFire just above. FireNow is set here, after any movement, since
  // AiMoveToGoal writes 0 to it.
  if (cmd->FireRequest) {
    cmd->FireNow = 1;
    AsTrooper(t)->FiringStance = 1;
  }
}

}  // namespace

// A type listed here may engage a found target without FoundSeen, both in EngageFound and in the
// stand-fire step. A type left out waits for a clear view.
int IsIndirectFireWeapon(int w) {
  switch (w) {
    case 5: case 24: case 25: case 30: case 39: case 40: case 50: case 52: case 56: case 57: case 59:
    case 60: case 61: case 62: case 63: case 64: case 65: case 67: case 69: case 70:
      return 1;
    default:
      return 0;
  }
}

// The action class chooses the way of moving: class 1 gives 8, class 2 gives 9, and otherwise
// MovePace decides between 3 and 2. The zombie test comes first, so a zombie gets 3 in every
// class.
int AiMovementAction(Item* unit, int actionClass) {
  if (TrooperTypeOf(unit) == kTrooperZombie) return 3;
  if (actionClass == 1) return 8;
  if (actionClass == 2) return 9;
  const Unit* u = AsUnit(unit);
  return u && u->MovePace ? 3 : 2;
}

// Must run again whenever the selected slot changes within a think, or the ranges still belong to
// the old weapon. Without a weapon the range fields are not written; after AiAssess they are then
// 0.
void CheckWeaponReady(Unit* u, AiContext* c) {
  c->Weapon = UnitCurrentWeapon(u);
  if (!c->Weapon) {
    c->WeaponType = 0;
    c->WeaponReady = 0;
    return;
  }
  c->WeaponType = WeaponTypeOf(c->Weapon);
  GetWeaponRangeBand(u, c->Weapon, &c->MinRange, &c->BandLow, &c->BandHigh);
  c->WeaponReady = WeaponIsReady(u, c->Weapon);
}

void AiAssess(Unit* u, AiContext* c, int pickupMode) {
  // Zero is the answer for everything not measured below. The steps rely on it: with no
  // destination, DestinationDistance is 0 and passes the tests for having arrived.
  std::memset(c, 0, sizeof *c);
  Item* self = &u->item;
  bool searched = false;
  // Searching is thinned out at low frame rates: below 15 frames a second about one due think in
  // four searches. In ignore mode no search is made at all.
  if (Clock() >= u->NextSearchTime && u->AiMode != kAiIgnore && (FramesPerSecond >= 15 || GameRand() % 4 == 1)) {
    c->Found = FindTarget(u, &c->FoundDistance, &c->FoundDirection, &c->FoundSeen, &c->FoundPriorityOne, pickupMode);
    searched = true;
  }
  c->ActionClass = GetActionState(self);

  if (u->OrderTargetUid) {
    Item* order = ItemFromUid(u->OrderTargetUid);
    // An undeployed trooper remains a valid order while it rides, because the order is then passed
    // on to its vehicle below. An undeployed vehicle, or an undeployed trooper on foot, ends the
    // order.
    const bool dropped = !order || (order->Flags & kItemInvisible) || order->Health == 0 ||
                         ((order->Flags & kItemUndeployed) &&
                          (IsVehicle(order) || (IsTrooper(order) && !AsTrooper(order)->RideUid)));
    if (dropped) {
      UnitSetTarget(self, nullptr);
    } else {
      int d = 0;
      uint8_t dir = 0;
      if (UnitIsFriendlyTo(self, order) && TrooperTypeOf(self) != kTrooperM80man) {
        // A friend riding a vehicle is followed by following the vehicle.
        if (const Trooper* rider = AsTrooper(order); rider && rider->RideUid)
          if (Item* ride = ItemFromUid(rider->RideUid)) {
            UnitSetTarget(self, ride);
            order = ride;
          }
        c->OrderPoint = Pos(order);
        // The point may be moved to the place for this formation slot, so the distance is taken
        // afterwards, from the trooper's own position. In the hostile branch it is measured from
        // the muzzle, as for a shot.
        GetAttackPosition(self, order, &c->OrderPoint, u->FormationSlot);
        DistanceAndDirection(Pos(self), c->OrderPoint, d, dir);
      } else {
        c->OrderPoint = Pos(order);
        // This must stand before the attack target block, which then checks and measures the order
        // like any other target in the same think.
        if (searched && CanEngageTarget(u, order, nullptr, nullptr, nullptr)) u->AttackTargetUid = order->Uid;
        UnitMeasureFromMuzzle(u, c->OrderPoint, &d, &dir);
      }
      c->OrderTarget = order;
      c->OrderDistance = d;
      c->OrderDirection = dir;
    }
  }

  if (u->AttackTargetUid) {
    Item* target = ItemFromUid(u->AttackTargetUid);
    // Without a search this think, the target is dropped only if it is unusable or the ignored
    // one; after a search it must also pass CanEngageTarget. Found is compared here before the end
    // of the method clears a priority-one find.
    const bool drop = !Usable(target) || (target == c->Found && c->FoundPriorityOne) ||
                      (!searched && u->AttackTargetUid == u->IgnoredTargetUid) ||
                      (searched && !CanEngageTarget(u, target, nullptr, nullptr, nullptr));
    if (drop) {
      u->AttackTargetUid = 0;
    } else {
      c->AttackTarget = target;
      int d = 0;
      uint8_t dir = 0;
      UnitMeasureFromMuzzle(u, ItemCentre(target), &d, &dir);
      c->AttackDistance = d;
      c->AttackDirection = dir;
      const TroopStatsRow* row = TroopStatsFor(u->StatsType, u->StatsDifficulty, u->StatsGrade);
      // Beyond twice the row's range the uid is forgotten for later thinks, while the context
      // keeps the target for this one. With a range of 400, a target at 800 stays and one at 801
      // is let go.
      if (row && d > 2 * row->range) u->AttackTargetUid = 0;
      else if (u->AttackTargetUid == u->IgnoredTargetUid) u->IgnoredTargetUid = 0;
    }
  }

  if (Trooper* t = AsTrooper(self); t && t->BoardUid) {
    c->BoardVehicle = ItemFromUid(t->BoardUid);
    if (c->BoardVehicle) c->BoardDistance = Dist(Pos(self), Pos(c->BoardVehicle));
    else t->BoardUid = 0;
  }
  if (u->Destination) c->DestinationDistance = Dist(Pos(self), u->Destination);
  if (u->PickupPoint) c->PickupDistance = Dist(Pos(self), u->PickupPoint);
  if (c->Found) {
    // A priority-one find is remembered as ignored and hidden from the steps, so none of them
    // engages it. Any other find clears that memory.
    if (c->FoundPriorityOne) {
      u->IgnoredTargetUid = c->Found->Uid;
      c->Found = nullptr;
    } else {
      u->IgnoredTargetUid = 0;
    }
  }
  CheckWeaponReady(u, c);
  // One roll of 0..255 serves the whole think. TrooperChoosePose and TrooperKeepRange both compare
  // against it, so their chances are not independent.
  c->Random = static_cast<uint8_t>(GameRand());
}

namespace {

// The fallback when no path is known: a straight line whatever lies between. The first waypoint is
// where the unit stands, so AiMoveToGoal steps past it at once. A new plan may be tried after 500
// ms.
void TwoPointRoute(Unit* u, uint32_t goal) {
  UnitRoute& r = u->Route;
  r.Waypoints[0] = Pos(&u->item);
  r.Waypoints[1] = goal;
  r.Waypoints[2] = 0;
  r.WaypointCount = 2;
  r.WaypointIndex = 0;
  u->RouteGoal = goal;
  r.RouteReplanTime = Clock() + 500;
}

// A route toward the goal: across the region links when the goal lies in
// another region (one region at a time), else a tile path.
void PlanRoute(Unit* u) {
  Item* self = &u->item;
  UnitRoute& r = u->Route;
  const int from = RegionOfTile(self->Tile);
  const int to = RegionOfTile(PosToTileIndex(u->MoveGoal));
  // Region numbers of 0 or less cannot be looked up in the region links, so the unit heads
  // straight for the goal.
  if (from <= 0 || to <= 0) {
    TwoPointRoute(u, u->MoveGoal);
    return;
  }
  uint32_t goal = u->MoveGoal;
  if (from != to) {
    // A new link is chosen when either end of the region pair changes or the route was used up.
    // Going from region 3 to 7 by way of 5, the goal is first the link from 3 into 5; once the
    // unit stands in 5, RouteRegion no longer matches and the next link is looked up.
    if (u->GoalRegion != to || u->RouteRegion != from || !u->RouteGoal) {
      u->GoalRegion = static_cast<int16_t>(to);
      u->RouteRegion = static_cast<int16_t>(from);
      const int next = RegionRouteNext(from, to);
      // If there is no next region or no valid link, goal remains MoveGoal and the tile planners
      // below get the whole distance.
      const int link = next > 0 ? RegionLinkNearest(from, next, Pos(self)) : -1;
      const RegionEntry* region = RegionAt(from);
      if (link >= 0 && region && static_cast<uint32_t>(link) < region->LinkCount) {
        int x = 0, y = 0;
        TileCentre(region->Links[link].ToTile, &x, &y);
        goal = PackPoint(x, y);
        AdjustGoalTile(self, region->Links[link].ToTile, &goal);
      }
    } else {
      goal = u->RouteGoal;
    }
    // While regions are crossed RouteGoal holds the link and not MoveGoal, so AiMoveToGoal takes
    // the route for outdated and comes here again and again. This return keeps the running route
    // from being planned anew each time.
    if (u->RouteGoal == goal && (r.WaypointIndex < r.WaypointCount || Clock() < r.RouteReplanTime)) return;
  }
  // The planners get a copy they may change. RouteGoal stores the goal that was asked for, so that
  // later comparisons still match.
  uint32_t planned = goal;
  if (PlanStraightPath(self, &r, &planned) || PlanUnitPath(self, &r, &planned, 50000)) {
    r.WaypointIndex = 0;
    u->RouteGoal = goal;
    r.RouteReplanTime = Clock() + 500;
    return;
  }
  TwoPointRoute(u, goal);
}

}  // namespace

// Brings the route up to date, steps past waypoints already reached and turns the next one into a
// facing and an action. With no goal, or within 3 of it, the command is left as it was.
void AiMoveToGoal(Unit* u, TrooperCommand* cmd, AiContext* c) {
  Item* self = &u->item;
  if (!u->MoveGoal) return;
  if (Dist(Pos(self), u->MoveGoal) <= 3) {
    // Clearing the time allows the next goal to be planned without waiting out the 500 ms.
    u->Route.RouteReplanTime = 0;
    return;
  }
  // Several steps read a Timer of 0 as not started, so an expired one is reset here. A burning M80
  // trooper keeps its value.
  if (!TrooperIsM80Active(self) && self->Timer && self->Timer < Clock()) self->Timer = 0;
  UnitRoute& r = u->Route;
  const bool current = u->RouteGoal == u->MoveGoal;
  // A route to the same goal is left alone for 500 ms. After that a straight path is tried first,
  // and the costlier PlanRoute runs only if the goal changed or the waypoints ran out.
  if (!(current && Clock() < r.RouteReplanTime)) {
    uint32_t goal = u->MoveGoal;
    if (PlanStraightPath(self, &r, &goal)) {
      u->RouteGoal = u->MoveGoal;
      r.RouteReplanTime = Clock() + 500;
    } else if (!(current && r.WaypointIndex < r.WaypointCount)) {
      PlanRoute(u);
    }
  }
  while (r.WaypointIndex < r.WaypointCount && Dist(Pos(self), r.Waypoints[r.WaypointIndex]) < 16) {
    // At the last waypoint the route is emptied and RouteGoal cleared. This think then steers
    // straight at MoveGoal, and the next one past the replan time plans afresh.
    if (r.WaypointIndex + 1 == r.WaypointCount) {
      r.WaypointCount = 0;
      u->RouteGoal = 0;
      break;
    }
    ++r.WaypointIndex;
  }
  const Trooper* t = AsTrooper(self);
  // A trooper with a chosen pose stays put. The route above is still kept current, but no walking
  // action is written.
  if (t && t->TrooperPose) return;
  const uint32_t next = r.WaypointIndex < r.WaypointCount ? r.Waypoints[r.WaypointIndex] : u->MoveGoal;
  const uint8_t dir = DirectionBetween(Pos(self), next);
  Face(cmd, dir);
  u->AimFacing = dir;
  cmd->Action = AiMovementAction(self, c->ActionClass);
  cmd->FireNow = 0;
}

void AiAimAndFire(Unit* u, TrooperCommand* cmd, AiContext* c) {
  Item* self = &u->item;
  // How far the aim may be off, in 256ths of a turn: 16 for a trooper is 22.5 degrees to either
  // side. The weapon types in the switch replace it with a wider value whatever the shooter is.
  int tolerance = IsTrooper(self) ? 16 : IsCreature(self) ? 32 : UnitIsAirborne(self) ? 200 : 8;
  switch (c->WeaponType) {
    case 78: case 80: case 91: case 106: case 116:
      tolerance = 300;
      break;
    default:
      break;
  }
  if (!c->WeaponReady || !c->AttackTarget) return;
  // Both limits are excluded: a target exactly at MinRange or at BandHigh is not fired on.
  if (c->AttackDistance <= c->MinRange || c->AttackDistance >= c->BandHigh) return;
  // The gun's facing decides, not the hull's: a turret fires off its hull's axis.
  const int off = std::abs(DirectionDelta(c->AttackDirection, UnitAimFacing(u)));
  // A weapon whose BandHigh is 4096 fires whatever the facing, and it does not reveal the shooter
  // below either.
  if (c->BandHigh != 4096 && off > tolerance) return;
  cmd->FireRequest = 1;
  cmd->TargetX = c->AttackTarget->X;
  cmd->TargetY = c->AttackTarget->Y;
  cmd->TargetAltitude = c->AttackTarget->Altitude;
  cmd->TargetUid = c->AttackTarget->Uid;
  const bool netZombie = NetworkGame() && TrooperTypeOf(self) == kTrooperZombie;
  const int army = c->AttackTarget->Army;
  // Firing on the local army or one of its allies makes the shooter visible for 2 seconds. Zombies
  // in a network game are left out.
  if (!netZombie && c->BandHigh != 4096 && army >= 0 && army < 4 &&
      (army == LocalArmy || GetArmyAlliance(army, LocalArmy))) {
    ItemReveal(self);
    self->RevealEnd = Clock() + 2000;
  }
}

// Reacts once to each hit: HitDirection is cleared at the end, so a second call in the same think
// returns at once. A direction of 0 counts as no hit.
void TrooperChoosePose(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  if (!u->HitDirection) return;
  if (TrooperTypeOf(t) == kTrooperZombie) {
    cmd->Action = 43;
  } else if (u->AiMode != kAiStandfire && TrooperTypeIsRegularSoldier(TrooperTypeOf(t))) {
    const TroopStatsRow* row = TroopStatsFor(u->StatsType, u->StatsDifficulty, u->StatsGrade);
    const int p = row ? row->poseChance : 0;
    // With a poseChance of 64, rolls 0..31 take a pose from the table, 32..63 give action 7 and
    // the rest change nothing, so each reaction comes about once in eight hits.
    if (c->Random < p / 2) {
      static const int kPoses[6] = {12, 13, 14, 15, 16, 17};
      // Class 0 with a low roll gives -1, which the clamp lifts to 0, action 12. Class 1 with a
      // roll of 20 gives 1, action 13.
      const int at = 2 * c->ActionClass + (c->Random >> 7) - 1;
      cmd->Action = kPoses[std::clamp(at, 0, 5)];
    } else if (c->Random < p) {
      cmd->Action = 7;
    }
  }
  // Turning toward the shot is for a trooper with no target of its own, and only within half a
  // second of the hit.
  if (!c->AttackTarget && Clock() - u->HitTime < 500) Face(cmd, u->HitDirection);
  u->HitDirection = 0;
}

// Timer has two meanings here. Ahead of the clock, it is the end of a move to a better distance;
// behind it, it is the moment the target was first seen to be too near.
void TrooperKeepRange(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  if (t->Timer > Clock()) {
    // A move under way goes on until its time is up or the goal is within 11; then Timer is reset
    // so the wait can start over.
    if (u->MoveGoal && Dist(Pos(t), u->MoveGoal) > 11) {
      AiMoveToGoal(u, cmd, c);
      return;
    }
    t->Timer = 0;
  }
  if (c->AttackTarget && c->AttackDistance < c->BandLow && ActionAvailable(t, 5)) {
    if (t->Timer == 0) t->Timer = Clock();
    // After more than 5 seconds inside BandLow the trooper moves to a point at BandLow from the
    // target, on its own side of it, up to 45 degrees off. The move gets 5 seconds.
    if (Clock() - t->Timer > 5000) {
      const int dir = DirectionBetween(Pos(c->AttackTarget), Pos(t)) + (GameRand() % 64) - 32;
      u->MoveGoal = PackPoint(c->AttackTarget->X + static_cast<int>(DirectionDX(dir & 0xFF) * c->BandLow),
                              c->AttackTarget->Y + static_cast<int>(DirectionDY(dir & 0xFF) * c->BandLow));
      AiMoveToGoal(u, cmd, c);
      t->Timer = Clock() + 5000;
    } else if (c->ActionClass == 0 && c->WeaponType != 3 && c->Random < 16) {
      cmd->Action = (c->Random > 3 || TrooperTypeOf(t) == kTrooperM80man) ? 5 : 7;
    }
  }
  // Turns are held back until 130 ms after the last one.
  if (Clock() - u->LastTurnTime >= 130) Face(cmd, c->AttackDirection);
}

namespace {

// Standing its ground: a pose after a hit, keeping the range to the attack
// target, looking at what was found and, when it stays unseen too long,
// setting out to look for it from another side.
void Hold(Item* t, TrooperCommand* cmd, AiContext* c, bool engaged, int radius) {
  Unit* u = AsUnit(t);
  TrooperChoosePose(t, cmd, c);
  if (c->AttackTarget) TrooperKeepRange(t, cmd, c);
  if (c->Found && !engaged) {
    // A find that cannot be engaged is faced for 5 seconds. Then a point at the given radius on
    // the side the target faces, give or take 45 degrees, becomes the approach point; a later
    // think walks there.
    if (t->Timer == 0 || Clock() - t->Timer <= 5000) {
      Face(cmd, c->FoundDirection);
    } else {
      t->Timer = Clock();
      const int dir = c->Found->Facing + static_cast<int>(GameRand() % 64) - 32;
      u->ApproachPoint = PointToward(c->Found->X, c->Found->Y, dir, radius);
    }
  }
}

// Closing in on the attack target by way of the approach point; false when
// the approach point was reached.
bool Approach(Unit* u, TrooperCommand* cmd, AiContext* c) {
  // The point is the target's place at the time it is set and does not follow the target. It is
  // refreshed after arrival, once a later think finds it 0. AttackTarget must not be null.
  if (!u->ApproachPoint) {
    u->ApproachPoint = Pos(c->AttackTarget);
    MoveTo(u, cmd, c, u->ApproachPoint);
    return true;
  }
  if (Dist(Pos(&u->item), u->ApproachPoint) > 12) {
    MoveTo(u, cmd, c, u->ApproachPoint);
    return true;
  }
  u->ApproachPoint = 0;
  return false;
}

}  // namespace

// Without a target the trooper goes to its approach point, or else to the reference point. With
// PressOn it heads for the reference point first and shoots on the way. Otherwise it closes in on
// a target at or beyond BandLow, unless its order target is already that near. When no walk is due
// it holds.
void TrooperActAttackMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  const bool engaged = EngageFound(u, c);
  int refDistance = 0;
  const uint32_t ref = Reference(u, c, &refDistance);
  if (!c->AttackTarget) {
    u->PressOn = 0;
    if (!u->ApproachPoint) {
      if (refDistance > 12) {
        MoveTo(u, cmd, c, ref);
        FireStep(t, cmd, c);
        return;
      }
    } else if (Dist(Pos(t), u->ApproachPoint) > 12) {
      MoveTo(u, cmd, c, u->ApproachPoint);
      FireStep(t, cmd, c);
      return;
    } else {
      u->ApproachPoint = 0;
    }
  } else if (u->PressOn) {
    if (refDistance > 12) {
      MoveTo(u, cmd, c, ref);
      FireStep(t, cmd, c);
      return;
    }
    u->PressOn = 0;
  } else if (!(c->OrderTarget && c->OrderDistance < c->BandLow) && c->AttackDistance >= c->BandLow) {
    if (Approach(u, cmd, c)) {
      FireStep(t, cmd, c);
      return;
    }
  }
  Hold(t, cmd, c, engaged, 360);
  FireStep(t, cmd, c);
}

void TrooperActStandfireMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  // This mode does not chase, so a search or advance left over from another mode is cancelled.
  u->ApproachPoint = 0;
  u->PressOn = 0;
  // Unlike EngageFound this also demands a distance below BandLow, since the trooper will not walk
  // up to the target.
  const bool allowed = c->Found && c->Found->Type != kItemTypeNotice && c->FoundDistance < c->BandLow &&
                       (c->FoundSeen || IsIndirectFireWeapon(c->WeaponType));
  if (!u->Destination || c->DestinationDistance < 13) {
    if (allowed) {
      Engage(u, c);
    } else if (c->Found && Clock() - u->LastTurnTime >= 130 && c->ActionClass == 0) {
      Face(cmd, c->FoundDirection);
    }
  } else {
    Item* candidate = allowed ? c->Found : c->AttackTarget;
    // On the way to a destination, a target farther than BandLow from that destination is given
    // up, together with any order, unless it is itself attacking this army. A nearer or
    // threatening one stops the walk for a fight.
    const bool far = candidate && Dist(Pos(candidate), u->Destination) > c->BandLow;
    Unit* cu = AsUnit(candidate);
    Item* theirs = cu ? ItemFromUid(cu->AttackTargetUid) : nullptr;
    const bool threat = theirs && theirs->Army == t->Army;
    if (!candidate || (far && !threat)) {
      MoveTo(u, cmd, c, u->Destination);
      UnitSetTarget(t, nullptr);
      u->AttackTargetUid = 0;
      c->AttackTarget = nullptr;
    } else if (allowed) {
      Engage(u, c);
    }
  }
  TrooperChoosePose(t, cmd, c);
  if (c->AttackTarget && Clock() - u->LastTurnTime >= 130) Face(cmd, c->AttackDirection);
  FireStep(t, cmd, c);
}

void TrooperActIgnoreMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  // With no destination the present spot becomes one, so the test below counts as arrived and the
  // idle behaviour starts.
  if (!u->Destination) {
    u->Destination = Pos(t);
    c->DestinationDistance = 0;
  }
  if (c->DestinationDistance < 13) {
    if (u->ApproachPoint) {
      if (Dist(Pos(t), u->ApproachPoint) < 13 || (t->Timer && t->Timer < Clock())) {
        u->ApproachPoint = 0;
        return;
      }
      // The local army's troopers simply stand. Others stand until Timer runs out, then wander.
      // Clearing Destination makes the next think start from wherever the trooper is by then.
      MoveTo(u, cmd, c, u->ApproachPoint);
    } else if (t->Timer > Clock() || t->Army == LocalArmy) {
      u->Destination = 0;
      TrooperChoosePose(t, cmd, c);
      return;
    } else {
      const int dir = GameRand() % 255;
      u->ApproachPoint = PackPoint(PointX(u->Destination) + static_cast<int>(DirectionDX(dir) * 16),
                                   PointY(u->Destination) + static_cast<int>(DirectionDY(dir) * 16));
      // The stroll of 16 may take 4000 to 7999 ms. If it ends early, the rest of that time is
      // spent standing.
      t->Timer = Clock() + 4000 + GameRand() % 4000;
      MoveTo(u, cmd, c, u->ApproachPoint);
    }
  } else {
    MoveTo(u, cmd, c, u->Destination);
  }
  // In this mode walking becomes running, and there is no fire step on any path.
  if (cmd->Action == 2) cmd->Action = 3;
}

void TrooperActOtherModes(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  int radius = u->AiMode == kAiBeacon ? 16 : 360;
  const bool engaged = EngageFound(u, c);
  int refDistance = 0;
  const uint32_t ref = Reference(u, c, &refDistance);
  // A beacon order uses a radius of 16 so the trooper really goes there. On arrival it turns into
  // a defender with the wider radius of 360, still within this think.
  if (u->AiMode == kAiBeacon && refDistance <= radius) {
    u->AiMode = kAiDefend;
    radius = 360;
    BeaconCheckDone(t);
  }
  bool walked = false;
  auto walk = [&](uint32_t point) {
    MoveTo(u, cmd, c, point);
    walked = true;
  };
  bool hold = false;
  if (!c->AttackTarget) {
    u->PressOn = 0;
    // The radius is a leash: away from the reference point by more than this, the trooper drops
    // its search and goes back.
    if (refDistance > radius) {
      u->ApproachPoint = 0;
      walk(ref);
    } else if (u->ApproachPoint) {
      if (Dist(Pos(t), u->ApproachPoint) < 13 || (t->Timer && t->Timer < Clock())) {
        u->ApproachPoint = 0;
        hold = true;
      } else {
        walk(u->ApproachPoint);
      }
    } else if (u->HitDirection) {
      // Look for whoever fired from where the shot came.
      u->ApproachPoint = PointToward(t->X, t->Y, u->HitDirection, 120);
      t->Timer = Clock();
      walk(u->ApproachPoint);
    } else if (t->Timer == 0 && refDistance > 12) {
      walk(ref);
    } else if (t->Timer > Clock()) {
      hold = true;
    } else {
      // An idle defender strolls to a point 16 from its post, measured from the post and not from
      // itself, so it does not drift away.
      u->ApproachPoint = PointToward(PointX(ref), PointY(ref), static_cast<int>(GameRand() % 255), 16);
      t->Timer = Clock() + 4000 + static_cast<uint32_t>(GameRand() % 4000);
      walk(u->ApproachPoint);
    }
  } else if (!u->PressOn) {
    // With a target the leash still holds: the trooper walks back first, and FireStep lets it
    // shoot while it goes.
    if (refDistance > radius) {
      walk(ref);
    } else if ((c->OrderTarget && c->OrderDistance < c->BandLow) || c->AttackDistance < c->BandLow) {
      u->ApproachPoint = 0;
      hold = true;
    } else if (Approach(u, cmd, c)) {
      walked = true;
    } else {
      hold = true;
    }
  } else if (refDistance < 13) {
    u->PressOn = 0;
    hold = true;
  } else {
    walk(ref);
  }
  if (hold) Hold(t, cmd, c, engaged, radius);
  if (walked && cmd->Action == 2) cmd->Action = 3;
  FireStep(t, cmd, c);
}

namespace {

// For a trooper the current action tells: 2, 3, 8 and 9 are those AiMovementAction gives, and 18
// and 38 count as well. Anything else is judged by its speed.
bool LeaderMoving(const Item* leader) {
  if (const Trooper* t = AsTrooper(leader)) {
    const int a = t->CurrentAction;
    return a == 2 || a == 3 || a == 8 || a == 9 || a == 18 || a == 38;
  }
  return leader->Speed != 0;
}

// Where a follower stands to reach a target at the far end of its band:
// from where it is, the distance beyond the band toward the target.
uint32_t IntoBand(const Item* t, const Item* target, int distance, int bandHigh) {
  // At distance 300 with a band end of 200 the point lies 100 ahead. A band end of 0 gives the
  // target's own place.
  return PointToward(t->X, t->Y, DirectionBetween(Pos(t), Pos(target)), distance - bandHigh);
}

}  // namespace

// Needs a non-null OrderTarget. Keeping up comes first: past 240 from its place the follower only
// rejoins. Nearer than that it helps against the leader's target, and with nothing to fight it
// settles in its place.
void TrooperActFollow(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  EngageFound(u, c);
  u->Destination = 0;
  Item* order = c->OrderTarget;
  bool moved = false, facingTheWay = false;
  auto move = [&](uint32_t point) {
    MoveTo(u, cmd, c, point);
    moved = true;
  };
  if (!IsUnit(order)) {
    const bool near = c->OrderDistance < 9 || (c->AttackTarget && c->OrderDistance <= 240);
    if (!near) move(c->OrderPoint);
  } else if (c->OrderDistance > 240) {
    move(c->OrderPoint);
  } else if (c->AttackTarget) {
    if (c->AttackTarget->Uid == AsUnit(order)->AttackTargetUid) {
      if (c->AttackDistance > c->BandHigh) move(IntoBand(t, c->AttackTarget, c->AttackDistance, c->BandHigh));
    } else if (LeaderMoving(order)) {
      move(c->OrderPoint);
      facingTheWay = true;
    }
  } else {
    Item* leaderTarget = ItemFromUid(AsUnit(order)->AttackTargetUid);
    if (c->Found && c->Found == leaderTarget) {
      if (c->FoundDistance > c->BandHigh) move(IntoBand(t, c->Found, c->FoundDistance, c->BandHigh));
      else u->MoveGoal = IntoBand(t, c->Found, c->FoundDistance, 0);
    } else if (AsUnit(order)->AttackTargetUid) {
      const int d = leaderTarget ? Dist(Pos(t), Pos(leaderTarget)) : 0;
      // The leader's target is left alone when it is a friend or 240 or more beyond the band, so
      // helping does not pull the follower far away.
      const bool hold = !leaderTarget || UnitIsFriendlyTo(t, leaderTarget) || d >= c->BandHigh + 240;
      if (!hold) move(IntoBand(t, leaderTarget, d, c->BandHigh));
    } else {
      const int toLeader = Dist(Pos(t), Pos(order));
      const int toPoint = c->OrderDistance;
      // A place 40 away with the leader 20 away is walked to: 40 is over 32 and over 12. A place
      // 25 away with the leader at 20 is not, unless the leader moves.
      if ((toPoint > toLeader + 12 && toPoint > 12) || (toPoint > 32 && toLeader > 32)) {
        move(c->OrderPoint);
      } else if (!LeaderMoving(order) || toPoint <= 12) {
        // Arrived beside a leader who stopped: stay here.
        u->Destination = c->OrderPoint;
        // Dropping the order hands the next thinks to the AI mode, with this place as the
        // destination to keep.
        UnitSetTarget(t, nullptr);
      } else {
        move(c->OrderPoint);
        facingTheWay = true;
      }
    }
  }
  // AiMoveToGoal writes no action within 3 of the goal. This keeps a follower walking beside a
  // moving leader instead of stopping and starting.
  if (facingTheWay && cmd->Action != 2 && cmd->Action != 3) {
    Face(cmd, DirectionBetween(Pos(t), c->OrderPoint));
    cmd->Action = 2;
  }
  if (moved && u->MoveGoal && Dist(Pos(t), u->MoveGoal) < 13 && cmd->Action == 2) cmd->Action = 3;
  if (u->AiMode == kAiIgnore) return;
  FireStep(t, cmd, c);
}

// Unlisted types rank 0. As TrooperPickBestWeapon wants a strictly higher rank, such a weapon is
// not chosen over slot 0, even when that slot is empty.
int TrooperWeaponRank(int weaponType) {
  switch (weaponType) {
    case 1: case 9: return 1;
    case 2: case 10: return 2;
    case 7: case 21: return 3;
    case 3: return 5;
    case 5: case 8: case 29: return 6;
    case 4: case 30: return 7;
    case 6: return 9;
    default: return 0;
  }
}

// Changes SelectedSlot and maybe the trooper type, so it must run before the weapon's ranges are
// read.
void TrooperPickBestWeapon(Item* t) {
  Unit* u = AsUnit(t);
  if (!u) return;
  int best = 0;
  Item* first = WeaponFromUid(u->SlotUids[0]);
  int bestRank = first ? TrooperWeaponRank(WeaponTypeOf(first)) : 0;
  for (int slot = 1; slot < kTrooperSlots; ++slot) {
    Item* w = WeaponFromUid(u->SlotUids[slot]);
    if (!w) continue;
    const int type = WeaponTypeOf(w);
    // The call with 1 is the question and the call with 0 follows only on a yes. The item is then
    // used and skips the ranking.
    if (type == 23 && SideHealTroopers(t->Army, 1, 0)) {
      SideHealTroopers(t->Army, 0, 0);
      UseInventoryItem(t, slot);
      continue;
    }
    if (type == 41 && SideRepairVehicles(t->Army, 1, 0)) {
      SideRepairVehicles(t->Army, 0, 0);
      UseInventoryItem(t, slot);
      continue;
    }
    const int rank = TrooperWeaponRank(type);
    // On equal rank the lower slot stays selected.
    if (rank > bestRank) {
      best = slot;
      bestRank = rank;
    }
  }
  u->SelectedSlot = best;
  if (Item* w = WeaponFromUid(u->SlotUids[best])) TrooperTypeForWeapon(t, WeaponTypeOf(w));
}

void TrooperActArmedAttackMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  auto engageAny = [&] {
    if (c->Found) Engage(u, c);
  };
  // Distance 0 stands for no attack target. The order of business is then the weapon to pick up,
  // the destination, the order target and last whatever was found.
  if (c->AttackDistance == 0) {
    if (c->PickupDistance >= 9) {
      MoveTo(u, cmd, c, u->PickupPoint);
      engageAny();
    } else if (c->DestinationDistance < 13) {
      u->PickupPoint = 0;
      u->Destination = 0;
      if (Item* order = c->OrderTarget) {
        if (c->OrderDistance > c->BandLow) {
          TrooperPickBestWeapon(t);
          // The new weapon may have another band, and the distance tests that follow must use that
          // one.
          CheckWeaponReady(u, c);
        }
        if (c->AttackTarget) {
          if (c->OrderDistance > c->BandLow) {
            MoveTo(u, cmd, c, Pos(order));
          } else {
            if (IsUnit(order) || (order->Flags & kItemUndeployed)) {
              u->AttackTargetUid = order->Uid;
              c->AttackTarget = order;
              c->AttackDistance = c->OrderDistance;
              c->AttackDirection = c->OrderDirection;
            }
            TrooperChoosePose(t, cmd, c);
            TrooperKeepRange(t, cmd, c);
          }
        } else {
          u->AttackTargetUid = 0;
          MoveTo(u, cmd, c, Pos(order));
          if (c->Found) {
            // The trooper walks to its order but shoots at what it found on the way; with nothing
            // found, the order itself becomes the target.
            Engage(u, c);
          } else {
            u->AttackTargetUid = order->Uid;
            c->AttackTarget = order;
            c->AttackDistance = c->OrderDistance;
            c->AttackDirection = c->OrderDirection;
          }
        }
      } else {
        TrooperChoosePose(t, cmd, c);
        engageAny();
        if (c->AttackTarget) {
          TrooperKeepRange(t, cmd, c);
          // Making the find an order as well lets later thinks pursue it.
          UnitSetTarget(t, c->AttackTarget);
        }
      }
    } else {
      u->PickupPoint = 0;
      MoveTo(u, cmd, c, u->Destination);
      engageAny();
    }
  } else if (c->AttackDistance > c->BandLow) {
    MoveTo(u, cmd, c, Pos(c->AttackTarget));
    // The walk still leads to the old target, while fire goes to the newly found one.
    engageAny();
  } else if (c->AttackDistance < c->MinRange) {
    // Too close for the weapon: back off to the far end of the band.
    const int dir = DirectionBetween(Pos(c->AttackTarget), Pos(t)) + static_cast<int>(GameRand() % 64) - 32;
    MoveTo(u, cmd, c, PointToward(c->AttackTarget->X, c->AttackTarget->Y, dir, c->BandHigh));
  } else {
    TrooperKeepRange(t, cmd, c);
  }
  FireStep(t, cmd, c);
}

namespace {

// What every think does last: note the region and let a chosen pose win.
void ThinkEnd(Item* t, TrooperCommand* cmd, const AiContext& c) {
  // Runs after the mode step because it overwrites Action. A kneeling pose (2) in class 0 gives 5
  // even if the step asked for a run; facing and fire requests are kept.
  AsUnit(t)->Region = static_cast<int16_t>(RegionOfTile(t->Tile));
  const int pose = AsTrooper(t)->TrooperPose;
  if (pose == 1) cmd->Action = c.ActionClass == 0 ? 1 : c.ActionClass == 2 ? 9 : 8;
  else if (pose == 2) cmd->Action = c.ActionClass == 0 ? 5 : 4;
  else if (pose == 3) cmd->Action = c.ActionClass == 2 ? 6 : 7;
}

// Zombies and scientists react to hits first; a zombie that staggers does
// nothing else.
bool PoseFirst(Item* t, TrooperCommand* cmd, AiContext* c) {
  const int type = TrooperTypeOf(t);
  if (type != kTrooperZombie && type != kTrooperScientist) return false;
  // The hit is used up here, so the mode step's own call to TrooperChoosePose does nothing more in
  // this think.
  TrooperChoosePose(t, cmd, c);
  return type == kTrooperZombie && cmd->Action == 43;
}

bool IsFriendlyOrder(Item* t, const AiContext& c) {
  return c.OrderTarget && UnitIsFriendlyTo(t, c.OrderTarget) && TrooperTypeOf(t) != kTrooperM80man;
}

}  // namespace

void TrooperBoard(Item* t, Item* vehicle) {
  if (Copter* copter = AsCopter(vehicle)) CopterBoardUnit(t, copter);
  else VehicleBoard(t, vehicle);
}

void TrooperThink(Item* t, TrooperCommand* cmd) {
  Unit* u = AsUnit(t);
  AiContext c;
  AiAssess(u, &c, 0);
  if (!PoseFirst(t, cmd, &c)) {
    // Within 64 the trooper boards and the think ends there: no mode step runs and neither the
    // command nor Region is touched afterwards.
    if (c.BoardVehicle && c.BoardDistance < 64) {
      TrooperBoard(t, c.BoardVehicle);
      return;
    }
    // An order to follow a friend outranks the AI mode; the modes handle hostile orders and no
    // orders.
    if (IsFriendlyOrder(t, c)) {
      TrooperActFollow(t, cmd, &c);
    } else {
      switch (u->AiMode) {
        case kAiAttack:
          TrooperActAttackMode(t, cmd, &c);
          break;
        case kAiStandfire:
          TrooperActStandfireMode(t, cmd, &c);
          break;
        case kAiIgnore:
          TrooperActIgnoreMode(t, cmd, &c);
          break;
        default:
          TrooperActOtherModes(t, cmd, &c);
          break;
      }
    }
  }
  ThinkEnd(t, cmd, c);
}

void TrooperThinkArmed(Item* t, TrooperCommand* cmd) {
  Unit* u = AsUnit(t);
  AiContext c;
  // Comes before AiAssess so that the search and the ranges go by the weapon now in hand.
  TrooperPickBestWeapon(t);
  AiAssess(u, &c, 1);
  CheckWeaponReady(u, &c);
  if (u->PickupPoint && c.PickupDistance < 9 && TrooperTakePickup(t, ItemFromUid(u->PickupItemUid))) {
    c.PickupDistance = 0;
  }
  if (c.Found && c.Found->Type == kItemTypeWeapon && !(c.Found->Flags & kItemUndeployed)) {
    // Walk to the weapon, to the nearest tile it can be reached from.
    uint32_t point = Pos(c.Found);
    FindNearestOpenTile(c.Found->Tile, &point, t);
    u->PickupPoint = point;
    u->PickupItemUid = c.Found->Uid;
    c.PickupDistance = Dist(Pos(t), point);
    // The pick-up is taken out of Found because EngageFound refuses notices but not weapons, and
    // would make it the attack target.
    c.Found = nullptr;
  }
  if (!PoseFirst(t, cmd, &c)) {
    if (IsFriendlyOrder(t, c)) TrooperActFollow(t, cmd, &c);
    else if (u->AiMode == kAiAttack) TrooperActArmedAttackMode(t, cmd, &c);
    else if (u->AiMode == kAiIgnore) TrooperActIgnoreMode(t, cmd, &c);
    else TrooperActOtherModes(t, cmd, &c);
  }
  AsUnit(t)->Region = static_cast<int16_t>(RegionOfTile(t->Tile));
}

void TrooperThinkM80(Item* t, TrooperCommand* cmd) {
  Trooper* tr = AsTrooper(t);
  Unit* u = &tr->unit;
  AiContext c;
  AiAssess(u, &c, 0);
  // Also true without a destination, since the distance is then 0.
  if (c.DestinationDistance < 13) {
    u->Destination = 0;
    if (!c.OrderTarget || c.OrderDistance > 1024) {
      // Run to a friend: the first one near, else the first of the army.
      Item* pick = nullptr;
      Item* first = nullptr;
      // Returning true goes on to the next member and false stops. The first member is kept as a
      // fallback without a test of distance or deployment, so there is a goal even when nobody is
      // within 1024.
      ArmyForEachListed(t->Army, [&](Item* m) {
        if (m == t) return true;
        if (!first) first = m;
        const bool netZombie = NetworkGame() && TrooperTypeOf(m) == kTrooperZombie;
        if (!(m->Flags & kItemUndeployed) && !netZombie && Dist(Pos(t), Pos(m)) < 1024) {
          pick = m;
          return false;
        }
        return true;
      });
      if (!pick) pick = first;
      if (pick) {
        UnitSetTarget(t, pick);
        // AiAssess has already run, so the new order is entered into the context by hand for the
        // move below.
        c.OrderTarget = pick;
        c.OrderPoint = Pos(pick);
        c.OrderDistance = Dist(Pos(t), c.OrderPoint);
      }
    }
  } else {
    MoveTo(u, cmd, &c, u->Destination);
  }
  const uint32_t burning = Clock() - tr->M80Start;
  // With no destination the end comes after 8 seconds. With one still 12 or more away the trooper
  // may run on for up to 60 seconds.
  if ((burning > 8000 && c.DestinationDistance < 12) || burning > 60000) {
    // M80Army is stored plus one, so 3 names army 2. That side's leader is given as the attacker,
    // or uid 0 when there is none.
    Item* lighter = SideLeader(tr->M80Army - 1);
    TrooperHit(t, 10000, t->Facing, 3, lighter ? lighter->Uid : 0);
  } else {
    if (c.OrderTarget) MoveTo(u, cmd, &c, c.OrderPoint);
    // Set after the move, which writes a walking action of its own: 41 for the first 10 seconds,
    // then 39.
    cmd->Action = burning < 10000 ? 41 : 39;
  }
  // TrooperHit above may have killed the trooper; the region is noted for a living one alone.
  if (t->Health > 0) u->Region = static_cast<int16_t>(RegionOfTile(t->Tile));
}
