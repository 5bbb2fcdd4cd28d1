#include "units/kindseams.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "shell/disp.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "units/unit.h"
#include "units/unitseam26.h"
#include "units/unitseams.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

namespace {

struct KindFields {
  int weaponType = 0;
  int count = 0;
};

std::unordered_set<Item*> gLive;
std::unordered_map<const Item*, KindFields> gFields;
std::vector<KindSeamCall> gCalls;
bool gFailSave = false;
bool gFailLoad = false;
void (*gUpdateHook)(Item*) = nullptr;
void (*gDamageHook)(Item*, int) = nullptr;
bool gRecording = true;

void Note(const char* what, const Item* item, int a = 0, int b = 0, int c = 0) {
  KindSeamNote(what, item, a, b, c);
}

KindFields& FieldsOf(const Item* item) { return gFields[item]; }

void FreeRecord(Item* item, int unlink) { KindSeamFree(item, unlink); }

// Room for a unit's block or a weapon item's object part, whichever the
// kind needs.
union StandInRecord {
  Unit unit;
  WorldObject weapon;
};
static_assert(sizeof(Unit) >= sizeof(WorldObject), "a cleared unit clears the object part too");

Item* NewRecord(uint32_t type) {
  auto* record = new StandInRecord{};
  if (type == kItemTypeWeapon) {
    record->weapon.object.templateIndex = -1;
    record->weapon.object.scriptIndex = -1;
  }
  return &record->unit.item;
}

void DeleteRecord(Item* item) { delete reinterpret_cast<StandInRecord*>(item); }

// A kind's section: its subtype, so a round trip carries something.
int SaveSection(SaveStream* stream, Item* item) {
  return KindSeamSaveAllowed() && WriteU32(stream, static_cast<uint32_t>(UnitSubtype(item)));
}

Item* LoadSection(SaveStream* stream, const Item* header) {
  uint32_t subtype = 0;
  if (!ReadU32(stream, &subtype)) return nullptr;
  Item* item = KindSeamLoadRecord(header);
  if (item && IsUnit(item)) UnitSeamSetSubtype(item, static_cast<int32_t>(subtype));
  return item;
}

void Damage(const char* what, Item* item, int amount, int direction, int kind) {
  Note(what, item, amount, direction, kind);
  item->Health -= amount;
  if (gDamageHook) gDamageHook(item, amount);
}

void Updated(const char* what, Item* item) {
  Note(what, item);
  if (gUpdateHook) gUpdateHook(item);
}

}  // namespace

void KindSeamNote(const char* what, const Item* item, int a, int b, int c) {
  if (!gRecording) return;
  if (gCalls.size() >= 4096) gCalls.clear();  // bounded in long runs
  gCalls.push_back({what, item ? item->Uid : 0, a, b, c});
}

int KindSeamSaveAllowed() {
  if (!gFailSave) return 1;
  gFailSave = false;
  return 0;
}

Item* KindSeamLoadRecord(const Item* header) {
  if (gFailLoad) {
    gFailLoad = false;
    return nullptr;
  }
  Item* item = KindSeamMake(header->Type, nullptr, PackPoint(header->X, header->Y), header->Army,
                            header->Flags, header->Uid);
  if (!item) return nullptr;
  // The saved header replaces the new one; the run-time tail is kept.
  std::memcpy(static_cast<void*>(item), header, kItemSavedSize);
  ItemLinkWorld(item);
  return item;
}

void KindSeamFree(Item* item, int unlink) {
  if (!item) return;
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  FreeItemForce(item);
  if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
  gFields.erase(item);
  if (gLive.erase(item)) DeleteRecord(item);
}

Item* KindSeamMake(uint32_t type, const char* name, uint32_t position, int army, uint32_t flags,
                   uint32_t uid) {
  Item* item = NewRecord(type);
  Unit* record = reinterpret_cast<Unit*>(item);
  item->Army = static_cast<int8_t>(army);
  item->Flags = flags;
  item->FullHealth = 100;
  item->Health = 100;
  if (!ItemInit(item, name, type, position, Rect{0, 0, 16, 16}, 0, uid)) {
    DestroyItemObject(item, &MapWorldGrid, 1);
    DeleteRecord(item);
    return nullptr;
  }
  if (IsUnit(item)) UnitInitBlock(record);
  gLive.insert(item);
  return item;
}

Item* KindSeamMakeWeapon(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags,
                         uint32_t uid) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  if (!t) return nullptr;
  Item* item = NewRecord(kItemTypeWeapon);
  item->Type = kItemTypeWeapon;
  if (!InitObjectFromTemplate(item, ObjIdCategory(t->id), ObjIdSubtype(t->id), name, army, templateIndex, position,
                              flags, 1, uid)) {
    if (item->Uid != 0 && ItemFromUid(item->Uid) == item) ItemIndexRemove(item);
    FreeItemParts(&item->Parts);
    DestroyItemObject(item, &MapWorldGrid, 1);
    DeleteRecord(item);
    return nullptr;
  }
  item->Type = kItemTypeWeapon;
  for (int i = 0; i < ItemElementCount(item); ++i) DispUpdateElement(ItemElementAt(item, i), 1, &MapDisplayGrid);
  gLive.insert(item);
  return item;
}

void TrooperUpdate(Item* item) { Updated("TrooperUpdate", item); }
void VehicleUpdate(Item* item) { Updated("VehicleUpdate", item); }
void CopterUpdate(Item* item) { Updated("CopterUpdate", item); }
void GoodieUpdate(Item* item) { Updated("GoodieUpdate", item); }
void UpdateProjectile(Item* item) { Updated("UpdateProjectile", item); }
void ExplosionItemUpdate(Item* item) { Updated("ExplosionItemUpdate", item); }
void CreatureUpdate(Item* item) { Updated("CreatureUpdate", item); }
void BalloonUpdate(Item* item) { Updated("BalloonUpdate", item); }
void UpdatePuck(Item* item) { Updated("UpdatePuck", item); }
void AirmineUpdate(Item* item) { Updated("AirmineUpdate", item); }

void DestroyTrooper(Item* item, int unlink) { FreeRecord(item, unlink); }
void VehicleFree(Item* item, int unlink) { FreeRecord(item, unlink); }
void CopterFree(Item* item, int unlink) { FreeRecord(item, unlink); }
void WeaponFree(Item* item, int unlink) { FreeRecord(item, unlink); }
void DestroyProjectile(Item* item, int unlink) { FreeRecord(item, unlink); }
void FreeExplosion(Item* item, int unlink) { FreeRecord(item, unlink); }
void CreatureFree(Item* item, int unlink) { FreeRecord(item, unlink); }
void WinchableFree(Item* item, int unlink) {
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
}
void WinchableDelete(Item* item) { FreeRecord(item, 0); }

void TrooperHit(Item* i, int a, int d, int k, uint32_t) { Damage("TrooperHit", i, a, d, k); }
void VehicleDamage(Item* i, int a, int d, int k, uint32_t) { Damage("VehicleDamage", i, a, d, k); }
void CopterDamage(Item* i, int a, int d, int k, uint32_t) { Damage("CopterDamage", i, a, d, k); }
void CreatureDamage(Item* i, int a, int d, int k, uint32_t) { Damage("CreatureDamage", i, a, d, k); }
void BalloonDamage(Item* i, int a, int d, int k, uint32_t) { Damage("BalloonDamage", i, a, d, k); }
void KickPuck(Item* i, int a, int d, int k, uint32_t) { Damage("KickPuck", i, a, d, k); }
void WinchableDamage(Item* i, int a, int d, int k, uint32_t) { Damage("WinchableDamage", i, a, d, k); }
void AirmineDamage(Item* i, int a, int d, int k, uint32_t) { Damage("AirmineDamage", i, a, d, k); }

int SaveTrooper(SaveStream* s, Item* i) { return SaveSection(s, i); }
int VehicleSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int CopterSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int WeaponSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int SaveProjectile(SaveStream* s, Item* i) { return SaveSection(s, i); }
int SaveExplosion(SaveStream* s, Item* i) { return SaveSection(s, i); }
int CreatureSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int BalloonSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int SavePuck(SaveStream* s, Item* i) { return SaveSection(s, i); }
int WinchableSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
int AirmineSave(SaveStream* s, Item* i) { return SaveSection(s, i); }
Item* LoadTrooper(SaveStream* s, const Item* h, int) { return LoadSection(s, h); }
Item* VehicleLoad(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* CopterLoad(SaveStream* s, const Item* h, int) { return LoadSection(s, h); }
Item* WeaponLoad(SaveStream* s, const Item* h, int) { return LoadSection(s, h); }
Item* LoadProjectile(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* LoadExplosion(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* CreatureLoad(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* BalloonLoad(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* LoadPuck(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* WinchableLoad(SaveStream* s, const Item* h) { return LoadSection(s, h); }
Item* AirmineLoad(SaveStream* s, const Item* h) { return LoadSection(s, h); }

namespace {
void Place(const char* what, Item* item, int x, int y, int fullHealth) {
  Note(what, item, x, y, fullHealth);
  // The stand-ins have no pictures, which ItemSetPositionEx needs.
  item->X = static_cast<int16_t>(x);
  item->Y = static_cast<int16_t>(y);
  item->Tile = PosToTileIndex(PackPoint(x, y));
  ItemSetPositionEx(item, PackPoint(x, y), 1);
}
}  // namespace

void DeployTrooper(Item* item, uint32_t position, int, int fullHealth) {
  Place("DeployTrooper", item, PointX(position), PointY(position), fullHealth);
}
void VehiclePlace(Item* item, int x, int y, int fullHealth, int, int) { Place("VehiclePlace", item, x, y, fullHealth); }
void CopterDeploy(Item* item, int x, int y, int fullHealth) { Place("CopterDeploy", item, x, y, fullHealth); }
void CreatureResurrect(Item* item, int x, int y, int fullHealth) {
  Place("CreatureResurrect", item, x, y, fullHealth);
}
void BalloonDeploy(Item* item, int x, int y, int fullHealth) { Place("BalloonDeploy", item, x, y, fullHealth); }
void PlacePuck(Item* item, int x, int y, int fullHealth) { Place("PlacePuck", item, x, y, fullHealth); }
void AirmineDeploy(Item* item, int x, int y, int fullHealth) { Place("AirmineDeploy", item, x, y, fullHealth); }
void WinchablePlace(Item* item, uint32_t point, int fullHealth, int) {
  Place("WinchablePlace", item, PointX(point), PointY(point), fullHealth);
}

void UnitClearDestination(Item* item) { Note("UnitClearDestination", item); }
void CopterClearTarget(Item* item) { Note("CopterClearTarget", item); }
void CreatureClearTarget(Item* item) { Note("CreatureClearTarget", item); }

void TrooperDie(Item* item, int kind, uint32_t killerUid) {
  Note("TrooperDie", item, kind, static_cast<int>(killerUid));
}
void VehicleDie(Item* item, uint32_t killerUid) { Note("VehicleDie", item, static_cast<int>(killerUid)); }

void CopterResetGlobals() { Note("CopterResetGlobals", nullptr); }
void CopterClearOrders(Item* copter) { Note("CopterClearOrders", copter); }
void CreatureResetState(Item* creature) { Note("CreatureResetState", creature); }
void BalloonResetTimers(Item* balloon) { Note("BalloonResetTimers", balloon); }
void UnitClearTransients(Item* unit) { Note("UnitClearTransients", unit); }
void TrooperClearTransient(Item* trooper) { Note("TrooperClearTransient", trooper); }
void WeaponClearNextUse(Item* weapon) { Note("WeaponClearNextUse", weapon); }

int WeaponTypeOf(const Item* weapon) {
  auto f = gFields.find(weapon);
  return f == gFields.end() ? 0 : f->second.weaponType;
}
int WeaponCount(const Item* weapon) {
  auto f = gFields.find(weapon);
  return f == gFields.end() ? 0 : f->second.count;
}
void WeaponSetCount(Item* weapon, int count) { FieldsOf(weapon).count = count; }
void WeaponSetHome(Item* weapon, uint32_t point) { Note("WeaponSetHome", weapon, PointX(point), PointY(point)); }

void SelectionRemove(Item* unit, int rechoose) {
  Note("SelectionRemove", unit, rechoose);
  unit->State &= ~kStateSelected;
}
int SelectionAdd(Item* unit, int rechoose) {
  Note("SelectionAdd", unit, rechoose);
  unit->State |= kStateSelected;
  return 0;
}
void SelectionPrune() {}
const uint32_t* SelectionGet(int* count) {
  *count = 0;
  return nullptr;
}


// Only creations that name their uid (from a message or a save) make a
// stand-in record; the scripts' own creations make none yet.
Item* CreateTrooper(const char* name, int x, int y, int colour, int army, uint32_t flags, int, uint32_t uid, int,
                    int, int type, int grade, int group, int) {
  if (uid == 0) return nullptr;
  Item* item = KindSeamMake(kItemTypeTrooper, name, PackPoint(x, y), army, flags, uid);
  if (!item) return nullptr;
  UnitSeamSetTrooper(item, type, 0, 0);
  Unit* unit = AsUnit(item);
  unit->AiControlled = 1;
  unit->StatsType = type;
  unit->StatsGrade = static_cast<uint8_t>(grade);
  unit->Group = group;
  Note("CreateTrooper", item, type, colour);
  return item;
}

void TrooperMakeHero(Item* trooper) {
  UnitSeamSetTrooper(trooper, TrooperTypeOf(trooper), 1, TrooperSpeedBoost(trooper));
}

Item* VehicleCreate(int type, const char* name, int x, int y, int colour, int army, uint32_t flags, int,
                    uint32_t uid, int, int) {
  UnitSeam26Vehicles().push_back({type, army, x, y});
  if (uid == 0) return nullptr;
  Item* item = KindSeamMake(kItemTypeVehicle, name, PackPoint(x, y), army, flags, uid);
  if (!item) return nullptr;
  UnitSeamSetSubtype(item, type);
  Note("VehicleCreate", item, type, colour);
  return item;
}

Item* CopterCreate(int type, const char* name, int x, int y, int altitude, int colour, int army,
                   uint32_t flags, int, uint32_t uid, int) {
  Item* item = KindSeamMake(kItemTypeCopter, name, PackPoint(x, y), army, flags, uid);
  if (!item) return nullptr;
  item->Altitude = static_cast<int16_t>(altitude);
  UnitSeamSetSubtype(item, type);
  Note("CopterCreate", item, type, colour);
  return item;
}

Item* CreatureCreate(int type, const char* name, int x, int y, int altitude, int army, uint32_t flags, int,
                     uint32_t uid) {
  Item* item = KindSeamMake(kItemTypeCreature, name, PackPoint(x, y), army, flags, uid);
  if (!item) return nullptr;
  item->Altitude = static_cast<int16_t>(altitude);
  UnitSeamSetSubtype(item, type);
  Note("CreatureCreate", item, type);
  return item;
}

Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t, int, int, int,
                      uint32_t) {
  Note("CreateExplosion", nullptr, x, y, explosionType);
  (void)height;
  (void)army;
  return nullptr;
}

std::vector<KindSeamCall>& KindSeamCalls() { return gCalls; }
void KindSeamFailNextSave() { gFailSave = true; }
void KindSeamFailNextLoad() { gFailLoad = true; }

void KindSeamSetWeapon(const Item* weapon, int type, int count) {
  KindFields& f = FieldsOf(weapon);
  f.weaponType = type;
  f.count = count;
}

void KindSeamSetUpdateHook(void (*hook)(Item*)) { gUpdateHook = hook; }
void KindSeamSetDamageHook(void (*hook)(Item*, int)) { gDamageHook = hook; }
void KindSeamSetRecording(int on) { gRecording = on != 0; }
int KindSeamLiveCount() { return static_cast<int>(gLive.size()); }

void KindSeamsReset() {
  gUpdateHook = nullptr;
  gDamageHook = nullptr;
  gRecording = true;
  for (Item* item : gLive) {
    FreeItemParts(&item->Parts);
    TrackedFree(item->GridLinks);
    FreeItemForce(item);
    if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
    DeleteRecord(item);
  }
  gLive.clear();
  gFields.clear();
  gCalls.clear();
  gFailSave = gFailLoad = false;
}
