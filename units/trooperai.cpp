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
#include "units/orders.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperseams.h"
#include "units/unitdefs.h"
#include "units/unitseams.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/path.h"
#include "world/position.h"

namespace {

uint32_t Clock() { return GameInfo.GameClockMs; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
int Dist(uint32_t a, uint32_t b) { return PointDistance(a, b); }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }

void Face(TrooperCommand* c, uint8_t direction) { c->DesiredFacing = c->DesiredFacing2 = direction; }

bool Usable(const Item* target) {
  if (!target || (target->Flags & (kItemUndeployed | kItemInvisible)) || target->Health == 0) return false;
  if (target->Type == kItemTypeObject && target->Health < 0) return false;
  return target->Type != kItemTypeWeapon;
}

void Engage(Unit* u, AiContext* c) {
  u->AttackTargetUid = c->Found->Uid;
  c->AttackTarget = c->Found;
  c->AttackDistance = c->FoundDistance;
  c->AttackDirection = c->FoundDirection;
}

// The order target's point, else the destination, else where it stands.
uint32_t Reference(Unit* u, AiContext* c, int* distance) {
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

void MoveTo(Unit* u, TrooperCommand* cmd, AiContext* c, uint32_t point) {
  u->MoveGoal = point;
  AiMoveToGoal(u, cmd, c);
}

// The common end of the fighting steps: aim, fire, run with a flamer.
void FireStep(Item* t, TrooperCommand* cmd, AiContext* c) {
  AiAimAndFire(AsUnit(t), cmd, c);
  if (c->WeaponType == 3 && c->AttackTarget && c->AttackDistance > 0 && c->AttackDistance < c->BandHigh &&
      cmd->Action == 2)
    cmd->Action = 3;
  if (cmd->FireRequest) {
    cmd->FireNow = 1;
    AsTrooper(t)->FiringStance = 1;
  }
}

}  // namespace

int IsIndirectFireWeapon(int w) {
  switch (w) {
    case 5: case 24: case 25: case 30: case 39: case 40: case 50: case 52: case 56: case 57: case 59:
    case 60: case 61: case 62: case 63: case 64: case 65: case 67: case 69: case 70:
      return 1;
    default:
      return 0;
  }
}

int AiMovementAction(Item* unit, int actionClass) {
  if (TrooperTypeOf(unit) == kTrooperZombie) return 3;
  if (actionClass == 1) return 8;
  if (actionClass == 2) return 9;
  const Unit* u = AsUnit(unit);
  return u && u->MovePace ? 3 : 2;
}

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
  std::memset(c, 0, sizeof *c);
  Item* self = &u->item;
  bool searched = false;
  if (Clock() >= u->NextSearchTime && u->AiMode != kAiIgnore && (FramesPerSecond >= 15 || GameRand() % 4 == 1)) {
    c->Found = FindTarget(u, &c->FoundDistance, &c->FoundDirection, &c->FoundSeen, &c->FoundPriorityOne, pickupMode);
    searched = true;
  }
  c->ActionClass = GetActionState(self);

  if (u->OrderTargetUid) {
    Item* order = ItemFromUid(u->OrderTargetUid);
    const bool dropped = !order || (order->Flags & kItemInvisible) || order->Health == 0 ||
                         ((order->Flags & kItemUndeployed) &&
                          (IsVehicle(order) || (IsTrooper(order) && !AsTrooper(order)->RideUid)));
    if (dropped) {
      UnitSetTarget(self, nullptr);
    } else {
      c->OrderTarget = order;
      if (UnitIsFriendlyTo(self, order) && TrooperTypeOf(self) != kTrooperM80man) {
        c->OrderPoint = Pos(order);
      } else {
        c->OrderPoint = Pos(order);
        if (searched) u->AttackTargetUid = order->Uid;
      }
      int d = 0;
      uint8_t dir = 0;
      DistanceAndDirection(Pos(self), c->OrderPoint, d, dir);
      c->OrderDistance = d;
      c->OrderDirection = dir;
    }
  }

  if (u->AttackTargetUid) {
    Item* target = ItemFromUid(u->AttackTargetUid);
    const bool drop = !Usable(target) || (target == c->Found && c->FoundPriorityOne) ||
                      (!searched && u->AttackTargetUid == u->IgnoredTargetUid);
    if (drop) {
      u->AttackTargetUid = 0;
    } else {
      c->AttackTarget = target;
      int d = 0;
      uint8_t dir = 0;
      DistanceAndDirection(Pos(self), Pos(target), d, dir);
      c->AttackDistance = d;
      c->AttackDirection = dir;
      const TroopStatsRow* row = TroopStatsFor(u->StatsType, u->StatsDifficulty, u->StatsGrade);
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
    if (c->FoundPriorityOne) {
      u->IgnoredTargetUid = c->Found->Uid;
      c->Found = nullptr;
    } else {
      u->IgnoredTargetUid = 0;
    }
  }
  CheckWeaponReady(u, c);
  c->Random = static_cast<uint8_t>(GameRand());
}

void AiMoveToGoal(Unit* u, TrooperCommand* cmd, AiContext* c) {
  Item* self = &u->item;
  if (!u->MoveGoal) return;
  if (Dist(Pos(self), u->MoveGoal) <= 3) {
    u->Route.RouteReplanTime = 0;
    return;
  }
  if (!TrooperIsM80Active(self) && self->Timer && self->Timer < Clock()) self->Timer = 0;
  UnitRoute& r = u->Route;
  const bool current = u->RouteGoal == u->MoveGoal;
  if (!(current && Clock() < r.RouteReplanTime)) {
    uint32_t goal = u->MoveGoal;
    if (PlanStraightPath(self, &r, &goal)) {
      u->RouteGoal = u->MoveGoal;
      r.RouteReplanTime = Clock() + 500;
    } else if (!(current && r.WaypointIndex < r.WaypointCount)) {
      if (!PlanUnitPath(self, &r, &goal, 50000)) {
        r.Waypoints[0] = Pos(self);
        r.Waypoints[1] = u->MoveGoal;
        r.WaypointCount = 2;
      }
      r.WaypointIndex = 0;
      u->RouteGoal = u->MoveGoal;
      r.RouteReplanTime = Clock() + 500;
    }
  }
  while (r.WaypointIndex < r.WaypointCount && Dist(Pos(self), r.Waypoints[r.WaypointIndex]) < 16) {
    if (r.WaypointIndex + 1 == r.WaypointCount) {
      r.WaypointCount = 0;
      u->RouteGoal = 0;
      break;
    }
    ++r.WaypointIndex;
  }
  const Trooper* t = AsTrooper(self);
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
  int tolerance = IsTrooper(self) ? 16 : IsCreature(self) ? 32 : UnitIsAirborne(self) ? 200 : 8;
  switch (c->WeaponType) {
    case 78: case 80: case 91: case 106: case 116:
      tolerance = 300;
      break;
    default:
      break;
  }
  if (!c->WeaponReady || !c->AttackTarget) return;
  if (c->AttackDistance <= c->MinRange || c->AttackDistance >= c->BandHigh) return;
  const int off = std::abs(DirectionDelta(c->AttackDirection, self->Facing));
  if (c->BandHigh != 4096 && off > tolerance) return;
  cmd->FireRequest = 1;
  cmd->TargetX = c->AttackTarget->X;
  cmd->TargetY = c->AttackTarget->Y;
  cmd->TargetAltitude = c->AttackTarget->Altitude;
  cmd->TargetUid = c->AttackTarget->Uid;
  const bool netZombie = NetworkGame() && TrooperTypeOf(self) == kTrooperZombie;
  const int army = c->AttackTarget->Army;
  if (!netZombie && c->BandHigh != 4096 && army >= 0 && army < 4 &&
      (army == LocalArmy || GetArmyAlliance(army, LocalArmy))) {
    ItemReveal(self);
    self->RevealEnd = Clock() + 2000;
  }
}

void TrooperChoosePose(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  if (!u->HitDirection) return;
  if (TrooperTypeOf(t) == kTrooperZombie) {
    cmd->Action = 43;
  } else if (u->AiMode != kAiStandfire && TrooperTypeIsRegularSoldier(TrooperTypeOf(t))) {
    const TroopStatsRow* row = TroopStatsFor(u->StatsType, u->StatsDifficulty, u->StatsGrade);
    const int p = row ? row->poseChance : 0;
    if (c->Random < p / 2) {
      static const int kPoses[6] = {12, 13, 14, 15, 16, 17};
      const int at = 2 * c->ActionClass + (c->Random >> 7) - 1;
      cmd->Action = kPoses[std::clamp(at, 0, 5)];
    } else if (c->Random < p) {
      cmd->Action = 7;
    }
  }
  if (!c->AttackTarget && Clock() - u->HitTime < 500) Face(cmd, u->HitDirection);
  u->HitDirection = 0;
}

void TrooperKeepRange(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  if (t->Timer > Clock()) {
    if (u->MoveGoal && Dist(Pos(t), u->MoveGoal) > 11) {
      AiMoveToGoal(u, cmd, c);
      return;
    }
    t->Timer = 0;
  }
  if (c->AttackTarget && c->AttackDistance < c->BandLow && ActionAvailable(t, 5)) {
    if (t->Timer == 0) t->Timer = Clock();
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
  if (Clock() - u->LastTurnTime >= 130) Face(cmd, c->AttackDirection);
}

void TrooperActAttackMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  bool engaged = false;
  if (c->Found && c->Found->Type != kItemTypeNotice && (c->FoundSeen || IsIndirectFireWeapon(c->WeaponType))) {
    Engage(u, c);
    engaged = true;
  }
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
    if (!u->ApproachPoint) {
      u->ApproachPoint = Pos(c->AttackTarget);
      MoveTo(u, cmd, c, u->ApproachPoint);
      FireStep(t, cmd, c);
      return;
    }
    if (Dist(Pos(t), u->ApproachPoint) > 12) {
      MoveTo(u, cmd, c, u->ApproachPoint);
      FireStep(t, cmd, c);
      return;
    }
    u->ApproachPoint = 0;
  }
  // Hold.
  TrooperChoosePose(t, cmd, c);
  if (c->AttackTarget) TrooperKeepRange(t, cmd, c);
  if (c->Found && !engaged) {
    if (t->Timer == 0 || Clock() - t->Timer <= 5000) {
      Face(cmd, c->FoundDirection);
    } else {
      t->Timer = Clock();
      const int dir = (c->Found->Facing + GameRand() % 64 - 32) & 0xFF;
      u->ApproachPoint = PackPoint(c->Found->X + static_cast<int>(DirectionDX(dir) * 360),
                                   c->Found->Y + static_cast<int>(DirectionDY(dir) * 360));
    }
  }
  FireStep(t, cmd, c);
}

void TrooperActStandfireMode(Item* t, TrooperCommand* cmd, AiContext* c) {
  Unit* u = AsUnit(t);
  u->ApproachPoint = 0;
  u->PressOn = 0;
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
      MoveTo(u, cmd, c, u->ApproachPoint);
    } else if (t->Timer > Clock() || t->Army == LocalArmy) {
      u->Destination = 0;
      TrooperChoosePose(t, cmd, c);
      return;
    } else {
      const int dir = GameRand() % 255;
      u->ApproachPoint = PackPoint(PointX(u->Destination) + static_cast<int>(DirectionDX(dir) * 16),
                                   PointY(u->Destination) + static_cast<int>(DirectionDY(dir) * 16));
      t->Timer = Clock() + 4000 + GameRand() % 4000;
      MoveTo(u, cmd, c, u->ApproachPoint);
    }
  } else {
    MoveTo(u, cmd, c, u->Destination);
  }
  if (cmd->Action == 2) cmd->Action = 3;
}

void TrooperThink(Item* t, TrooperCommand* cmd) {
  Unit* u = AsUnit(t);
  AiContext c;
  AiAssess(u, &c, 0);
  const int type = TrooperTypeOf(t);
  bool idle = false;
  if (type == kTrooperZombie || type == kTrooperScientist) {
    TrooperChoosePose(t, cmd, &c);
    idle = type == kTrooperZombie && cmd->Action == 43;
  }
  if (!idle) {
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
        // Defence, beacons and wandering hold their ground until their own
        // steps exist.
        TrooperActStandfireMode(t, cmd, &c);
        break;
    }
  }
  u->Region = static_cast<int16_t>(RegionOfTile(t->Tile));
  const int pose = AsTrooper(t)->TrooperPose;
  if (pose == 1) cmd->Action = c.ActionClass == 0 ? 1 : c.ActionClass == 2 ? 9 : 8;
  else if (pose == 2) cmd->Action = c.ActionClass == 0 ? 5 : 4;
  else if (pose == 3) cmd->Action = c.ActionClass == 2 ? 6 : 7;
}
