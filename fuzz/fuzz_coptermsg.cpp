// Copter army messages as a hostile peer sends them: a mode byte (bit 0
// this machine is the host, bits 1..2 the sender's army), then messages,
// each with its u16 length first, against copters of armies 0 and 1 and a
// weapon item; the copters then run a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testkit/armycapture.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "testkit/copterrig.h"
#include "units/copter.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "world/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testkit::CopterRig* rig = new testkit::CopterRig(32);
  if (size < 1 || size > 4096) return 0;
  GameInfo.NetworkMode = 1;
  gpComm->connected = 1;
  gpComm->isHost = data[0] & 1;
  LocalArmy = 0;
  rig->Add("captain", 200, 200, 80, 0);
  rig->Add("raider", 260, 220, 80, 1);
  WeaponCreate(nullptr, 0, TemplateIndexOfId(MakeObjId(45, 30, 0)), PackPoint(220, 200), kItemMap, 2, 1);
  const int sender = (data[0] >> 1) & 3;
  size_t at = 1;
  while (at + 2 <= size) {
    const size_t n = data[at] | data[at + 1] << 8;
    at += 2;
    if (n > size - at) break;
    std::vector<uint8_t> message(data + at, data + at + n);  // exactly the bytes the peer sent
    copterMessageReceive(message.data(), message.size(), sender);
    at += n;
  }
  for (Copter* c : rig->Copters()) CopterUpdate(c);
  ArmyMessagesSent().clear();
  rig->Clear();
  return 0;
}
