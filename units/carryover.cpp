/*
 * Packs the local army's copter, the troopers riding in it and their cargo into a stream, and
 * writes that to a file named after the map just played. The load side runs in the next mission,
 * finds the file by the previous mission's map name and puts the units back into the world. A
 * stream holds a magic, a version and ten record sizes, then pairs of item record and item name,
 * closed by an end tag. Saved uids may change on loading, so links between items are mended after
 * the last record, and the troopers' seats are rebuilt from the copter's slots.
 */
#include "units/carryover.h"

#include <cstring>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "platform/files.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/savegame.h"
#include "units/aiming.h"
#include "units/air.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperplayer.h"
#include "units/unit.h"
#include "units/copter.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/position.h"

namespace {

constexpr int kBeaconSlot = 13;


int WriteEntry(SaveStream* out, Item* item) { return SaveItem(out, item) && SaveItemName(out, item); }

}  // namespace

// Building changes the world: the units written are moved and undeployed, and riders lose their
// link to the copter.
int CarryoverBuild(SaveStream* out) {
  int ok = WriteU32(out, kCarryoverMagic) && WriteU32(out, kCarryoverVersion);
  for (uint32_t size : kCarryoverRecordSizes) ok = ok && WriteU32(out, size);
  Item* copter = CopterItemOrNull(GetArmyCopter(LocalArmy));
  ArmyForEachListed(LocalArmy, [&](Item* item) {
    Unit* unit = AsUnit(item);
    // Without a living copter nothing is written but the header and end tag. An item with no full
    // health counts as alive.
    if (!unit || !copter || copter->Health <= 0 || !(item->Health > 0 || item->FullHealth < 1)) return;
    if (IsTrooper(item)) {
      TrooperRestorePalette(item);
      unit->MoveGoal = 0;
      if (TrooperVehicleUid(item) != copter->Uid) return;
      // The seat link is cleared before the record is written; CarryoverLoadBytes sets it again
      // from the copter's slots.
      TrooperSetVehicleUid(item, 0);
    } else if (item == copter && item->Health >= 1) {
      unit->AiControlled = 0;
      CopterClearForCarryover(item);
      if (Item* beacon = ItemFromUid(unit->SlotUids[kBeaconSlot])) ItemUndeploy(beacon);
    } else {
      return;
    }
    ItemSetPosition(item, PackPoint(10, 10));
    ItemUndeploy(item);
    ok = ok && WriteEntry(out, item);
    const int slots = IsTrooper(item) ? 6 : 16;
    for (int s = 0; s < slots; ++s) {
      Item* carried = ItemFromUid(unit->SlotUids[s]);
      // Of the copter's slots only objects and weapons are written here. A trooper aboard gets its
      // record from the army walk itself, and would otherwise be stored twice.
      if (!carried || (item == copter && carried->Type != kItemTypeObject && carried->Type != kItemTypeWeapon))
        continue;
      ok = ok && WriteEntry(out, carried);
    }
  });
  return ok && WriteU32(out, kItemsSectionEnd);
}

int CarryoverSave() {
  if (!SaveNameSafe(GameInfo.MapName) || !EnsureSaveFolder() || !EnterPilotFolder()) {
    DebugPrint("CarryoverSave: no save folder for pilot %s, map %s\n", GameInfo.PilotName, GameInfo.MapName);
    return 0;
  }
  const std::string name = std::string(GameInfo.MapName) + ".cof";
  const auto path = plat::ResolveForWrite(plat::CurrentDir(), name);
  SaveStream out;
  if (!CarryoverBuild(&out) || !path || !plat::WriteFileAtomic(*path, out.data.data(), out.data.size())) {
    DebugPrint("CarryoverSave: cannot write %s\n", name.c_str());
    return 0;
  }
  return 1;
}

int CarryoverLoadBytes(const uint8_t* data, size_t size) {
  if (size > kCarryoverMaxBytes) return 0;
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (!ReadCheckU32(&in, kCarryoverMagic, __FILE__, __LINE__) ||
      !ReadCheckU32(&in, kCarryoverVersion, __FILE__, __LINE__))
    return 0;
  for (uint32_t expected : kCarryoverRecordSizes)
    if (!ReadCheckU32(&in, expected, __FILE__, __LINE__)) return 0;

  UidRemapClear();
  int troopers = 0;
  int loaded = 0;
  // Anything but a record tag ends the body (the end tag is written there):
  // a file cut short keeps what was read before the cut.
  for (;;) {
    uint32_t tag = 0;
    if (!ReadU32(&in, &tag) || tag != kItemRecordTag) break;
    Item* item = LoadItem(&in, 1);
    if (!item) continue;
    ++loaded;
    if (UnitFlies(item)) UnitClearFlightStep(item);
    if (Unit* unit = AsUnit(item)) unit->CarriedOver = 1;
    // Living units arrive repaired, so 40 of 100 becomes 100. Dead ones, and items without full
    // health, stay as saved.
    if (item->FullHealth > 0 && item->Health > 0) {
      item->Health = item->FullHealth;
      if (IsTrooper(item)) ++troopers;
    }
    if (!LoadItemName(&in, item)) break;
  }
  DebugPrint("Carry-over file: %d items\n", loaded);
  // This waits for the whole body because the copter's record comes before the cargo its slots
  // name.
  UidRemapApply();
  UidRemapClear();
  SetVarValue("numgreen", troopers);
  if (Unit* copter = AsUnit(CopterItemOrNull(GetArmyCopter(LocalArmy)))) {
    for (uint32_t uid : copter->SlotUids) {
      Item* trooper = ItemFromUid(uid);
      if (!IsTrooper(trooper)) continue;
      ItemUndeploy(trooper);
      TrooperSetVehicleUid(trooper, copter->item.Uid);
    }
  }
  return 1;
}

int CarryoverLoad() {
  const MissionRecord* previous = FindMission(GameInfo.MissionNumber - 1);
  if (!previous || !SaveNameSafe(previous->mapName) || !EnsureSaveFolder() || !EnterPilotFolder()) return 0;
  std::vector<uint8_t> bytes;
  const std::string name = std::string(previous->mapName) + ".cof";
  // A missing file gives 0, as does a first mission with none before it.
  if (!plat::ReadWholeFile(name, &bytes, kCarryoverMaxBytes)) return 0;
  return CarryoverLoadBytes(bytes.data(), bytes.size());
}
