/*
 * Serves multiplayer sessions inside one process: a message network that can lose, double and hold
 * back what it carries, and a list of sessions on top of it. A send passes the fault draws, goes
 * to the addressee's inbox at once or waits in a time-ordered map, and then sets the event the
 * addressee registered. Delayed messages move only when some call pumps the network, since no
 * thread runs here. Each layer has one mutex. The session layer calls the network with its own
 * mutex held and the network never calls back, so locks are taken in that order.
 */
#include "platform/netsession.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/enetsession.h"

namespace plat {

namespace {
std::atomic<uint32_t> gNetWaitDivisor{1};
}  // namespace

// Division drops the remainder, so a wait shorter than the divisor becomes 0: 45000 with divisor
// 1000 gives 45, but 500 gives 0.
uint32_t NetWaitMs(uint32_t ms) { return ms / gNetWaitDivisor.load(std::memory_order_relaxed); }

void SetNetWaitDivisor(uint32_t divisor) {
  // A value outside 1 to 1000 falls back to 1, which also keeps NetWaitMs from dividing by zero.
  gNetWaitDivisor.store(divisor >= 1 && divisor <= 1000 ? divisor : 1, std::memory_order_relaxed);
}

// Events are flags, not counts: two calls before a Wait give one wake-up, so whoever wakes has to
// empty the inbox rather than take one message.
void WakeEvents::Set(int index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_[index & 1] = true;
  }
  cv_.notify_one();
}

int WakeEvents::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return set_[0] || set_[1]; });
  // With both set, index 0 is returned and index 1 stays set, so the next Wait returns at once.
  int i = set_[0] ? 0 : 1;
  set_[i] = false;
  return i;
}

int WakeEvents::Poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < 2; ++i) {
    if (set_[i]) {
      set_[i] = false;
      return i;
    }
  }
  return -1;
}

// One player's inbox and event, guarded by the network's mutex rather than one of its own, because
// other players' sends write into it.
class LoopbackNet::Endpoint : public NetEndpoint {
 public:
  Endpoint(LoopbackNet* net, uint32_t id) : net_(net), id_(id) {}
  uint32_t LocalId() const override { return id_; }

  NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) override {
    if (size > kNetMaxMessage) return NetSendResult::TooBig;
    std::lock_guard<std::mutex> lock(net_->mutex_);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (net_->IsCut(id_)) return NetSendResult::Failed;
    if (to == 0) {
      // A broadcast becomes one message per recipient, each with its own fault draws and count in
      // the statistics. The recipient's id is stored as the addressee, so Receive reports that id
      // and not 0.
      for (auto& e : net_->endpoints_)
        if (e->id_ != id_ && !net_->IsCut(e->id_)) net_->Queue(id_, e->id_, flags, bytes, size);
      return NetSendResult::Ok;
    }
    if (to == id_ || net_->Find(to) == nullptr || net_->IsCut(to)) return NetSendResult::InvalidPlayer;
    net_->Queue(id_, to, flags, bytes, size);
    return NetSendResult::Ok;
  }

  bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) override {
    std::lock_guard<std::mutex> lock(net_->mutex_);
    // Due messages are brought in first, so a player who only polls Receive still gets delayed
    // ones.
    net_->PumpLocked();
    while (!inbox_.empty()) {
      Pending p = std::move(inbox_.front());
      inbox_.pop_front();
      // An oversized message is dropped and the search goes on; *size still holds the caller's
      // room for the next comparison.
      if (p.bytes.size() > *size) continue;
      if (!p.bytes.empty()) std::memcpy(buffer, p.bytes.data(), p.bytes.size());
      *size = static_cast<uint32_t>(p.bytes.size());
      *from = p.from;
      *to = p.to;
      return true;
    }
    return false;
  }

  // The events object is not owned: it must live until another call replaces it or no more
  // messages are delivered.
  void SetReceiveEvent(WakeEvents* events, int index) override {
    std::lock_guard<std::mutex> lock(net_->mutex_);
    events_ = events;
    eventIndex_ = index;
  }

  // Cut takes the network's mutex itself, so it must not be held here.
  bool RemovePlayer(uint32_t id) override { return id != id_ && net_->Cut(id); }

 private:
  friend class LoopbackNet;
  LoopbackNet* net_;
  uint32_t id_;
  std::deque<Pending> inbox_;
  WakeEvents* events_ = nullptr;
  int eventIndex_ = 0;
};

// The set bit 32 keeps the state non-zero even for seed 0; a xorshift generator at zero would stay
// there.
LoopbackNet::LoopbackNet(TickSource* clock, uint32_t seed) : clock_(clock), random_(seed | 1ull << 32) {}
// Defined here because destroying the endpoints needs the complete Endpoint type.
LoopbackNet::~LoopbackNet() = default;

NetEndpoint* LoopbackNet::AddPlayer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Endpoints are never erased, so ids run 2, 3, 4 and are not used twice.
  endpoints_.push_back(std::make_unique<Endpoint>(this, static_cast<uint32_t>(endpoints_.size() + 2)));
  return endpoints_.back().get();
}

bool LoopbackNet::IsCut(uint32_t id) const { return std::find(cut_.begin(), cut_.end(), id) != cut_.end(); }

bool LoopbackNet::Cut(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Find(id) == nullptr || IsCut(id)) return false;
  auto system = [](uint32_t type, uint32_t player) {
    std::vector<uint8_t> b(type == 0x31 ? 4 : 8);
    std::memcpy(b.data(), &type, 4);
    if (b.size() == 8) std::memcpy(b.data() + 4, &player, 4);
    return b;
  };
  // Sender 0 passes DeliverLocked's cut test, so system messages reach even a player who is cut.
  DeliverLocked(Pending{0, id, system(0x31, 0)});
  cut_.push_back(id);
  for (auto& e : endpoints_)
    if (e->id_ != id && !IsCut(e->id_)) DeliverLocked(Pending{0, e->id_, system(5, id)});
  return true;
}

LoopbackNet::Endpoint* LoopbackNet::Find(uint32_t id) {
  for (auto& e : endpoints_)
    if (e->id_ == id) return e.get();
  return nullptr;
}

void LoopbackNet::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
}

LoopbackNet::Stats LoopbackNet::GetStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void LoopbackNet::Inject(uint32_t from, uint32_t to, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  DeliverLocked(Pending{from, to, std::vector<uint8_t>(bytes, bytes + size)});
}

void LoopbackNet::Pump() {
  std::lock_guard<std::mutex> lock(mutex_);
  PumpLocked();
}

size_t LoopbackNet::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (auto& e : endpoints_) n += e->inbox_.size();
  return n;
}

// n must not be 0. The result lies in 0..n-1, so a draw of 100 compared with a percentage never
// hits at 0 and always hits at 100.
uint32_t LoopbackNet::NextRandom(uint32_t n) {
  // xorshift64*: the faults repeat for a seed, and draw nothing from the game.
  random_ ^= random_ >> 12;
  random_ ^= random_ << 25;
  random_ ^= random_ >> 27;
  return static_cast<uint32_t>((random_ * 2685821657736338717ull) >> 32) % n;
}

void LoopbackNet::Queue(uint32_t from, uint32_t to, uint32_t flags, const uint8_t* data, uint32_t size) {
  ++stats_.sent;
  Pending p{from, to, std::vector<uint8_t>(data, data + size)};
  if (flags & kNetGuaranteed) {
    // Never lost, doubled or held back.
    DeliverLocked(std::move(p));
    return;
  }
  if (static_cast<int>(NextRandom(100)) < faults_.lossPercent) {
    ++stats_.lost;
    return;
  }
  int copies = 1;
  if (static_cast<int>(NextRandom(100)) < faults_.dupPercent) {
    ++copies;
    ++stats_.duplicated;
  }
  uint32_t now = clock_ ? clock_->Now() : 0;
  for (int i = 0; i < copies; ++i) {
    // With the clock at 1000, delayMs 50 and reorderMs 20, a message is due at 1050, or at 1051 to
    // 1070 when held back; one sent later can then overtake it.
    uint32_t due = now + faults_.delayMs;
    if (static_cast<int>(NextRandom(100)) < faults_.reorderPercent) {
      due += 1 + NextRandom(faults_.reorderMs ? faults_.reorderMs : 1);
      ++stats_.reordered;
    }
    // While others wait, even a message due now goes through the map, so that earlier due ones are
    // delivered before it.
    if (clock_ == nullptr || (due == now && delayed_.empty())) {
      DeliverLocked(Pending(p));
    } else {
      // The serial keeps keys unique and messages with equal due times in sending order.
      delayed_.emplace(std::make_pair(due, serial_++), p);
    }
  }
  PumpLocked();
}

void LoopbackNet::DeliverLocked(Pending&& p) {
  Endpoint* e = Find(p.to);
  // Cuts are tested at delivery, so a delayed message is discarded if either side was cut while it
  // waited.
  if (e == nullptr || (p.from != 0 && (IsCut(p.from) || IsCut(p.to)))) return;
  ++stats_.delivered;
  e->inbox_.push_back(std::move(p));
  if (e->events_) e->events_->Set(e->eventIndex_);
}

void LoopbackNet::PumpLocked() {
  if (clock_ == nullptr) return;
  uint32_t now = clock_->Now();
  while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
    DeliverLocked(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

class LoopbackSessions::Connection : public NetConnection {
 public:
  explicit Connection(LoopbackSessions* owner) : owner_(owner) {}
  ~Connection() override { Close(); }

  std::vector<NetSessionDesc> EnumSessions() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    std::vector<NetSessionDesc> out;
    for (auto& s : owner_->sessions_)
      if (s.open) out.push_back(s.desc);
    return out;
  }

  bool CreateSession(const NetSessionDesc& desc) override {
    if (instance_) return false;
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session s;
    s.desc = desc;
    s.desc.instance = owner_->nextInstance_++;
    // The creator counts as a player only after CreatePlayer.
    s.desc.currentPlayers = 0;
    if (s.desc.maxPlayers <= 0 || s.desc.maxPlayers > 4) s.desc.maxPlayers = 4;
    instance_ = s.desc.instance;
    owner_->sessions_.push_back(std::move(s));
    return true;
  }

  bool JoinSession(uint32_t instance) override {
    if (instance_) return false;
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance);
    // Joining reserves no place: two may join for the last one, and CreatePlayer, which checks
    // again, returns null to the second.
    if (!s || (s->desc.flags & kNetSessionJoinDisabled) || s->desc.currentPlayers >= s->desc.maxPlayers) return false;
    instance_ = instance;
    return true;
  }

  NetEndpoint* CreatePlayer(const char* name) override {
    if (endpoint_) return nullptr;
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance_);
    if (!s || s->desc.currentPlayers >= s->desc.maxPlayers) return nullptr;
    endpoint_ = owner_->net_->AddPlayer();
    NetPlayerInfo me{endpoint_->LocalId(), name ? name : ""};
    // The others learn of the joiner as the provider's own message: type,
    // id, then the name with its terminator.
    std::vector<uint8_t> msg(8 + me.name.size() + 1, 0);
    const uint32_t words[2] = {3, me.id};
    std::memcpy(msg.data(), words, sizeof words);
    std::memcpy(msg.data() + 8, me.name.data(), me.name.size());
    // Sent before the joiner is listed, so he gets no report of himself.
    for (auto& p : s->players) owner_->net_->Inject(0, p.id, msg.data(), static_cast<uint32_t>(msg.size()));
    s->players.push_back(me);
    s->desc.currentPlayers = static_cast<int>(s->players.size());
    return endpoint_;
  }

  bool GetSessionDesc(NetSessionDesc* desc) override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance_);
    if (!s || !desc) return false;
    *desc = s->desc;
    return true;
  }

  bool SetSessionDesc(const NetSessionDesc& desc) override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance_);
    if (!s) return false;
    // What the session is and who is in it stay the provider's.
    const NetSessionDesc old = s->desc;
    s->desc = desc;
    s->desc.instance = old.instance;
    s->desc.currentPlayers = old.currentPlayers;
    s->desc.maxPlayers = old.maxPlayers;
    return true;
  }

  std::vector<NetPlayerInfo> Players() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance_);
    return s ? s->players : std::vector<NetPlayerInfo>{};
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    Session* s = FindLocked(instance_);
    if (s && endpoint_) {
      const uint32_t id = endpoint_->LocalId();
      // Players are kept in join order, so the front one is the host; this must be read before the
      // erase.
      const bool wasHost = !s->players.empty() && s->players.front().id == id;
      std::erase_if(s->players, [id](const NetPlayerInfo& p) { return p.id == id; });
      s->desc.currentPlayers = static_cast<int>(s->players.size());
      const uint32_t gone[2] = {5, id};
      for (auto& p : s->players) owner_->net_->Inject(0, p.id, gone, sizeof gone);
      // The earliest joiner left takes over a session that allows it, and
      // alone hears so.
      if (wasHost && !s->players.empty() && (s->desc.flags & kNetSessionMigrateHost)) {
        const uint32_t host = 0x101;
        owner_->net_->Inject(0, s->players.front().id, &host, sizeof host);
      }
    }
    // The session stays open while any player remains, whoever left. A second Close finds no
    // session and does nothing.
    if (s && s->players.empty()) s->open = false;
    instance_ = 0;
    endpoint_ = nullptr;
  }

 private:
  // Needs the owner's mutex, and the pointer holds only while it is locked, since a new session
  // may move the vector. Instance 0 means no session.
  Session* FindLocked(uint32_t instance) {
    for (auto& s : owner_->sessions_)
      if (instance && s.desc.instance == instance && s.open) return &s;
    return nullptr;
  }
  LoopbackSessions* owner_;
  uint32_t instance_ = 0;
  NetEndpoint* endpoint_ = nullptr;
};

std::unique_ptr<NetConnection> LoopbackSessions::Connect() { return std::make_unique<Connection>(this); }

// The network first: it is the row a new player finds chosen. The
// in-process one reaches only sessions of the same program.
std::vector<std::string> NetProviderNames() { return {"ENet", "Loopback"}; }

std::unique_ptr<NetConnection> NetConnect(const std::string& provider) {
  if (provider == "ENet") return EnetConnect();
  if (provider != "Loopback") return nullptr;
  // Built on first use and shared by every loopback connection, so they see one another's
  // sessions. Without a clock nothing is delayed.
  static LoopbackNet net(nullptr);
  static LoopbackSessions sessions(&net);
  return sessions.Connect();
}

}  // namespace plat
