#pragma once
// (Seam: the weapons, selection and orders work replaces these.) What the
// copter needs of weapon items, of firing and of the unit selection before
// those modules exist.
#include <cstdint>

#include "units/trooper.h"  // SpawnWeaponFromItem

struct Item;
struct FlightControl;

// Fires the weapon item for the unit with the control record's aim; 1 when
// a shot left (the count drops by one unless unlimited).
int UnitFireWeapon(Item* unit, Item* weapon, FlightControl* control);
// The weapon item's count and pick-up time (a weapon item cannot be
// picked up before it).
void WeaponSetCount(Item* weapon, int32_t count);
uint32_t WeaponPickupTime(const Item* weapon);
void WeaponSetPickupTime(Item* weapon, uint32_t time);
int WeaponIsReady(const Item* weapon);
int WeaponTypeIsDropped(int type);
int WeaponTypeIsDroppedOrTorpedo(int type);

// An explosion of the type at the point, the height above the ground.
Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause,
                      int damage, int delayMs, uint32_t uid);
// A power-up's map animation back to its start.
void GoodieResetAnim(Item* item);

// Seam only: shots fired and explosions made so far, and forgetting the
// weapon items' fields.
int& CopterSeamExplosions();
void CopterSeamSetWeapon(Item* weapon, int type, int32_t count);
int& CopterSeamShots();
void CopterSeamReset();
