/*
 * Gives access to unit fields wherever they are held: in the flying part, vehicle or copter record
 * when the item has one, otherwise in a map keyed by item address. Accessors that return a
 * reference create a zeroed entry on first use, while UnitSubtype only looks one up. UnitSeamReset
 * empties the map, so references into it must not be kept across that call.
 */
#include "units/unitseams.h"

#include "units/creature.h"

#include <unordered_map>

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "units/copter.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/unitseam20.h"
#include "world/flight.h"
#include "world/item.h"
#include "units/kindseams.h"
#include "world/map.h"
#include "world/object.h"

namespace {
// Until the unit records exist their fields live beside the items.
struct UnitFields {
  int16_t platformHeight = 0;
  int16_t climbLimit = 0;
  int32_t climbLimitFlag = 0;
  int16_t pendingIsoY = 0;
  int16_t pendingIsoHeight = 0;
  int32_t subtype = 0;
};
std::unordered_map<const Item*, UnitFields> gFields;

// A rehash does not move the elements of an unordered_map, so a reference handed out survives
// later insertions.
UnitFields& FieldsOf(const Item* item) { return gFields[item]; }

const UnitFields* Find(const Item* item) {
  auto it = gFields.find(item);
  return it == gFields.end() ? nullptr : &it->second;
}
}  // namespace


int16_t& UnitPlatformHeight(Item* unit) {
  // Flyers keep this height in their own record, and the map is used for the rest.
  if (FlyerPart* flyer = UnitFlyerPart(unit)) return flyer->platformHeight;
  return FieldsOf(unit).platformHeight;
}
int16_t& UnitClimbLimit(Item* unit) { return FieldsOf(unit).climbLimit; }
int32_t& UnitClimbLimitFlag(Item* unit) { return FieldsOf(unit).climbLimitFlag; }
int16_t& UnitPendingIsoY(Item* unit) { return FieldsOf(unit).pendingIsoY; }
int16_t& UnitPendingIsoHeight(Item* unit) { return FieldsOf(unit).pendingIsoHeight; }
int32_t UnitSubtype(const Item* unit) {
  if (unit && unit->Type == kItemTypeCreature) return AsCreature(unit)->flyer.subtype;
  if (IsVehicle(unit)) return reinterpret_cast<const Vehicle*>(unit)->VehicleType;
  if (unit && unit->Type == kItemTypeCopter) return reinterpret_cast<const Copter*>(unit)->flyer.subtype;
  const UnitFields* f = Find(unit);
  return f ? f->subtype : 0;
}
// The same answer for every copter: 32767 is the largest int16_t, so no height of that type lies
// above it.
int16_t CopterMinGroundHeight(const Item*) { return 32767; }
int16_t CopterShadowOffset(const Item*) { return 0; }

void UnitSeamSetSubtype(const Item* unit, int32_t subtype) {
  Item* item = const_cast<Item*>(unit);
  if (Vehicle* v = AsVehicle(item)) v->VehicleType = subtype;
  else if (Copter* c = AsCopter(item)) c->flyer.subtype = subtype;
  else if (unit && unit->Type == kItemTypeCreature) AsCreature(item)->flyer.subtype = subtype;
  else FieldsOf(unit).subtype = subtype;
}
void UnitSeamSetAirborne(const Item* unit, int airborne) {
  if (FlyerPart* f = KindFlyerPart(const_cast<Item*>(unit)); f && unit->Type == kItemTypeCreature)
    f->climbRate = airborne ? 1.0f : 0.0f;
}
void UnitSeamReset() {
  gFields.clear();
}


int WinchableMovementCost(Item*) { return 0; }
