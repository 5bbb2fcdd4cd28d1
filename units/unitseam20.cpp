/*
 * Weapon type and count kept in a map by item address, for items that WeaponSetTypeAndCount turns
 * down. Lookups read that map alone.
 */
#include "units/unitseam20.h"

#include "units/weapon.h"

#include <unordered_map>

#include "shell/army.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "world/item.h"
#include "world/map.h"

namespace {
struct Fields {
  int32_t weaponType = -1;
  int32_t weaponCount = 0;
};
std::unordered_map<const Item*, Fields> gFields;

const Fields* Find(const Item* item) {
  auto it = gFields.find(item);
  return it == gFields.end() ? nullptr : &it->second;
}
}  // namespace






void UnitSeam20SetWeapon(const Item* weapon, int32_t type, int32_t count) {
  if (WeaponSetTypeAndCount(const_cast<Item*>(weapon), type, count)) return;
  gFields[weapon].weaponType = type;
  gFields[weapon].weaponCount = count;
}
// An item without an entry gives type -1 and count 0; the count pointer may be null.
int32_t UnitSeam20WeaponType(const Item* weapon, int32_t* count) {
  const Fields* f = Find(weapon);
  if (count) *count = f ? f->weaponCount : 0;
  return f ? f->weaponType : -1;
}
void UnitSeam20Reset() {
  gFields.clear();
}
