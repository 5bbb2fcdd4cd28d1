// A saved trooper as a saved game or carry-over file holds it: the first
// byte is the item's army and bit 7 of it a carry-over load, the rest the
// trooper's section (block, slot 0's weapon type, followers).
#include "testkit/maps.h"
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testkit/objects.h"
#include "testkit/items.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "testkit/ani.h"
#include "units/trooper.h"
#include "testkit/weapons.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    ArmyReset();
    CreateArmyForces();
    MapCreateBlank(64, 64);
    WorldGridInit(&MapWorldGrid, 1024, 1024);
    DisplayGridInit(&MapDisplayGrid, 1024, 1024);
    // Every type's set from memory, so no file is read.
    const std::vector<uint8_t> ani = testkit::WriteAni(testkit::DemoAni(10));
    for (int type = 0; type < kTrooperTypes; ++type)
      AnimLoadBytes(ani.data(), ani.size(), TrooperAnimFile(type), TrooperAnimSet(type), nullptr, 10, 0);
    ready = true;
  }
  if (size < 1) return 0;
  ItemIndexReset();
  testkit::ResetObjects();
  Item header{};
  header.Type = kItemTypeTrooper;
  header.Uid = 1000;
  header.Army = static_cast<int8_t>(data[0] & 7);
  header.Flags = kItemMap;
  header.X = header.Y = 200;
  header.Health = header.FullHealth = 50;
  SaveStream in;
  SaveStreamOpenRead(&in, data + 1, size - 1);
  if (Item* t = LoadTrooper(&in, &header, data[0] >> 7)) {
    SaveStream out;
    SaveTrooper(&out, t);
    DestroyTrooper(t, 1);
  }
  for (int a = 0; a < 4; ++a) ArmyForces[a]->count = 0;
  return 0;
}
