#include "units/weaponseam22.h"

#include <vector>

#include "shell/maths.h"
#include "world/item.h"

namespace {
std::vector<AirSupportAsk> gAir;
int gFlashes = 0;
}  // namespace

uint32_t CopterMuzzlePos(Item* copter, int) { return copter ? PackPoint(copter->X, copter->Y) : 0; }
int CopterChaffActive(Item*) { return 0; }
int DoAirSupport(int kind, uint32_t point, uint32_t requesterUid) {
  if (gAir.size() >= 30) return 0;
  gAir.push_back({kind, point, requesterUid});
  return 1;
}
void TrooperSetPalette(int, uint32_t, int, uint32_t) {}
int TrooperColourIndex(const Item*) { return 5; }
void TrooperSetM80(Item*, int) {}
void SpawnMuzzleFlash(int, uint32_t, int, int, int, Item*) { ++gFlashes; }
int WeaponSeam22AirRequests(AirSupportAsk* out, int capacity) {
  const int n = static_cast<int>(gAir.size());
  for (int i = 0; i < n && i < capacity; ++i) out[i] = gAir[i];
  return n;
}
int WeaponSeam22FlashCount() { return gFlashes; }
void WeaponSeam22Reset() {
  gAir.clear();
  gFlashes = 0;
}
