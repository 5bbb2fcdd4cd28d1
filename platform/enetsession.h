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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/netsession.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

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
  void HandleLocked(ENetPeer* peer, const uint8_t* data, size_t size);
  void DeliverLocked(uint32_t from, uint32_t to, const uint8_t* data, size_t size);
  void SystemLocked(uint32_t type, uint32_t id, const std::string& name);
  void SendPacketLocked(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable);
  void HostLostLocked();
  static void PutMember(std::vector<uint8_t>& b, const Member& m);
  static bool GetMember(const uint8_t* data, size_t size, size_t* at, Member* m);
  Member* FindLocked(uint32_t id);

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
  std::vector<Member> members_;
  std::deque<std::vector<uint8_t>> inbox_;  // from, to, then the message
  WakeEvents* events_ = nullptr;
  int eventIndex_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace plat
