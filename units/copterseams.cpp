#include "units/copterseams.h"

#include <unordered_map>

#include "shell/gameinfo.h"
#include "units/WeapParse.h"
#include "units/unitdefs.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapseams.h"

namespace {
struct WeaponFields {
  int type = kNoWeaponType;
  int32_t count = -1;
  uint32_t pickupTime = 0;
};
std::unordered_map<const Item*, WeaponFields> gWeapons;
int gShots = 0;
int gExplosions = 0;

int TypeOf(const Item* weapon) {
  if (!weapon || weapon->Type != kItemTypeWeapon) return kNoWeaponType;
  auto it = gWeapons.find(weapon);
  if (it != gWeapons.end()) return it->second.type;
  for (const SeamObjectCall& call : SeamObjectsMade())
    if (call.item == weapon) return call.templateIndex;
  return kNoWeaponType;
}
}  // namespace

int UnitFireWeapon(Item*, Item* weapon, FlightControl*) {
  if (!weapon) return 0;
  const int32_t count = WeaponItemCount(weapon);
  if (count == 0) return 0;
  if (count > 0) WeaponSetCount(weapon, count - 1);
  ++gShots;
  return 1;
}

int WeaponItemType(const Item* weapon) { return TypeOf(weapon); }
int32_t WeaponItemCount(const Item* weapon) {
  auto it = gWeapons.find(weapon);
  if (it != gWeapons.end()) return it->second.count;
  for (const SeamObjectCall& call : SeamObjectsMade())
    if (weapon && call.item == weapon) return call.count;
  return -1;
}
void WeaponSetCount(Item* weapon, int32_t count) {
  const int type = TypeOf(weapon);
  gWeapons[weapon].type = type;
  gWeapons[weapon].count = count;
}
uint32_t WeaponPickupTime(const Item* weapon) {
  auto it = gWeapons.find(weapon);
  return it == gWeapons.end() ? 0 : it->second.pickupTime;
}
void WeaponSetPickupTime(Item* weapon, uint32_t time) {
  WeaponSetCount(weapon, WeaponItemCount(weapon));
  gWeapons[weapon].pickupTime = time;
}
int WeaponIsReady(const Item* weapon) { return weapon != nullptr; }
int WeaponTypeIsDropped(int type) {
  switch (type) {
    case 81: case 82: case 83: case 86: case 87: case 88: case 89: case 90:
    case 92: case 93: case 94: case 95: case 99: case 100: case 110: case 111:
      return 1;
    default:
      return 0;
  }
}
int WeaponTypeIsDroppedOrTorpedo(int type) { return type == 91 || WeaponTypeIsDropped(type); }
int WeaponRangeFrom(const Item* weapon) {
  const int type = TypeOf(weapon);
  return type >= 0 && type < kWeaponTypeCount ? WeaponInfo[type].range : 0;
}

void SelectionAdd(Item*) {}
void SetControlledUnit(Item* unit) {
  GameInfo.ControlledUnit = unit;
  GameInfo.ControlledUnitUid = unit ? unit->Uid : 0;
}

void ItemUndeploy(Item* item) {
  if (!item) return;
  item->Flags |= kItemUndeployed;
  DestroyItemObject(item, &MapWorldGrid, 1);
}

void CopterSeamSetWeapon(Item* weapon, int type, int32_t count) {
  gWeapons[weapon].type = type;
  gWeapons[weapon].count = count;
}
Item* CreateExplosion(int, int, int, int, int, uint32_t, int, int, int, uint32_t) {
  ++gExplosions;
  return nullptr;
}
void SpawnWeaponFromItem(Item*) {}
void GoodieResetAnim(Item*) {}

int& CopterSeamExplosions() { return gExplosions; }
int& CopterSeamShots() { return gShots; }
void CopterSeamReset() {
  gWeapons.clear();
  gShots = 0;
  gExplosions = 0;
}
