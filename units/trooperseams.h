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

Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause,
                      int damage, int delayMs, uint32_t uid);

void SelectionRemove(Item* unit, int rechoose);
int SelectionAdd(Item* unit, int rechoose);
const uint32_t* SelectionGet(int* count);

// Seam only: a weapon item's type and count as the tests give them, and the
// explosions asked for.
void WeaponSeamSet(Item* weapon, int type, int count);
int& TrooperSeamExplosions();
void TrooperSeamReset();
