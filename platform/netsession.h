#pragma once
// The network session as the multiplayer code sees it: players with 32-bit
// ids (0 is the session itself, the sender of system messages), guaranteed
// and unguaranteed sends of whole messages, and a receive queue that signals
// an event when something arrives. The in-process loopback provider below
// serves tests, with injectable loss, duplication, delay and reordering.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Send flag: delivered once and in order, whatever the faults.
constexpr uint32_t kNetGuaranteed = 1;
// Largest message a provider carries.
constexpr uint32_t kNetMaxMessage = 1020;

enum class NetSendResult { Ok, InvalidPlayer, TooBig, Failed };

// How long players wait for one another: a player silent this long is given
// up on (45 s by the host, 60 s for the host), and the transport keeps a
// connection at least as long. Tests shorten every one of these clocks by a
// whole divisor (1 to 1000); the game never sets it.
uint32_t NetWaitMs(uint32_t ms);
void SetNetWaitDivisor(uint32_t divisor);

// A millisecond clock handed to whatever must not read the real one.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint32_t Now() = 0;
};

// Two auto-reset events waited on together; Wait returns the lowest index
// that is set and resets it.
class WakeEvents {
 public:
  void Set(int index);
  int Wait();
  // Index that is set, or -1, without blocking.
  int Poll();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_[2] = {false, false};
};

// What a host that carries its clients' messages to one another passes on:
// called with the sender, the addressee (0 = every player) and the message
// as sent; false keeps it from the others (the host itself still gets what
// is addressed to it). Called on the provider's own thread.
using NetRelayFilter = std::function<bool(uint32_t from, uint32_t to, const uint8_t* data, uint32_t size)>;

// The local player's end of a session.
class NetEndpoint {
 public:
  virtual ~NetEndpoint() = default;
  virtual uint32_t LocalId() const = 0;
  // to 0 sends to every other player.
  virtual NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) = 0;
  // Takes the oldest waiting message; *size is the room in, the length out.
  // A message longer than the room is dropped. False when none is waiting.
  virtual bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) = 0;
  // The event (and its index) set whenever a message for this player arrives.
  virtual void SetReceiveEvent(WakeEvents* events, int index) = 0;
  // Host: whether the session takes joiners; a provider without joiners
  // from outside ignores it.
  virtual void SetJoinable(bool) {}
  // Host: ends that player's membership of the session; the others hear he
  // left and he hears the session is lost. False when he is not a member.
  virtual bool RemovePlayer(uint32_t) { return false; }
  // How long the transport has had no word from that player's machine, its
  // own acknowledgements and pings included: a machine whose process runs
  // answers, whatever its game is busy with. False when the transport cannot
  // tell (it has no line of its own to him).
  virtual bool PeerQuietMs(uint32_t, uint32_t*) { return false; }
  // For a provider whose host relays between clients (kept for a client
  // that may become the host); others carry every message directly.
  virtual void SetRelayFilter(NetRelayFilter) {}
};

// What a session says of itself.
constexpr uint32_t kNetSessionMigrateHost = 1;
constexpr uint32_t kNetSessionJoinDisabled = 2;
struct NetSessionDesc {
  uint32_t instance = 0;  // the session's own id, what a joiner picks
  std::string name;
  int currentPlayers = 0;
  int maxPlayers = 4;
  uint32_t flags = 0;
  int32_t user1 = 0;
};

struct NetPlayerInfo {
  uint32_t id = 0;
  std::string name;
};

// A chosen provider: finds, opens and describes sessions, and makes the
// local player in the open one. The endpoint it hands out lives until Close.
class NetConnection {
 public:
  virtual ~NetConnection() = default;
  virtual std::vector<NetSessionDesc> EnumSessions() = 0;
  // Opens a new session (desc.instance is chosen by the provider) or joins
  // an existing one; false when that is not possible.
  virtual bool CreateSession(const NetSessionDesc& desc) = 0;
  virtual bool JoinSession(uint32_t instance) = 0;
  // The local player in the open session; null when none is open or it is
  // full.
  virtual NetEndpoint* CreatePlayer(const char* name) = 0;
  virtual bool GetSessionDesc(NetSessionDesc* desc) = 0;
  virtual bool SetSessionDesc(const NetSessionDesc& desc) = 0;
  // The open session's players in join order.
  virtual std::vector<NetPlayerInfo> Players() = 0;
  // Leaves the open session; a host's leaving ends it for enumeration.
  virtual void Close() = 0;
};

class LoopbackNet;
// Sessions of one loopback network; each instance of the game gets its own
// connection over it.
class LoopbackSessions {
 public:
  explicit LoopbackSessions(LoopbackNet* net) : net_(net) {}
  std::unique_ptr<NetConnection> Connect();

 private:
  class Connection;
  struct Session {
    NetSessionDesc desc;
    std::vector<NetPlayerInfo> players;
    bool open = true;
  };
  LoopbackNet* net_;
  std::mutex mutex_;
  uint32_t nextInstance_ = 1;
  std::vector<Session> sessions_;
};

// The providers this build offers, by name, and a connection to one (null
// for an unknown name). "Loopback" keeps every session inside this process;
// "ENet" plays over UDP with machines on this computer and the local network.
std::vector<std::string> NetProviderNames();
std::unique_ptr<NetConnection> NetConnect(const std::string& provider);

// In-process session: every endpoint lives in this process.
class LoopbackNet {
 public:
  struct Faults {
    int lossPercent = 0;
    int dupPercent = 0;
    int reorderPercent = 0;     // such a message is held back by 1..reorderMs
    uint32_t reorderMs = 20;
    uint32_t delayMs = 0;       // every unguaranteed message (needs a clock)
  };
  struct Stats {
    uint64_t sent = 0, lost = 0, duplicated = 0, reordered = 0, delivered = 0;
  };

  // The clock decides when delayed messages are due; null: no delays.
  explicit LoopbackNet(TickSource* clock, uint32_t seed = 1);
  ~LoopbackNet();

  // A new player; ids count from 2 (1 is kept for the host's name).
  NetEndpoint* AddPlayer();
  void SetFaults(const Faults& faults);
  Stats GetStats();
  // Delivers a message as if it came from `from` (0: a system message),
  // untouched by faults.
  void Inject(uint32_t from, uint32_t to, const void* data, uint32_t size);
  // Moves messages that are due into their inboxes.
  void Pump();
  // Messages in inboxes that their players have not yet taken.
  size_t Waiting();
  // Takes a player out of the network: nothing reaches him or comes from
  // him any more; every other player gets the leave report, he the
  // session-lost one.
  bool Cut(uint32_t id);

 private:
  class Endpoint;
  struct Pending {
    uint32_t from, to;
    std::vector<uint8_t> bytes;
  };
  Endpoint* Find(uint32_t id);
  void Queue(uint32_t from, uint32_t to, uint32_t flags, const uint8_t* data, uint32_t size);
  void DeliverLocked(Pending&& p);
  void PumpLocked();
  uint32_t NextRandom(uint32_t n);
  bool IsCut(uint32_t id) const;

  std::mutex mutex_;
  TickSource* clock_;
  uint64_t random_;
  uint64_t serial_ = 0;
  Faults faults_;
  Stats stats_;
  std::vector<std::unique_ptr<Endpoint>> endpoints_;
  std::map<std::pair<uint32_t, uint64_t>, Pending> delayed_;  // (due, serial)
  std::vector<uint32_t> cut_;
  friend class Endpoint;
};

}  // namespace plat
