#include "units/unitseams.h"

#include <unordered_map>

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "units/unit.h"
#include "units/flightseams.h"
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
  int32_t flightState = 2;  // landed
  uint32_t carriedUid = 0;
  int32_t isPlayerCopter = 0;
  int32_t flightValue = 0;
  int32_t trooperType = 0;
  int32_t hero = 0;
  int32_t speedBoost = 0;
  int32_t currentAction = 0;
  int32_t pendingAction = 0;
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
void FreeTrooperAnimations() {}
void GoodieFree() {}
void UndeployArmyUnits(int) {}
void CopterAssignToPlayer(Item*) {}

int IsPlayerCopter(const Item* item) {
  const UnitFields* f = Find(item);
  return item && item->Type == kItemTypeCopter && f ? f->isPlayerCopter : 0;
}

int16_t& UnitPlatformHeight(Item* unit) {
  if (FlyerPart* flyer = UnitFlyerPart(unit)) return flyer->platformHeight;
  return FieldsOf(unit).platformHeight;
}
int16_t& UnitClimbLimit(Item* unit) { return FieldsOf(unit).climbLimit; }
int32_t& UnitClimbLimitFlag(Item* unit) { return FieldsOf(unit).climbLimitFlag; }
int16_t& UnitPendingIsoY(Item* unit) { return FieldsOf(unit).pendingIsoY; }
int16_t& UnitPendingIsoHeight(Item* unit) { return FieldsOf(unit).pendingIsoHeight; }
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
void UnitSeamSetAirborne(const Item* unit, int airborne) { FieldsOf(unit).flightValue = airborne; }
void UnitSeamReset() {
  gFields.clear();
  FlightSeamReset();
}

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
int CopterMarkFootprint(Item*) { return 0; }
void CopterClearFootprint(Item*) {}
int CreatureMarkFootprint(Item*) { return 0; }
void CreatureClearFootprint(Item*) {}
int WinchableMovementCost(Item*) { return 0; }

void CopterCameraLead(Item* copter, uint32_t* point) { *point = PackPoint(copter->X, copter->Y); }

int32_t TrooperTypeOf(const Item* trooper) {
  const UnitFields* f = Find(trooper);
  return f ? f->trooperType : 0;
}
int TrooperHeroFlag(const Item* trooper) {
  const UnitFields* f = Find(trooper);
  return f ? f->hero : 0;
}
int TrooperSpeedBoost(const Item* trooper) {
  const UnitFields* f = Find(trooper);
  return f ? f->speedBoost : 0;
}
int32_t& TrooperCurrentAction(Item* trooper) { return FieldsOf(trooper).currentAction; }
int32_t& TrooperPendingAction(Item* trooper) { return FieldsOf(trooper).pendingAction; }
void UnitSeamSetTrooper(const Item* trooper, int32_t type, int hero, int speedBoost) {
  UnitFields& f = FieldsOf(trooper);
  f.trooperType = type;
  f.hero = hero;
  f.speedBoost = speedBoost;
}
int32_t CreatureFlightValue(const Item* creature) {
  const UnitFields* f = Find(creature);
  return f ? f->flightValue : 0;
}
// The movement cost of the cell's tile until troopers and their blocking rules exist.
int TrooperCellBlocked(Item*, uint32_t point, uint32_t) {
  const int8_t* move = MapState.Layers.Move;
  const uint16_t tile = PosToTileIndex(point);
  return move && tile < MapState.Layers.TileCount ? move[tile] : 0;
}
Item* WeaponFromUid(uint32_t uid) {
  Item* item = ItemFromUid(uid);
  return item && item->Type == kItemTypeWeapon ? item : nullptr;
}
void TrooperDefaultSlot(Item*) {}
void UnitSetTarget(Item* unit, Item* target) {
  if (Unit* u = AsUnit(unit)) u->OrderTargetUid = target ? target->Uid : 0;
}
UidList* VehiclePassengers(Item*) { return nullptr; }
int VehicleUnloadPassenger(Item*, Item*) { return 0; }
void WeaponTypePreload(int) {}
