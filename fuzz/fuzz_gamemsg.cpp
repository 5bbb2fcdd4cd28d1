// Game and system messages from a hostile peer to a client in set-up or in
// a game: the first byte picks the sender (host, a peer, a stranger), the
// system path and the menu state; the rest is the message after its size
// word. The session is rebuilt for every input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "testkit/messages.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "ui/dashboard.h"

namespace {

struct Session {
  plat::LoopbackNet loop{nullptr};
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* host = loop.AddPlayer();
  plat::NetEndpoint* peer = loop.AddPlayer();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048) return 0;
  static Session s;
  GameInfo = GameInfoRecord{};
  GameInfo.MenuState = data[0] & 0x10 ? 11 : 44;
  CommReset();
  CommAttach(s.me, 0);
  CommAddPeer(static_cast<int32_t>(s.host->LocalId()), "host");
  CommAddPeer(static_cast<int32_t>(s.me->LocalId()), "me");
  CommAddPeer(static_cast<int32_t>(s.peer->LocalId()), "peer");
  gpComm->hostId = static_cast<int32_t>(s.host->LocalId());
  const uint32_t senders[] = {s.host->LocalId(), s.peer->LocalId(), 77, 0xFFFFFFFFu};
  const uint32_t from = senders[data[0] & 3];

  static uint8_t message[4 + 2048];
  const uint32_t length = static_cast<uint32_t>(size - 1);
  std::memcpy(message + 4, data + 1, length);
  if (data[0] & 4) {
    ReceiveSystemMsg(message + 4, length, 0);
  } else {
    WriteLe32(message, length + 4);
    ReceiveGameMsg(message, length + 4, from, 0);
  }
  CheckPlayerTimeouts();
  CommReset();
  s.loop.Pump();
  uint8_t drain[2048];
  for (plat::NetEndpoint* e : {s.me, s.host, s.peer}) {
    uint32_t f = 0, t = 0, n = sizeof drain;
    while (e->Receive(&f, &t, drain, &n)) n = sizeof drain;
  }
  plat::MessagesReset();
  DashMessagesShown().clear();
  return 0;
}
