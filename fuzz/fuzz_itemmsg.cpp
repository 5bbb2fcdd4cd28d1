// Item army messages as a hostile peer sends them, back to back (each
// starting with its length), applied to a small world of a network client;
// the items made live through a frame. The messages come from the host.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "testkit/armycapture.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/disp.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "testkit/resets.h"
#include "units/goodies.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "testkit/combat.h"
#include "testkit/itemworld.h"
#include "testkit/objects.h"
#include "units/trooper.h"

namespace {

// Every kind's definitions and animations, and a template for every
// weapon type, so that the items are made by their kinds.
void World() {
  static bool made = false;
  if (made) return;
  made = true;
  InitTrigTables();
  MapCreateBlank(64, 64);
  MapState.PlayArea = Rect{0, 0, 1024, 1024};
  WorldGridInit(&MapWorldGrid, 1024, 1024);
  DisplayGridInit(&MapDisplayGrid, 1024, 1024);
  static testkit::ItemKinds kinds;
  testkit::OpenObjectWorld();
  testkit::AddWeaponTemplates();
  std::atexit([] {
    FreeObjectRegistries();
    testkit::ResetObjects();
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo = GameInfoRecord{};
  GameInfo.FrameStepMs = 100;
  GameInfo.NetworkMode = 1;
  GameInfo.EventSystemOn = 1;
  // A client of army 1; the host (slot 0) runs army 0 and speaks for it.
  *gpComm = Comm{};
  gpComm->sessionOpen = 1;
  gpComm->hostId = 2;
  gpComm->numPlayers = 2;
  gpComm->players[0] = CommPlayer{1, 2, "host", 0, 0, 1};
  gpComm->players[1] = CommPlayer{0, 3, "me", 1, 0, 1};
  LocalArmy = 1;
  ItemKindReset();
  EventBusReset();
  ArmyMessagesSent().clear();
  // One item of the host's army, for the messages to hit.
  CreateTrooper(nullptr, 100, 100, 0, 0, kItemMap, 1, 1000, 0, -1, 0, 1, 0, kGroundAltitude);

  size_t at = 0;
  while (size - at >= 2) {
    const size_t length = ReadLe16(data + at);
    if (length == 0 || length > size - at) break;
    ReceiveArmyMsg(data + at, length, 0, 0);
    at += length;
    RemoveGoneItems();
  }
  ItemsUpdateAll();
  RemoveGoneItems();
  FreeAllItems();
  ClearNameTable();
  EventBusReset();
  return 0;
}
