#include "units/unitseam26.h"

#include "world/item.h"

std::vector<VehicleRequest>& UnitSeam26Vehicles() {
  static std::vector<VehicleRequest> requests;
  return requests;
}

int IsTrooper(const Item* item) { return item && item->Type == kItemTypeTrooper; }
int UnitIsAutonomous(const Item*) { return 0; }
void UnitSetAutonomous(Item*, int) {}
void UnitSetAiMode(Item*, int) {}
uint32_t UnitStartPosition(const Item* unit) { return PackPoint(unit->X, unit->Y); }
uint8_t UnitStartFacing(const Item* unit) { return unit->Facing; }
int TrooperCellBlocked(Item*, uint32_t, uint32_t) { return 0; }
Item* CreateTrooper(const char*, int, int, int, int, int, int, uint32_t, int, int, int, int, int,
                    int) {
  return nullptr;
}
void TrooperSetZombie(Item*) {}
void WeaponTypePreload(int) {}
void VehicleTypeLoad(int) {}
Item* VehicleCreate(int type, const char*, int x, int y, int, int army, int, int, uint32_t, int,
                    int) {
  UnitSeam26Vehicles().push_back({type, army, x, y});
  return nullptr;
}
