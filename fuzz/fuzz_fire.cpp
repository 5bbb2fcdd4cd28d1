// Random weapon types, positions, targets and directions through firing,
// flight, hits and blasts for a few hundred frames: nothing may crash, hang
// or leave the map. Each shot takes 12 bytes: type, shooter x and y, target
// x and y (16 bits each), direction, launch altitude, roll.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/maths.h"
#include "testkit/combat.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "world/item.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/objdefs.h"

namespace {
int U16(const uint8_t* p) { return p[0] | p[1] << 8; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testkit::CombatWorldSetUp(32);
  const int side = MapPixelWidth();
  for (size_t at = 0; at + 12 <= size && at < 12 * 40; at += 12) {
    const uint8_t* s = data + at;
    const int type = s[0] % kWeaponTypeCount;
    const int sx = U16(s + 1) % side, sy = U16(s + 3) % side;
    const int tx = U16(s + 5) % side, ty = U16(s + 7) % side;
    Item* shooter = testkit::CombatUnit(s[10] & 1 ? kItemTypeCopter : kItemTypeTrooper, 0, sx, sy, s[10] >> 1);
    Item* target = testkit::CombatUnit(s[11] & 1 ? kItemTypeVehicle : kItemTypeTrooper, 1, tx, ty);
    if (!shooter || !target) continue;
    if (Unit* u = AsUnit(shooter)) u->FireSeed = s[11];
    shooter->Facing = s[9];
    target->Speed = s[11] - 128;
    Item* weapon = WeaponCreate("", 0, TemplateIndexOfId(MakeObjId(45, type, 0)), PackPoint(sx, sy), 0, 5, 1);
    if (!weapon) continue;
    uint32_t aim = 0;
    AimLeadPoint(weapon, target, PackPoint(sx, sy), &aim);
    WeaponFire(weapon, shooter, shooter->Altitude, s[9], aim ? aim : PackPoint(tx, ty),
               s[11] & 2 ? -10000 : static_cast<int16_t>(target->Altitude + 8), target, s[11] & 4);
    testkit::CombatStep(33);
  }
  for (int frame = 0; frame < 300; ++frame) {
    testkit::CombatStep(frame % 7 == 0 ? 100 : 33);
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* it = WorldItemIndex.entries[i].item;
      if (it->Type == kItemTypeProjectile && !(it->State & kStateGone) &&
          (it->X < 0 || it->Y < 0 || it->X >= side || it->Y >= side))
        std::abort();
    }
  }
  testkit::CombatWorldTearDown();
  return 0;
}
