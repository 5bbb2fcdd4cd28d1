// Flow packets of army messages from a hostile peer: the first byte picks
// the sender (host, this machine's own slot, a peer, a stranger), the rest
// is the packet after its header. A client of army 1 with items of every
// army takes them in and lives a frame.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "missions/event.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "net/flow.h"
#include "shell/disp.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "testkit/armycapture.h"
#include "testkit/combat.h"
#include "testkit/itemworld.h"
#include "testkit/objects.h"
#include "testkit/resets.h"
#include "units/trooper.h"
#include "units/goodies.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"

namespace {

// Prepares a map, item kinds and weapon templates once per process, then plays each input as one
// packet against them. World runs from LLVMFuzzerInitialize, and its static flag turns a second
// call into a no-op. Each input sets up the session and one trooper for each of armies 0 to 3, and
// at its end frees the items, names and listeners it made, because all of these are globals shared
// with the next input.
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
  // Registered after the static kinds object is built, so at exit this handler runs before that
  // object's destructor.
  std::atexit([] {
    FreeObjectRegistries();
    testkit::ResetObjects();
  });
}

// Indexed by the low two bits of the first byte: 0 gives the host's id 2, 1 our own id 3, 2 the
// peer's id 4, and 3 gives 99, which no player has.
constexpr int32_t kIds[] = {2, 3, 4, 99};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte must exist to pick a sender, and the upper limit keeps the body within the
  // packet buffer.
  if (size < 1 || size > kMsgBufferSize) return 0;
  GameInfo = GameInfoRecord{};
  GameInfo.FrameStepMs = 100;
  GameInfo.NetworkMode = 1;
  GameInfo.EventSystemOn = 1;
  *gpComm = Comm{};
  gpComm->sessionOpen = 1;
  gpComm->hostId = 2;
  gpComm->numPlayers = 3;
  gpComm->players[0] = CommPlayer{1, 2, "host", 0, 0, 1};
  gpComm->players[1] = CommPlayer{0, 3, "me", 1, 0, 1};
  gpComm->players[2] = CommPlayer{1, 4, "peer", 2, 0, 1};
  LocalArmy = 1;
  ItemKindReset();
  EventBusReset();
  ArmyMessagesSent().clear();
  // The army number sits above bit 20 of the uid, so army 2 gets 4194304 + 1000 = 4195304.
  for (int army = 0; army < 4; ++army)
    CreateTrooper(nullptr, 100 + 50 * army, 100, army, army, kItemMap, 1, (static_cast<uint32_t>(army) << 21) | 1000,
                  0, -1, 0, 1, 0, kGroundAltitude);

  static uint8_t packet[kMsgBufferSize + kFlowHeaderBytes];
  // The length counts the header too: 11 input bytes leave a body of 10, so it is kFlowHeaderBytes
  // + 10.
  const uint32_t length = static_cast<uint32_t>(kFlowHeaderBytes + size - 1);
  std::memset(packet, 0, kFlowHeaderBytes);
  WriteLe32(packet, length);
  WriteLe32(packet + 4, kGameMsgFlow);
  std::memcpy(packet + kFlowHeaderBytes, data + 1, size - 1);
  UnpackArmyMsgs(packet, length, kIds[data[0] & 3]);
  // Gone items are cleared before the frame, so it does not run on what the packet removed, and
  // again after it.
  RemoveGoneItems();
  ItemsUpdateAll();
  RemoveGoneItems();
  FreeAllItems();
  ClearNameTable();
  EventBusReset();
  return 0;
}
