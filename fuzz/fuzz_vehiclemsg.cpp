// One army message about vehicles from a peer: the first byte is the
// sending army, the rest the message as it arrived. Army 0 has a jeep (uid
// 1000, network slot 1) and a rider; army 1's truck runs on this machine.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <memory>

#include "testkit/armycapture.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/vehicle.h"
#include "units/vehiclemsg.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool mapReady = MapCreateBlank(64, 64) != 0;
  (void)mapReady;
  GameInfo.NetworkMode = 1;
  gpComm->connected = 1;
  LocalArmy = 1;
  ItemIndexReset();
  auto jeep = std::make_unique<Vehicle>();
  auto truck = std::make_unique<Vehicle>();
  // A trooper's record: boarding writes its own fields.
  auto riderTrooper = std::make_unique<Trooper>();
  Unit* rider = &riderTrooper->unit;
  jeep->unit.item.Type = truck->unit.item.Type = kItemTypeVehicle;
  rider->item.Type = kItemTypeTrooper;
  jeep->unit.item.Army = rider->item.Army = 0;
  truck->unit.item.Army = 1;
  jeep->Capacity = truck->Capacity = 2;
  AllocItemUid(&jeep->unit.item, 1000);
  AllocItemUid(&rider->item, (0u << 21) | 1001);
  AllocItemUid(&truck->unit.item, (1u << 21) | 1000);
  GameInfo.NetSlotUnits[0][1] = 1000;
  VehicleMessageReceive(data + 1, size - 1, data[0]);
  if (jeep->Passengers.count > jeep->Capacity) __builtin_trap();
  UidListFree(&jeep->Passengers);
  UidListFree(&truck->Passengers);
  ItemIndexReset();
  ArmyMessagesSent().clear();
  return 0;
}
