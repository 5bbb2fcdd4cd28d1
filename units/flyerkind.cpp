/*
 * Carries flying units through loading of their animations, allocation, drawing, saving and
 * restoring. FlyingKindAlloc registers each record in a shared set, from which FreeKindRecords
 * frees whatever is still there. Loading takes two steps: FlyingKindRead fills and checks a raw
 * block, then FlyingKindRestore copies it into an allocated unit without checking again, so it
 * needs a block the first step accepted.
 */
#include "units/flyerkind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unordered_set>

#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "world/force.h"
#include "shell/savestream.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "world/flight.h"
#include "world/itemparts.h"
#include "world/grid.h"

int KindAnimsLoad(KindAnims* anims, const char* body, const char* shadow) {
  // A loaded body alone counts as done, so a shadow that failed to load is not tried again;
  // FlyingKindParts then draws the shadow with the body's animation.
  if (AnimIsLoaded(&anims->body)) return 1;
  if (!ChangeToDataDir("data\\ani") || !AnimLoad(body, &anims->body, nullptr, 0, 16)) return 0;
  AnimLoad(shadow, &anims->shadow, nullptr, 0, 16);
  return 1;
}

void KindAnimsFree(KindAnims* anims) {
  AnimFree(&anims->body);
  AnimFree(&anims->shadow);
}

namespace {
std::unordered_set<Item*> gRecords;
}

void KindRecordTrack(Item* item) {
  if (item) gRecords.insert(item);
}
// A record freed elsewhere must leave the set first, or FreeKindRecords would free it a second
// time.
void KindRecordUntrack(Item* item) { gRecords.erase(item); }

void FreeKindRecords() {
  for (Item* item : gRecords) {
    // The links hang from the parts array, so they go before the array itself.
    for (int i = 0; i < item->Parts.count; ++i) TrackedFree(item->Parts.parts[i].links);
    TrackedFree(item->Parts.parts);
    TrackedFree(item->GridLinks);
    FreeItemForce(item);
    if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
    if (Vehicle* vehicle = AsVehicle(item)) UidListFree(&vehicle->Passengers);
    std::free(item);
  }
  gRecords.clear();
}

Unit* FlyingKindAlloc(size_t bytes, int army) {
  // The block comes from calloc because FreeKindRecords releases it with free; bytes must cover a
  // whole Unit plus the kind's own fields after it.
  void* block = std::calloc(1, bytes);
  if (!block) return nullptr;
  Unit* unit = static_cast<Unit*>(block);
  KindRecordTrack(&unit->item);
  unit->item.Army = static_cast<int8_t>(army);
  UnitInitBlock(unit);
  return unit;
}

void FlyingKindParts(Item* item, KindAnims* anims, uint32_t bodyFlags, int command) {
  const Rect rects[2] = {{-48, -48, 96, 96}, {-48, -48, 96, 96}};
  const Rect box = {item->HitBox[0], item->HitBox[1], item->HitBox[2], item->HitBox[3]};
  const Unit* unit = AsUnit(item);
  if (!InitItemParts(&item->Parts, 2, rects, item->X, item->Y, box, unit ? UnitRemapTable(unit->Remap) : nullptr,
                     item))
    return;
  DisplayElement* body = ItemElement(item);
  DisplayElement* shadow = ItemElement2(item);
  body->flags |= bodyFlags;
  shadow->flags |= 0x2;
  if (anims && AnimIsLoaded(&anims->body)) {
    body->anim = &anims->body;
    shadow->anim = AnimIsLoaded(&anims->shadow) ? &anims->shadow : &anims->body;
  }
  // Comes after the animations are assigned, since elements without one are skipped.
  FlyingKindSetCommand(item, command);
}

void FlyingKindSetCommand(Item* item, int command) {
  for (int i = 0; i < ItemElementCount(item) && i < 2; ++i)
    if (DisplayElement* e = ItemElementAt(item, i); e->anim) AnimSetCommand(e, command, 1, 100);
}

int FlyingKindSave(SaveStream* stream, const Unit* unit, size_t savedBlock) {
  if (!UnitSaveBlock(stream, unit)) return 0;
  // The kind's own fields start right after the Unit. savedBlock counts the unit block too, so it
  // must not be smaller than kUnitBlockSize or the unsigned difference wraps.
  return WriteBytes(stream, reinterpret_cast<const uint8_t*>(unit + 1), savedBlock - kUnitBlockSize);
}

int FlyingKindRead(SaveStream* stream, const Item* header, uint8_t* block, size_t savedBlock) {
  if (!ReadBytes(stream, block, savedBlock)) return 0;
  if (header->Army < 0 || header->Army > 4) return 0;
  // The checks run on a scratch unit, so a refused block never touches a live one.
  Unit probe;
  probe.item = *header;
  std::memcpy(UnitBlockBytes(&probe), block, kUnitBlockSize);
  if (!UnitBlockValid(&probe)) return 0;
  // Saved floats are used in arithmetic: no NaN or infinity gets in.
  FlyerPart flyer;
  std::memcpy(&flyer, block + kUnitBlockSize, sizeof flyer);
  return std::isfinite(flyer.climbRate) && std::isfinite(flyer.feelerStop) ? 1 : 0;
}

void FlyingKindRestore(Unit* unit, const Item* header, const uint8_t* block, size_t savedBlock) {
  Item* item = &unit->item;
  std::memcpy(item, header, kItemSavedSize);
  GridItemChanged(item);
  // The block copy overwrites the follower list with saved bytes, so the live list is set aside,
  // put back and emptied.
  const UidList followers = unit->Followers;
  std::memcpy(UnitBlockBytes(unit), block, kUnitBlockSize);
  unit->Followers = followers;
  unit->Followers.count = 0;
  std::memcpy(reinterpret_cast<uint8_t*>(unit + 1), block + kUnitBlockSize, savedBlock - kUnitBlockSize);
  // With a full health of 80, a saved 120 becomes 80 and -5 becomes 0; the inner max keeps the
  // upper bound from falling below 1.
  item->Health = item->Health > 0 ? std::clamp(item->Health, 1, std::max(1, item->FullHealth)) : 0;
  UnitResetAfterLoad(unit);
}
