/*
 * Makes weapon items for tests and remembers them in gMade, so that FreeTestWeapons can free those
 * still alive.
 */
#include "testkit/weapons.h"

#include <utility>
#include <vector>

#include "shell/maths.h"
#include "testkit/objects.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/objdefs.h"

namespace {
// The uid is kept beside the pointer because the item may already be freed; it must not be read to
// learn its uid.
std::vector<std::pair<Item*, uint32_t>> gMade;
}  // namespace

Item* MakeTestWeapon(int type, int count, int army, int x, int y, uint32_t flags, uint32_t uid) {
  int index = FindObjectTemplate(45, type, 0);
  if (index < 0) index = testkit::AddObjectTemplate(MakeObjId(45, type, 0), 10, 8);
  if (index < 0) return nullptr;
  Item* w = WeaponCreate(nullptr, army, index, PackPoint(x, y), flags, count == 0 ? 1 : count, 1, uid);
  if (!w) return nullptr;
  // Sets the exact count afterwards, since creation was given 1 in place of 0.
  WeaponSetTypeAndCount(w, type, count);
  gMade.emplace_back(w, w->Uid);
  return w;
}

void FreeTestWeapons() {
  // A weapon the test saw freed has left the index (or been replaced there).
  for (auto& [item, uid] : gMade)
    if (ItemFromUid(uid) == item) WeaponFree(item, 1);
  gMade.clear();
}
