/*
 * Holds one shared list of vehicle requests; TrooperSetZombie does nothing.
 */
#include "units/unitseam26.h"

#include "world/item.h"

std::vector<VehicleRequest>& UnitSeam26Vehicles() {
  static std::vector<VehicleRequest> requests;
  return requests;
}

void TrooperSetZombie(Item*) {}
