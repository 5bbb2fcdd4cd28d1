#include "units/creatureseams.h"

#include <vector>

#include "units/unit.h"
#include "world/item.h"

namespace {
std::vector<SeamExplosion> gExplosions;
}

int TrooperBlockWeight(Item* unit, Item* item, uint32_t, uint32_t) {
  // Other units on the ground block; loose items and weapons do not.
  if (!item || item == unit || !IsUnit(item) || item->OffGround) return 0;
  return 15;
}
int UnitFireWeapon(Item*, uint32_t, FlightControl*) { return 0; }
void CreateExplosion(int type, int x, int y, int, int, uint32_t) { gExplosions.push_back({type, x, y}); }
int CreatureSeamExplosionCount() { return static_cast<int>(gExplosions.size()); }
SeamExplosion CreatureSeamExplosion(int index) { return gExplosions.at(static_cast<size_t>(index)); }
void CreatureSeamReset() { gExplosions.clear(); }
