#include "units/objunitseam17.h"

#include <unordered_map>
#include <vector>

#include "world/item.h"

namespace {
std::unordered_map<const Item*, uint32_t> gLastDropped, gNoPickup;
std::vector<ObjUnitSeamCall> gCalls;
}  // namespace

void RevealArea(uint32_t point, int radius, int durationMs) {
  gCalls.push_back({"RevealArea", 0, point, radius, durationMs});
}

void SpawnWeaponFromItem(Item* weapon) {
  gCalls.push_back({"SpawnWeaponFromItem", weapon ? weapon->Uid : 0, 0, 0, 0});
}

void PreloadExplosionSound(int) {}

uint32_t TrooperLastDroppedUid(const Item* trooper) {
  auto it = gLastDropped.find(trooper);
  return it == gLastDropped.end() ? 0 : it->second;
}

uint32_t WeaponNoPickupTime(const Item* weapon) {
  auto it = gNoPickup.find(weapon);
  return it == gNoPickup.end() ? 0 : it->second;
}

void ObjUnitSeamSetLastDropped(const Item* trooper, uint32_t uid) { gLastDropped[trooper] = uid; }
void ObjUnitSeamSetNoPickupTime(const Item* weapon, uint32_t time) { gNoPickup[weapon] = time; }

const ObjUnitSeamCall* ObjUnitSeamCalls(int* count) {
  *count = static_cast<int>(gCalls.size());
  return gCalls.data();
}

void ObjUnitSeamReset() {
  gLastDropped.clear();
  gNoPickup.clear();
  gCalls.clear();
}
