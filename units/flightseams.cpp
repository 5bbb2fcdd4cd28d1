#include "units/flightseams.h"

#include "units/copter.h"
#include "units/creature.h"
#include "world/flight.h"
#include "world/item.h"

FlyerPart* UnitFlyerPart(Item* unit) {
  if (unit && unit->Type == kItemTypeCopter) return &reinterpret_cast<Copter*>(unit)->flyer;
  return KindFlyerPart(unit);
}

void FlightSeamReset() {}
