#include "units/unitseam26.h"

#include "world/item.h"

std::vector<VehicleRequest>& UnitSeam26Vehicles() {
  static std::vector<VehicleRequest> requests;
  return requests;
}

Item* VehicleCreate(int type, const char*, int x, int y, int, int army, int, int, uint32_t, int,
                    int) {
  UnitSeam26Vehicles().push_back({type, army, x, y});
  return nullptr;
}
