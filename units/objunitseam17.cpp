/*
 * Maps a trooper's address to the uid last set for it, until ObjUnitSeamReset empties the map.
 */
#include "units/objunitseam17.h"

#include <unordered_map>

#include "world/item.h"

namespace {
std::unordered_map<const Item*, uint32_t> gLastDropped;
}  // namespace

uint32_t TrooperLastDroppedUid(const Item* trooper) {
  // Unlike [], find adds no entry for an unknown trooper.
  auto it = gLastDropped.find(trooper);
  return it == gLastDropped.end() ? 0 : it->second;
}

void ObjUnitSeamSetLastDropped(const Item* trooper, uint32_t uid) { gLastDropped[trooper] = uid; }

void ObjUnitSeamReset() {
  gLastDropped.clear();
}
