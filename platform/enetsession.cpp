/*
 * Runs a small game session over ENet in a star: clients connect to the host, which relays their
 * data and announces who comes and goes. EnetConnection finds or opens a session and then creates
 * an EnetSession, whose own thread pumps ENet in Service, passes packets to HandleLocked and
 * queues messages in an inbox that Receive empties. One mutex guards the members, the inbox and
 * the ENet host while that thread runs, and methods ending in Locked expect it to be held. When
 * the host drops out, HostLostLocked makes the remaining player with the lowest id the new host.
 */
#include "platform/enetsession.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace plat {

namespace {

// Packets between the machines: an op byte, then its fields (little-endian).
enum Op : uint8_t { kHello = 1, kWelcome = 2, kJoined = 3, kLeft = 4, kData = 5, kRejoin = 6, kQuery = 7, kInfo = 8, kDesc = 9 };
// A session found without connecting: a bare datagram to the host's port
// with a nonce, answered with the nonce and the description.
constexpr uint8_t kFindMagic[4] = {'S', 'K', 'V', 'Q'}, kFoundMagic[4] = {'S', 'K', 'V', 'I'};
// Four magic bytes and a four-byte nonce. Intercept takes only datagrams of exactly this size and
// leaves the others to ENet.
constexpr size_t kFindSize = 8;
constexpr uint32_t kFindWaitMs = 150;
constexpr uint32_t kFirstHostId = 2;
// Counts the host too, so a welcome lists at most three members before the newcomer adds himself.
constexpr int kMaxPlayers = 4;
constexpr size_t kNameMax = 63;
// The type word that opens each message queued by SystemLocked. The last two carry no player id.
constexpr uint32_t kSysCreate = 3, kSysDestroy = 5, kSysLost = 0x31, kSysHost = 0x101;
// The disconnect's word when the host removed the player: he is out of the
// session, not left without a host.
constexpr uint32_t kRemovedWord = 0x52454D56;
// A machine that stops answering is given up on by the game's own clocks
// (45 s by the host, 60 s for the host), which see a pause or a load for
// what it is; the connection outlives them, so a stalled machine that comes
// back finds its session still there. It only ends one that nobody gave up
// on meanwhile.
uint32_t PeerTimeoutMs() { return NetWaitMs(75000); }
// What one sender may have waiting unread: the game drains the inbox every
// frame, so only a flood (or a long level load) comes near it.
constexpr size_t kMaxWaitingPerSender = 4096;
// No packet of the session is near this; a larger one is not even put together.
constexpr size_t kMaxPacket = 4096;

// Low byte first whatever the machine's own order: 5000, which is 0x1388, goes out as 88 13 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Writes one length byte and then the name without a terminator. A longer name is cut to 63 bytes,
// because GetName refuses a larger length.
void PutName(std::vector<uint8_t>& b, const std::string& name) {
  const size_t n = std::min(name.size(), kNameMax);
  b.push_back(static_cast<uint8_t>(n));
  b.insert(b.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
}
// Reads a name at *at; false when it runs past the packet.
bool GetName(const uint8_t* data, size_t size, size_t* at, std::string* out) {
  if (*at >= size) return false;
  const size_t n = data[*at];
  // The test above ensures *at < size, so the subtraction cannot wrap. With size 10 and *at 4,
  // five bytes follow the length byte: a length of 5 just fits, while 6 fails and leaves *at and
  // *out as they were.
  if (n > kNameMax || size - *at - 1 < n) return false;
  out->assign(reinterpret_cast<const char*>(data + *at + 1), n);
  *at += 1 + n;
  return true;
}

// Ties ENet's global start and stop to one object, and stops the library only if it started.
struct EnetLibrary {
  EnetLibrary() { ok = enet_initialize() == 0; }
  ~EnetLibrary() {
    if (ok) enet_deinitialize();
  }
  bool ok = false;
};
// The library starts on the first call and stays up until the program ends. A failed start is not
// tried again; later calls return the same false.
bool EnetReady() {
  static EnetLibrary library;
  return library.ok;
}

// Never returns 0, since FindSessions ignores a session whose instance is 0. The lock is there
// because all callers share one generator, whichever thread they are on.
uint32_t RandomId() {
  static std::mutex mutex;
  static std::mt19937 random(std::random_device{}());
  std::lock_guard<std::mutex> lock(mutex);
  uint32_t v = 0;
  while (v == 0) v = random();
  return v;
}

// The session whose service thread is inside enet_host_service, for the
// intercept callback, which gets no user pointer.
thread_local EnetSession* tServicing = nullptr;

}  // namespace

// Opens a listening ENet host and makes the caller its first member. The fields must be set before
// Start, because the service thread reads them at once. Returns null when the host cannot be
// created, for instance on a port already taken, which lets CreatePlayer try the next port.
std::unique_ptr<EnetSession> EnetSession::Create(uint16_t port, const std::string& name) {
  if (!EnetReady()) return nullptr;
  std::unique_ptr<EnetSession> s(new EnetSession);
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // Six peer slots for four players: a Query connection also takes a slot, though it never becomes
  // a member. Of the two channels, SendPacketLocked uses 0 for reliable packets and 1 for the
  // rest.
  s->enet_ = enet_host_create(&address, kMaxPlayers + 2, 2, 0, 0);
  if (!s->enet_) return nullptr;
  s->enet_->maximumPacketSize = kMaxPacket;
  s->host_ = true;
  s->port_ = s->enet_->address.port;
  s->enet_->intercept = &EnetSession::InterceptCallback;
  s->id_ = kFirstHostId;
  s->name_ = name.substr(0, kNameMax);
  s->members_.push_back({s->id_, s->name_, nullptr, 0, s->port_});
  s->hostId_ = s->id_;
  s->instance_ = RandomId();
  s->sessionName_ = s->name_;
  s->welcomed_ = true;
  s->Start();
  return s;
}

// Connects, starts the service thread and then looks every 2 ms whether the welcome has arrived,
// the session was lost or the time is up. On failure the unique_ptr destroys the half-made
// session, which stops the thread and closes the connection.
std::unique_ptr<EnetSession> EnetSession::Join(const std::string& host, uint16_t port, const std::string& name,
                                               uint32_t timeoutMs) {
  if (!EnetReady()) return nullptr;
  std::unique_ptr<EnetSession> s(new EnetSession);
  // A joiner listens too: it may become the host.
  ENetAddress listen{};
  listen.host = ENET_HOST_ANY;
  // Port 0 lets the system choose. The real number is read back into port_ below and sent in the
  // hello, so the other players know where to connect if this machine becomes host.
  listen.port = 0;
  s->enet_ = enet_host_create(&listen, kMaxPlayers + 2, 2, 0, 0);
  if (!s->enet_) return nullptr;
  s->enet_->maximumPacketSize = kMaxPacket;
  s->enet_->intercept = &EnetSession::InterceptCallback;
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0) return nullptr;
  address.port = port;
  s->name_ = name.substr(0, kNameMax);
  s->server_ = enet_host_connect(s->enet_, &address, 2, 0);
  if (!s->server_) return nullptr;
  s->hostAddress_ = address.host;
  s->port_ = s->enet_->address.port;
  s->Start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> lock(s->mutex_);
      if (s->welcomed_) return s;
      if (s->lost_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

// Asks a host about its session without joining it, over a short-lived connection of its own:
// connect, send kQuery, read kInfo. It blocks the caller for about timeoutMs at most, and *info is
// changed only when a complete answer arrived.
bool EnetSession::Query(const std::string& host, uint16_t port, Info* info, uint32_t timeoutMs) {
  if (!EnetReady() || !info) return false;
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!client) return false;
  ENetAddress address{};
  bool answered = false;
  if (enet_address_set_host(&address, host.c_str()) == 0) {
    address.port = port;
    ENetPeer* peer = enet_host_connect(client, &address, 2, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ENetEvent event;
    while (peer && !answered && std::chrono::steady_clock::now() < until) {
      if (enet_host_service(client, &event, 5) <= 0) continue;
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        const uint8_t ask = kQuery;
        ENetPacket* p = enet_packet_create(&ask, 1, ENET_PACKET_FLAG_RELIABLE);
        if (p && enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
      } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        const uint8_t* d = event.packet->data;
        const size_t n = event.packet->dataLength;
        // The op, player count, room and joinable bytes come first, so the name starts at offset
        // 4.
        size_t at = 4;
        if (n >= 4 && d[0] == kInfo && GetName(d, n, &at, &info->name)) {
          info->players = d[1];
          info->maxPlayers = d[2];
          info->joinable = d[3] != 0;
          answered = true;
        }
        enet_packet_destroy(event.packet);
      } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
        break;
      }
    }
    if (peer) enet_peer_disconnect_now(peer, 0);
  }
  enet_host_flush(client);
  enet_host_destroy(client);
  return answered;
}

// Works only on the host, and not for the host's own id. The member is erased before the
// disconnect, so when ENet later reports that peer gone, Service finds no member for it and does
// not announce the departure twice. The word kRemovedWord makes the removed machine end its
// session instead of looking for a new host.
bool EnetSession::RemovePlayer(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!host_ || lost_ || id == id_) return false;
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].id != id) continue;
    ENetPeer* peer = members_[i].peer;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
    if (peer) {
      // Whatever he still sends is no longer his to send.
      peer->data = nullptr;
      enet_peer_disconnect(peer, kRemovedWord);
    }
    std::vector<uint8_t> left{kLeft};
    Put32(left, id);
    for (const Member& m : members_) SendPacketLocked(m.peer, left, true);
    SystemLocked(kSysDestroy, id, {});
    enet_host_flush(enet_);
    return true;
  }
  return false;
}

// Only directly connected players can be measured: the host can ask about its clients, a client
// only about the host. In the other cases it returns false and leaves *ms alone.
bool EnetSession::PeerQuietMs(uint32_t id, uint32_t* ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ms || lost_ || id == id_) return false;
  ENetPeer* peer = nullptr;
  if (host_) {
    const Member* m = FindLocked(id);
    peer = m ? m->peer : nullptr;
  } else if (id == hostId_ && !rejoining_) {
    peer = server_;
  }
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
  // The service thread stamps every acknowledgement with its service time.
  *ms = ENET_TIME_DIFFERENCE(enet_->serviceTime, peer->lastReceiveTime);
  return true;
}

void EnetSession::SetRelayFilter(NetRelayFilter filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  relayFilter_ = std::move(filter);
}

void EnetSession::SetJoinable(bool joinable) {
  std::lock_guard<std::mutex> lock(mutex_);
  joinable_ = joinable;
  // Both forms must agree: HandleLocked tests joinable_ when a hello arrives, while PutDescLocked
  // sends flags_ to finders and members.
  flags_ = joinable ? flags_ & ~kNetSessionJoinDisabled : flags_ | kNetSessionJoinDisabled;
}

std::vector<NetPlayerInfo> EnetSession::PlayerInfos() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<NetPlayerInfo> out;
  for (const Member& m : members_) out.push_back({m.id, m.name});
  return out;
}

NetSessionDesc EnetSession::Desc() {
  std::lock_guard<std::mutex> lock(mutex_);
  NetSessionDesc d;
  d.instance = instance_;
  d.name = sessionName_;
  d.currentPlayers = static_cast<int>(members_.size());
  d.maxPlayers = maxPlayers_;
  d.flags = flags_;
  d.user1 = user1_;
  return d;
}

// Writes 14 fixed bytes and then the name: instance 4, count 1, room 1, flags 4, user1 4. The
// kDesc case and FindSessions read these at fixed offsets, so a change of layout has to be made in
// all three places.
void EnetSession::PutDescLocked(std::vector<uint8_t>& b) {
  Put32(b, instance_);
  b.push_back(static_cast<uint8_t>(members_.size()));
  b.push_back(static_cast<uint8_t>(maxPlayers_));
  Put32(b, flags_);
  Put32(b, static_cast<uint32_t>(user1_));
  PutName(b, sessionName_);
}

bool EnetSession::SetDesc(const NetSessionDesc& desc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!host_ || lost_) return false;
  // The id and the count stay the session's; the room never shrinks below
  // who is already in.
  sessionName_ = desc.name.substr(0, kNameMax);
  // With three players in, a request for 2 becomes 3 and a request for 10 becomes 4.
  maxPlayers_ = std::clamp(desc.maxPlayers, std::max(1, static_cast<int>(members_.size())), kMaxPlayers);
  flags_ = desc.flags;
  user1_ = desc.user1;
  joinable_ = !(flags_ & kNetSessionJoinDisabled);
  std::vector<uint8_t> b{kDesc};
  PutDescLocked(b);
  for (const Member& m : members_) SendPacketLocked(m.peer, b, true);
  enet_host_flush(enet_);
  return true;
}

// ENet calls this for a received datagram before parsing it. A 1 tells ENet that the datagram has
// been dealt with, a 0 that it should carry on.
int EnetSession::InterceptCallback(ENetHost*, ENetEvent*) {
  return tServicing && tServicing->Intercept() ? 1 : 0;
}

// Answers a finder's datagram on the session's own socket; anything else
// is ENet's.
bool EnetSession::Intercept() {
  const size_t n = enet_->receivedDataLength;
  const uint8_t* d = enet_->receivedData;
  if (n != kFindSize || std::memcmp(d, kFindMagic, 4) != 0) return false;
  // A client or a lost session swallows the question without answering, so a finder hears only
  // from hosts.
  if (!host_ || lost_) return true;
  std::vector<uint8_t> b(kFoundMagic, kFoundMagic + 4);
  // The nonce goes back unchanged, so the finder can match the answer to its own question.
  b.insert(b.end(), d + 4, d + 8);
  PutDescLocked(b);
  ENetBuffer buffer;
  buffer.data = b.data();
  buffer.dataLength = b.size();
  enet_socket_send(enet_->socket, &enet_->receivedAddress, &buffer, 1);
  return true;
}

// The thread has to be joined before the peers are touched, because no lock is held from there on.
// The disconnects carry 0 and not kRemovedWord, so when a host leaves this way its clients go on
// to choose a new one.
EnetSession::~EnetSession() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
  if (enet_) {
    // Tell the others at once rather than leaving them to time out.
    for (size_t i = 0; i < enet_->peerCount; ++i) enet_peer_disconnect_now(&enet_->peers[i], 0);
    enet_host_flush(enet_);
    enet_host_destroy(enet_);
  }
}

void EnetSession::Start() { thread_ = std::thread([this] { Service(); }); }

// Takes no lock: the id is settled before Create or Join hands out the session, and a second
// welcome is ignored.
uint32_t EnetSession::LocalId() const { return id_; }

std::vector<uint32_t> EnetSession::Players() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> ids;
  for (const Member& m : members_) ids.push_back(m.id);
  return ids;
}

bool EnetSession::GetMember(const uint8_t* data, size_t size, size_t* at, Member* m) {
  // Needs *at <= size on entry, or the unsigned subtraction would wrap. GetName keeps to that for
  // the later test.
  if (size - *at < 4) return false;
  m->id = Get32(data + *at);
  *at += 4;
  if (!GetName(data, size, at, &m->name) || size - *at < 6) return false;
  m->address = Get32(data + *at);
  m->port = static_cast<uint16_t>(data[*at + 4] | data[*at + 5] << 8);
  m->peer = nullptr;
  *at += 6;
  return true;
}

// Each client chooses the lowest remaining id from its own member list, so they agree without
// exchanging a message. If host 2 leaves players 3 and 4, player 3 takes over and 4 connects to
// the address and port in 3's entry. The old host's departure is queued before kSysHost or
// kSysLost, so the game sees him leave first.
void EnetSession::HostLostLocked() {
  const uint32_t old = hostId_;
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].id == old) {
      members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
      SystemLocked(kSysDestroy, old, {});
      break;
    }
  server_ = nullptr;
  uint32_t next = 0;
  for (const Member& m : members_)
    if (m.id != old && (next == 0 || m.id < next)) next = m.id;
  // The list still holds this player himself, so fewer than two entries means nobody else is left.
  if (members_.size() < 2 || next == 0) {
    lost_ = true;
    SystemLocked(kSysLost, 0, {});
    return;
  }
  hostId_ = next;
  if (next == id_) {
    host_ = true;
    for (Member& m : members_) m.peer = nullptr;
    // Players who noticed the loss sooner have already sent kRejoin and wait in early_. Setting
    // m->peer lets packets reach them, and the id in peer->data tells HandleLocked who is sending.
    // A repeated entry is skipped because its member already has a peer.
    for (const auto& [id, peer] : early_) {
      Member* m = FindLocked(id);
      if (!m || m->id == id_ || m->peer) continue;
      m->peer = peer;
      peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    }
    early_.clear();
    SystemLocked(kSysHost, id_, {});
    return;
  }
  const Member* m = FindLocked(next);
  ENetAddress address{};
  address.host = m->address;
  address.port = m->port;
  hostAddress_ = m->address;
  // Makes Service send kRejoin instead of kHello once connected. If this connection fails first,
  // the session counts as lost and no further host is tried.
  rejoining_ = true;
  server_ = enet_host_connect(enet_, &address, 2, 0);
  if (!server_) {
    lost_ = true;
    SystemLocked(kSysLost, 0, {});
  }
}

void EnetSession::PutMember(std::vector<uint8_t>& b, const Member& m) {
  Put32(b, m.id);
  PutName(b, m.name);
  Put32(b, m.address);
  b.push_back(static_cast<uint8_t>(m.port));
  b.push_back(static_cast<uint8_t>(m.port >> 8));
}

// The pointer leads into members_, so it holds only until the vector next grows or shrinks.
EnetSession::Member* EnetSession::FindLocked(uint32_t id) {
  for (Member& m : members_)
    if (m.id == id) return &m;
  return nullptr;
}

// ENet copies the bytes, so the caller's vector may go at once. After a successful send the packet
// belongs to ENet; after a failed one it is still ours and must be destroyed here. Packets sent
// unreliably are unsequenced and may arrive out of order.
void EnetSession::SendPacketLocked(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
  if (!peer) return;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE
                                                                          : ENET_PACKET_FLAG_UNSEQUENCED);
  if (p && enet_peer_send(peer, reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
}

// Builds a packet of op, sender, receiver and payload, with 9 bytes ahead of the payload. Receiver
// 0 means everyone else. A client passes everything to the host for relaying, while the host sends
// straight to the members concerned. Ok says that the message was accepted, not that it arrived.
NetSendResult EnetSession::Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) {
  if (size > kNetMaxMessage) return NetSendResult::TooBig;
  std::lock_guard<std::mutex> lock(mutex_);
  if (lost_) return NetSendResult::Failed;
  if (to != 0 && (to == id_ || !FindLocked(to))) return NetSendResult::InvalidPlayer;
  std::vector<uint8_t> b{kData};
  Put32(b, id_);
  Put32(b, to);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  b.insert(b.end(), bytes, bytes + size);
  const bool reliable = (flags & kNetGuaranteed) != 0;
  if (!host_) {
    SendPacketLocked(server_, b, reliable);
  } else {
    for (const Member& m : members_)
      if (m.peer && (to == 0 || m.id == to)) SendPacketLocked(m.peer, b, reliable);
  }
  enet_host_flush(enet_);
  return NetSendResult::Ok;
}

// Returns the oldest message without waiting. On entry *size is the room in the buffer, on success
// the payload's length. A message too long for the buffer is discarded and the next one tried.
bool EnetSession::Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!inbox_.empty()) {
    std::vector<uint8_t> m = std::move(inbox_.front());
    inbox_.pop_front();
    // Each entry starts with the sender and receiver ids, so one of 20 bytes holds a payload of
    // 12.
    const uint32_t length = static_cast<uint32_t>(m.size() - 8);
    const uint32_t sender = Get32(m.data());
    if (sender != 0) {
      auto w = waiting_.find(sender);
      // Takes back the count made in DeliverLocked, for discarded messages too. Otherwise a sender
      // would creep up to the limit and have everything dropped.
      if (w != waiting_.end() && --w->second == 0) waiting_.erase(w);
    }
    if (length > *size) continue;
    *from = Get32(m.data());
    *to = Get32(m.data() + 4);
    if (length) std::memcpy(buffer, m.data() + 8, length);
    *size = length;
    return true;
  }
  return false;
}

void EnetSession::SetReceiveEvent(WakeEvents* events, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_ = events;
  eventIndex_ = index;
  // Messages queued before the event was attached have raised no signal yet.
  if (events_ && !inbox_.empty()) events_->Set(eventIndex_);
}

void EnetSession::DeliverLocked(uint32_t from, uint32_t to, const uint8_t* data, size_t size) {
  // System messages come from 0 and are exempt, so joins and departures are queued even during a
  // flood.
  if (from != 0 && waiting_[from] >= kMaxWaitingPerSender) {
    // Reports one drop in 1000, which keeps a flood out of the log.
    if (dropped_++ % 1000 == 0)
      std::fprintf(stderr, "Network: player %u sends faster than the game reads; %zu messages dropped\n", from,
                   dropped_);
    return;
  }
  if (from != 0) ++waiting_[from];
  std::vector<uint8_t> m;
  m.reserve(8 + size);
  Put32(m, from);
  Put32(m, to);
  m.insert(m.end(), data, data + size);
  inbox_.push_back(std::move(m));
  if (events_) events_->Set(eventIndex_);
}

// Queues a session event as a message from player 0. The type is followed by the id, except for
// kSysLost and kSysHost, and for kSysCreate also by the name with a closing zero. A player named
// Ann gives 4 + 4 + 3 + 1 = 12 bytes.
void EnetSession::SystemLocked(uint32_t type, uint32_t id, const std::string& name) {
  std::vector<uint8_t> m;
  Put32(m, type);
  if (type != kSysLost && type != kSysHost) Put32(m, id);
  if (type == kSysCreate) {
    m.insert(m.end(), name.begin(), name.end());
    m.push_back(0);
  }
  DeliverLocked(0, id_, m.data(), m.size());
}

// Treats a packet according to this machine's role: the host answers queries, admits players and
// relays data, while a client follows what server_ tells it. Packets too short for their op are
// ignored. Runs under the lock, called from Service.
void EnetSession::HandleLocked(ENetPeer* peer, const uint8_t* data, size_t size, bool reliable) {
  if (size < 1) return;
  size_t at = 1;
  if (host_) {
    if (data[0] == kQuery) {
      std::vector<uint8_t> info{kInfo, static_cast<uint8_t>(members_.size()), static_cast<uint8_t>(kMaxPlayers),
                                static_cast<uint8_t>(joinable_ && members_.size() < kMaxPlayers)};
      PutName(info, name_);
      SendPacketLocked(peer, info, true);
      // Waits until the queued answer has gone out; a plain disconnect would throw it away.
      enet_peer_disconnect_later(peer, 0);
      return;
    }
    if (data[0] == kHello) {
      std::string name;
      if (!GetName(data, size, &at, &name) || size - at < 2) return;
      const uint16_t listenPort = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
      for (const Member& m : members_)
        if (m.peer == peer) return;  // said hello twice
      if (static_cast<int>(members_.size()) >= maxPlayers_ || !joinable_) {
        enet_peer_disconnect(peer, 0);
        return;
      }
      const Member joiner{nextId_++, name, peer, peer->address.host, listenPort};
      // Built before the joiner is added, so it lists only those already in. He appends himself
      // when he reads it, and the others learn of him through kJoined.
      std::vector<uint8_t> welcome{kWelcome};
      Put32(welcome, joiner.id);
      Put32(welcome, static_cast<uint32_t>(members_.size()));
      for (const Member& m : members_) PutMember(welcome, m);
      std::vector<uint8_t> joined{kJoined};
      PutMember(joined, joiner);
      for (const Member& m : members_) SendPacketLocked(m.peer, joined, true);
      members_.push_back(joiner);
      peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(joiner.id));
      // Goes out ahead of the description. Both use the reliable channel, which keeps order, so
      // the joiner knows his id and the members before kDesc reaches him.
      SendPacketLocked(peer, welcome, true);
      std::vector<uint8_t> desc{kDesc};
      PutDescLocked(desc);
      for (const Member& m : members_) SendPacketLocked(m.peer, desc, true);
      SystemLocked(kSysCreate, joiner.id, name);
      return;
    }
    if (data[0] == kRejoin) {
      // A player of the session coming back after the host changed.
      if (size < 5) return;
      Member* m = FindLocked(Get32(data + 1));
      // Refuses an unknown id, the host's own id and a member who already has a connection.
      if (!m || m->id == id_ || m->peer) return;
      m->peer = peer;
      peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(m->id));
      return;
    }
    // The test for size < 9 must come first, because size - 9 would wrap on a shorter packet.
    if (data[0] != kData || size < 9 || size - 9 > kNetMaxMessage) return;
    // The sender is whom the connection belongs to, whatever it claims.
    const uint32_t from = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data));
    const uint32_t to = Get32(data + 5);
    if (!FindLocked(from) || from == id_) return;
    std::vector<uint8_t> b(data, data + size);
    b[1] = static_cast<uint8_t>(from);
    b[2] = static_cast<uint8_t>(from >> 8);
    b[3] = static_cast<uint8_t>(from >> 16);
    b[4] = static_cast<uint8_t>(from >> 24);
    // A message from 3 to everyone is queued here and also relayed to 4, but not back to 3. The
    // relay filter has no say over the host's own copy; it decides only whether the others get
    // one.
    if (to == 0 || to == id_) DeliverLocked(from, id_, data + 9, size - 9);
    if (to == id_ || (relayFilter_ && !relayFilter_(from, to, data + 9, static_cast<uint32_t>(size - 9)))) return;
    for (const Member& m : members_)
      if (m.peer && m.id != from && (to == 0 || m.id == to)) SendPacketLocked(m.peer, b, reliable);
    return;
  }
  // Client: only the host speaks to it, but for a player whose host left
  // that took this machine for the new host sooner than it did itself.
  if (peer != server_) {
    if (data[0] == kRejoin && size >= 5 && !peer->data) early_.emplace_back(Get32(data + 1), peer);
    return;
  }
  switch (data[0]) {
    case kWelcome: {
      // Only the first welcome counts, since the id must not change under a game that is already
      // using it.
      if (welcomed_ || size < 9) return;
      const uint32_t id = Get32(data + 1), count = Get32(data + 5);
      at = 9;
      // The count leaves out this player, so with room for four it can be at most 3.
      if (count < 1 || count >= kMaxPlayers) return;
      // Entries are collected in a separate list, so a packet that breaks off halfway leaves the
      // session untouched.
      std::vector<Member> members;
      for (uint32_t i = 0; i < count; ++i) {
        Member m{};
        if (!GetMember(data, size, &at, &m)) return;
        // The host's entry for himself carries address 0, which nobody could connect to.
        if (i == 0) m.address = hostAddress_;  // the host as this machine reaches it
        members.push_back(m);
      }
      members.push_back({id, name_, nullptr, 0, port_});
      members_ = std::move(members);
      // The first entry is taken to be the host, so whoever sends the welcome has to stand at the
      // head of its own list.
      hostId_ = members_.front().id;
      id_ = id;
      welcomed_ = true;
      return;
    }
    case kJoined: {
      Member m{};
      if (!GetMember(data, size, &at, &m) || FindLocked(m.id) || members_.size() >= kMaxPlayers) return;
      members_.push_back(m);
      SystemLocked(kSysCreate, m.id, m.name);
      return;
    }
    case kDesc: {
      // instance, count, room, flags, user1, name
      if (size < 15) return;
      std::string name;
      at = 15;
      if (!GetName(data, size, &at, &name)) return;
      // The name was parsed first, so a bad packet changes nothing. Byte 5, the count, is skipped
      // because Desc counts members_ itself.
      instance_ = Get32(data + 1);
      maxPlayers_ = std::clamp<int>(data[6], 1, kMaxPlayers);
      flags_ = Get32(data + 7);
      user1_ = static_cast<int32_t>(Get32(data + 11));
      sessionName_ = std::move(name);
      joinable_ = !(flags_ & kNetSessionJoinDisabled);
      return;
    }
    case kLeft: {
      if (size < 5) return;
      const uint32_t id = Get32(data + 1);
      for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].id == id && id != id_) {
          members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
          SystemLocked(kSysDestroy, id, {});
          break;
        }
      return;
    }
    case kData: {
      if (size < 9 || size - 9 > kNetMaxMessage || !welcomed_) return;
      const uint32_t from = Get32(data + 1), to = Get32(data + 5);
      // Accepts data only from a known member other than this player, addressed to him or to
      // everyone.
      if (!FindLocked(from) || from == id_ || (to != 0 && to != id_)) return;
      DeliverLocked(from, id_, data + 9, size - 9);
      return;
    }
    default: return;
  }
}

// The loop of the service thread. Each round holds the lock while it handles the waiting events,
// and ENet is asked with a timeout of 0 so that it never waits inside the lock.
void EnetSession::Service() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return;
    ENetEvent event;
    tServicing = this;
    int got = enet_host_service(enet_, &event, 0);
    while (got > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          // The 0 keeps ENet's default retry limit. With equal minimum and maximum, the time alone
          // decides when a silent peer is dropped.
          enet_peer_timeout(event.peer, 0, PeerTimeoutMs(), PeerTimeoutMs());
          if (!host_ && event.peer == server_) {
            // The client speaks first. A host does nothing about a new connection until its hello
            // or rejoin arrives.
            std::vector<uint8_t> hello{rejoining_ ? kRejoin : kHello};
            if (rejoining_) {
              Put32(hello, id_);
            } else {
              PutName(hello, name_);
              hello.push_back(static_cast<uint8_t>(port_));
              hello.push_back(static_cast<uint8_t>(port_ >> 8));
            }
            SendPacketLocked(server_, hello, true);
            // From here a lost connection again leads to a choice of host and not to the end of
            // the session.
            rejoining_ = false;
          }
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          HandleLocked(event.peer, event.packet->data, event.packet->dataLength,
                       (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
          enet_packet_destroy(event.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (host_) {
            for (size_t i = 0; i < members_.size(); ++i) {
              // A connection without a member, such as a finished query or a removed player,
              // matches nothing and is passed over.
              if (members_[i].peer != event.peer) continue;
              const uint32_t id = members_[i].id;
              members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
              std::vector<uint8_t> left{kLeft};
              Put32(left, id);
              for (const Member& m : members_) SendPacketLocked(m.peer, left, true);
              SystemLocked(kSysDestroy, id, {});
              break;
            }
          } else if (event.peer != server_) {
            // Forgets a waiting rejoiner whose connection ended, so HostLostLocked does not take
            // over a dead peer.
            std::erase_if(early_, [&](const auto& e) { return e.second == event.peer; });
          } else if (!lost_) {
            if (event.data == kRemovedWord) {
              lost_ = true;
              SystemLocked(kSysLost, 0, {});
            } else if (welcomed_ && !rejoining_) {
              HostLostLocked();
            } else {
              // Reached when the first connection or a rejoin ended before it was established.
              // Join sees lost_ and gives up early.
              lost_ = true;
              SystemLocked(kSysLost, 0, {});
            }
          }
          break;
        default: break;
      }
      // Fetches events ENet has already queued, without reading the socket again.
      got = enet_host_check_events(enet_, &event);
    }
    tServicing = nullptr;
    enet_host_flush(enet_);
    lock.unlock();
    // Sleeping with the lock released gives Send, Receive and the other callers their turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace plat

namespace plat {

namespace {

// A session's description with the address it answered from, where JoinSession will connect.
struct Found {
  NetSessionDesc desc;
  ENetAddress address{};
};

// Asks this machine and the local network for sessions on the ports.
std::vector<Found> FindSessions(uint16_t basePort) {
  std::vector<Found> found;
  if (!EnetReady()) return found;
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL) return found;
  enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
  enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
  const uint32_t nonce = RandomId();
  std::vector<uint8_t> ask(kFindMagic, kFindMagic + 4);
  Put32(ask, nonce);
  ENetAddress here{};
  enet_address_set_host_ip(&here, "127.0.0.1");
  for (int i = 0; i < kEnetPortCount; ++i) {
    // Asks this machine directly as well as by broadcast, so local sessions are found even where
    // broadcast does not work.
    for (uint32_t host : {here.host, static_cast<uint32_t>(ENET_HOST_BROADCAST)}) {
      ENetAddress to{};
      to.host = host;
      to.port = static_cast<uint16_t>(basePort + i);
      ENetBuffer buffer{};
      buffer.data = ask.data();
      buffer.dataLength = ask.size();
      enet_socket_send(socket, &to, &buffer, 1);  // a network without broadcast just fails
    }
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindWaitMs);
  // Collects answers until the full wait is over, as several hosts may reply. The remaining time
  // is worked out anew each round, so a stream of datagrams cannot prolong it.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    if (enet_socket_wait(socket, &wait, static_cast<enet_uint32>(left.count())) != 0) break;
    if (!(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
    uint8_t data[256];
    ENetBuffer buffer{};
    buffer.data = data;
    buffer.dataLength = sizeof data;
    ENetAddress from{};
    const int n = enet_socket_receive(socket, &from, &buffer, 1);
    if (n < 0) break;
    const size_t size = static_cast<size_t>(n);
    // Magic 4, nonce 4 and the 14 fixed bytes of the description put the name at 22. With its
    // length byte, the shortest answer is 23 bytes.
    size_t at = 22;
    std::string name;
    if (size < 23 || std::memcmp(data, kFoundMagic, 4) != 0 || Get32(data + 4) != nonce ||
        !GetName(data, size, &at, &name))
      continue;
    Found f;
    f.desc.instance = Get32(data + 8);
    f.desc.currentPlayers = data[12];
    f.desc.maxPlayers = std::clamp<int>(data[13], 1, kMaxPlayers);
    f.desc.flags = Get32(data + 14);
    f.desc.user1 = static_cast<int32_t>(Get32(data + 18));
    f.desc.name = std::move(name);
    f.address = from;
    // Asked on two ways, a session on this machine may answer twice.
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const Found& g) { return g.desc.instance == f.desc.instance; });
    if (!seen && f.desc.instance != 0) found.push_back(std::move(f));
  }
  enet_socket_destroy(socket);
  return found;
}

// Leads from a description to a running session. Call CreateSession, or EnumSessions and then
// JoinSession; either only records what is wanted. CreatePlayer then does the network work, and
// Close makes the object ready for another session.
class EnetConnection : public NetConnection {
 public:
  explicit EnetConnection(uint16_t basePort) : basePort_(basePort) {}

  std::vector<NetSessionDesc> EnumSessions() override {
    found_ = FindSessions(basePort_);
    std::vector<NetSessionDesc> out;
    for (const Found& f : found_) out.push_back(f.desc);
    return out;
  }

  // The session opens with its first player, who is named by CreatePlayer.
  bool CreateSession(const NetSessionDesc& desc) override {
    if (open_ || !EnetReady()) return false;
    pending_ = desc;
    // The instance stays 0 until CreatePlayer opens the session, which draws its own.
    pending_.instance = 0;
    pending_.currentPlayers = 0;
    // A room of 0 or 10 becomes 4.
    if (pending_.maxPlayers <= 0 || pending_.maxPlayers > kMaxPlayers) pending_.maxPlayers = kMaxPlayers;
    hosting_ = open_ = true;
    return true;
  }

  // Looks only through the results of the last EnumSessions, so that has to run first. A full or
  // closed session is refused on those figures; the host decides again when the hello arrives.
  bool JoinSession(uint32_t instance) override {
    if (open_) return false;
    for (const Found& f : found_) {
      if (f.desc.instance != instance) continue;
      if ((f.desc.flags & kNetSessionJoinDisabled) || f.desc.currentPlayers >= f.desc.maxPlayers) return false;
      pending_ = f.desc;
      target_ = f.address;
      hosting_ = false;
      open_ = true;
      return true;
    }
    return false;
  }

  // Opens or joins the session under the player's name. The endpoint stays owned by this object
  // and is gone after Close. On failure it returns null but stays open, so the call can be
  // repeated.
  NetEndpoint* CreatePlayer(const char* name) override {
    if (!open_ || session_) return nullptr;
    const std::string player = name ? name : "";
    if (hosting_) {
      // Tries the ports in turn until one can be opened, so several hosts can run on one machine.
      // FindSessions asks the same range.
      for (int i = 0; i < kEnetPortCount && !session_; ++i)
        session_ = EnetSession::Create(static_cast<uint16_t>(basePort_ + i), player);
      // Replaces the defaults from Create, among them the session name, which was the player's
      // name until now.
      if (session_) session_->SetDesc(pending_);
    } else {
      char host[64] = {};
      if (enet_address_get_host_ip(&target_, host, sizeof host) == 0)
        session_ = EnetSession::Join(host, target_.port, player);
    }
    return session_.get();
  }

  bool GetSessionDesc(NetSessionDesc* desc) override {
    if (!open_ || !desc) return false;
    *desc = session_ ? session_->Desc() : pending_;
    return true;
  }

  bool SetSessionDesc(const NetSessionDesc& desc) override {
    if (!open_) return false;
    if (session_) return session_->SetDesc(desc);
    if (!hosting_) return false;
    // Before the first player exists, the instance, the count and the room stay as CreateSession
    // set them; the name, flags and user1 can change.
    const NetSessionDesc old = pending_;
    pending_ = desc;
    pending_.instance = old.instance;
    pending_.currentPlayers = old.currentPlayers;
    pending_.maxPlayers = old.maxPlayers;
    return true;
  }

  std::vector<NetPlayerInfo> Players() override {
    return session_ ? session_->PlayerInfos() : std::vector<NetPlayerInfo>{};
  }

  // Destroying the session stops its thread and disconnects the others. The results in found_ are
  // kept, so JoinSession can be called again without a new search.
  void Close() override {
    session_.reset();
    open_ = hosting_ = false;
    pending_ = NetSessionDesc{};
  }

 private:
  uint16_t basePort_;
  std::vector<Found> found_;
  bool open_ = false, hosting_ = false;
  NetSessionDesc pending_;
  ENetAddress target_{};
  std::unique_ptr<EnetSession> session_;
};

}  // namespace

std::unique_ptr<NetConnection> EnetConnect(uint16_t basePort) {
  if (!EnetReady()) return nullptr;
  return std::make_unique<EnetConnection>(basePort);
}

}  // namespace plat
