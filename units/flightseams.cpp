/*
 * Keeps flight values beside the items, in a table keyed by item address. The setters and
 * UnitFlyerPart create a zeroed entry on first use, while the getters only look one up and give 0
 * when there is none. No single entry is ever removed, so it outlasts its item until
 * FlightSeamReset, and a new item at the same address would take over the old values.
 */
#include "units/flightseams.h"

#include <unordered_map>

#include "shell/maths.h"
#include "units/unitseams.h"
#include "world/flight.h"
#include "world/item.h"

namespace {
struct FlightFields {
  FlyerPart flyer{};
  int32_t winchState = 0;
  int16_t hookAltitude = 0;
  int16_t altitudeOffset = 0;
  uint32_t balloonCarried = 0;
  int32_t carryClearance = 0;
  uint32_t feedingUntil = 0;
};
std::unordered_map<const Item*, FlightFields> gFlight;
int gPickResponses = 0;

FlightFields* Find(const Item* item) {
  auto it = gFlight.find(item);
  return it == gFlight.end() ? nullptr : &it->second;
}
}  // namespace

FlyerPart* UnitFlyerPart(Item* unit) {
  if (!unit) return nullptr;
  switch (unit->Type) {
    case kItemTypeCopter:
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      // Indexing creates the entry when it is missing. The map keeps its elements in place when it
      // grows, so the returned pointer stays good until FlightSeamReset clears the table.
      return &gFlight[unit].flyer;
    default:
      return nullptr;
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
// The setter takes all three values at once, so the flight state and the player flag are read back
// and passed on with the new uid.
void CopterSetCarriedUid(Item* copter, uint32_t uid) {
  UnitSeamSetCopter(copter, CopterFlightState(copter), uid, IsPlayerCopter(copter));
}

uint32_t BalloonCarriedUid(const Item* balloon) {
  const FlightFields* f = Find(balloon);
  return f ? f->balloonCarried : 0;
}
int32_t BalloonCarryClearance(const Item* balloon) {
  const FlightFields* f = Find(balloon);
  return f ? f->carryClearance : 0;
}

uint32_t CreatureFeedingUntil(const Item* creature) {
  const FlightFields* f = Find(creature);
  return f ? f->feedingUntil : 0;
}
int CreatureContactPoints(const Item*, uint32_t position, uint32_t* points, int capacity) {
  // One cell, the position, until the footprints exist.
  if (capacity < 1) return 0;
  points[0] = position;
  return 1;
}
void CreaturePickResponse(Item*) { ++gPickResponses; }

void FlightSeamSetCopter(const Item* copter, int32_t winchState, int16_t hookAltitude,
                         int16_t altitudeOffset) {
  FlightFields& f = gFlight[copter];
  f.winchState = winchState;
  f.hookAltitude = hookAltitude;
  f.altitudeOffset = altitudeOffset;
}
void FlightSeamSetBalloon(const Item* balloon, uint32_t carriedUid, int32_t carryClearance) {
  gFlight[balloon].balloonCarried = carriedUid;
  gFlight[balloon].carryClearance = carryClearance;
}
void FlightSeamSetCreature(const Item* creature, uint32_t feedingUntil) {
  gFlight[creature].feedingUntil = feedingUntil;
}
int FlightSeamPickResponses() { return gPickResponses; }
void FlightSeamReset() {
  gFlight.clear();
  gPickResponses = 0;
}
