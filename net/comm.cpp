#include "net/comm.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "net/gamemsg.h"
#include "net/msgbuf.h"
#include "net/netglobal.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/netsession.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/memory.h"
#include "ui/UIText.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/troopermsg.h"
#include "units/unit.h"
#include "units/vehiclemsg.h"
#include "world/itemkind.h"

namespace {

Comm gComm;

constexpr uint32_t kSilentBits = 0x7800, kPlayerBits = 0xF0, kLoadBits = 0x1E0000;
// A player's own bits at slot 0: paused by him, silent, waiting for his load.
constexpr uint32_t kSlotBits = 0x20810;
// While a pause holds the game, unit traffic stops: a word this often tells
// the others that this machine is still there.
constexpr uint32_t kKeepAliveMs = 5000;
// A load that takes longer than this is taken for a machine that hangs.
constexpr uint32_t kLoadPatienceMs = 300000;
uint32_t gLastKeepAlive = 0;

bool Live(int32_t id) { return id != 0 && id != -1; }

// Both threads change the silence bits.
std::atomic_ref<uint32_t> PauseFlagsRef() { return std::atomic_ref<uint32_t>(GameInfo.PauseFlags); }

void ClearRecord(int slot) {
  CommPlayer& p = gComm.players[slot];
  p = CommPlayer{};
  p.team = slot;
  p.colour = slot;
  p.lastHeard = Net().Now();
  SetArmyColor(slot, slot);
}

}  // namespace

Comm* gpComm = &gComm;
MpGameOptions MpOptions;
int LocalArmy = 0;

// The flow layer reads the session's words from its own copy.
void CommSyncNet() {
  NetSessionState& s = Net().session;
  s.connected = gComm.connected;
  s.sessionLost = gComm.sessionLost;
  s.host = gComm.isHost;
  s.localId = static_cast<uint32_t>(gComm.localId);
  for (int i = 0; i < 4; ++i) s.playerIds[i] = static_cast<uint32_t>(gComm.players[i].dpId);
}

void CommReset() {
  ReleaseConnection();
  ArmyPacketReset();
  gComm = Comm{};
  for (int i = 0; i < 4; ++i) ClearRecord(i);
  LocalArmy = 0;
  CommSyncNet();
}

namespace {

void AttachEndpoint(plat::NetEndpoint* endpoint, int host) {
  NetContext& net = Net();
  gComm.endpoint = endpoint;
  gComm.directPlay = endpoint != nullptr;
  if (!endpoint) return;
  net.SetTransport(endpoint);
  endpoint->SetRelayFilter(MakeRelayFilter());
  gComm.localId = static_cast<int32_t>(endpoint->LocalId());
  gComm.isHost = host;
  gComm.numPlayers = host ? 1 : 0;
  if (host) {
    gComm.hostId = gComm.localId;
    CommPlayer& me = gComm.players[0];
    me.dpId = gComm.localId;
    me.inUse = 1;
    me.team = 0;
    gComm.localSlot = LocalArmy = 0;
  }
  gComm.sessionOpen = 1;
  gComm.connected = 1;
  gComm.lastFlushTime = net.Now();
  CommSyncNet();
  net.CreateFlowQ(static_cast<uint32_t>(gComm.localId));
}

}  // namespace

void CommAttach(plat::NetEndpoint* endpoint, int host) {
  ReleaseConnection();
  AttachEndpoint(endpoint, host);
}

void EnumConnections(std::vector<CommConnectionEntry>* list) {
  if (!list) return;
  // The two online services have fixed entries of their own, whatever a
  // provider of that name offers.
  for (const std::string& name : plat::NetProviderNames())
    if (name != "Play on Mplayer" && name != "Play on HEAT") list->push_back({name, name});
  for (int text : {140, 141}) list->push_back({UITextGet(text), ""});
}

int InitConnection(plat::NetConnection* connection) {
  ReleaseConnection();
  gComm.sessionLost = 0;
  gComm.connection = connection;
  gComm.directPlay = connection != nullptr;
  return connection ? GetCaps() : 0;
}

int SelectConnection(plat::NetConnection* connection) {
  if (!gComm.connection || !connection) {
    DebugPrint("Unable to intialize connection\n");
    return 0;
  }
  gComm.connection = connection;
  return GetCaps();
}

int GetCaps() {
  if (!gComm.connection) return 0;
  gComm.maxMessage = std::min<uint32_t>(1024, plat::kNetMaxMessage);
  gComm.flushSizeLimit = std::min<uint32_t>(1000, plat::kNetMaxMessage - 16);
  return 1;
}

void EnumSessions(std::vector<CommSessionEntry>* list) {
  if (!list) return;
  list->clear();
  if (!gComm.connection) return;
  for (const plat::NetSessionDesc& d : gComm.connection->EnumSessions()) {
    CommSessionEntry e;
    e.instance = d.instance;
    e.name = d.name;
    e.currentPlayers = d.currentPlayers;
    e.maxPlayers = d.maxPlayers;
    e.selectable = !(d.flags & plat::kNetSessionJoinDisabled);
    // A closed session shows greyed, marked so that it cannot be picked.
    e.text = e.selectable ? d.name
                          : std::string("^") + static_cast<char>(std::max<uint8_t>(ColorGrey, 1)) + d.name + " " + GetExtnText(45);
    list->push_back(std::move(e));
  }
}

int CreateSession(const char* name) {
  // A client that took over as host already holds the session; opening a
  // new one would strand every player in the old.
  if (gComm.connected && gComm.isHost) return 1;
  if (!gComm.connection) return 0;
  plat::NetSessionDesc d;
  d.name = name ? name : "";
  d.maxPlayers = 4;
  d.flags = plat::kNetSessionMigrateHost;
  d.user1 = GetArmyColor(gComm.localSlot);
  if (!gComm.connection->CreateSession(d)) return 0;
  gComm.isHost = 1;
  gComm.localSlot = LocalArmy = 0;
  GetSessionDesc();
  return 1;
}

int JoinSession(uint32_t instance) {
  if (!gComm.connection || !gComm.connection->JoinSession(instance)) {
    DebugPrint("Open Session Failed returned %x\n", 1u);
    return 0;
  }
  gComm.isHost = 0;
  GetSessionDesc();
  if (gComm.sessionDesc.user1 == 0) {
    const int colour = gComm.sessionDesc.currentPlayers;
    if (colour >= 0 && colour < 4) {
      gComm.players[gComm.localSlot].colour = colour;
      SetArmyColor(gComm.localSlot, colour);
    }
  }
  return 1;
}

std::string JoinRefusal(const plat::NetSessionDesc* session, const std::string& name) {
  const std::string quoted = "\"" + (session ? session->name : name) + "\"";
  if (!session) return name.empty() ? "No network game was found." : "No network game " + quoted + " was found.";
  if (session->currentPlayers >= session->maxPlayers) return "The network game " + quoted + " is full.";
  if (session->flags & plat::kNetSessionJoinDisabled) return "The network game " + quoted + " has already started.";
  return "The network game " + quoted + " did not let this player in.";
}

std::string JoinRefusal(uint32_t instance, const std::string& name) {
  if (gComm.connection)
    for (const plat::NetSessionDesc& d : gComm.connection->EnumSessions())
      if (d.instance == instance) return JoinRefusal(&d, name);
  return "The network game \"" + name + "\" has ended.";
}

void SayJoinRefused(const std::string& why) {
  DebugPrint("Join refused: %s\n", why.c_str());
  plat::MessageBox(why, UITextGet(146), plat::MB_OK | plat::MB_ICONHAND);
}

int CreatePlayer(const char* name, plat::WakeEvents* event, int eventIndex, const void*, uint32_t) {
  plat::NetEndpoint* endpoint = gComm.connection ? gComm.connection->CreatePlayer(name) : nullptr;
  if (!endpoint) {
    DebugPrint("CreatePlayer Failed  returned %x \n", 1u);
    return 0;
  }
  const int host = gComm.isHost;
  AttachEndpoint(endpoint, host);
  if (event) endpoint->SetReceiveEvent(event, eventIndex);
  if (host && name) {
    std::strncpy(gComm.players[0].name, name, sizeof gComm.players[0].name - 1);
  }
  return 1;
}

void InitJoin() {
  NetContext& net = Net();
  for (int i = 0; i < 4; ++i) {
    const int32_t id = gComm.players[i].dpId;
    if (Live(id) && id != gComm.localId) net.DestroyFlow(static_cast<uint32_t>(id));
    ClearRecord(i);
  }
  gComm.numPlayers = 0;
  if (!gComm.connection) return;
  const std::vector<plat::NetPlayerInfo> players = gComm.connection->Players();
  for (size_t i = 0; i < players.size() && i < 4; ++i) {
    CommAddPeer(static_cast<int32_t>(players[i].id), players[i].name.c_str());
    if (i == 0 && !gComm.isHost) gComm.hostId = static_cast<int32_t>(players[i].id);
  }
}

void ReadSessionInfo() {
  GetSessionDesc();
  InitJoin();
}

int GetSessionDesc() {
  return gComm.connection && gComm.connection->GetSessionDesc(&gComm.sessionDesc) ? 1 : 0;
}

int SetSessionDesc(const plat::NetSessionDesc& desc) {
  if (!gComm.connection || !gComm.connection->SetSessionDesc(desc)) return 0;
  return GetSessionDesc();
}

int CloseSession() {
  if (!gComm.connection) return 0;
  ReleaseConnection();
  return 1;
}

void CommAddPeer(int32_t dpId, const char* name) {
  if (!Live(dpId) || FindPlayerSlot(dpId) >= 0) return;
  // A client learns of the players before him, himself last, in join order.
  const int slot = gComm.numPlayers;
  if (slot < 0 || slot >= 4) return;
  CommPlayer& p = gComm.players[slot];
  p.dpId = dpId;
  p.inUse = 1;
  p.team = slot;
  p.lastHeard = Net().Now();
  if (name) {
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.name[sizeof p.name - 1] = '\0';
  }
  if (dpId == gComm.localId) {
    gComm.localSlot = LocalArmy = slot;
  } else {
    p.remote = 1;
    Net().CreateFlowQ(static_cast<uint32_t>(dpId));
  }
  ++gComm.numPlayers;
  CommSyncNet();
}

void ReleaseConnection() {
  NetContext& net = Net();
  for (int i = 0; i < 4; ++i) {
    const int32_t id = gComm.players[i].dpId;
    if (Live(id) && id != gComm.localId) net.DestroyFlow(static_cast<uint32_t>(id));
  }
  if (gComm.localId) net.DestroyFlow(static_cast<uint32_t>(gComm.localId));
  net.SetTransport(nullptr);
  // What the old session queued is not for the next one.
  net.DiscardIncoming();
  if (gComm.connection) gComm.connection->Close();
  gComm.connection = nullptr;
  gComm.sessionDesc = plat::NetSessionDesc{};
  gComm.endpoint = nullptr;
  gComm.directPlay = 0;
  gComm.connected = 0;
  gComm.sessionOpen = 0;
  gComm.numPlayers = 1;
  gComm.hostId = 0;
  gComm.localId = 0;
  gComm.localSlot = 0;
  gComm.sessionClosed = 0;
  for (int i = 0; i < 4; ++i) ClearRecord(i);
  UnPauseGame(kPlayerBits | kSilentBits | kLoadBits);
  net.fatalPosted = false;
  gLastKeepAlive = net.Now() - kKeepAliveMs;
  CommSyncNet();
}

void LeaveSession() {
  gComm.sessionOpen = 0;
  ReleaseConnection();
}

int FindPlayerSlot(int32_t dpId) {
  if (!Live(dpId)) return -1;
  for (int i = 0; i < 4; ++i)
    if (gComm.players[i].dpId == dpId) return i;
  return -1;
}

int GetPlayerIndex(int32_t dpId) {
  const int slot = FindPlayerSlot(dpId);
  return slot < 0 ? 0 : slot;
}

int32_t GetPlayerId(int slot) { return slot < 0 || slot > 3 ? 0 : gComm.players[slot].dpId; }

int GetPlayerColor(int32_t dpId) {
  const int slot = FindPlayerSlot(dpId);
  return slot < 0 ? -1 : GetArmyColor(slot);
}

int SwapArmyColor(int slot, int colour) {
  if (colour < 0) return -1;
  if (!gComm.isHost || slot < 0 || slot > 3 || colour > 3) return slot;
  int holder = -1;
  for (int i = 0; i < 4; ++i)
    if (GetArmyColor(i) == colour) holder = i;
  if (holder > slot) {
    SetArmyColor(holder, GetArmyColor(slot));
    SetArmyColor(slot, colour);
  }
  return slot;
}

int AllPlayersReady() {
  for (const CommPlayer& p : gComm.players)
    if (Live(p.dpId) && !p.armyReady) return 0;
  return 1;
}

int AllClientsReadyToLoad() {
  for (int i = 1; i < 4; ++i)
    if (Live(gComm.players[i].dpId) && !gComm.players[i].armyReadyToLoad) return 0;
  return 1;
}

int CommArmyIsLocal(int army) {
  if (GameInfo.NetworkMode == 0) return 0;
  // Before the local player exists in a session the machine runs its own
  // army only.
  if (gComm.localId == 0) return army == LocalArmy;
  if (army == 4) return gComm.isHost;
  if (army < 0 || army > 3) return 0;
  const CommPlayer& p = gComm.players[army];
  if (Live(p.dpId)) return !p.remote;
  return p.inUse && gComm.isHost;
}

int CommSenderRunsArmy(int sender, int army) {
  if (sender < 0 || sender > 3 || !Live(gComm.players[sender].dpId)) return 0;
  const bool senderIsHost = gComm.players[sender].dpId == gComm.hostId;
  if (army == 4) return senderIsHost;
  if (army < 0 || army > 3) return 0;
  const CommPlayer& p = gComm.players[army];
  if (Live(p.dpId)) return army == sender;
  return p.inUse && senderIsHost;
}

int ArmyPresent(uint32_t uid) {
  const int army = UidOwnerSide(uid);
  if (army == 4) return 1;
  return army < 4 && gComm.players[army].inUse;
}

namespace {

// A player the host no longer lists is no member of the session either:
// nothing of the session reaches him any more.
void EndMembership(int32_t dpId) {
  if (gComm.isHost && gComm.endpoint && Live(dpId) && dpId != gComm.localId)
    gComm.endpoint->RemovePlayer(static_cast<uint32_t>(dpId));
}

// The records of the slots above `slot` move down one: their pause bits go
// with them, and the removed slot's go.
void MovePauseBitsDown(int slot) {
  std::atomic_ref<uint32_t> flags = PauseFlagsRef();
  uint32_t old = flags.load();
  uint32_t moved;
  do {
    moved = old & ~(kPlayerBits | kSilentBits | kLoadBits);
    for (int i = 0; i < 3; ++i) {
      const int from = i < slot ? i : i + 1;
      moved |= ((old >> from) & kSlotBits) << i;
    }
  } while (!flags.compare_exchange_weak(old, moved));
}

}  // namespace

int RemovePlayer(int32_t dpId) {
  int slot = FindPlayerSlot(dpId);
  if (slot < 0 && dpId == -1)
    for (int i = 0; i < 4 && slot < 0; ++i)
      if (gComm.players[i].dpId == -1) slot = i;
  if (slot < 0) slot = 0;
  if (gComm.numPlayers > 0) --gComm.numPlayers;
  if (Live(dpId)) Net().DestroyFlow(static_cast<uint32_t>(dpId));
  EndMembership(dpId);
  MovePauseBitsDown(slot);
  const int removedColour = GetArmyColor(slot);
  for (int i = slot; i < 3; ++i) {
    CommPlayer& to = gComm.players[i];
    const CommPlayer& from = gComm.players[i + 1];
    const int32_t howfar = to.loadStatus, checked = to.mapChecked;
    to = from;
    to.loadStatus = howfar;
    to.mapChecked = checked;
    SetArmyColor(i, GetArmyColor(i + 1));
  }
  CommPlayer& last = gComm.players[3];
  const int32_t howfar = last.loadStatus, checked = last.mapChecked;
  last = CommPlayer{};
  last.team = 3;
  last.loadStatus = howfar;
  last.mapChecked = checked;
  last.lastHeard = Net().Now();
  SetArmyColor(3, removedColour);
  if (LocalArmy > slot) gComm.localSlot = --LocalArmy;
  CommSyncNet();
  return 1;
}

int DropPlayer(int32_t dpId) {
  if (!gComm.connected || !Live(dpId)) return 0;
  const int slot = FindPlayerSlot(dpId);
  Net().DestroyFlow(static_cast<uint32_t>(dpId));
  EndMembership(dpId);
  if (slot < 0) return 0;
  CommPlayer& p = gComm.players[slot];
  p.dpId = -1;
  p.inUse = 0;
  p.armyReady = 1;
  PauseFlagsRef().fetch_and(~(kSlotBits << slot));
  CommSyncNet();
  return 1;
}

void PurgeDroppedPlayers() {
  for (int i = 3; i >= 0; --i)
    if (gComm.players[i].dpId == -1) RemovePlayer(-1);
  if (gComm.isHost && gComm.numPlayers < 4) ReopenSession();
  for (CommPlayer& p : gComm.players) p.armyReady = p.armyReadyToLoad = 0;
}

void ClearPlayerGameCounters() {
  for (CommPlayer& p : gComm.players) p.loadStatus = 0;
}

void ClearNetLoadReport() { gComm.players[gComm.localSlot & 3].armyReady = 0; }

namespace {

// The statistics and the records' answer words are written by the main
// thread and the receive thread alike: each access is a relaxed atomic one.
template <typename T>
std::atomic_ref<T> Word(T& v) {
  return std::atomic_ref<T>(v);
}

void NoteInRing(uint32_t* index, uint32_t* times, uint32_t* sizes, uint32_t now, uint32_t size) {
  const uint32_t i = Word(*index).fetch_add(1, std::memory_order_relaxed) % 30;
  Word(times[i]).store(now, std::memory_order_relaxed);
  Word(sizes[i]).store(size, std::memory_order_relaxed);
}

void NoteMax(uint32_t* max, uint32_t size) {
  uint32_t seen = Word(*max).load(std::memory_order_relaxed);
  while (size > seen && !Word(*max).compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

}  // namespace

uint32_t RecentSentBytes() {
  const uint32_t now = Net().Now();
  uint32_t sum = 0;
  for (int i = 0; i < 30; ++i)
    if (now - Word(gComm.sendTimes[i]).load(std::memory_order_relaxed) < 150)
      sum += Word(gComm.sendSizes[i]).load(std::memory_order_relaxed);
  return sum;
}

void CommNoteSend(uint32_t to, uint32_t size, int ok) {
  const uint32_t now = Net().Now();
  NoteInRing(&gComm.sendRingIndex, gComm.sendTimes, gComm.sendSizes, now, size);
  Word(gComm.sendBytes).fetch_add(size, std::memory_order_relaxed);
  Word(gComm.sendCount).fetch_add(1, std::memory_order_relaxed);
  NoteMax(&gComm.sendMax, size);
  if (!ok) return;
  NetContext& net = Net();
  // Only what went to a player asks him for an answer: a flow packet goes to
  // each player on its own, and one player's silence must not be counted
  // against the others.
  for (int i2 = 0; i2 < gComm.numPlayers && i2 < 4; ++i2) {
    CommPlayer& p = gComm.players[i2];
    if (!Live(p.dpId) || p.dpId == gComm.localId || !net.FindFlowQ(static_cast<uint32_t>(p.dpId))) continue;
    if (to != 0 && static_cast<uint32_t>(p.dpId) != to) continue;
    const uint32_t silent = 0x800u << i2;
    if (Word(p.sendsWithoutAnswer).fetch_add(1, std::memory_order_relaxed) + 1 > 30 &&
        !Word(p.notWaitedFor).load(std::memory_order_relaxed))
      PauseFlagsRef().fetch_or(silent);
  }
}

namespace {
void LiftAnsweredSilences() {
  for (int i = 0; i < gComm.numPlayers && i < 4; ++i) {
    CommPlayer& p = gComm.players[i];
    const uint32_t silent = 0x800u << i;
    if (Live(p.dpId) && p.dpId != gComm.localId && Word(p.sendsWithoutAnswer).load(std::memory_order_relaxed) < 15 &&
        (PauseFlagsRef() & silent))
      PauseFlagsRef().fetch_and(~silent);
  }
}
}  // namespace

void CommNoteReceive(uint32_t from, uint32_t size, int flowPacket) {
  const uint32_t now = Net().Now();
  NoteInRing(&gComm.receiveRingIndex, gComm.receiveTimes, gComm.receiveSizes, now, size);
  Word(gComm.receiveBytes).fetch_add(size, std::memory_order_relaxed);
  Word(gComm.receiveCount).fetch_add(1, std::memory_order_relaxed);
  NoteMax(&gComm.receiveMax, size);
  int slot = FindPlayerSlot(static_cast<int32_t>(from));
  if (slot < 0 || slot >= gComm.numPlayers) slot = 0;
  CommPlayer& sender = gComm.players[slot];
  if (flowPacket) {
    Word(sender.sendsWithoutAnswer).store(0, std::memory_order_relaxed);
    Word(sender.notWaitedFor).store(0, std::memory_order_relaxed);
  }
  Word(sender.lastHeard).store(now, std::memory_order_relaxed);
  LiftAnsweredSilences();
}

void CommNoteKeepAlive(uint32_t from) {
  const int slot = FindPlayerSlot(static_cast<int32_t>(from));
  if (slot < 0 || slot >= gComm.numPlayers) return;
  Word(gComm.players[slot].sendsWithoutAnswer).store(0, std::memory_order_relaxed);
  LiftAnsweredSilences();
}

int DPlaySend(uint32_t to, uint32_t flags, const uint8_t* message, uint32_t size) {
  if (!gComm.directPlay) return 0;
  return Net().DPlaySend(to, flags, message, size);
}

void ResetNetStats() {
  const uint32_t now = Net().Now();
  for (int i = 0; i < 30; ++i) {
    Word(gComm.sendTimes[i]).store(now, std::memory_order_relaxed);
    Word(gComm.sendSizes[i]).store(0, std::memory_order_relaxed);
    Word(gComm.receiveTimes[i]).store(now, std::memory_order_relaxed);
    Word(gComm.receiveSizes[i]).store(0, std::memory_order_relaxed);
  }
  for (uint32_t* w : {&gComm.sendRingIndex, &gComm.receiveRingIndex, &gComm.sendMax, &gComm.receiveMax})
    Word(*w).store(0, std::memory_order_relaxed);
  for (uint64_t* w : {&gComm.sendBytes, &gComm.sendCount, &gComm.receiveBytes, &gComm.receiveCount})
    Word(*w).store(0, std::memory_order_relaxed);
  gComm.statsStart = now;
}

void ReportBandwidth() {
  const uint32_t seconds = std::max<uint32_t>(1, (Net().Now() - gComm.statsStart) / 1000);
  const auto report = [seconds](const char* what, uint64_t& count, uint64_t& bytes, uint32_t& max) {
    const uint64_t n = Word(count).load(std::memory_order_relaxed), b = Word(bytes).load(std::memory_order_relaxed);
    DebugPrint("%s %llu packets, %llu bytes, largest %u, average %llu; %llu packets/s, %llu bytes/s\n", what,
               static_cast<unsigned long long>(n), static_cast<unsigned long long>(b),
               Word(max).load(std::memory_order_relaxed), static_cast<unsigned long long>(n ? b / n : 0),
               static_cast<unsigned long long>(n / seconds), static_cast<unsigned long long>(b / seconds));
  };
  report("Sent", gComm.sendCount, gComm.sendBytes, gComm.sendMax);
  report("Received", gComm.receiveCount, gComm.receiveBytes, gComm.receiveMax);
}

void NetworkFrameUpdate() {
  const bool fast = gComm.providerLatency == 50;
  const uint32_t high = fast ? 5000 : 250, veryHigh = fast ? 10000 : 500, low = fast ? 3000 : 150;
  const uint32_t seq = Net().GetMySendSeq();
  if (seq != gComm.syncNotedSeq) {
    const uint32_t b = RecentSentBytes();
    if (b > high) {
      gComm.unitSyncInterval += b > veryHigh ? 2 : 1;
      gComm.syncNotedSeq = seq;
    } else if (gComm.unitSyncInterval > 0 && b < low) {
      --gComm.unitSyncInterval;
      gComm.syncNotedSeq = seq;
    }
  }
  if (gComm.unitSyncInterval < 0) gComm.unitSyncInterval = 0;
  gComm.unitSyncSpan = gComm.unitSyncInterval + 1;
  gComm.sendTick = seq;
  gComm.sendTime = Net().Now();
  SendTrooperUpdates();
  SendVehicleUpdates();
  CopterSendStates();
  CreatureSendStates();
}

namespace {
void UndeployOne(Unit* unit) {
  Item* item = reinterpret_cast<Item*>(unit);
  if (item && !(item->Flags & kItemUndeployed)) ItemUndeploy(item);
}
}  // namespace

void UndeployArmyUnits(int army) {
  if (army < 0 || army > 3) return;
  SideForEachUnit(army, UndeployOne);
}

namespace {

void KeepAliveWhilePaused(uint32_t flags, uint32_t now) {
  if (!gComm.connected || !gComm.sessionOpen || !(flags & (kPlayerBits | kLoadBits | kSilentBits))) return;
  // Held by a silence, this machine sends nothing else: it answers each
  // second, before the others take it for silent too.
  const uint32_t every = (flags & (kPlayerBits | kLoadBits)) ? kKeepAliveMs : 1000;
  if (now - gLastKeepAlive < every) return;
  gLastKeepAlive = now;
  uint8_t m[16] = {};
  WriteLe32(m, sizeof m);
  WriteLe32(m + 4, 6);  // a pause message of no kind: it changes nothing
  Net().SendUnanswered(0, m, sizeof m);
}

// The host finds a player silent after 31 of its sends without his flow (a
// flow packet of its stream each), about when this machine does; a host
// whose stream runs on this far past that does not wait for him.
constexpr uint32_t kHostRunsOnPackets = 40;

// A client cannot remove a player. One silent to it holds it as long as the
// host holds the game for him: no longer once the host's stream runs on far
// past his silence (he talks to the host only), nor once he has been silent
// here for as long as the host would wait. His units stand still here until
// his flow comes back. Only the host's own silence ends the game for it.
void StopWaitingForSilentPlayers(uint32_t flags, uint32_t now) {
  if (gComm.isHost) return;
  NetContext& net = Net();
  const FlowQ* hostFlow = net.FindFlowQ(static_cast<uint32_t>(gComm.hostId));
  const FlowQ* local = net.LocalFlow();
  const uint32_t hostSeq = hostFlow ? static_cast<uint32_t>(hostFlow->gotseq) : 0;
  for (int i = 0; i < gComm.numPlayers && i < 4; ++i) {
    CommPlayer& p = gComm.players[i];
    const uint32_t silent = 0x800u << i;
    if (!Live(p.dpId) || p.dpId == gComm.localId || p.dpId == gComm.hostId) continue;
    const FlowQ* f = net.FindFlowQ(static_cast<uint32_t>(p.dpId));
    if (!f) continue;
    if (!(flags & silent)) {
      p.hostSeqWhenSilent = hostSeq;
      continue;
    }
    const uint32_t arrival = f->lastArrival;
    // Flow packets are due from the game's first packet on, not from his
    // joining.
    uint32_t heard = f->created;
    if (arrival && now - arrival < now - heard) heard = arrival;
    if (local && local->active && now - local->created < now - heard) heard = local->created;
    const bool hostRunsOn = hostSeq - p.hostSeqWhenSilent > kHostRunsOnPackets;
    if (!hostRunsOn && now - heard <= plat::NetWaitMs(45000)) continue;
    Word(p.notWaitedFor).store(1, std::memory_order_relaxed);
    PauseFlagsRef().fetch_and(~silent);
  }
}

}  // namespace

void CheckPlayerTimeouts() {
  SendDuePlayerList();
  if (!gComm.connected && !gComm.sessionLost) return;
  const uint32_t flags = GameInfo.PauseFlags;
  const uint32_t now = Net().Now();
  KeepAliveWhilePaused(flags, now);
  StopWaitingForSilentPlayers(flags, now);
  // A player whose machine stopped answering (a stopped or vanished
  // process) is given up on after the limit, whatever holds the game. One
  // whose machine answers is given up on when he is silent while nobody
  // holds the game; or when he holds it himself, paused or loading, and
  // says nothing, not even through his machine; or when his load never ends.
  const bool silenceRule = (flags & kSilentBits) && !(flags & kPlayerBits) && !(flags & kLoadBits);
  auto givenUp = [&](int slot, uint32_t limit) {
    const CommPlayer& p = gComm.players[slot];
    const uint32_t quiet = now - Word(p.lastHeard).load(std::memory_order_relaxed);
    uint32_t unanswered = 0;
    const bool answers = gComm.endpoint && gComm.endpoint->PeerQuietMs(static_cast<uint32_t>(p.dpId), &unanswered);
    if (answers && unanswered > limit) return true;
    if (silenceRule && (flags & (0x800u << slot)) && quiet > limit) return true;
    const bool holding = (flags & ((0x10u | 0x20000u) << slot)) != 0;
    if (holding && std::min(quiet, answers ? unanswered : quiet) > limit) return true;
    return (flags & (0x20000u << slot)) && quiet > plat::NetWaitMs(kLoadPatienceMs);
  };
  if (gComm.isHost) {
    for (int i = 0; i < 4; ++i) {
      const CommPlayer& p = gComm.players[i];
      if (Live(p.dpId) && p.dpId != gComm.localId && givenUp(i, plat::NetWaitMs(45000)))
        plat::PostAppMessage(0x46C, static_cast<uintptr_t>(static_cast<uint32_t>(p.dpId)));
    }
    return;
  }
  const int hostSlot = FindPlayerSlot(gComm.hostId);
  if (hostSlot < 0 || hostSlot == gComm.localSlot) return;
  if (givenUp(hostSlot, plat::NetWaitMs(60000))) {
    // In a game, a host who stopped answering has left it for this player:
    // the mission ends as when he leaves, with its results and their log.
    if (GameInfo.GameMode == kModeGame && GameInfo.MenuState != 45 && gComm.connected && !gComm.sessionLost) {
      plat::PostAppMessage(0x46C, static_cast<uintptr_t>(static_cast<uint32_t>(gComm.hostId)));
      return;
    }
    // Dropped by the host, or left without a host: the player learns why his
    // game goes away.
    plat::MessageBox(UITextGet(150), UITextGet(146), plat::MB_OK | plat::MB_ICONHAND);
    if (gComm.lobbyLaunch) {
      RequestMode(kModeQuit);
    } else {
      GameInfo.NextMenuState = 1;
      RequestMode(kModeMenus);
    }
    if (GameInfo.NetworkMode != 0) {
      LeaveSession();
      ResetNetStats();
    }
  }
}

void CommCloseSession(int closed) {
  gComm.sessionClosed = closed;
  if (gComm.connection && GetSessionDesc()) {
    plat::NetSessionDesc d = gComm.sessionDesc;
    d.flags = closed ? d.flags | plat::kNetSessionJoinDisabled : d.flags & ~plat::kNetSessionJoinDisabled;
    SetSessionDesc(d);
  }
  if (gComm.endpoint) gComm.endpoint->SetJoinable(!closed);
}

bool ReopenSession() {
  CommCloseSession(0);
  return true;
}

