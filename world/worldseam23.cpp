#include "world/worldseam23.h"

#include "units/unit.h"
#include "world/item.h"

int FindWeaponSlot(Item*, Item* trooper, int* slot, int* refusedOwnDrop) {
  *slot = -1;
  if (refusedOwnDrop) *refusedOwnDrop = 0;
  Unit* unit = AsUnit(trooper);
  if (!unit) return 0;
  // The first free slot of the picked-up ones.
  for (int i = 1; i < 6; ++i) {
    if (unit->SlotUids[i] == 0) {
      *slot = i;
      return 1;
    }
  }
  return 0;
}
// The machine guns replace each other.
int IsExclusiveWeaponType(int type) { return type == 8 || type == 10 || type == 29 || type == 46; }
