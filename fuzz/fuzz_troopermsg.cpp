// Trooper army messages as a peer sends them: the first byte is the sending
// army, the rest one message. Two troopers of army 1, one of the local
// army and a weapon item exist; nothing may read past the message.
#include "testkit/maps.h"
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testkit/armycapture.h"
#include "net/comm.h"
#include "platform/platform.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "testkit/weapons.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"

namespace {

Item* Make(uint32_t type, int army, uint32_t uid, int x, int y) {
  auto* t = static_cast<Trooper*>(std::calloc(1, sizeof(Trooper)));
  Item* item = &t->unit.item;
  item->Army = static_cast<int8_t>(army);
  item->Flags = kItemMap;
  ItemInit(item, nullptr, type, PackPoint(x, y), Rect{-8, -8, 8, 8}, 1, uid);
  if (IsUnit(item)) UnitInitBlock(&t->unit);
  item->Health = 10;
  return item;
}

std::vector<Item*> gItems;

void Setup() {
  FreeTestWeapons();
  if (!gItems.empty()) gItems.pop_back();  // the weapon, freed above
  for (Item* item : gItems) {
    DestroyItemObject(item, &MapWorldGrid, 1);
    ItemIndexRemove(item);
    if (IsUnit(item)) UidListFree(&AsUnit(item)->Followers);
    std::free(item);
  }
  gItems.clear();
  GameInfo.NetworkMode = 1;
  gpComm->connected = 1;
  LocalArmy = 0;
  gItems.push_back(Make(kItemTypeTrooper, 1, (1u << 21) | 1000, 100, 100));
  gItems.push_back(Make(kItemTypeTrooper, 1, (1u << 21) | 1001, 120, 100));
  gItems.push_back(Make(kItemTypeTrooper, 0, 1000, 140, 100));
  gItems.push_back(MakeTestWeapon(7, 20, 4, 160, 100, kItemMap, (4u << 21) | 1000));
  AsTrooper(gItems[0])->unit.SlotUids[1] = gItems.back()->Uid;
  GameInfo.NetSlotUnits[1][1] = gItems[0]->Uid;
  GameInfo.NetSlotUnits[1][2] = gItems[3]->Uid;  // not a trooper
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    ArmyReset();
    CreateArmyForces();
    MapCreateBlank(64, 64);
    WorldGridInit(&MapWorldGrid, 1024, 1024);
    ready = true;
  }
  if (size < 1) return 0;
  Setup();
  gpComm->isHost = data[0] & 0x80 ? 1 : 0;
  // An exact copy, so the sanitizers see any read past the message.
  std::vector<uint8_t> message(data + 1, data + size);
  troopMessageReceive(message.data(), message.size(), data[0] & 7);
  ArmyMessagesSent().clear();
  return 0;
}
