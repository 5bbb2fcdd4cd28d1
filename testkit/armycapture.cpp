/*
 * Copies the length-prefixed messages out of the outgoing army packet into a list that lasts
 * between calls, then empties the packet so that none is taken twice.
 */
#include "testkit/armycapture.h"

#include "net/comm.h"
#include "shell/endian.h"

std::vector<std::vector<uint8_t>>& ArmyMessagesSent() {
  static std::vector<std::vector<uint8_t>> sent;
  const uint8_t* p = ArmyPacket();
  const uint32_t size = ArmyPacketSize();
  // With a size under 16, size - at wraps to a large number; the at < size test then ends the
  // loop.
  for (uint32_t at = 16; size - at >= 8 && at < size;) {
    const uint32_t n = ReadLe16(p + at);
    // A zero length would never advance, and one past the end would read outside the packet.
    if (n == 0 || n > size - at) break;
    sent.emplace_back(p + at, p + at + n);
    at += n;
  }
  ArmyPacketReset();
  gpComm->directPlay = 1;
  if (gpComm->numPlayers < 2) gpComm->numPlayers = 2;
  return sent;
}
