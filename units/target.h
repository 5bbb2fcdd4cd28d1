#pragma once
// Target search: the items around a unit that it may engage, sight lines
// over the terrain and past items that block vision, and a priority for
// each from the unit's weapon, the target's kind and the expected exchange
// of fire. Also the shared sight-line cache, the damage estimate of one
// hit, the range band of a weapon and the pick-up value of weapon items.
#include <cstdint>

struct Item;
struct Unit;

// One sector of 4 direction units.
struct SightSector {
  int16_t NearBlock;  // targets whose top is at or above the searcher's top
  int16_t MidBlock;   // up to 8 below it
  int16_t FarBlock;   // more than 8 below it
  uint32_t BlockStamp;
  uint32_t TerrainStamp;
};
constexpr int kSightSectors = 64;
extern SightSector SightCache[kSightSectors];
// Incremented by every search; cache entries hold only under the current one.
extern uint32_t TargetSearchStamp;

constexpr int kDirDistSteps = 129;  // 0, 4 ... 512
extern int16_t DirDistTable[kSightSectors][kDirDistSteps][2];
void BuildDirDistTable();

// Distance and direction without a target.
constexpr int kNoTargetDistance = 4096;
constexpr uint8_t kNoTargetDirection = 128;
constexpr uint32_t kSearchIntervalMs = 2000;

Item* FindTarget(Unit* unit, int* outDistance, uint8_t* outDirection, int* outSeen, int* outPriorityOne,
                 int pickupMode);
// Where the unit's gun points: the turret's facing, else the body's.
uint8_t UnitAimFacing(const Unit* unit);
// Distance and direction to the point from where the unit's shots leave
// (its muzzle, or its turret's, as it would face the point).
void UnitMeasureFromMuzzle(const Unit* unit, uint32_t point, int* distance, uint8_t* direction);
int CanEngageTarget(Unit* unit, Item* target, int* outDistance, uint8_t* outDirection, int* outFlag);
void TargetVisible(Unit* unit, Item* blocker);
int WeaponDamageAgainst(Item* weapon, Item* shooter, Item* target, int* outArmour);
void GetWeaponRangeBand(Unit* unit, Item* weapon, int* outMinimum, int* outLow, int* outHigh);
int TargetPriority(Item* weapon, Unit* unit);
int PickTargetForCarrier(Item* weapon, Unit* unit);
int TargetFilter(Item* item);
int TargetFilterAlive(Item* item);
