/*
 * Prices units from one table of troopers, vehicles and buildings. PlaceRowAllowed looks a row up
 * by its index, PlacementValue by the type of a live item.
 */
#include "net/placement.h"

#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/item.h"

// Row order matters: PlaceRowAllowed tests rows 0 to 21 against options3 and the rest against
// options1, so a row added in between shifts the border. The same bit may stand in both groups:
// 0x1000 is the spider in one word and the riflepill in the other.
const PlaceUnitType PlaceUnitTypes[kPlaceUnitTypes] = {
    {1, 0, 1, 0, "rifleman", 100, 0x10},
    {1, 0, 4, 1, "bazookaman", 250, 0x2},
    {1, 0, 5, 4, "mortarman", 150, 0x20},
    {1, 0, 2, 2, "grenadier", 100, 0x8},
    {1, 0, 3, 3, "flamerman", 200, 0x4},
    {1, 0, 51, 9, "stunner", 200, 0x40},
    {1, 0, 50, 10, "paralyzer", 250, 0x80},
    {1, 0, 53, 11, "gunner", 250, 0x100},
    {1, 0, 52, 12, "incinerator", 200, 0x200},
    {1, 0, 65, 20, "robot", 150, 0x400},
    {1, 0, 54, 13, "larva", 25, 0x800},
    {1, 0, 55, 14, "spider", 50, 0x1000},
    {1, 0, 45, 16, "drone", 150, 0x2000},
    {1, 0, 56, 17, "commander", 400, 0x4000},
    {1, 0, 48, 19, "oculon", 150, 0x8000},
    {0, 1, 1, 0, "tank", 500, 0x80000},
    {0, 1, 0, 0, "jeep", 200, 0x20000},
    {0, 1, 2, 0, "halftrack", 200, 0x40000},
    {0, 1, 3, 0, "truck", 100, 0x100000},
    {0, 1, 4, 0, "ptboat", 200, 0x200000},
    {0, 1, 5, 0, "speeder", 250, 0x1000000},
    {0, 1, 6, 0, "rover", 500, 0x2000000},
    {0, 0, 0, 0, "riflepill", 100, 0x1000},
    {0, 0, 1, 0, "bazookapill", 200, 0x2000},
    {0, 0, 2, 0, "mgpill", 200, 0x4000},
    {0, 0, 3, 0, "medtent", 50, 0x100},
    {0, 0, 4, 0, "garage", 100, 0x200},
    {0, 0, 5, 0, "radar", 100, 0x400},
    {0, 0, 6, 0, "aagun", 250, 0x800},
    {0, 0, 7, 0, "mine", 10, 0x80},
    {0, 1, 8, 0, "destroyer", 200, 0x400000},
    {0, 1, 9, 0, "submarine", 200, 0x800000},
    {0, 1, 7, 0, "roachcoach", 200, 0x800000},
};

bool PlaceRowAllowed(int row, uint32_t options1, uint32_t options3) {
  if (row < 0 || row >= kPlaceUnitTypes) return false;
  return ((row <= 21 ? options3 : options1) & PlaceUnitTypes[row].optionBit) != 0;
}

namespace {
// Buildings have both flags 0 and are passed over: vehicle type 5 finds the speeder, 250, not the
// radar. An unknown code gives 0.
int LastRowValue(bool trooper, int typeCode) {
  int value = 0;
  for (const PlaceUnitType& row : PlaceUnitTypes)
    if ((trooper ? row.isTrooper : row.isVehicle) && row.typeCode == typeCode) value = row.plastic;
  return value;
}
}  // namespace

int PlacementValue(const Item* item) {
  if (!item) return 0;
  if (const Trooper* t = AsTrooper(item)) {
    // Tested before riding and carrying, so the hero counts 500 even while he rides.
    if (t->Hero) return 500;
    if (t->RideUid != 0 || (item->State & kStateCarried)) return 0;
    const int slot = t->unit.SelectedSlot;
    if (slot < 0 || slot >= kTrooperSlots) return 0;
    const Item* held = ItemFromUid(t->unit.SlotUids[slot]);
    // Empty hands or a held item that is no weapon are worth 0.
    return held && IsWeapon(held) ? LastRowValue(true, WeaponTypeOf(held)) : 0;
  }
  if (IsVehicle(item)) return LastRowValue(false, reinterpret_cast<const Vehicle*>(item)->VehicleType);
  return 0;
}

int DefPlaceParse(int32_t, char*) { return 0; }
