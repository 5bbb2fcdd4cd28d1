#pragma once
// The armies of the network game tests: each machine raises and orders
// only its own army, the same way whichever process or instance runs it.
#include <gtest/gtest.h>

#include "units/copter.h"
#include "units/creature.h"
#include "units/orders.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "world/itemkind.h"

namespace netgame {

// The army's units: a trooper, a creature, a vehicle and a copter, each told
// to the peers as it is made.
inline void RaiseArmy(int i) {
  const int x = 150 + 200 * (i % 2), y = 150 + 200 * (i / 2);
  ASSERT_NE(CreateTrooper(nullptr, x, y, GetArmyColor(i), i, kItemMap, 0, 0, 0, -1, 0, 1, 0, kGroundAltitude),
            nullptr);
  ASSERT_NE(CreatureCreate(kInsectRoach, nullptr, x + 40, y, kGroundAltitude, i, kItemMap, 0, 0), nullptr);
  ASSERT_NE(VehicleCreate(3, nullptr, x, y + 60, i, i, kItemMap, 0, 0, 0, kGroundAltitude), nullptr);
  ASSERT_NE(CopterCreate(0, nullptr, x + 60, y + 60, 0, GetArmyColor(i), i, kItemMap, 0, 0, 0), nullptr);
  UidList* list = ArmyForces[i];
  for (int32_t k = 0; k < list->count; ++k)
    if (::Unit* u = AsUnit(ItemFromUid(list->array[k]))) {
      u->AiControlled = 1;
      // A vehicle left to itself drives where it is told.
      if (IsVehicle(&u->item)) u->AiMode = kAiIgnore;
    }
}

// Orders every unit of army i somewhere new.
inline void OrderArmy(int i, int step) {
  UidList* list = ArmyForces[i];
  for (int32_t k = 0; k < list->count; ++k) {
    Item* item = ItemFromUid(list->array[k]);
    if (!item) continue;
    const int x = 100 + ((step * 97 + k * 53 + i * 31) % 700), y = 100 + ((step * 61 + k * 29 + i * 43) % 700);
    // Troopers and copters go there; the fixture's roach and truck do not
    // drive themselves, so they are put there.
    if (IsCreature(item))
      ItemSetPosition(item, PackPoint(x, y));
    else if (IsVehicle(item))
      VehiclePlace(item, x, y, 0, kGroundAltitude, item->Facing);
    else
      UnitOrderMoveTo(item, PackPoint(x, y));
  }
}

}  // namespace netgame
