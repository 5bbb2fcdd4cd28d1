/*
 * Derives a side from the message's uid, then offers the message to the item handler first and to
 * the event bus only if that declines.
 */
#include "net/armymsgseam16.h"

#include "missions/event.h"
#include "shell/endian.h"
#include "world/item.h"
#include "world/itemmsg.h"

void ReceiveArmyMsg(const void* message, size_t size, int senderSlot, uint32_t) {
  if (!message || size < kArmyMsgHeaderSize) return;
  const uint8_t* m = static_cast<const uint8_t*>(message);
  const uint32_t uid = UidToNet(ReadLe32(m + 4));
  // A zero uid has no owner to look up, so the sender's slot serves as the side.
  const int side = uid != 0 ? UidOwnerSide(uid) : senderSlot;
  if (itemMessageReceive(m, size, side)) return;
  if (ReadLe16(m + 2) == kMsgEvent) EventReceived(m, size);
}
