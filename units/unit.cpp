/*
 * Answers the questions unit code shares about an item: which kind it is, whether it flies, whose
 * friend it is, and what its common record holds. An Item is checked by Type before it is cast to
 * Unit or to a kind's own record, and null gives 0 or null in the kind and alliance tests. Sides
 * are judged from the army tables, LocalArmy and GameInfo. A record is set up by UnitInitBlock and
 * saved as a block followed by follower uids; loading must keep that order, because the block
 * holds the uid count.
 */
#include "units/unit.h"

#include "units/creature.h"
#include "units/copter.h"

#include <algorithm>
#include <cstring>

#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "units/WeapParse.h"
#include "units/orders.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/map.h"

// Steps in cells, added to the running position in FindClearCellNear rather than to the starting
// point. The order of the entries therefore shapes the path, and the 57 there must match this
// size.
const int8_t CellSearchOffsets[57][2] = {
    {1, 1},   {-1, 0},  {0, -1},  {0, 1},   {1, 0},   {1, -1},  {-1, 1},  {-1, -1}, {1, 1},   {-2, 0},
    {0, -2},  {0, 2},   {2, 0},   {2, -2},  {-2, 2},  {-2, -2}, {2, 2},   {-3, 0},  {0, -3},  {0, 3},
    {3, 0},   {1, -3},  {-3, 3},  {-3, -3}, {3, 3},   {-3, 0},  {0, -3},  {0, 3},   {3, 0},   {3, -3},
    {-3, 3},  {-3, -3}, {3, 3},   {-4, 0},  {0, -4},  {0, 4},   {4, 0},   {4, -4},  {-4, 4},  {-4, -4},
    {4, 4},   {-5, 0},  {0, -5},  {0, 5},   {5, 0},   {5, -5},  {-5, 5},  {-5, -5}, {5, 5},   {-6, 0},
    {0, -6},  {0, 6},   {6, 0},   {6, -6},  {-6, 6},  {-6, -6}, {6, 6}};

namespace {

constexpr int kZombieType = 7;
constexpr int kSpecialType = 9;
// The one character a trooper of type 9 is recognised by.
constexpr const char* kSpecialTrooperName = "heroine";

bool IsType(const Item* item, uint32_t type) { return item && item->Type == type; }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }

// Type 7 stands apart from the armies only in a network game; elsewhere such a trooper is judged
// by its Army like any other.
bool IsNetZombie(const Item* item) {
  return NetworkGame() && IsType(item, kItemTypeTrooper) && TrooperTypeOf(item) == kZombieType;
}

bool ValidArmy(int army) { return army >= 0 && army <= 3; }

}  // namespace

const uint8_t* UnitRemapTable(int32_t remap) {
  if (remap >= 0 && remap < 4) return ArmyRemap[remap];
  if (remap == kRemapGreyRamp) return GreyRampRemap;
  return NeutralRemap;
}

int IsTrooper(const Item* item) { return IsType(item, kItemTypeTrooper); }
int IsVehicle(const Item* item) { return IsType(item, kItemTypeVehicle); }
int IsCopter(const Item* item) { return IsType(item, kItemTypeCopter); }
int IsCreature(const Item* item) { return IsType(item, kItemTypeCreature); }
int IsBalloon(const Item* item) { return IsType(item, kItemTypeBalloon); }
int IsPuck(const Item* item) { return IsType(item, kItemTypePuck); }
int IsAirMine(const Item* item) { return IsType(item, kItemTypeAirmine); }

int TrooperIsHero(const Item* item) { return IsTrooper(item) ? TrooperHeroFlag(item) : 0; }

int TrooperIsSpecialNamed(const Item* item) {
  if (!IsTrooper(item) || TrooperTypeOf(item) != kSpecialType) return 0;
  const NameTableEntry* entry = NameTableAt(item->NameIndex);
  return entry && entry->name && std::strcmp(entry->name, kSpecialTrooperName) == 0;
}

int VehicleHasTurret(const Item* item) { return IsVehicle(item) && item->Parts.count > 1; }

int VehicleIsWatercraft(Item* vehicle) {
  if (!IsVehicle(vehicle)) return 0;
  const int type = UnitSubtype(vehicle);
  return type == 4 || type == 8 || type == 9;
}

int VehicleIsImmobile(const Item* item) {
  if (!IsVehicle(item)) return 0;
  const int type = UnitSubtype(item);
  // Hanging more than 16 above its tile also counts: over ground at 32, altitude 48 can still move
  // and 49 cannot. Types 10 to 16 are immobile at any height.
  return item->Altitude > MapTileGroundHeight(item->Tile) + 16 || (type >= 10 && type <= 16);
}

int UnitIsAirborne(const Item* item) {
  if (!item) return 0;
  switch (item->Type) {
    case kItemTypeCopter:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      return 1;
    case kItemTypeCreature:
      // Subtype 6 is judged by where it is now, so its answer changes as it lands or rises. Other
      // creatures are judged by their climb rate, whatever their altitude.
      if (UnitSubtype(item) == 6) return item->Altitude > MapTileGroundHeight(item->Tile);
      return reinterpret_cast<const Creature*>(item)->flyer.climbRate != 0.0f;
    default:
      return 0;
  }
}

int UnitFlies(const Item* item) {
  if (!item) return 0;
  switch (item->Type) {
    case kItemTypeCopter:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      return 1;
    case kItemTypeCreature:
      return UnitIsAirborne(item);
    default:
      return 0;
  }
}

Unit* UnitFromUid(uint32_t uid) { return uid ? AsUnit(ItemFromUid(uid)) : nullptr; }

Item* UnitCurrentWeapon(Unit* unit) {
  if (!unit) return nullptr;
  if (IsTrooper(&unit->item)) {
    const int slot = unit->SelectedSlot;
    return slot >= 0 && slot < 16 ? WeaponFromUid(unit->SlotUids[slot]) : nullptr;
  }
  if (IsVehicle(&unit->item)) return WeaponFromUid(unit->SlotUids[0]);
  return nullptr;
}

void UnitSetGroup(Unit* unit, int group) {
  if (unit) unit->Group = group;
}
int UnitGetGroup(const Unit* unit) { return unit ? unit->Group : 0; }

void UnitSetPlayerControl(Unit* unit, int on) {
  if (!unit) return;
  unit->PlayerControlled = on ? 1 : 0;
  // A hero handed back by the player returns to its default weapon slot.
  if (!on && TrooperIsHero(&unit->item)) TrooperDefaultSlot(&unit->item);
}

// Slots are counted up per army and the counter is raised before use, so a counter of 0 gives slot
// 1 and 0 keeps meaning no slot. The last one given is 255, the most NetSlot can hold; after that
// units stay at 0. Army 4 is numbered too, unlike in ValidArmy.
void UnitAssignNetSlot(Unit* unit) {
  if (!unit) return;
  unit->NetSlot = 0;
  const int army = unit->item.Army;
  if (!NetworkGame() || army < 0 || army > 4) return;
  int32_t& next = GameInfo.NextNetSlot[army];
  if (next < 0 || next >= 255) return;
  ++next;
  unit->NetSlot = static_cast<uint8_t>(next);
  GameInfo.NetSlotUnits[army][next] = unit->item.Uid;
}

// The order of the tests matters. A network zombie is hostile to any army, and an active disguise
// replaces the real army: a trooper disguised in colour 2 is friendly only to the army whose
// colour is 2, not even to its own if that differs. Only then do army 4 objects and weapons pass
// as friendly and the alliance table decide.
int SideIsFriendlyTo(int army, const Item* b) {
  if (!b) return 0;
  if (IsTrooper(b)) {
    if (IsNetZombie(b)) return 0;
    const Unit* ub = reinterpret_cast<const Unit*>(b);
    if (ub->DisguiseColor != kNoDisguise && ub->Disguised)
      return ValidArmy(army) && GetArmyColor(army) == ub->DisguiseColor;
  }
  if ((b->Type == kItemTypeObject || b->Type == kItemTypeWeapon) && b->Army == 4) return 1;
  return GetArmyAlliance(army, b->Army);
}

// Not symmetric: the disguise of b counts, that of a does not. Zombies are settled first, since
// their Army says nothing about whom they side with.
int UnitIsFriendlyTo(const Item* a, const Item* b) {
  if (!a || !b) return 0;
  if (IsNetZombie(a)) return IsNetZombie(b) ? 1 : 0;
  return SideIsFriendlyTo(a->Army, b);
}

int SidesNotHostile(int a, int b) {
  if (a == 4 || b == 4) return 1;
  return GetArmyAlliance(a, b);
}

// Goes by the real army, so a disguise does not change the answer here as it does in
// SideIsFriendlyTo.
int IsFriendlyToLocalSide(const Item* item) {
  if (!item || IsNetZombie(item)) return 0;
  if (item->Army == 4 || item->Army == LocalArmy) return 1;
  return GetArmyAlliance(item->Army, LocalArmy) ? 1 : 0;
}

Item* SideLeader(int army) {
  if (army == LocalArmy) return ItemFromUid(GameInfo.HeroUid);
  if (!ValidArmy(army) || !ArmyForces[army]) return nullptr;
  const UidList* list = ArmyForces[army];
  // Uids that no longer resolve are passed over but stay in the list, as IsTrooper is 0 for null.
  for (int i = 0; i < list->count; ++i) {
    Item* item = ItemFromUid(list->array[i]);
    if (IsTrooper(item) && TrooperHeroFlag(item)) return item;
  }
  return nullptr;
}

void SideForEachUnit(int army, UnitCallback fn) {
  if (!ValidArmy(army) || !fn) return;
  ArmyForEachListed(army, [&](Item* item) {
    // The lambda returns nothing, so the walk runs to the end of the list. It goes by index, so fn
    // should not add or remove entries of this army's list.
    if (!(item->Flags & kItemUndeployed) && !IsNetZombie(item) && IsUnit(item)) fn(AsUnit(item));
  });
}

// Each offset is repeated run times, and run grows by one after every two offsets, so the strides
// lengthen. Relative to the start, the first cells tested are (0,0), (1,1), (0,1), (0,0) and
// (0,-1). Cells off the map are stepped through but not tested. A result of 0 or more may still be
// a partly blocked cell; only -1 means failure, and out is written either way.
int FindClearCellNear(uint32_t point, uint32_t* out) {
  int x = PointX(point), y = PointY(point);
  const int height = MapTileGroundHeight(PosToTileIndex(point));
  int entry = 0, run = 1, left = 1, entriesAtRun = 0;
  for (int step = 0; step <= kClearCellMaxSteps; ++step) {
    const bool onMap = x >= 0 && y >= 0 && TileInMap(x >> 4, y >> 4);
    if (onMap) {
      const uint32_t p = PackPoint(x, y);
      if (MapTileGroundHeight(PosToTileIndex(p)) == height) {
        const int blocked = TrooperCellBlocked(nullptr, p, p);
        if (blocked < kMoveBlocked) {
          *out = p;
          return blocked;
        }
      }
    }
    x += CellSearchOffsets[entry][0] * 16;
    y += CellSearchOffsets[entry][1] * 16;
    if (--left == 0) {
      entry = (entry + 1) % 57;
      if (++entriesAtRun == 2) {
        entriesAtRun = 0;
        ++run;
      }
      left = run;
    }
  }
  *out = point;
  return -1;
}

int UnitIsAutonomous(const Item* unit) {
  const Unit* u = AsUnit(unit);
  return u && u->AiControlled ? 1 : 0;
}

void UnitSetAutonomous(Item* unit, int flag) {
  if (Unit* u = AsUnit(unit)) u->AiControlled = flag ? 1 : 0;
}

// A mode out of range is ignored, which keeps AiMode within what UnitBlockValid accepts.
void UnitSetAiMode(Item* unit, int mode) {
  if (Unit* u = AsUnit(unit); u && mode >= 0 && mode < kAiModeCount) u->AiMode = mode;
}

uint32_t UnitStartPosition(const Item* unit) {
  const Unit* u = AsUnit(unit);
  return u ? u->HomePoint : (unit ? PackPoint(unit->X, unit->Y) : 0);
}

uint8_t UnitStartFacing(const Item* unit) {
  const Unit* u = AsUnit(unit);
  return u ? u->SpawnFacing : (unit ? unit->Facing : 0);
}

// The amount healed is the medkit definition's damage value, or 0 without a definition. The
// signature fits UnitCallback, so SideForEachUnit can run it over an army.
void MedkitHealCallback(Unit* unit) {
  if (!unit || !IsTrooper(&unit->item)) return;
  const WeaponDef* medkit = FindWeaponDef(kWeaponMedkit);
  ItemHeal(&unit->item, medkit ? medkit->damage : 0, SideLeader(LocalArmy));
}

void VehicleUnloadAll() {
  Item* vehicle = ItemFromUid(GameInfo.ControlledUnitUid);
  if (!IsVehicle(vehicle)) return;
  UidList* passengers = VehiclePassengers(vehicle);
  if (!passengers || passengers->count == 0) return;
  Item* first = ItemFromUid(passengers->array[0]);
  // Passenger 0 stays aboard until last because the others are given it as their target: A, B, C
  // leave as B, C, A. The loop relies on each successful unload shortening the list, and the break
  // stops it when one fails.
  while (passengers->count > 1) {
    Item* second = ItemFromUid(passengers->array[1]);
    UnitSetTarget(second, first);
    if (!VehicleUnloadPassenger(vehicle, 1, nullptr)) break;
  }
  VehicleUnloadPassenger(vehicle, 0, nullptr);
  UidList& followers = AsUnit(vehicle)->Followers;
  // The vehicle's followers are pointed at the same first passenger. After a removal the index
  // stays put, since the next entry has moved into its place.
  for (int i = 0; i < followers.count;) {
    Item* follower = ItemFromUid(followers.array[i]);
    if (!follower) {
      UidListRemoveAt(&followers, i);
      continue;
    }
    UnitSetTarget(follower, first);
    ++i;
  }
}

void UnitResetState(Unit* unit) {
  if (!unit) return;
  // Orders, targets and route go, while HomePoint and SpawnFacing survive. The memset below
  // depends on field order: whatever is declared between RouteGoal and HomePoint is wiped with the
  // route.
  unit->Destination = unit->PickupPoint = unit->ApproachPoint = unit->MoveGoal = 0;
  unit->OrderTargetUid = unit->AttackTargetUid = 0;
  // The route: its goal, replan time and waypoints, up to the home point.
  std::memset(&unit->RouteGoal, 0, offsetof(Unit, HomePoint) - offsetof(Unit, RouteGoal));
  unit->RestFacing = unit->item.Facing;
  unit->NextSearchTime = unit->LastFireTime = 0;
  unit->HitDirection = 0;
  unit->HitTime = 0;
}

void UnitResetAfterLoad(Unit* unit) {
  if (!unit || !GameInfo.FreshStart) return;
  unit->LastTurnTime = unit->HitTime = unit->LastFireTime = 0;
  unit->HitDirection = 0;
  // A random start below 500 keeps units loaded together from all searching at the same moment.
  unit->NextSearchTime = static_cast<uint32_t>(GameRand() % 500);
  UnitSetTarget(&unit->item, nullptr);
  if (IsTrooper(&unit->item) && TrooperTypeOf(&unit->item) == 3 && !TrooperHeroFlag(&unit->item))
    unit->AiMode = kAiIgnore;
}

// The item's Army must be set before this call, as the colours come from it. Followers lies past
// the block, so zeroing does not reach it and it is set up separately. Zero would be a real value
// for DisguiseColor and FormationSlot, hence their explicit none values.
void UnitInitBlock(Unit* unit) {
  std::memset(UnitBlockBytes(unit), 0, kUnitBlockSize);
  UidListInit(&unit->Followers);
  unit->DisguiseColor = kNoDisguise;
  unit->FormationSlot = -1;
  const int army = unit->item.Army;
  unit->Remap = unit->BaseRemap = ValidArmy(army) ? GetArmyColor(army) : kRemapNeutral;
}

// ---------------------------------------------------------------------------
// Saved blocks

int UnitBlockValid(const Unit* u) {
  const int army = u->item.Army;
  if (army < 0 || army > 4) return 0;
  if (u->Remap < 0 || u->Remap >= kRemapCount || u->BaseRemap < 0 || u->BaseRemap >= kRemapCount) return 0;
  if (u->SelectedSlot < 0 || u->SelectedSlot >= 16) return 0;
  // The TroopStats row (type x 4 + difficulty) x 3 + grade stays in 0..312.
  if (u->StatsType < 0 || u->StatsType >= kStatsTypeCount) return 0;
  if (u->StatsDifficulty < 0 || u->StatsDifficulty > 3 || u->StatsGrade > 3) return 0;
  if (u->FormationSlot < -1 || u->FormationSlot > kMaxFormationSlot) return 0;
  if (u->AiMode < 0 || u->AiMode >= kAiModeCount || u->SavedAiMode < 0 || u->SavedAiMode >= kAiModeCount) return 0;
  if (u->Group < 0 || u->Group > kMaxGroup) return 0;
  if (u->DisguiseColor != kNoDisguise && (u->DisguiseColor < 0 || u->DisguiseColor > 3)) return 0;
  // A finished route keeps its index past a count of 0; every reader checks
  // the index against the count, so only the table's size bounds it.
  if (u->Route.WaypointCount > kMaxWaypoints || u->Route.WaypointIndex > kMaxWaypoints) return 0;
  return 1;
}

// Works on a copy so that the live list's capacity and count can be put into the block without
// touching the unit.
int UnitSaveBlock(SaveStream* stream, const Unit* unit) {
  Unit copy;
  std::memcpy(UnitBlockBytes(&copy), UnitBlockBytes(unit), kUnitBlockSize);
  copy.FollowersSaved[0] = unit->Followers.capacity;
  copy.FollowersSaved[1] = unit->Followers.count;
  copy.FollowersSaved[2] = 0;
  return WriteBytes(stream, UnitBlockBytes(&copy), kUnitBlockSize);
}

int UnitLoadBlock(SaveStream* stream, Unit* unit) {
  Unit read;
  // The check needs the header's Army, which is not part of the block. Reading into a scratch
  // record leaves the unit untouched if reading or checking fails.
  read.item = unit->item;
  if (!ReadBytes(stream, UnitBlockBytes(&read), kUnitBlockSize)) return 0;
  if (!UnitBlockValid(&read)) return 0;
  const UidList followers = unit->Followers;
  std::memcpy(UnitBlockBytes(unit), UnitBlockBytes(&read), kUnitBlockSize);
  unit->Followers = followers;
  return 1;
}

int UnitSaveFollowers(SaveStream* stream, const Unit* unit) {
  // The count goes with the block (FollowersSaved); only the uids follow it.
  for (int32_t i = 0; i < unit->Followers.count; ++i)
    if (!WriteU32(stream, unit->Followers.array[i])) return 0;
  return 1;
}

int UnitLoadFollowers(SaveStream* stream, Unit* unit) {
  const uint32_t n = static_cast<uint32_t>(std::max(unit->FollowersSaved[1], 0));
  // The count comes from the file, so it is bounded before anything is allocated: 10 followers
  // need 40 bytes left in the stream. Refusal here keeps the old list; a failure further down
  // leaves it empty.
  if (n > kMaxFollowers || SaveStreamRemaining(stream) < 4u * n) return 0;
  UidListFree(&unit->Followers);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t uid = 0;
    if (!ReadU32(stream, &uid) || !UidListAppend(&unit->Followers, uid)) {
      UidListFree(&unit->Followers);
      return 0;
    }
  }
  return 1;
}



FlyerPart* UnitFlyerPart(Item* unit) {
  if (unit && unit->Type == kItemTypeCopter) return &reinterpret_cast<Copter*>(unit)->flyer;
  return KindFlyerPart(unit);
}

int UnitPlatformHeight(const Item* unit) {
  const FlyerPart* f = UnitFlyerPart(const_cast<Item*>(unit));
  return f ? f->platformHeight : 0;
}
// Needs a top altitude above 0 as well as the flag, so a flyer with no limit gives 0.
int UnitClimbLimitFlag(const Item* unit) {
  const FlyerPart* f = UnitFlyerPart(const_cast<Item*>(unit));
  return f && f->flightHeights && f->topAltitude > 0;
}
int UnitClimbLimit(const Item* unit) {
  const FlyerPart* f = UnitFlyerPart(const_cast<Item*>(unit));
  return f ? f->topAltitude : 0;
}
// Numbers overlap between kinds, so the callers here check the kind before comparing the result.
int32_t UnitSubtype(const Item* unit) {
  if (!unit) return 0;
  switch (unit->Type) {
    case kItemTypeCreature: return reinterpret_cast<const Creature*>(unit)->flyer.subtype;
    case kItemTypeVehicle: return reinterpret_cast<const Vehicle*>(unit)->VehicleType;
    case kItemTypeCopter: return reinterpret_cast<const Copter*>(unit)->flyer.subtype;
    default: return 0;
  }
}

// Narrower than UnitResetState: orders, targets and route are kept.
void UnitClearTransients(Item* item) {
  Unit* u = AsUnit(item);
  if (!u) return;
  u->LastTurnTime = 0;
  u->NextSearchTime = 0;
  u->LastFireTime = 0;
  u->HitTime = 0;
  u->HitDirection = 0;
}

void UnitClearFlightStep(Item* flyer) {
  if (flyer) flyer->VerticalSpeed = 0.0f;
}
