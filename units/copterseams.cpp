#include "units/copterseams.h"

#include <unordered_map>

#include "units/kindseams.h"
#include "units/unitseam20.h"
#include "world/item.h"

namespace {
std::unordered_map<const Item*, uint32_t> gPickupTimes;
int gShots = 0;
int gExplosions = 0;
}  // namespace

int UnitFireWeapon(Item*, Item* weapon, FlightControl*) {
  if (!weapon) return 0;
  const int32_t count = WeaponItemCount(weapon);
  if (count == 0) return 0;
  if (count > 0) WeaponSetCount(weapon, count - 1);
  ++gShots;
  return 1;
}

void WeaponSetCount(Item* weapon, int32_t count) { UnitSeam20SetWeapon(weapon, WeaponItemType(weapon), count); }
uint32_t WeaponPickupTime(const Item* weapon) {
  auto it = gPickupTimes.find(weapon);
  return it == gPickupTimes.end() ? 0 : it->second;
}
void WeaponSetPickupTime(Item* weapon, uint32_t time) { gPickupTimes[weapon] = time; }
int WeaponIsReady(const Item* weapon) { return weapon != nullptr; }
int WeaponTypeIsDropped(int type) {
  switch (type) {
    case 81: case 82: case 83: case 86: case 87: case 88: case 89: case 90:
    case 92: case 93: case 94: case 95: case 99: case 100: case 110: case 111:
      return 1;
    default:
      return 0;
  }
}
int WeaponTypeIsDroppedOrTorpedo(int type) { return type == 91 || WeaponTypeIsDropped(type); }

Item* CreateExplosion(int x, int y, int, int explosionType, int, uint32_t, int, int, int, uint32_t) {
  ++gExplosions;
  KindSeamNote("CreateExplosion", nullptr, x, y, explosionType);
  return nullptr;
}
void GoodieResetAnim(Item*) {}

void CopterSeamSetWeapon(Item* weapon, int type, int32_t count) { UnitSeam20SetWeapon(weapon, type, count); }
int& CopterSeamExplosions() { return gExplosions; }
int& CopterSeamShots() { return gShots; }
void CopterSeamReset() {
  gPickupTimes.clear();
  gShots = 0;
  gExplosions = 0;
}
