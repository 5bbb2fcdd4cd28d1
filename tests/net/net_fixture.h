#pragma once
// Machines in one process: each a NetContext over its own loopback endpoint,
// with what it posts and delivers recorded.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/flow.h"
#include "platform/netsession.h"
#include "shell/endian.h"

namespace nettest {

class ManualClock : public plat::TickSource {
 public:
  uint32_t Now() override { return ms.load(); }
  void Advance(uint32_t d) { ms += d; }
  std::atomic<uint32_t> ms{1000};
};

struct Delivered {
  uint32_t from = 0, to = 0;
  std::vector<uint8_t> bytes;  // the whole in-memory message
};

struct Machine {
  std::unique_ptr<NetContext> net;
  plat::NetEndpoint* endpoint = nullptr;
  std::mutex mutex;  // posts may come from the receive thread
  std::vector<uint32_t> posts;
  std::vector<Delivered> games, systems;

  uint32_t Id() const { return endpoint->LocalId(); }
  int Posted(uint32_t message) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (uint32_t m : posts) n += m == message;
    return n;
  }
};

inline NetHooks HooksFor(Machine* m, plat::TickSource* clock) {
  NetHooks h;
  h.clock = clock;
  h.user = m;
  h.post = [](void* user, uint32_t message, uintptr_t) {
    auto* mm = static_cast<Machine*>(user);
    std::lock_guard<std::mutex> lock(mm->mutex);
    mm->posts.push_back(message);
  };
  h.gameMsg = [](void* user, uint8_t* msg, uint32_t length, uint32_t from, uint32_t to) {
    static_cast<Machine*>(user)->games.push_back({from, to, std::vector<uint8_t>(msg, msg + length)});
  };
  h.systemMsg = [](void* user, uint8_t* msg, uint32_t length, uint32_t to) {
    static_cast<Machine*>(user)->systems.push_back({0, to, std::vector<uint8_t>(msg, msg + length)});
  };
  return h;
}

// `contexts` machines with a network context (the first is the host) and
// `rawPeers` bare endpoints a test drives by hand; every player knows every
// other.
class Rig {
 public:
  Rig(int contexts, int rawPeers, bool threaded = false, uint32_t seed = 1) : hub(&clock, seed) {
    for (int i = 0; i < contexts; ++i) {
      machines.push_back(std::make_unique<Machine>());
      machines.back()->endpoint = hub.AddPlayer();
    }
    for (int i = 0; i < rawPeers; ++i) peers.push_back(hub.AddPlayer());
    std::vector<uint32_t> ids;
    for (auto& m : machines) ids.push_back(m->Id());
    for (auto* p : peers) ids.push_back(p->LocalId());
    for (size_t i = 0; i < machines.size(); ++i) {
      Machine& m = *machines[i];
      m.net = std::make_unique<NetContext>(HooksFor(&m, &clock));
      NetContext& n = *m.net;
      n.FlowInit(threaded);
      n.session.connected = 1;
      n.session.host = i == 0 ? 1 : 0;
      n.session.localId = m.Id();
      n.CreateFlowQ(m.Id());
      for (size_t s = 0; s < ids.size() && s < 4; ++s) {
        n.session.playerIds[s] = ids[s];
        n.CreateFlowQ(ids[s]);
      }
      n.SetTransport(m.endpoint);
    }
  }
  ~Rig() {
    for (auto& m : machines) m->net->FlowShutdown();
  }

  NetContext& Net(int i) { return *machines[i]->net; }

  ManualClock clock;
  plat::LoopbackNet hub;
  std::vector<std::unique_ptr<Machine>> machines;
  std::vector<plat::NetEndpoint*> peers;
};

// A flow packet in its in-memory form: size word, header, payload.
inline std::vector<uint8_t> FlowPacket(uint32_t seq, uint32_t ack, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> b(kFlowHeaderBytes + payload.size());
  WriteLe32(b.data(), static_cast<uint32_t>(b.size()));
  WriteLe32(b.data() + kMsgType, static_cast<uint32_t>(kGameMsgFlow));
  WriteLe32(b.data() + kFlowSeq, seq);
  WriteLe32(b.data() + kFlowAck, ack);
  std::copy(payload.begin(), payload.end(), b.begin() + kFlowHeaderBytes);
  return b;
}

// Three words on the wire (no size word): a NACK, or a flow packet header.
inline std::vector<uint8_t> Wire(int32_t type, uint32_t a, uint32_t b) {
  std::vector<uint8_t> w(12);
  WriteLe32(w.data(), static_cast<uint32_t>(type));
  WriteLe32(w.data() + 4, a);
  WriteLe32(w.data() + 8, b);
  return w;
}

struct WireMsg {
  uint32_t from = 0;
  int32_t type = 0;
  uint32_t a = 0, b = 0;  // seq and ack, or first and last
};

// Everything waiting for a bare endpoint.
inline std::vector<WireMsg> Drain(plat::NetEndpoint* e) {
  std::vector<WireMsg> out;
  uint8_t buf[kMsgBufferSize];
  uint32_t from, to, size = sizeof buf;
  while (e->Receive(&from, &to, buf, &size)) {
    if (size >= 12)
      out.push_back({from, static_cast<int32_t>(ReadLe32(buf)), ReadLe32(buf + 4), ReadLe32(buf + 8)});
    size = sizeof buf;
  }
  return out;
}

}  // namespace nettest
