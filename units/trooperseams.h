#pragma once
// Weapons, explosions and the unit selection as the troopers call them.
// (Seam: the weapon, explosion and selection work replaces these.)
#include <cstdint>

struct Item;

int WeaponTypeOf(const Item* weapon);
int WeaponCount(const Item* weapon);
void WeaponSetCount(Item* weapon, int count);
int WeaponTypeIsConsumable(int type);
// The most a weapon item holds.
int WeaponMaxCount(const Item* weapon);

struct Unit;
// Target search and range bands.
Item* FindTarget(Unit* unit, int* outDistance, uint8_t* outDirection, int* outSeen, int* outPriorityOne,
                 int pickupMode);
void GetWeaponRangeBand(Unit* unit, Item* weapon, int* outMinimum, int* outLow, int* outHigh);
// One use of a weapon; 1 when a consumable was used.
int WeaponFire(Item* weapon, Item* shooter, int16_t launchAltitude, uint8_t direction, uint32_t aimPoint,
               int16_t aimAltitude, Item* target, uint8_t aimOnGround);
int WeaponIsReady(Unit* unit, Item* weapon);
int WeaponRangeFrom(Item* weapon, Item* shooter);

Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause,
                      int damage, int delayMs, uint32_t uid);

void SelectionRemove(Item* unit, int rechoose);
int SelectionAdd(Item* unit, int rechoose);
const uint32_t* SelectionGet(int* count);

// Seam only: a weapon item's type and count as the tests give them, and the
// explosions asked for.
void WeaponSeamSet(Item* weapon, int type, int count);
int& TrooperSeamExplosions();
// The target the search finds (null: none) at its distance, and the shots.
void TrooperSeamSetTarget(Item* target, int distance, uint8_t direction, int seen);
int& TrooperSeamShots();
void TrooperSeamReset();
