#pragma once
// What the creatures, balloons, air mines and the puck call of the trooper,
// weapon and explosion work. (Seam: those modules replace these; each does
// the least its callers rely on.)
#include <cstdint>

struct Item;
struct FlightControl;

// Fires the weapon item; 1 when a shot left.
int UnitFireWeapon(Item* unit, uint32_t weaponUid, FlightControl* control);
void CreateExplosion(int type, int x, int y, int height, int army, uint32_t ownerUid);

// Seam only: the explosions asked for since the last reset (type, x, y).
struct SeamExplosion {
  int type, x, y;
};
int CreatureSeamExplosionCount();
SeamExplosion CreatureSeamExplosion(int index);
void CreatureSeamReset();
