// Army messages: packed back to back into one outgoing flow packet, flushed
// when full enough or old enough, and on arrival routed to the item, unit or
// event code after checking that the sending machine may speak for them.
#include <cstring>
#include <vector>

#include "missions/event.h"
#include "net/comm.h"
#include "net/netglobal.h"
#include "net/scorebox.h"
#include "shell/endian.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/troopermsg.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/vehiclemsg.h"
#include "world/item.h"
#include "world/itemmsg.h"

namespace {

constexpr uint32_t kHeader = kFlowHeaderBytes;
uint8_t gPacket[kMsgBufferSize];

void PacketInit() {
  std::memset(gPacket, 0, kHeader);
  WriteLe32(gPacket, kHeader);
  WriteLe32(gPacket + kMsgType, kGameMsgFlow);
}

struct PacketInitOnce {
  PacketInitOnce() { PacketInit(); }
} gInit;

uint32_t SizeWord() { return ReadLe32(gPacket); }

// Flow packets that arrive while this machine still loads the level: a
// faster machine's units would be made before there is a world (and army
// unit lists) to put them in. They wait, in order, for the load to end.
struct HeldPacket {
  std::vector<uint8_t> bytes;
  int32_t from;
};
std::vector<HeldPacket> gHeld;
size_t gHeldBytes = 0;
constexpr size_t kHeldBytesMax = size_t{1} << 20;

bool Sending() { return gpComm->connected && gpComm->numPlayers >= 2; }

// Fixed whole-message lengths; 0 for the batches, whose records are checked
// by their readers.
size_t KindLength(int kind) {
  switch (kind) {
    case kMsgItemGone: return kItemGoneMsgSize;
    case kMsgItemDeploy: return kItemDeployMsgSize;
    case kMsgItemUndeploy: return kItemUndeployMsgSize;
    case kMsgItemDamage: return kItemDamageMsgSize;
    case kMsgItemCreate: return kItemCreateMsgSize;
    case kMsgItemKill: return kItemKillMsgSize;
    case kMsgEvent: return kEventNetMessageSize;
    case kTroopMsgFire:
    case kTroopMsgItemGranted:
    case kTroopMsgWantItem:
    case kTroopMsgDrop:
    case kTroopMsgSetWeapon: return kTroopMsgSize;
    case kVehicleMsgFire: return kVehicleFireSize;
    case kVehicleMsgWantItem: return kVehicleItemSize;
    case kVehicleMsgEnter:
    case kVehicleMsgExit: return kVehicleRiderSize;
    case eCOPTER_PICKUP_MESSAGE: return kCopterActionMsgSize;
    case 4:
    case 5: return 8;
    case kMsgGameTime: return kGameTimeMsgSize;
    default: return 0;
  }
}

bool Batch(int kind) {
  return kind == kTroopMsgState || kind == kVehicleMsgState || kind == kCopterStateMsg || kind == 40 ||
         kind == kVehicleMsgItem30 || kind == kVehicleMsgItem31;
}

bool FromHost(int sender) { return GetPlayerId(sender) == gpComm->hostId && gpComm->hostId != 0; }

// Answers that only the host gives, about another machine's units.
bool HostAnswer(int kind, const uint8_t* m) {
  if (kind == kTroopMsgItemGranted || kind == kVehicleMsgItem30 || kind == kVehicleMsgItem31) return true;
  if (kind == kTroopMsgWantItem || kind == kVehicleMsgWantItem) {
    const int32_t request = static_cast<int32_t>(ReadLe32(m + 16));
    return request == kDoPickup || request == kDoDrop;
  }
  if (kind == eCOPTER_PICKUP_MESSAGE) {
    const int32_t request = static_cast<int32_t>(ReadLe32(m + 20));
    return request == DO_PICKUP || request == DO_DROP || request == DO_WINCHON || request == DO_WINCHOFF;
  }
  return false;
}

void GameEnded(int kind, int side) {
  GameInfo.NextMenuState = 45;
  GameInfo.ModeChangeRequested = 1;
  if (kind == 4) MpResult = side;
  else MpResult = side == LocalArmy ? 1 : side;
}

}  // namespace

const uint8_t* ArmyPacket() { return gPacket; }
void ArmyPacketReset() { PacketInit(); }
uint32_t ArmyPacketSize() { return SizeWord(); }

namespace {

// Stamps and sends the packet to every player with a flow; 0 while the
// local flow is not active yet.
int SendPacket() {
  NetContext& net = Net();
  if (!net.LocalFlow()) {
    DebugPrint("myflow null %d\n", gpComm->localId);
    return 0;
  }
  if (!net.FlowBroadcast(gPacket)) return 0;
  gpComm->lastFlushTime = net.Now();
  PacketInit();
  return 1;
}

}  // namespace

int ArmyMessageFlush(int minimumSize) {
  if (!Sending()) return 1;
  const int32_t payload = static_cast<int32_t>(SizeWord()) - static_cast<int32_t>(kHeader);
  const uint32_t age = Net().Now() - gpComm->lastFlushTime;
  const bool due = (payload >= minimumSize && age > gpComm->flushInterval) || age > gpComm->flushAgeLimit ||
                   payload > static_cast<int32_t>(gpComm->flushSizeLimit);
  return due ? SendPacket() : 0;
}

void SendGameTime(uint32_t ms) {
  uint8_t m[kGameTimeMsgSize] = {};
  WriteLe16(m, kGameTimeMsgSize);
  WriteLe16(m + 2, kMsgGameTime);
  WriteLe32(m + 8, ms);
  ArmyMessageSend(m);
}

void ArmyMessageSend(const void* message) {
  if (!gpComm->directPlay || !message) return;
  const uint32_t length = ReadLe16(static_cast<const uint8_t*>(message));
  if (length == 0 || length + 8 >= gpComm->maxMessage) {
    DebugPrint("Army message of %u bytes not sent\n", length);
    return;
  }
  if (!Sending()) return;
  uint32_t size = SizeWord();
  // A message that does not fit sends the packet at once rather than
  // holding the frame until the flush interval has passed; before the
  // local flow is active the message is dropped.
  if (size + length >= gpComm->maxMessage) {
    if (!SendPacket()) {
      DebugPrint("Army message dropped: the packet is full\n");
      return;
    }
    size = SizeWord();
  }
  std::memcpy(gPacket + size, message, length);
  WriteLe32(gPacket, size + length);
  if (size + 2 * length >= gpComm->flushSizeLimit) ArmyMessageFlush(0);
}

void UnpackArmyMsgs(const uint8_t* packet, uint32_t length, int32_t from) {
  if (!packet || length < kHeader) return;
  if (GameInfo.NetStartLoad) {
    if (gHeldBytes + length > kHeldBytesMax) {
      DebugPrint("Army packet dropped while loading: too much held\n");
      return;
    }
    gHeld.push_back({std::vector<uint8_t>(packet, packet + length), from});
    gHeldBytes += length;
    return;
  }
  const int slot = FindPlayerSlot(from);
  if (slot < 0) return;
  const uint32_t seq = ReadLe32(packet + kFlowSeq);
  uint32_t at = kHeader;
  while (length - at >= 8) {
    const uint32_t n = ReadLe16(packet + at);
    if (n == 0) {
      DebugPrint("Received zero Length Message\n");
      return;
    }
    if (n > length - at) {
      DebugPrint("Received Bogus Length Message, part greater than sum\n");
      return;
    }
    ReceiveArmyMsg(packet + at, n, slot, seq);
    at += n;
  }
}

void ReleaseHeldArmyMsgs() {
  std::vector<HeldPacket> held;
  held.swap(gHeld);
  gHeldBytes = 0;
  for (const HeldPacket& p : held) UnpackArmyMsgs(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), p.from);
}

void DropHeldArmyMsgs() {
  gHeld.clear();
  gHeldBytes = 0;
}

namespace {

// A damage message a machine sends in the name of one of its units about an
// item it does not run. What no unit of the sender could have done is
// refused (the reason), judged with a wide margin: the victim's position
// here lags, and a shot or blast may land after its shooter has moved or
// fallen. Blasts of vanished neutral objects (barrels) pass.
const char* ImpossibleHit(int senderSlot, const uint8_t* m) {
  constexpr int kReachFactor = 4, kReachSlack = 600;
  const uint32_t attackerUid = UidToNet(ReadLe32(m + 8));
  const int amount = static_cast<int16_t>(ReadLe16(m + 16));
  Item* victim = ItemFromUid(UidToNet(ReadLe32(m + 4)));
  if (!victim) return nullptr;  // dropped as unknown
  Item* attacker = ItemFromUid(attackerUid);
  if (!attacker) return UidOwnerSide(attackerUid) == 4 ? nullptr : "attacker unknown";
  if (!CommSenderRunsArmy(senderSlot, attacker->Army)) return "attacker not the sender's";
  // Dead and taken off the map: its last shots have long landed.
  if (attacker->Health <= 0 && (attacker->Flags & kItemUndeployed)) return "attacker dead";
  const int reach = kReachFactor * UnitWeaponReach(attacker) + kReachSlack;
  if (PointDistance(PackPoint(attacker->X, attacker->Y), PackPoint(victim->X, victim->Y)) > reach)
    return "attacker out of reach";
  // A copy that holds no weapon known here (and deals no damage by its own
  // body) gives nothing to judge by.
  const int most = IsUnit(attacker) && IsUnit(victim) ? UnitMostDamagePerHit(attacker) : 0;
  if (most > 0 && amount > most) return "more than a hit";
  return nullptr;
}

}  // namespace

void ReceiveArmyMsg(const void* message, size_t size, int senderSlot, uint32_t) {
  if (!gpComm->sessionOpen || !message || size < 8 || senderSlot < 0 || senderSlot > 3) return;
  const uint8_t* m = static_cast<const uint8_t*>(message);
  const size_t length = ReadLe16(m);
  const int kind = static_cast<int16_t>(ReadLe16(m + 2));
  const uint32_t uid = UidToNet(ReadLe32(m + 4));
  if (length < 8 || length > size) return;
  const size_t expected = KindLength(kind);
  if (expected ? length != expected : !Batch(kind)) {
    DebugPrint("Army message %d of %u bytes refused\n", kind, static_cast<unsigned>(length));
    return;
  }
  if (!ArmyPresent(uid)) {
    DebugPrint("ignoring message from defunct army\n");
    return;
  }
  const int army = uid != 0 ? UidOwnerSide(uid) : senderSlot;
  // A machine speaks for the armies it runs; answers and events come from
  // the host alone. Damage may also come from the attacker's machine.
  bool allowed;
  if (uid == 0 || HostAnswer(kind, m)) {
    allowed = FromHost(senderSlot);
  } else {
    allowed = CommSenderRunsArmy(senderSlot, army) != 0;
    // A kill is told by the machine that runs the dead unit alone.
    if (!allowed && kind == kMsgItemDamage) {
      const uint32_t attacker = ReadLe32(m + 8);
      allowed = attacker != 0 && CommSenderRunsArmy(senderSlot, UidOwnerSide(attacker));
    }
  }
  if (!allowed) {
    DebugPrint("Army message %d about %x refused from slot %d\n", kind, uid, senderSlot);
    return;
  }
  if (kind == kMsgItemDamage && !CommSenderRunsArmy(senderSlot, army)) {
    if (const char* why = ImpossibleHit(senderSlot, m)) {
      DebugPrint("Damage to %x refused from slot %d: %s\n", uid, senderSlot, why);
      return;
    }
  }
  if (itemMessageReceive(m, length, army)) return;
  switch (ItemTypeOfUid(uid)) {
    case kItemTypeTrooper: troopMessageReceive(m, length, army); return;
    case kItemTypeVehicle: VehicleMessageReceive(m, length, army); return;
    case kItemTypeCopter: copterMessageReceive(m, length, army); return;
    case kItemTypeCreature: CreatureMessageReceive(m, length, army); return;
    case kItemTypeObject:
    case kItemTypeProjectile: return;
    default: break;
  }
  if (kind == kMsgEvent && uid == 0) {
    EventReceived(m, length);
  } else if ((kind == 4 || kind == 5) && uid == 0) {
    GameEnded(kind, army);
  } else if (kind == kMsgGameTime && uid == 0) {
    GameTimeArrived(ReadLe32(m + 8));
  } else {
    DebugPrint("Unknown Army Msg Item Type %d, msgtype:%d, item uid: %x; msgsize: %d\n",
               static_cast<int>(ItemTypeOfUid(uid)), kind, uid, static_cast<int>(length));
  }
}
