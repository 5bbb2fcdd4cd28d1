#include "units/unitseams.h"

#include <map>

namespace {
std::map<const Item*, uint32_t> gCarried;
}  // namespace

void SelectionFree() {}
void FreeExplosionAnims() {}
void FreeMissileAnim() {}
void CreatureFreeAnims() {}
void VehicleTypesFree() {}
void FreeTrooperAnimations() {}
void GoodieFree() {}
void UndeployArmyUnits(int) {}
void CopterAssignToPlayer(Item*) {}

uint32_t CopterCarriedUid(const Item* copter) {
  auto it = gCarried.find(copter);
  return it == gCarried.end() ? 0 : it->second;
}
void SetCopterCarriedUid(const Item* copter, uint32_t uid) { gCarried[copter] = uid; }
void UnitSeamReset() { gCarried.clear(); }
