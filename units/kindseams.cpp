#include "units/kindseams.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "shell/disp.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/projectile.h"
#include "units/puck.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/unitseam20.h"
#include "units/VehParse.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

namespace {

// Records the seams made, with their uids: a trooper's or a copter's is
// freed by its kind's own routine, which takes it out of the index.
std::unordered_map<Item*, uint32_t> gLive;
std::vector<KindSeamCall> gCalls;
bool gFailSave = false;
bool gRecording = true;

// A record as large as its kind's, allocated as its kind's own routines
// free it.
Unit* NewRecord(uint32_t type) {
  switch (type) {
    case kItemTypeTrooper: return &static_cast<Trooper*>(TrackedCalloc(1, sizeof(Trooper)))->unit;
    case kItemTypeCopter: return &(new Copter())->unit;
    case kItemTypeVehicle: return &static_cast<Vehicle*>(std::calloc(1, sizeof(Vehicle)))->unit;
    // The flying kinds keep their flyer part past the unit block.
    case kItemTypeCreature: return static_cast<Unit*>(std::calloc(1, sizeof(Creature)));
    case kItemTypeBalloon: return static_cast<Unit*>(std::calloc(1, sizeof(Balloon)));
    case kItemTypeAirmine: return static_cast<Unit*>(std::calloc(1, sizeof(Airmine)));
    case kItemTypePuck: return static_cast<Unit*>(std::calloc(1, sizeof(Puck)));
    // Not units: only the item header is read through the unit pointer.
    case kItemTypeProjectile: return reinterpret_cast<Unit*>(new Projectile{});
    case kItemTypeExplosion: return reinterpret_cast<Unit*>(new Explosion{});
    case kItemTypeWeapon: return reinterpret_cast<Unit*>(new Weapon{});
    default: return new Unit{};
  }
}

void DeleteRecord(Item* item, uint32_t type) {
  switch (type) {
    case kItemTypeTrooper: TrackedFree(item); break;
    case kItemTypeCopter: delete reinterpret_cast<Copter*>(item); break;
    case kItemTypeVehicle:
      UidListFree(&reinterpret_cast<Vehicle*>(item)->Passengers);
      std::free(item);
      break;
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypeAirmine:
    case kItemTypePuck: std::free(item); break;
    case kItemTypeProjectile: delete reinterpret_cast<Projectile*>(item); break;
    case kItemTypeExplosion: delete reinterpret_cast<Explosion*>(item); break;
    case kItemTypeWeapon: delete reinterpret_cast<Weapon*>(item); break;
    default: delete reinterpret_cast<Unit*>(item); break;
  }
}

// Forgets the records their kinds' routines have freed.
void ForgetFreed() {
  for (auto it = gLive.begin(); it != gLive.end();)
    it = ItemFromUid(it->second) == it->first ? std::next(it) : gLive.erase(it);
}

}  // namespace

void KindSeamNote(const char* what, const Item* item, int a, int b, int c) {
  if (!gRecording) return;
  if (gCalls.size() >= 4096) gCalls.clear();  // bounded in long runs
  gCalls.push_back({what, item ? item->Uid : 0, a, b, c, 0});
}

int KindSeamSaveAllowed() {
  if (!gFailSave) return 1;
  gFailSave = false;
  return 0;
}

Item* KindSeamLoadRecord(const Item* header) {
  Item* item = KindSeamMake(header->Type, nullptr, PackPoint(header->X, header->Y), header->Army,
                            header->Flags, header->Uid);
  if (!item) return nullptr;
  // The saved header replaces the new one; the run-time tail and the uid
  // the index holds (a fresh one for a saved 0) are kept.
  const uint32_t uid = item->Uid;
  std::memcpy(static_cast<void*>(item), header, kItemSavedSize);
  item->Uid = uid;
  ItemLinkWorld(item);
  return item;
}

void KindSeamFree(Item* item, int unlink) {
  if (!item) return;
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  FreeItemForce(item);
  if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
  if (gLive.erase(item)) DeleteRecord(item, item->Type);
}

Item* KindSeamMake(uint32_t type, const char* name, uint32_t position, int army, uint32_t flags,
                   uint32_t uid) {
  Unit* record = NewRecord(type);
  Item* item = &record->item;
  item->Army = static_cast<int8_t>(army);
  item->Flags = flags;
  item->FullHealth = 100;
  item->Health = 100;
  if (!ItemInit(item, name, type, position, Rect{0, 0, 16, 16}, 0, uid)) {
    DestroyItemObject(item, &MapWorldGrid, 1);
    DeleteRecord(item, type);
    return nullptr;
  }
  if (IsUnit(item)) UnitInitBlock(record);
  gLive[item] = item->Uid;
  return item;
}


std::vector<KindSeamCall>& KindSeamCalls() { return gCalls; }
void KindSeamFailNextSave() { gFailSave = true; }

void KindSeamSetWeapon(const Item* weapon, int type, int count) { UnitSeam20SetWeapon(weapon, type, count); }

void KindSeamSetRecording(int on) { gRecording = on != 0; }
int KindSeamLiveCount() {
  ForgetFreed();
  return static_cast<int>(gLive.size());
}

void KindSeamsReset() {
  gRecording = true;
  ForgetFreed();
  for (auto& entry : gLive) {
    Item* item = entry.first;
    ItemIndexRemove(item);
    FreeItemParts(&item->Parts);
    TrackedFree(item->GridLinks);
    FreeItemForce(item);
    if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
    DeleteRecord(item, item->Type);
  }
  gLive.clear();
  gCalls.clear();
  gFailSave = false;
}
