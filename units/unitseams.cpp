#include "units/unitseams.h"

#include <unordered_map>

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "world/item.h"
#include "units/kindseams.h"
#include "world/object.h"

namespace {
// Until the unit records exist their fields live beside the items.
struct UnitFields {
  uint32_t slots[16] = {};
  int16_t platformHeight = 0;
  int16_t climbLimit = 0;
  int32_t climbLimitFlag = 0;
  int16_t pendingIsoY = 0;
  int16_t pendingIsoHeight = 0;
  int32_t subtype = 0;
  int32_t flightState = 2;  // landed
  uint32_t carriedUid = 0;
  int32_t isPlayerCopter = 0;
  int32_t airborne = -1;  // -1: by kind
};
std::unordered_map<const Item*, UnitFields> gFields;

UnitFields& FieldsOf(const Item* item) { return gFields[item]; }

const UnitFields* Find(const Item* item) {
  auto it = gFields.find(item);
  return it == gFields.end() ? nullptr : &it->second;
}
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

int IsUnit(const Item* item) {
  if (!item) return 0;
  switch (item->Type) {
    case kItemTypeTrooper:
    case kItemTypeVehicle:
    case kItemTypeCopter:
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      return 1;
    default:
      return 0;
  }
}

int UnitIsAirborne(const Item* item) {
  if (!item) return 0;
  if (const UnitFields* f = Find(item); f && f->airborne >= 0) return f->airborne;
  switch (item->Type) {
    case kItemTypeCopter:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      return 1;
    default:
      return 0;
  }
}

int IsPlayerCopter(const Item* item) {
  const UnitFields* f = Find(item);
  return item && item->Type == kItemTypeCopter && f ? f->isPlayerCopter : 0;
}

uint32_t* UnitSlotUids(Item* unit) { return IsUnit(unit) ? FieldsOf(unit).slots : nullptr; }
int16_t& UnitPlatformHeight(Item* unit) { return FieldsOf(unit).platformHeight; }
int16_t& UnitClimbLimit(Item* unit) { return FieldsOf(unit).climbLimit; }
int32_t& UnitClimbLimitFlag(Item* unit) { return FieldsOf(unit).climbLimitFlag; }
int16_t& UnitPendingIsoY(Item* unit) { return FieldsOf(unit).pendingIsoY; }
int16_t& UnitPendingIsoHeight(Item* unit) { return FieldsOf(unit).pendingIsoHeight; }
uint8_t UnitAimFacing(const Item* unit) { return unit ? unit->Facing : 0; }
int32_t UnitDisguiseColor(const Item*) { return 5; }
int32_t UnitSubtype(const Item* unit) {
  const UnitFields* f = Find(unit);
  return f ? f->subtype : 0;
}
int32_t CopterFlightState(const Item* copter) {
  const UnitFields* f = Find(copter);
  return f ? f->flightState : 2;
}
uint32_t CopterCarriedUid(const Item* copter) {
  const UnitFields* f = Find(copter);
  return f ? f->carriedUid : 0;
}
int16_t CopterMinGroundHeight(const Item*) { return 32767; }
int16_t CopterShadowOffset(const Item*) { return 0; }
Item* PlayerCopterCarrying(const Item*) { return nullptr; }
int32_t TrooperAnimSpeed(const Item*) { return 100; }
void CopterSetExtraDepths(Item*, int32_t) {}

void CopterAttachPoint(Item* copter, DisplayElement* part, int) {
  // Every part at the copter's position until the copter frames exist.
  if (copter && part) part->position = PackPoint(copter->X, copter->Y);
}

int CopterTargetFilter(Item*, Item*, Item*, int32_t, int32_t, int) { return 1; }
int CopterCanPickUp(Item*, Item*) { return 1; }

void UnitSeamSetSubtype(const Item* unit, int32_t subtype) { FieldsOf(unit).subtype = subtype; }
void UnitSeamSetCopter(const Item* copter, int32_t flightState, uint32_t carriedUid,
                       int isPlayerCopter) {
  UnitFields& f = FieldsOf(copter);
  f.flightState = flightState;
  f.carriedUid = carriedUid;
  f.isPlayerCopter = isPlayerCopter;
}
void UnitSeamSetAirborne(const Item* unit, int airborne) { FieldsOf(unit).airborne = airborne; }
void UnitSeamReset() { gFields.clear(); }

int WeaponTypeAvailable(int weaponType) { return weaponType >= 0 && weaponType < 121; }

Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int, uint32_t uid, int altitude) {
  Item* item = KindSeamMakeWeapon(name, army, templateIndex, position, flags, uid);
  if (!item) return nullptr;
  if (altitude != -10000) SetObjectElevation(item, altitude);
  // A power-up's template stands for its weapon type.
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  KindSeamSetWeapon(item, t && ObjIdCategory(t->id) == kCategoryPowerups ? ObjIdSubtype(t->id) : 0, count);
  return item;
}

int IsLandmine(Item*) { return 0; }
void BuildPowerupTable(uint32_t) {}
void FreePowerupTable() {}
int VehicleIsWatercraft(Item*) { return 0; }

int SidesNotHostile(int a, int b) {
  if (a == 4 || b == 4) return 1;
  if (a < 0 || a > 3 || b < 0 || b > 3) return 0;
  return GameInfo.Alliance[a][b];
}

void VehicleMarkFootprint(Item*) {}
void VehicleClearFootprint(Item*) {}
int CopterMarkFootprint(Item*) { return 0; }
void CopterClearFootprint(Item*) {}
int CreatureMarkFootprint(Item*) { return 0; }
void CreatureClearFootprint(Item*) {}
int WinchableMovementCost(Item*) { return 0; }

void CopterCameraLead(Item* copter, uint32_t* point) { *point = PackPoint(copter->X, copter->Y); }
