// Saved weapons, projectiles, explosions and the air-support block: the
// first byte picks the section, then (items) the 152-byte saved header and
// the section's bytes. What loads must live through a few frames and save.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/savestream.h"
#include "testkit/combat.h"
#include "units/air.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/weapon.h"
#include "world/item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  testkit::CombatWorldSetUp(32);
  const int kind = data[0] % 4;
  SaveStream in;
  if (kind == 3) {
    SaveStreamOpenRead(&in, data + 1, size - 1);
    if (AirLoad(&in))
      for (int i = 0; i < 20; ++i) testkit::CombatStep(100);
    SaveStream out;
    AirSave(&out);
  } else if (size >= 1 + kItemSavedSize) {
    Item header{};
    std::memcpy(&header, data + 1, kItemSavedSize);
    SaveStreamOpenRead(&in, data + 1 + kItemSavedSize, size - 1 - kItemSavedSize);
    Item* item = kind == 0 ? WeaponLoad(&in, &header, data[0] & 4) : kind == 1 ? LoadProjectile(&in, &header)
                                                                         : LoadExplosion(&in, &header);
    if (item) {
      const uint32_t uid = item->Uid;
      for (int i = 0; i < 10; ++i) testkit::CombatStep(100);
      if (Item* still = ItemFromUid(uid)) {
        SaveStream out;
        if (kind == 0) WeaponSave(&out, still);
        else if (kind == 1) SaveProjectile(&out, still);
        else SaveExplosion(&out, still);
      }
    }
  }
  testkit::CombatWorldTearDown();
  return 0;
}
