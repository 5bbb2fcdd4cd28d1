#pragma once
// The session over ENet (UDP): the host accepts up to three joiners and
// relays between them, so every machine needs only the host's address.
// Player ids are given by the host in join order (the host is 2); joins and
// leaves reach every player as system messages. When the host leaves, the
// earliest joiner left takes over (the host message on that machine) and the
// others reconnect to it; a client left alone, or one that cannot reach the
// new host, gets the session-lost message. Guaranteed sends use ENet's reliable
// channel, the others its unsequenced one.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/netsession.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace plat {

class EnetSession : public NetEndpoint {
 public:
  struct Info {
    std::string name;  // the host's
    int players = 0;
    int maxPlayers = 4;
    bool joinable = false;
  };
  // Asks the session at host:port what it is, without joining; false when
  // nobody answers within timeoutMs.
  static bool Query(const std::string& host, uint16_t port, Info* info, uint32_t timeoutMs = 1000);
  // Hosts a session on the port (0: any free port); null on failure.
  static std::unique_ptr<EnetSession> Create(uint16_t port, const std::string& name);
  // Joins the session at host:port, waiting up to timeoutMs for the host's
  // welcome; null on failure.
  static std::unique_ptr<EnetSession> Join(const std::string& host, uint16_t port, const std::string& name,
                                           uint32_t timeoutMs = 3000);
  ~EnetSession() override;

  uint32_t LocalId() const override;
  NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) override;
  bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) override;
  void SetReceiveEvent(WakeEvents* events, int index) override;

  uint16_t Port() const { return port_; }
  bool IsHost() const { return host_; }
  // The players' ids in join order, this one included.
  std::vector<uint32_t> Players();
  // Host: whether joiners are taken (a full session takes none anyway).
  void SetJoinable(bool joinable) override;
  bool RemovePlayer(uint32_t id) override;
  bool PeerQuietMs(uint32_t id, uint32_t* ms) override;
  void SetRelayFilter(NetRelayFilter filter) override;
  // The players with their names, in join order.
  std::vector<NetPlayerInfo> PlayerInfos();
  // The session's description as this machine last heard it (the host's is
  // the original; instance is the session's random id, kept across a change
  // of host). Only the host changes it, and every player hears the change.
  NetSessionDesc Desc();
  bool SetDesc(const NetSessionDesc& desc);

 private:
  struct Member {
    uint32_t id;
    std::string name;
    ENetPeer* peer;  // host side; null for the host itself
    uint32_t address = 0;  // where it takes a new host's players
    uint16_t port = 0;
  };
  EnetSession() = default;
  void Start();
  void Service();
  void HandleLocked(ENetPeer* peer, const uint8_t* data, size_t size, bool reliable);
  void DeliverLocked(uint32_t from, uint32_t to, const uint8_t* data, size_t size);
  void SystemLocked(uint32_t type, uint32_t id, const std::string& name);
  void SendPacketLocked(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable);
  void HostLostLocked();
  static void PutMember(std::vector<uint8_t>& b, const Member& m);
  static bool GetMember(const uint8_t* data, size_t size, size_t* at, Member* m);
  Member* FindLocked(uint32_t id);
  void PutDescLocked(std::vector<uint8_t>& b);
  bool Intercept();
  static int InterceptCallback(ENetHost* host, ENetEvent* event);

  std::mutex mutex_;
  ENetHost* enet_ = nullptr;
  ENetPeer* server_ = nullptr;  // client side
  bool host_ = false;
  bool welcomed_ = false;
  bool lost_ = false;
  uint16_t port_ = 0;
  uint32_t id_ = 0;
  uint32_t nextId_ = 3;
  uint32_t hostAddress_ = 0;  // client side: the host's address
  bool rejoining_ = false;
  bool joinable_ = true;
  uint32_t hostId_ = 0;
  std::string name_;
  // The description: the name is the session's, not the host player's.
  uint32_t instance_ = 0;
  std::string sessionName_;
  int maxPlayers_ = 4;
  uint32_t flags_ = 0;
  int32_t user1_ = 0;
  std::vector<Member> members_;
  NetRelayFilter relayFilter_;  // host side: what passes from one client to the others
  // Client side: players that came back to this machine as the new host
  // before it learnt that the old one left (player id, their connection).
  std::vector<std::pair<uint32_t, ENetPeer*>> early_;
  std::deque<std::vector<uint8_t>> inbox_;  // from, to, then the message
  // Messages waiting in the inbox, by sender: one player's flood is capped
  // at his own share and takes nothing from the others.
  std::map<uint32_t, size_t> waiting_;
  size_t dropped_ = 0;
  WakeEvents* events_ = nullptr;
  int eventIndex_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// The first of the ports a session is hosted on; hosts on one machine take
// the next free one of kEnetPortCount.
constexpr uint16_t kEnetGamePort = 28830;
constexpr int kEnetPortCount = 4;

// Sessions over ENet: hosted on the first free port from basePort, found by
// asking this machine and the local network on those ports.
std::unique_ptr<NetConnection> EnetConnect(uint16_t basePort = kEnetGamePort);

}  // namespace plat
