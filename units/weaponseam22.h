#pragma once
// What firing calls of the copter, trooper and air-support work not built
// yet. (Seam: those modules replace these; each does the least.)
#include <cstdint>

struct Item;

// The muzzle point of a copter's weapon type, packed.
uint32_t CopterMuzzlePos(Item* copter, int weaponType);
// True while the copter's chaff time lies ahead and its chaff weapon exists.
int CopterChaffActive(Item* copter);
// Queues an air-support request; 1, or 0 when the queue is full.
int DoAirSupport(int kind, uint32_t point, uint32_t requesterUid);
void TrooperSetPalette(int colour, uint32_t subjectUid, int army, uint32_t position);
int TrooperColourIndex(const Item* trooper);
void TrooperSetM80(Item* trooper, int army);
void SpawnMuzzleFlash(int row, uint32_t origin, int height, int direction, int groundHeight, Item* shooter);

// Seam only: the air-support requests and muzzle flashes asked for, and
// their reset.
struct AirSupportAsk {
  int kind;
  uint32_t point;
  uint32_t requesterUid;
};
int WeaponSeam22AirRequests(AirSupportAsk* out, int capacity);
int WeaponSeam22FlashCount();
void WeaponSeam22Reset();
