#include "units/unitseam20.h"

#include <unordered_map>

#include "shell/army.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/unitseams.h"
#include "world/item.h"
#include "world/map.h"

namespace {
struct Fields {
  int32_t weaponType = -1;
  int32_t weaponCount = 0;
  int32_t definition = 0;
  int32_t definitionArmour = 0;
  uint32_t stealthEnd = 0;
  int32_t stealthRadius = 0;
  uint32_t vehicleUid = 0;
  UidList passengers{0, 0, nullptr};
};
std::unordered_map<const Item*, Fields> gFields;
uint32_t gAimTargetUid = 0;
int gPointerType = 0;

const Fields* Find(const Item* item) {
  auto it = gFields.find(item);
  return it == gFields.end() ? nullptr : &it->second;
}
}  // namespace

int32_t WeaponItemType(const Item* weapon) {
  const Fields* f = Find(weapon);
  return weapon && weapon->Type == kItemTypeWeapon && f ? f->weaponType : -1;
}
int32_t WeaponItemCount(const Item* weapon) {
  const Fields* f = Find(weapon);
  return f ? f->weaponCount : 0;
}
int32_t WeaponRangeFrom(const Item* unit, const Item* weapon) {
  const int32_t type = WeaponItemType(weapon);
  if (!unit || type < 0 || type >= kWeaponTypeCount) return 0;
  const int above = unit->Altitude - MapTileGroundHeight(unit->Tile);
  return WeaponInfo[type].range + (above > 0 ? above / 8 : 0);
}
int IsSlotlessWeaponType(int) { return 0; }
int IsExclusiveWeaponType(int) { return 0; }
int WeaponTypeReplaces(int, int) { return 0; }
int SideHealTroopers(int, int) { return 0; }
int SideRepairVehicles(int, int) { return 0; }
void TrooperDropItem(Item* trooper, int slot) {
  if (Unit* u = AsUnit(trooper); u && slot >= 0 && slot < 16) u->SlotUids[slot] = 0;
}

int32_t ObjectDefinitionOf(const Item* object) {
  const Fields* f = Find(object);
  return f ? f->definition : 0;
}
int32_t ObjectDefinitionArmour(const Item* object) {
  const Fields* f = Find(object);
  return f ? f->definitionArmour : (object ? object->Armour : 0);
}

uint32_t CopterStealthEnd(const Item* copter) {
  const Fields* f = Find(copter);
  return f ? f->stealthEnd : 0;
}
int32_t CopterStealthRadius(const Item* copter) {
  const Fields* f = Find(copter);
  return f ? f->stealthRadius : 0;
}
void CopterClearForCarryover(Item* copter) {
  if (copter) copter->Speed = 0;
}
void UnitClearFlightStep(Item*) {}

uint32_t TrooperVehicleUid(const Item* trooper) {
  const Fields* f = Find(trooper);
  return f ? f->vehicleUid : 0;
}
void TrooperSetVehicleUid(Item* trooper, uint32_t vehicleUid) {
  if (trooper) gFields[trooper].vehicleUid = vehicleUid;
}
void TrooperForgetBoarding(Item*) {}
void TrooperRestorePalette(Item*) {}
void VehicleClearAvoidTimer(Item*) {}

Item* PlayerAimTarget() { return ItemFromUid(gAimTargetUid); }
void SetPointerType(int type) { gPointerType = type; }

UidList* VehiclePassengers(Item* vehicle) {
  auto it = gFields.find(vehicle);
  return it == gFields.end() || it->second.passengers.count == 0 ? nullptr : &it->second.passengers;
}

void UnitSeam20SetWeapon(const Item* weapon, int32_t type, int32_t count) {
  gFields[weapon].weaponType = type;
  gFields[weapon].weaponCount = count;
}
void UnitSeam20SetObjectDefinition(const Item* object, int32_t definition, int32_t armour) {
  gFields[object].definition = definition;
  gFields[object].definitionArmour = armour;
}
void UnitSeam20SetStealth(const Item* copter, uint32_t end, int32_t radius) {
  gFields[copter].stealthEnd = end;
  gFields[copter].stealthRadius = radius;
}
void UnitSeam20SetAimTarget(uint32_t uid) { gAimTargetUid = uid; }
void UnitSeam20SetPassengers(Item* vehicle, int count) {
  UidList& list = gFields[vehicle].passengers;
  UidListFree(&list);
  for (int i = 0; i < count; ++i) UidListAppend(&list, 1000000 + i);
}
int UnitSeam20PointerType() { return gPointerType; }
void UnitSeam20Reset() {
  for (auto& [item, f] : gFields) UidListFree(&f.passengers);
  gFields.clear();
  gAimTargetUid = 0;
  gPointerType = 0;
}
