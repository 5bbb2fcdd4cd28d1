#include "units/trooperseams.h"

#include <unordered_map>
#include <vector>

#include "world/item.h"

namespace {
struct WeaponFields {
  int type = 0;
  int count = 0;
};
std::unordered_map<const Item*, WeaponFields> gWeapons;
std::vector<uint32_t> gSelection;
int gExplosions = 0;
int gShots = 0;
struct Found {
  Item* target = nullptr;
  int distance = 4096;
  uint8_t direction = 128;
  int seen = 0;
} gFound;
}  // namespace

Item* FindTarget(Unit*, int* outDistance, uint8_t* outDirection, int* outSeen, int* outPriorityOne, int) {
  *outDistance = gFound.distance;
  *outDirection = gFound.direction;
  *outSeen = gFound.seen;
  *outPriorityOne = 0;
  return gFound.target;
}
// Every weapon reaches 300 until the weapon table gives its band.
void GetWeaponRangeBand(Unit*, Item*, int* outMinimum, int* outLow, int* outHigh) {
  *outMinimum = 0;
  *outLow = 250;
  *outHigh = 300;
}
int WeaponFire(Item*, Item*, int16_t, uint8_t, uint32_t, int16_t, Item*, uint8_t) {
  ++gShots;
  return 0;
}
int WeaponIsReady(Unit*, Item*) { return 1; }
int WeaponRangeFrom(Item*, Item*) { return 300; }

int WeaponTypeOf(const Item* weapon) {
  auto it = gWeapons.find(weapon);
  return it == gWeapons.end() ? 0 : it->second.type;
}
int WeaponCount(const Item* weapon) {
  auto it = gWeapons.find(weapon);
  return it == gWeapons.end() ? 0 : it->second.count;
}
void WeaponSetCount(Item* weapon, int count) { gWeapons[weapon].count = count; }
// Grenades, medpacks and the like are used up; guns are not.
int WeaponTypeIsConsumable(int type) { return type == 2 || type == 11 || type == 12 || type == 23 || type == 41; }
int WeaponMaxCount(const Item*) { return 100; }

Item* CreateExplosion(int, int, int, int, int, uint32_t, int, int, int, uint32_t) {
  ++gExplosions;
  return nullptr;
}

void SelectionRemove(Item* unit, int) {
  if (!unit) return;
  std::erase(gSelection, unit->Uid);
  unit->State &= ~kStateSelected;
}
int SelectionAdd(Item* unit, int) {
  if (!unit) return 0;
  gSelection.push_back(unit->Uid);
  unit->State |= kStateSelected;
  return 1;
}
const uint32_t* SelectionGet(int* count) {
  *count = static_cast<int>(gSelection.size());
  return gSelection.data();
}

void WeaponSeamSet(Item* weapon, int type, int count) { gWeapons[weapon] = {type, count}; }
int& TrooperSeamExplosions() { return gExplosions; }
void TrooperSeamSetTarget(Item* target, int distance, uint8_t direction, int seen) {
  gFound = {target, distance, direction, seen};
}
int& TrooperSeamShots() { return gShots; }
void TrooperSeamReset() {
  gWeapons.clear();
  gSelection.clear();
  gExplosions = 0;
  gShots = 0;
  gFound = {};
}
