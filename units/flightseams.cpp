#include "units/flightseams.h"

#include <unordered_map>

#include "shell/maths.h"
#include "units/creature.h"
#include "units/unitseams.h"
#include "world/flight.h"
#include "world/item.h"

namespace {
struct FlightFields {
  FlyerPart flyer{};
  int32_t winchState = 0;
  int16_t hookAltitude = 0;
  int16_t altitudeOffset = 0;
};
std::unordered_map<const Item*, FlightFields> gFlight;

FlightFields* Find(const Item* item) {
  auto it = gFlight.find(item);
  return it == gFlight.end() ? nullptr : &it->second;
}
}  // namespace

FlyerPart* UnitFlyerPart(Item* unit) {
  if (!unit) return nullptr;
  switch (unit->Type) {
    case kItemTypeCopter:
      return &gFlight[unit].flyer;
    default:
      return KindFlyerPart(unit);
  }
}

int32_t CopterWinchState(const Item* copter) {
  const FlightFields* f = Find(copter);
  return f ? f->winchState : 0;
}
int16_t CopterHookAltitude(const Item* copter) {
  const FlightFields* f = Find(copter);
  return f ? f->hookAltitude : 0;
}
int16_t CopterAltitudeOffset(const Item* copter) {
  const FlightFields* f = Find(copter);
  return f ? f->altitudeOffset : 0;
}
void CopterSetCarriedUid(Item* copter, uint32_t uid) {
  UnitSeamSetCopter(copter, CopterFlightState(copter), uid, IsPlayerCopter(copter));
}


void FlightSeamSetCopter(const Item* copter, int32_t winchState, int16_t hookAltitude,
                         int16_t altitudeOffset) {
  FlightFields& f = gFlight[copter];
  f.winchState = winchState;
  f.hookAltitude = hookAltitude;
  f.altitudeOffset = altitudeOffset;
}
void FlightSeamReset() {
  gFlight.clear();
}
