/*
 * Appends each explosion asked for to one process-wide list, read back by index in call order
 * until a reset; firing does nothing and returns 0.
 */
#include "units/creatureseams.h"

#include <vector>

#include "units/unit.h"
#include "world/item.h"

namespace {
std::vector<SeamExplosion> gExplosions;
}

int UnitFireWeapon(Item*, uint32_t, FlightControl*) { return 0; }
void CreateExplosion(int type, int x, int y, int, int, uint32_t) { gExplosions.push_back({type, x, y}); }
int CreatureSeamExplosionCount() { return static_cast<int>(gExplosions.size()); }
SeamExplosion CreatureSeamExplosion(int index) { return gExplosions.at(static_cast<size_t>(index)); }
void CreatureSeamReset() { gExplosions.clear(); }
