/*
 * Keeps a pick-up time per weapon item, keyed by the item's address, with 0 for items that have
 * none, and passes weapon type and count on to UnitSeam20SetWeapon.
 */
#include "units/copterseams.h"

#include <unordered_map>

#include "units/kindseams.h"
#include "units/unitseam20.h"
#include "world/item.h"

namespace {
std::unordered_map<const Item*, uint32_t> gPickupTimes;
}  // namespace

uint32_t WeaponPickupTime(const Item* weapon) {
  auto it = gPickupTimes.find(weapon);
  return it == gPickupTimes.end() ? 0 : it->second;
}
void WeaponSetPickupTime(Item* weapon, uint32_t time) { gPickupTimes[weapon] = time; }

void CopterSeamSetWeapon(Item* weapon, int type, int32_t count) { UnitSeam20SetWeapon(weapon, type, count); }
void CopterSeamReset() { gPickupTimes.clear(); }
