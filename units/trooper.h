#pragma once
// The trooper: a foot unit of an army (item type 2). Its record follows the
// unit record; bytes 208..1687 of the file layout are saved and carried over
// as they lie, so the offsets below are a file format.
#include <cstddef>
#include <cstdint>

#include "units/unit.h"
#include "world/position.h"

struct SaveStream;
struct Anim;

// The trooper's order, aim and fire record, filled by its AI or its player.
struct TrooperCommand {
  uint8_t DesiredFacing;
  uint8_t DesiredFacing2;
  uint8_t spare2[6];
  int32_t MoveBlocked;
  int32_t FireRequest;
  int16_t TargetX;
  int16_t TargetY;
  int16_t TargetAltitude;  // -10000: the ground at the point
  int16_t spare22;
  uint32_t TargetUid;
  uint32_t spare28;
  int32_t Held;  // carry the command out as it stands
  int32_t Action;
  int32_t FireNow;
  uint32_t WeaponUid;
  int32_t ReceivedTime;
};
static_assert(sizeof(TrooperCommand) == 52);
static_assert(offsetof(TrooperCommand, MoveBlocked) == 8 && offsetof(TrooperCommand, TargetX) == 16);
static_assert(offsetof(TrooperCommand, TargetAltitude) == 20 && offsetof(TrooperCommand, TargetUid) == 24);
static_assert(offsetof(TrooperCommand, Held) == 32 && offsetof(TrooperCommand, WeaponUid) == 44);
static_assert(offsetof(TrooperCommand, ReceivedTime) == 48);

struct Trooper {
  Unit unit;
  int32_t CurrentAction;
  int32_t PendingAction;
  int32_t TrooperPose;  // 0 none, 1 stand, 2 kneel, 3 prone
  int32_t TrooperType;
  int32_t Hero;
  uint32_t DroppedUid;
  uint32_t BoardUid;
  uint32_t RideUid;
  int16_t AskedFacing;  // -1 none
  uint16_t spare1554;
  int32_t FiringStance;
  TrooperCommand Command;
  int32_t M80Army;  // army + 1, 0 none
  int32_t ZombieLook;  // 1..64
  int32_t DisplayName;
  uint32_t LastHealTime;
  uint32_t ReceivedFlags;
  uint32_t ReceivedPosition;  // also the position last sent
  uint32_t PositionSeq;
  int32_t SyncFacing;
  uint32_t FacingSeq;
  int32_t SyncAction;
  uint32_t ActionSeq;
  uint32_t FireSeq;
  uint32_t AnimPlace;  // the running animation's place when saved (trooper.cpp)
  uint32_t AdrenalineEnd;
  uint32_t M80Start;
  uint32_t ForcefieldUid;
  uint32_t ForcefieldEnd;
  uint32_t BlockedUntil;
  uint32_t BlockedStart;
};

constexpr size_t kTrooperFileSize = 1688;
constexpr size_t kTrooperBlockSize = kTrooperFileSize - kUnitFileSize;  // after the unit block

#define TROOPER_OFFSET(field, off) \
  static_assert(UNIT_RECORD_FILE_OFFSET(Trooper, field) == (off), "Trooper offset of " #field)
TROOPER_OFFSET(CurrentAction, 1520);
TROOPER_OFFSET(PendingAction, 1524);
TROOPER_OFFSET(TrooperPose, 1528);
TROOPER_OFFSET(TrooperType, 1532);
TROOPER_OFFSET(Hero, 1536);
TROOPER_OFFSET(DroppedUid, 1540);
TROOPER_OFFSET(BoardUid, 1544);
TROOPER_OFFSET(RideUid, 1548);
TROOPER_OFFSET(AskedFacing, 1552);
TROOPER_OFFSET(FiringStance, 1556);
TROOPER_OFFSET(Command, 1560);
TROOPER_OFFSET(M80Army, 1612);
TROOPER_OFFSET(ZombieLook, 1616);
TROOPER_OFFSET(DisplayName, 1620);
TROOPER_OFFSET(LastHealTime, 1624);
TROOPER_OFFSET(ReceivedFlags, 1628);
TROOPER_OFFSET(ReceivedPosition, 1632);
TROOPER_OFFSET(PositionSeq, 1636);
TROOPER_OFFSET(SyncFacing, 1640);
TROOPER_OFFSET(FacingSeq, 1644);
TROOPER_OFFSET(SyncAction, 1648);
TROOPER_OFFSET(ActionSeq, 1652);
TROOPER_OFFSET(FireSeq, 1656);
TROOPER_OFFSET(AnimPlace, 1660);
TROOPER_OFFSET(AdrenalineEnd, 1664);
TROOPER_OFFSET(M80Start, 1668);
TROOPER_OFFSET(ForcefieldUid, 1672);
TROOPER_OFFSET(ForcefieldEnd, 1676);
TROOPER_OFFSET(BlockedUntil, 1680);
TROOPER_OFFSET(BlockedStart, 1684);
#undef TROOPER_OFFSET
static_assert(sizeof(Trooper) - sizeof(Unit) == kTrooperBlockSize);

// Trooper types.
enum : int32_t {
  kTrooperRifleman = 0,
  kTrooperBazookaman = 1,
  kTrooperGrenadier = 2,
  kTrooperFlamerman = 3,
  kTrooperMortarman = 4,
  kTrooperSweeperman = 5,
  kTrooperM80man = 6,
  kTrooperZombie = 7,
  kTrooperScientist = 8,
  kTrooperAlienworm = 13,
  kTrooperAlienspider = 14,
  kTrooperAnt = 15,
  kTrooperRobot = 20,
  kTrooperHeroType = 25,
};
constexpr int kTrooperTypes = 26;
constexpr int kTrooperSlots = 6;

// The trooper of an item, or null when it is not one.
inline Trooper* AsTrooper(Item* item) { return IsTrooper(item) ? reinterpret_cast<Trooper*>(item) : nullptr; }
inline const Trooper* AsTrooper(const Item* item) {
  return IsTrooper(item) ? reinterpret_cast<const Trooper*>(item) : nullptr;
}

// Fields that the common unit code reads (0 for items that are no trooper).
int32_t TrooperTypeOf(const Item* trooper);
int TrooperHeroFlag(const Item* trooper);
// The point a trooper's touch lands on, when it has one: 1 and the point,
// else 0 and the weapon reaches half its range ahead. No trooper type
// carries such a point, so the answer is always 0.
int TrooperProbePoint(const Item* trooper, uint32_t* point);
// The uid of the weapon item the trooper dropped last, 0 none.
uint32_t TrooperLastDroppedUid(const Item* trooper);
int TrooperSpeedBoost(const Item* trooper);  // adrenaline on
int32_t& TrooperCurrentAction(Item* trooper);
int32_t& TrooperPendingAction(Item* trooper);

// The vehicle or copter it rides (0 on foot), and forgetting a board order.
uint32_t TrooperVehicleUid(const Item* trooper);
void TrooperSetVehicleUid(Item* trooper, uint32_t vehicleUid);
void TrooperForgetBoarding(Item* trooper);

// Animation sets by type (loaded on demand, freed together).
const char* TrooperAnimFile(int type);
int TrooperAnimLoadArg(int type);
int LoadTrooperAnimations(int type);
void FreeTrooperAnimations();
Anim* TrooperAnimSet(int type);

// Display names.
constexpr int kTrooperNameTables = 4;
int TrooperNameTableOf(int type);
int TrooperNameTableSize(int table);
const char* TrooperDisplayName(const Item* trooper);
int PickTrooperName(int type);
void TrooperNamesReset();

Item* CreateTrooper(const char* name, int x, int y, int colour, int army, uint32_t flags, int loading,
                    uint32_t uid, int findFreeSpot, int facing, int trooperType, int grade, int group,
                    int altitude);
void DestroyTrooper(Item* item, int unlink);
// At the start of a mission part: forgets the times of the last part.
void TrooperClearTransient(Item* item);
int SaveTrooper(SaveStream* stream, Item* item);
Item* LoadTrooper(SaveStream* stream, const Item* header, int carryOver);
void TrooperHit(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void TrooperDie(Item* item, int kind, uint32_t killerUid);
void TrooperPlayDeath(Item* item, int kind);
void TrooperSetM80(Item* item, int army);
void TrooperSetZombie(Item* item);
void TrooperSetScientist(Item* item);
void TrooperMakeHero(Item* item);
int TrooperSetType(Item* item, int type);
void TrooperTypeForWeapon(Item* item, int weaponType);
// The type a weapon type calls for when the trooper's own does not fit it
// (-1: the weapon fits any type).
int TrooperReplacementType(int weaponType);
int TrooperWeaponFits(const Item* item, int weaponType);
void DeployTrooper(Item* item, uint32_t position, int altitude, int reset);
void TrooperRestorePalette(Item* item);
int TrooperTypeIsAlien(int type);
int TrooperTypeIsRegularSoldier(int type);
int TrooperIsM80Active(const Item* item);
Item* TrooperFindByUid(uint32_t uid);
// Blocking sum of a cell for placing a trooper (15 or more: blocked), and
// one item's part of it.
int TrooperCellBlocked(Item* trooper, uint32_t point, uint32_t origin);
int TrooperBlockWeight(Item* trooper, Item* item, uint32_t point, uint32_t origin);
// The colour table of a zombie look 1..64.
const uint8_t* ZombieRemapTable(int look);
// The action a trooper holds when idle with the weapon (null: none).
int TrooperIdleAction(Item* item, Item* weapon);

// Inventory: slot 0 the basic weapon, 1..5 what was picked up.
void RemoveInventoryItem(Item* item, int slot);
void TrooperDropItem(Item* item, int slot, uint32_t position);
void UseInventoryItem(Item* item, int slot);
void TrooperSelectWeapon(Item* item, int slot);
void TrooperHostApprovedPickupItem(Item* item, Item* weapon, int slot, int quantity);
void TrooperRemotePickupItem(Item* item, Item* weapon, int slot, int quantity);
// The trooper at the weapon it walked to takes it where this game grants
// pick-ups itself; 1 when taken.
int TrooperTakePickup(Item* trooper, Item* weapon);
void SpawnWeaponFromItem(Item* weapon);
// The voice row a picked-up weapon type announces, -1 none.
int TrooperPickupVoiceRow(int weaponType);
void TrooperPlayPickupVoice(int weaponType, int army);
