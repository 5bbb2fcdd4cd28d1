/*
 * Turns orders into destinations, targets and places around them. OrderSelectedUnits walks the
 * selection, takes a spot for each member from FormationSlotPos, and passes the member on to
 * UnitSetTarget or UnitOrderMoveTo. A follower holds its leader's uid in OrderTargetUid while the
 * leader lists the follower in Followers, and UnitSetTarget changes both sides together.
 * FormationSlots is shared state in which later slots build on earlier ones, so an order must fill
 * it from slot 0 upwards.
 */
#include "units/orders.h"

#include <cstring>

#include "net/comm.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "ui/pointer.h"
#include "units/selection.h"
#include "units/unit.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/map.h"
#include "world/path.h"

FormationSlotState FormationSlots[kFormationSlots];

namespace {

// Angles count 256 to a full turn and are added to the facing of the reference slot, so 128 lies
// opposite to that facing.
struct SlotRule {
  int reference;
  int angle;
  int distance;
};
// Slots 1..8 around the order point.
constexpr SlotRule kSlotTable[9] = {{0, 0, 0},    {0, 128, 80}, {0, 96, 68}, {0, 160, 68}, {0, 32, 68},
                                    {0, 224, 68}, {0, 64, 80},  {0, 192, 80}, {0, 0, 80}};
struct AttackRule {
  int angle;
  int distance;
};
constexpr AttackRule kAttackTable[12] = {{128, 64}, {96, 48},  {-96, 48}, {128, 96}, {32, 96},  {-32, 96},
                                         {64, 64},  {-64, 64}, {0, 128},  {96, 96},  {-96, 96}, {128, 128}};

bool IsNetZombie(const Item* item) {
  return GameInfo.NetworkMode && IsTrooper(item) && TrooperTypeOf(item) == 7;
}

// Friendship as an order sees it: a network zombie counts only another
// zombie as a friend, and nobody else counts a zombie as one.
bool OrderFriendly(const Item* unit, const Item* target) {
  if (IsNetZombie(unit) || IsNetZombie(target)) return IsNetZombie(unit) && IsNetZombie(target);
  return UnitIsFriendlyTo(unit, target) != 0;
}

void RemoveStale(UidList* list) {
  // The index stays put after a removal, because another entry may then stand at it.
  for (int i = 0; i < list->count;)
    if (!ItemFromUid(list->array[i])) UidListRemoveAt(list, i);
    else ++i;
}

void RemoveUid(UidList* list, uint32_t uid) {
  for (int i = 0; i < list->count;)
    if (list->array[i] == uid) UidListRemoveAt(list, i);
    else ++i;
}

uint32_t MoveAlong(uint32_t from, int angle, int distance) {
  const int x = PointX(from) + static_cast<int>(DirectionDX(angle & 255) * distance);
  const int y = PointY(from) + static_cast<int>(DirectionDYScaled(angle & 255) * distance);
  return PackPoint(x, y);
}

// Right and bottom are exclusive: with right at 1000 the largest x is 999. An empty map rectangle
// leaves the point as it is.
uint32_t ClampToMap(uint32_t p) {
  const Rect& r = MapState.MapRect;
  if (r.right <= r.left || r.bottom <= r.top) return p;
  return PackPoint(Clamp(PointX(p), r.left, r.right - 1), Clamp(PointY(p), r.top, r.bottom - 1));
}


}  // namespace

void UnitSetTarget(Item* unitItem, Item* target) {
  Unit* unit = AsUnit(unitItem);
  if (!unit || unitItem == target) return;
  // The attack target survives only when the new target is that same item.
  if (!target || unit->AttackTargetUid != target->Uid) unit->AttackTargetUid = 0;
  if (Unit* previous = UnitFromUid(unit->OrderTargetUid)) {
    RemoveStale(&previous->Followers);
    RemoveUid(&previous->Followers, unitItem->Uid);
  }
  if (!target) {
    unit->FormationSlot = 0;
    unit->OrderTargetUid = 0;
    return;
  }
  unit->OrderTargetUid = target->Uid;
  Unit* leader = AsUnit(target);
  if (leader && OrderFriendly(unitItem, target)) {
    RemoveStale(&leader->Followers);
    RemoveUid(&leader->Followers, target->Uid);
    RemoveUid(&leader->Followers, unitItem->Uid);
    // The count before the append is the new slot, so the first follower gets 0 and the third gets
    // 2. The unit's own old entry is removed beforehand so that it is not counted.
    unit->FormationSlot = leader->Followers.count;
    UidListAppend(&leader->Followers, unitItem->Uid);
  }
}

int UnitOrderMoveTo(Item* unitItem, uint32_t point) {
  Unit* unit = AsUnit(unitItem);
  if (!unit) return 0;
  if (IsVehicle(unitItem)) VehicleClearAvoidTimer(unitItem);
  // An order to the unit's own position stops it. Otherwise a ground unit's goal may be changed by
  // AdjustGoalTile, while a flying unit keeps the exact point.
  if (PointsEqual(point, PackPoint(unitItem->X, unitItem->Y))) {
    unitItem->Speed = 0;
  } else if (!UnitFlies(unitItem)) {
    AdjustGoalTile(unitItem, PosToTileIndex(point), &point);
  }
  UnitSetTarget(unitItem, nullptr);
  unit->Destination = point;
  unit->PressOn = unit->TargetsSeen > 0 ? 1 : 0;
  unit->ApproachPoint = 0;
  unitItem->Timer = 0;
  return IsCreature(unitItem);
}

void GetAttackPosition(Item* unit, Item* target, uint32_t* out, int slot) {
  if (!unit || !target || !out) return;
  uint32_t p = PackPoint(target->X, target->Y);
  const bool facingKind = IsTrooper(target) || IsCopter(target) || IsCreature(target) || IsVehicle(target);
  const int base = facingKind ? target->Facing : 0;
  const bool vehicle = IsVehicle(target);
  int angle, distance;
  if (slot >= 0 && slot < 12) {
    angle = base + kAttackTable[slot].angle;
    distance = kAttackTable[slot].distance;
  } else {
    // Slots past the table go round in sixteenths of a turn, 32 farther out after each full
    // circle. Slot 12 gives the target's facing at 128; slot 27 gives (16 / 16) * 32 + 128 = 160.
    angle = slot * 16 + base - 192;
    distance = ((slot - 11) / 16) * 32 + 128;
  }
  if (vehicle) {
    distance *= 2;
    const int delta = DirectionDelta(target->Facing, angle & 255);
    // Spots in the half the vehicle faces are pushed out and turned aside. Slot 8 has delta 0, so
    // its distance becomes 128 * 2 + 32 = 288 and its angle 61 past the facing.
    if (delta >= -64 && delta <= 64) {
      distance += 32;
      angle += delta < 0 ? -61 : 61;
    }
  }
  if (distance > 0) p = ClampToMap(MoveAlong(p, angle, distance));
  uint32_t open = p;
  if (FindNearestOpenTile(PosToTileIndex(p), &open, slot >= 0 && slot < 12 ? unit : nullptr)) p = open;
  *out = p;
}

void GetTargetAttackPosition(Item* unitItem, Item* target, uint32_t* out) {
  Unit* unit = AsUnit(unitItem);
  if (!unit || !target) return;
  if (IsTrooper(target)) {
    // A trooper inside a vehicle is attacked through the vehicle, so both the order target and the
    // position switch to it.
    if (Item* vehicle = ItemFromUid(TrooperVehicleUid(target)); IsVehicle(vehicle)) {
      target = vehicle;
      unit->OrderTargetUid = vehicle->Uid;
    }
  }
  GetAttackPosition(unitItem, target, out, unit->FormationSlot);
}

// Hands out slots greedily: each slot in turn goes to the nearest follower still marked -1. With
// two followers 40 and 90 away from slot 0, the nearer takes 0 and the other is left for slot 1. A
// follower 10000 or more from the spots tried keeps -1.
void AssignFormationSlots(Item* leaderItem) {
  Unit* leader = AsUnit(leaderItem);
  if (!leader) return;
  UidList& followers = leader->Followers;
  RemoveStale(&followers);
  for (int i = 0; i < followers.count; ++i)
    if (Unit* f = UnitFromUid(followers.array[i])) f->FormationSlot = -1;
  for (int j = 0; j < followers.count; ++j) {
    Unit* best = nullptr;
    int bestDistance = 10000;
    for (int i = 0; i < followers.count; ++i) {
      Unit* f = UnitFromUid(followers.array[i]);
      if (!f || f->FormationSlot != -1) continue;
      uint32_t spot = 0;
      GetAttackPosition(&f->item, leaderItem, &spot, j);
      const int d = OctDistance(PointX(spot) - f->item.X, PointY(spot) - f->item.Y);
      if (d < bestDistance) {
        bestDistance = d;
        best = f;
      }
    }
    if (best) best->FormationSlot = j;
  }
}

void FormationSlotPos(int slot, uint32_t point, Item* unit, uint32_t* out) {
  if (slot < 0 || slot >= kFormationSlots || !unit) return;
  FormationSlotState& state = FormationSlots[slot];
  state.vehicle = IsVehicle(unit) ? 1 : 0;
  if (slot == 0) {
    state.point = point;
    state.facing = DirectionBetween(PackPoint(unit->X, unit->Y), point);
  } else {
    int reference, angle, distance;
    if (slot <= 8) {
      reference = kSlotTable[slot].reference;
      angle = kSlotTable[slot].angle;
      distance = kSlotTable[slot].distance;
    } else {
      int ring;
      if (slot <= 24) {
        // Two slots share each reference: 9 and 10 hang on 1, 23 and 24 on 8. Odd slots turn 16
        // one way and even slots 16 the other, at a distance of 2 * 48 + 32 = 128 in this ring.
        reference = (slot - 9) / 2 + 1;
        ring = 2;
      } else if (slot <= 56) {
        reference = (slot - 25) / 2 + 9;
        ring = 3;
      } else {
        reference = (slot - 57) / 2 + 25;
        ring = 4;
      }
      angle = slot & 1 ? -16 : 16;
      distance = ring * 48 + 32;
    }
    const FormationSlotState& ref = FormationSlots[reference];
    if (ref.vehicle || state.vehicle) distance *= 2;
    // The cast wraps the sum into one turn: facing 8 with angle -16 gives 248.
    state.facing = static_cast<uint8_t>(ref.facing + angle);
    state.point = MoveAlong(ref.point, state.facing, distance);
  }
  if (out) *out = state.point;
}

void OrderSelectedUnits(uint32_t targetUid, uint32_t point) {
  Item* controlled = GameInfo.ControlledUnit;
  Unit* leader = AsUnit(controlled);
  if (!leader || targetUid == controlled->Uid) return;
  const uint32_t now = GameInfo.GameClockMs;
  // The subtraction is unsigned, so an end time still ahead of the clock wraps to a large value
  // and does not count as recent.
  const bool recentArrival = IsTrooper(controlled) && now - leader->TimedAutonomyEnd < 5000;
  Item* target = ItemFromUid(targetUid);
  int count = 0;
  const uint32_t* members = SelectionGet(&count);
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    Unit* member = UnitFromUid(members[i]);
    if (!member) continue;
    Item* m = &member->item;
    if (recentArrival && m != controlled && IsTrooper(m) && member->TimedAutonomyEnd < leader->TimedAutonomyEnd)
      continue;
    uint32_t spot = point;
    // The slot advances only here, so members skipped above leave no gap in the formation.
    FormationSlotPos(slot++, point, m, &spot);
    UnitSetTarget(m, nullptr);
    // Only members in attack mode take a hostile target; the others move to their spot even when a
    // target was given.
    if (target && !SideIsFriendlyTo(LocalArmy, target) && member->AiMode == kAiAttack) {
      UnitSetTarget(m, target);
      UnitSetPlayerControl(member, 0);
    } else {
      UnitOrderMoveTo(m, spot);
    }
    if (IsTrooper(m)) TrooperForgetBoarding(m);
  }
}

void SetControlledUnit(Item* unit) {
  if (unit) {
    GameInfo.ControlledUnit = unit;
    GameInfo.ControlledUnitUid = unit->Uid;
    GameInfo.CameraFocusItem = unit;
    GameInfo.CameraFocusUid = unit->Uid;
  } else {
    // The camera focus is left alone, so the view stays on the item it had.
    GameInfo.ControlledUnit = nullptr;
    GameInfo.ControlledUnitUid = 0;
  }
  GameInfo.PlayerControlState = 0;
  if (GameInfo.PlayerPointerState) {
    GameInfo.PlayerPointerState = 0;
    SetPointerType(0, 1);
  }
  if (unit) GameInfo.CameraFollowState = 0;
}
