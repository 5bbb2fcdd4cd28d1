#pragma once
// Machines in one process: each a NetContext over its own loopback endpoint,
// with what it posts and delivers recorded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/flow.h"
#include "platform/netsession.h"
#include "shell/endian.h"

namespace testkit {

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
  std::map<uint32_t, int> posts;  // how often each window message was posted
  std::vector<Delivered> games, systems;

  uint32_t Id() const { return endpoint->LocalId(); }
  int Posted(uint32_t message) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = posts.find(message);
    return it == posts.end() ? 0 : it->second;
  }
};

inline NetHooks HooksFor(Machine* m, plat::TickSource* clock) {
  NetHooks h;
  h.clock = clock;
  h.user = m;
  h.post = [](void* user, uint32_t message, uintptr_t) {
    auto* mm = static_cast<Machine*>(user);
    std::lock_guard<std::mutex> lock(mm->mutex);
    ++mm->posts[message];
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

}  // namespace testkit

namespace testkit {

// Every machine broadcasts numbered payloads over a faulty loopback; each
// receiver checks that every sender's numbers arrive exactly once and in
// order.
constexpr uint32_t kPassMs = 30;  // a frame

class Soak {
 public:
  Soak(Rig& rig, bool threaded) : rig_(rig), threaded_(threaded) {
    size_t n = rig.machines.size();
    next_.assign(n, std::vector<uint32_t>(n, 0));
    sent_.assign(n, 0);
  }

  // False with `error` set on the first fault.
  bool Run(uint32_t packetsPerMachine, uint32_t maxPasses) {
    quota_ = packetsPerMachine;
    // Flows start from the first packet they see, so the numbered run
    // starts once every machine has heard from every other.
    for (passes = 0; !AllSynced(); ++passes)
      if (passes > maxPasses || !Pass(false)) return Fail("no contact");
    while (!AllDelivered()) {
      if (++passes > maxPasses) return Fail("stalled");
      if (!Pass(true)) return false;
    }
    return true;
  }

  uint32_t passes = 0;
  int32_t minFree = kMsgNodeCount;
  std::string error;

 private:
  bool Fail(const std::string& why) {
    if (error.empty()) error = why + Describe();
    return false;
  }
  std::string Describe() {
    std::string out;
    for (size_t i = 0; i < rig_.machines.size(); ++i) {
      NetContext& n = *rig_.machines[i]->net;
      out += "\n machine " + std::to_string(i) + " nxtSeq " + std::to_string(n.GetMySendSeq()) + " free " +
             std::to_string(ListSize(n.freelist));
      for (FlowQ& f : n.flows) {
        if (f.id == 0 || &f == n.LocalFlow()) continue;
        out += "\n  flow " + std::to_string(f.id) + " gotseq " + std::to_string(f.gotseq) + " hehas " +
               std::to_string(f.hehas) + " held " + std::to_string(ListSize(f.holdlist)) + " nacked " +
               std::to_string(f.nacked) + " dups " + std::to_string(f.dups) + " recs " + std::to_string(f.nackRecCount) +
               " acked " + std::to_string(f.acked) + " lat " + std::to_string(f.latencySum);
      }
    }
    return out;
  }
  bool AllSynced() {
    for (auto& m : rig_.machines)
      for (auto& other : rig_.machines)
        if (m != other && m->net->FindFlowQ(other->Id())->gotseq == 0) return false;
    return true;
  }
  bool AllDelivered() {
    for (size_t r = 0; r < next_.size(); ++r)
      for (size_t s = 0; s < next_.size(); ++s)
        if (r != s && next_[r][s] != quota_) return false;
    return true;
  }
  bool Pass(bool numbered) {
    rig_.clock.Advance(kPassMs);
    for (size_t i = 0; i < rig_.machines.size(); ++i) {
      NetContext& net = *rig_.machines[i]->net;
      std::vector<uint8_t> payload;
      // Threads are not scheduled like frames: a backlog of copies holds the
      // sender's numbers back instead. It still sends an empty packet now
      // and then, as a game sends one every frame: lost NACKs and resends
      // are only asked for again when something new arrives, so a sender
      // gone quiet would leave its peers' gaps open for ever.
      int32_t queued = threaded_ ? ListSize(net.sendqueue) : 0;
      bool room = queued < 150;
      if (!room && (queued >= 200 || passes % 8 != 0)) continue;
      if (numbered && sent_[i] < quota_ && room) {
        payload.resize(8);
        WriteLe16(payload.data(), 8);
        WriteLe16(payload.data() + 2, static_cast<uint16_t>(i));
        WriteLe32(payload.data() + 4, sent_[i]);
      }
      auto packet = FlowPacket(0, 0, payload);
      if (net.FlowBroadcast(packet.data()) && !payload.empty()) ++sent_[i];
    }
    // Between frames the receive threads answer at once: NACKs and their
    // resends cross within the frame.
    if (!threaded_) {
      for (int round = 0; round < 8; ++round) {
        rig_.clock.Advance(1);
        rig_.hub.Pump();
        bool any = false;
        for (auto& m : rig_.machines) any |= m->net->DrainReceived();
        if (!any) break;
      }
    } else {
      rig_.hub.Pump();
    }
    for (size_t r = 0; r < rig_.machines.size(); ++r) {
      Machine& m = *rig_.machines[r];
      m.net->ProcessResendQueue();
      m.net->ProcessIncomingMsgs();
      for (auto& d : m.games) {
        if (d.bytes.size() < kFlowHeaderBytes + 8) continue;
        uint32_t s = ReadLe16(d.bytes.data() + kFlowHeaderBytes + 2);
        uint32_t counter = ReadLe32(d.bytes.data() + kFlowHeaderBytes + 4);
        if (s >= next_.size() || counter != next_[r][s])
          return Fail("machine " + std::to_string(r) + " got " + std::to_string(counter) + " from " +
                      std::to_string(s) + ", expected " + std::to_string(next_[r][s]));
        ++next_[r][s];
      }
      m.games.clear();
      minFree = std::min(minFree, ListSize(m.net->freelist));
      if (m.Posted(0x10) || m.Posted(NetNoBuffers))
        return Fail("machine " + std::to_string(r) + " out of buffers after " + std::to_string(passes) +
                    " passes: send queue " + std::to_string(ListSize(m.net->sendqueue)) + ", incoming " +
                    std::to_string(ListSize(m.net->incomingqueue)));
    }
    // A frame lasts milliseconds; passes that spin faster than the receive
    // threads run would measure a network that never answers in time.
    if (threaded_) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
  }

  Rig& rig_;
  bool threaded_;
  uint32_t quota_ = 0;
  std::vector<std::vector<uint32_t>> next_;  // [receiver][sender]
  std::vector<uint32_t> sent_;
};

}  // namespace testkit
