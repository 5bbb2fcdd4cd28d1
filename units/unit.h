#pragma once
// The unit record: the common block of every item kind that acts on its
// own (troopers, vehicles, copters, creatures, balloons, the puck, air
// mines), and the helpers that all unit code shares.
//
// Bytes 208..1519 of the file layout (the block after the item header) are
// saved and carried over as they lie in memory, so their offsets are fixed.
// The followers' array pointer cannot be saved: the list lives in the
// run-time tail after the block, and its place in the block keeps only its
// capacity and count for the files.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "shell/army.h"
#include "world/item.h"
#include "world/path.h"

struct SaveStream;

struct Unit {
  Item item;
  uint32_t AiControlled;
  uint32_t SlotUids[16];
  int32_t SelectedSlot;
  int32_t StatsType;
  int32_t StatsDifficulty;
  uint8_t StatsGrade;
  uint8_t spare289[3];
  int32_t CarriedOver;
  uint8_t NetSlot;
  uint8_t spare297[3];
  int32_t FormationSlot;  // -1 none
  int32_t FollowersSaved[3];  // capacity, count, 0: written from Followers
  uint32_t Destination;
  uint32_t PickupPoint;
  uint32_t ApproachPoint;
  uint32_t MoveGoal;
  uint32_t OrderTargetUid;
  uint32_t PickupItemUid;
  uint32_t AttackTargetUid;
  uint32_t IgnoredTargetUid;
  uint32_t RadarGuardUid;
  uint32_t LastTurnTime;
  uint32_t KindWord356;  // the kinds' own use
  int32_t StuckCount;
  int16_t Region;
  int16_t RouteRegion;
  int16_t GoalRegion;
  int16_t spare370;
  int32_t AiMode;
  int32_t SavedAiMode;
  int32_t PressOn;
  int32_t MovePace;
  int32_t TargetsSeen;
  uint8_t RestFacing;
  uint8_t AimFacing;
  uint8_t spare394[2];
  uint32_t NextSearchTime;
  uint32_t LastFireTime;
  uint8_t HitDirection;
  uint8_t spare405[3];
  uint32_t HitTime;
  int32_t PlayerMovePending;
  int32_t PlayerControlled;
  int32_t OnGround;
  uint8_t spare424[8];
  uint32_t RouteGoal;
  UnitRoute Route;  // RouteReplanTime, Waypoints, WaypointIndex, WaypointCount
  uint32_t HomePoint;
  uint8_t SpawnFacing;
  uint8_t FireSeed;
  uint8_t spare1474[2];
  int32_t Group;  // 1..12, 0 none
  int32_t Frozen;
  uint32_t FrozenSince;
  uint32_t FrozenUntil;
  int32_t TimedAutonomy;
  uint32_t TimedAutonomyEnd;
  // Colour tables by number (UnitRemapTable), which is also their saved form.
  int32_t Remap;
  int32_t BaseRemap;
  int32_t DisguiseColor;  // 0..3, 5 none
  int32_t Disguised;      // game time the colour effect ends, 0 none
  uint32_t spare1516;

  // Run-time tail, never saved as it lies.
  UidList Followers;
};

// Size of the unit record in the file layouts.
constexpr size_t kUnitFileSize = 1520;
constexpr size_t kUnitBlockSize = kUnitFileSize - kItemFileHeaderSize;

#define UNIT_OFFSET(field, off) static_assert(ITEM_RECORD_FILE_OFFSET(Unit, field) == (off), "Unit offset of " #field)
UNIT_OFFSET(AiControlled, 208);
UNIT_OFFSET(SlotUids, 212);
UNIT_OFFSET(SelectedSlot, 276);
UNIT_OFFSET(StatsType, 280);
UNIT_OFFSET(StatsDifficulty, 284);
UNIT_OFFSET(StatsGrade, 288);
UNIT_OFFSET(CarriedOver, 292);
UNIT_OFFSET(NetSlot, 296);
UNIT_OFFSET(FormationSlot, 300);
UNIT_OFFSET(FollowersSaved, 304);
UNIT_OFFSET(Destination, 316);
UNIT_OFFSET(PickupPoint, 320);
UNIT_OFFSET(ApproachPoint, 324);
UNIT_OFFSET(MoveGoal, 328);
UNIT_OFFSET(OrderTargetUid, 332);
UNIT_OFFSET(PickupItemUid, 336);
UNIT_OFFSET(AttackTargetUid, 340);
UNIT_OFFSET(IgnoredTargetUid, 344);
UNIT_OFFSET(RadarGuardUid, 348);
UNIT_OFFSET(LastTurnTime, 352);
UNIT_OFFSET(KindWord356, 356);
UNIT_OFFSET(StuckCount, 360);
UNIT_OFFSET(Region, 364);
UNIT_OFFSET(RouteRegion, 366);
UNIT_OFFSET(GoalRegion, 368);
UNIT_OFFSET(AiMode, 372);
UNIT_OFFSET(SavedAiMode, 376);
UNIT_OFFSET(PressOn, 380);
UNIT_OFFSET(MovePace, 384);
UNIT_OFFSET(TargetsSeen, 388);
UNIT_OFFSET(RestFacing, 392);
UNIT_OFFSET(AimFacing, 393);
UNIT_OFFSET(NextSearchTime, 396);
UNIT_OFFSET(LastFireTime, 400);
UNIT_OFFSET(HitDirection, 404);
UNIT_OFFSET(HitTime, 408);
UNIT_OFFSET(PlayerMovePending, 412);
UNIT_OFFSET(PlayerControlled, 416);
UNIT_OFFSET(OnGround, 420);
UNIT_OFFSET(RouteGoal, 432);
UNIT_OFFSET(Route.RouteReplanTime, 436);
UNIT_OFFSET(Route.Waypoints, 440);
UNIT_OFFSET(Route.WaypointIndex, 1464);
UNIT_OFFSET(Route.WaypointCount, 1466);
UNIT_OFFSET(HomePoint, 1468);
UNIT_OFFSET(SpawnFacing, 1472);
UNIT_OFFSET(FireSeed, 1473);
UNIT_OFFSET(Group, 1476);
UNIT_OFFSET(Frozen, 1480);
UNIT_OFFSET(FrozenSince, 1484);
UNIT_OFFSET(FrozenUntil, 1488);
UNIT_OFFSET(TimedAutonomy, 1492);
UNIT_OFFSET(TimedAutonomyEnd, 1496);
UNIT_OFFSET(Remap, 1500);
UNIT_OFFSET(BaseRemap, 1504);
UNIT_OFFSET(DisguiseColor, 1508);
UNIT_OFFSET(Disguised, 1512);
UNIT_OFFSET(spare1516, 1516);
UNIT_OFFSET(Followers, kUnitFileSize);
#undef UNIT_OFFSET
// A kind's record continues after the tail; its own fields keep their file
// offsets from 1520 on.
static_assert(sizeof(Unit) % 8 == 0);
#define UNIT_RECORD_FILE_OFFSET(Record, field) (offsetof(Record, field) - sizeof(Unit) + kUnitFileSize)

// The unit block as files hold it: from the first field after the header.
inline uint8_t* UnitBlockBytes(Unit* u) { return reinterpret_cast<uint8_t*>(&u->AiControlled); }
inline const uint8_t* UnitBlockBytes(const Unit* u) { return reinterpret_cast<const uint8_t*>(&u->AiControlled); }

// AiMode values.
enum : int32_t {
  kAiAttack = 0,
  kAiDefend = 1,
  kAiBeacon = 2,
  kAiStandfire = 3,
  kAiIgnore = 4,
  kAiWander = 5,
  kAiNone = 6,
};
constexpr int kAiModeCount = 7;
constexpr int32_t kNoDisguise = 5;
constexpr int kMaxGroup = 12;
constexpr int kMaxFormationSlot = 63;
constexpr int kStatsTypeCount = 26;

// Colour tables a unit can be drawn with, by number: the four army colours,
// the neutral table and the grey ramp.
enum : int32_t { kRemapNeutral = 4, kRemapGreyRamp = 5, kRemapCount = 6 };
const uint8_t* UnitRemapTable(int32_t remap);

// Kind predicates; each is 0 for null.
// Inline: the grid's walks ask it of every item they pass.
inline int IsUnit(const Item* item) {
  constexpr uint32_t kUnitTypes = 1u << kItemTypeTrooper | 1u << kItemTypeVehicle | 1u << kItemTypeCopter |
                                  1u << kItemTypeCreature | 1u << kItemTypeBalloon | 1u << kItemTypePuck |
                                  1u << kItemTypeAirmine;
  return item && item->Type < 32 && ((kUnitTypes >> item->Type) & 1u) ? 1 : 0;
}
int IsTrooper(const Item* item);
int IsVehicle(const Item* item);
int IsCopter(const Item* item);
int IsCreature(const Item* item);
int IsBalloon(const Item* item);
int IsPuck(const Item* item);
int IsAirMine(const Item* item);
int TrooperIsHero(const Item* item);
int TrooperIsSpecialNamed(const Item* item);
int VehicleHasTurret(const Item* item);
int VehicleIsWatercraft(Item* vehicle);
int VehicleIsImmobile(const Item* item);
int UnitIsAirborne(const Item* item);
// Copters, balloons, the puck, air mines and airborne creatures: the units
// that move through the air rather than over tiles.
int UnitFlies(const Item* item);

// The unit of an item, or null when it is not one.
inline Unit* AsUnit(Item* item) { return IsUnit(item) ? reinterpret_cast<Unit*>(item) : nullptr; }
inline const Unit* AsUnit(const Item* item) { return IsUnit(item) ? reinterpret_cast<const Unit*>(item) : nullptr; }

Unit* UnitFromUid(uint32_t uid);
// The weapon item in use: a trooper's selected slot, a vehicle's slot 0.
Item* UnitCurrentWeapon(Unit* unit);
void UnitSetGroup(Unit* unit, int group);
int UnitGetGroup(const Unit* unit);
void UnitSetPlayerControl(Unit* unit, int on);
void UnitAssignNetSlot(Unit* unit);

// Alliances: 1 friendly, 0 hostile.
int UnitIsFriendlyTo(const Item* a, const Item* b);
int SideIsFriendlyTo(int army, const Item* b);
// 1 when either army is 4 (none) or the two are allied.
int SidesNotHostile(int a, int b);
int IsFriendlyToLocalSide(const Item* item);

// The army's leader: the hero for the local army, else its first hero.
Item* SideLeader(int army);
// Calls fn(item) for every item of the army's unit list, dropping entries
// whose uid no longer resolves; a fn that answers false ends the walk.
template <class Fn>
void ArmyForEachListed(int army, Fn&& fn) {
  UidList* list = army >= 0 && army < 4 ? ArmyForces[army] : nullptr;
  for (int32_t i = 0; list && i < list->count;) {
    Item* item = ItemFromUid(list->array[i]);
    if (!item) {
      UidListRemoveAt(list, i);
      continue;
    }
    ++i;
    if constexpr (std::is_same_v<decltype(fn(item)), bool>) {
      if (!fn(item)) return;
    } else {
      fn(item);
    }
  }
}
typedef void (*UnitCallback)(Unit* unit);
// Calls fn for every unit of the army on the map; entries whose uid no
// longer resolves are dropped from the army's list.
void SideForEachUnit(int army, UnitCallback fn);

// The 57 ring offsets (in 16-pixel cells) shared by the searches.
extern const int8_t CellSearchOffsets[57][2];
// Walks out from the point to the first cell of the same ground height
// where a trooper fits; returns that cell's blocking value and writes its
// point, or -1 (the point unchanged) when none is found within the bound.
int FindClearCellNear(uint32_t point, uint32_t* out);
constexpr int kClearCellMaxSteps = 4096;

// The fields that the mission script's unit actions read and write.
int UnitIsAutonomous(const Item* unit);  // AiControlled
void UnitSetAutonomous(Item* unit, int flag);
void UnitSetAiMode(Item* unit, int mode);
uint32_t UnitStartPosition(const Item* unit);  // HomePoint
uint8_t UnitStartFacing(const Item* unit);     // SpawnFacing

void MedkitHealCallback(Unit* unit);
void VehicleUnloadAll();
void UnitResetState(Unit* unit);
void UnitResetAfterLoad(Unit* unit);

// Zeroes a new unit's block and sets what every creator sets first:
// DisguiseColor none, no formation slot, the army's colour tables.
void UnitInitBlock(Unit* unit);

// The saved unit block (bytes 208..1519 of the record). The followers' uids
// go after the kind's own block, as many as the count the block holds
// (UnitLoadFollowers reads it from a block loaded first).
int UnitSaveBlock(SaveStream* stream, const Unit* unit);
// Reads and checks a saved block into the unit; 0 (the unit unchanged) when
// a field is out of its range or the stream is short.
int UnitLoadBlock(SaveStream* stream, Unit* unit);
// Checks the ranges of a block as read (also used by the carry-over reader).
int UnitBlockValid(const Unit* unit);
int UnitSaveFollowers(SaveStream* stream, const Unit* unit);
int UnitLoadFollowers(SaveStream* stream, Unit* unit);
constexpr uint32_t kMaxFollowers = 4096;



struct FlyerPart;
// The flight record of a copter, creature, balloon, puck or air mine; null
// for every other kind.
FlyerPart* UnitFlyerPart(Item* unit);
// The top of the platform a flyer rests on (0 none, and for every unit
// without a flight record).
int UnitPlatformHeight(const Item* unit);
// A flyer that keeps to the map's flight heights climbs no higher than its
// top altitude: the flag is its flight-heights flag, the limit its top
// altitude (0: no limit). 0 for units without a flight record.
int UnitClimbLimitFlag(const Item* unit);
int UnitClimbLimit(const Item* unit);
// The vehicle, creature or copter type; 0 for other kinds.
int32_t UnitSubtype(const Item* unit);

// A new mission part's clock starts again: the times a unit keeps from the
// last one (turn, search, fire, hit) and a pending hit are forgotten.
void UnitClearTransients(Item* unit);
// A carried-over flyer starts the next mission without the climb or dive it
// was making.
void UnitClearFlightStep(Item* flyer);
