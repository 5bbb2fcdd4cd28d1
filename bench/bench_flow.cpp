// Flow packets through two network contexts over the loopback provider, with
// 0% and 10% loss, against the provider alone carrying the same packets.
// packets_per_s counts the numbered packets delivered in order to the other
// machine; vs_provider is the time over the provider-alone time for as many
// packets. BM_FlowFourOverEnet: four machines in one process, each with its
// own ENet session on this machine (one hosts), every machine broadcasting
// numbered flow packets as fast as the acknowledgements allow; msgs_per_s and
// the median and 95th-percentile latency, with 10% of arriving flow packets
// lost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <vector>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/enetsession.h"
#include "testkit/netrig.h"

namespace {

constexpr uint32_t kPerMachine = 5000;
constexpr uint32_t kPayload = 64;

// The provider alone: both players send the same number and size of
// messages and take them out at once. Seconds for one run.
double ProviderRun() {
  testkit::ManualClock clock;
  plat::LoopbackNet hub(&clock);
  plat::NetEndpoint* a = hub.AddPlayer();
  plat::NetEndpoint* b = hub.AddPlayer();
  std::vector<uint8_t> msg(kFlowHeaderBytes - 4 + kPayload, 1), in(kMsgBufferSize);
  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kPerMachine; ++i) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      from->Send(to->LocalId(), 0, msg.data(), static_cast<uint32_t>(msg.size()));
      uint32_t f, t, size = static_cast<uint32_t>(in.size());
      to->Receive(&f, &t, in.data(), &size);
      benchmark::DoNotOptimize(in.data());
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ProviderSeconds() {
  static double best = [] {
    double b = 1e9;
    for (int run = 0; run < 5; ++run) b = std::min(b, ProviderRun());
    return b;
  }();
  return best;
}

void BM_FlowTwoContexts(benchmark::State& state) {
  double provider = ProviderSeconds();
  double seconds = 0;
  uint64_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      testkit::Rig rig(2, 0, false, 3);
      plat::LoopbackNet::Faults f;
      f.lossPercent = static_cast<int>(state.range(0));
      rig.hub.SetFaults(f);
      testkit::Soak soak(rig, false);
      state.ResumeTiming();
      auto start = std::chrono::steady_clock::now();
      if (!soak.Run(kPerMachine, kPerMachine * 100)) state.SkipWithError(soak.error.c_str());
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.PauseTiming();
    }
    state.ResumeTiming();
    packets += 2 * kPerMachine;
  }
  state.counters["packets_per_s"] = static_cast<double>(packets) / seconds;
  state.counters["vs_provider"] = seconds / static_cast<double>(state.iterations()) / provider;
}
BENCHMARK(BM_FlowTwoContexts)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ProviderAlone(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) seconds += ProviderRun();
  state.counters["packets_per_s"] = 2.0 * kPerMachine * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_ProviderAlone)->Unit(benchmark::kMillisecond);

// Loses a share of the flow packets that reach this machine, as a lossy line
// would (a fixed seed, so runs lose alike); the flow layer has no loss hook.
class LossyEndpoint : public plat::NetEndpoint {
 public:
  LossyEndpoint(plat::NetEndpoint* inner, int lossPercent, uint32_t seed)
      : inner_(inner), loss_(lossPercent), random_(seed) {}
  uint32_t LocalId() const override { return inner_->LocalId(); }
  plat::NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) override {
    return inner_->Send(to, flags, data, size);
  }
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) override {
    const uint32_t room = *size;
    for (;;) {
      *size = room;
      if (!inner_->Receive(from, to, buffer, size)) return false;
      // System messages (from 0) and anything but flow packets pass.
      bool flow = *from != 0 && *size >= 4 &&
                  ReadLe32(static_cast<const uint8_t*>(buffer)) == static_cast<uint32_t>(kGameMsgFlow);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!flow || !armed_ || static_cast<int>(random_() % 100) >= loss_) return true;
      ++dropped;
    }
  }
  void SetReceiveEvent(plat::WakeEvents* events, int index) override { inner_->SetReceiveEvent(events, index); }

  uint64_t dropped = 0;

 private:
  plat::NetEndpoint* inner_;
  int loss_;
  bool armed_ = false;
  std::mutex mutex_;
  std::minstd_rand random_;
};

class SteadyTicks : public plat::TickSource {
 public:
  uint32_t Now() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

// Microseconds on the bench's own clock, for the stamps in the packets
// (wraps after an hour; differences stay right).
uint32_t StampMicros() {
  static const auto epoch = std::chrono::steady_clock::now();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count());
}

// Payload of a bench packet: the send stamp, then the packet's number
// (kCarrier: sent only so that acknowledgements keep flowing; not counted).
constexpr uint32_t kCarrier = 0xFFFFFFFFu;

struct EnetMachine {
  std::unique_ptr<plat::EnetSession> session;
  std::unique_ptr<LossyEndpoint> lossy;
  std::unique_ptr<NetContext> net;
  uint32_t sent = 0;  // numbered packets broadcast
  uint32_t lastSend = 0;
  uint64_t delivered = 0;
  std::vector<uint32_t> latencies;  // microseconds, one per numbered delivery
};

double Percentile(std::vector<uint32_t>& v, double share) {
  if (v.empty()) return 0;
  size_t at = std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at] / 1000.0;
}

// Four machines in one process, each with its own ENet session on this
// machine (the host on a free port, three joiners), every one broadcasting
// numbered, stamped flow packets to the other three as fast as the
// acknowledgements let it (at most kInFlight unacknowledged), with a share of
// the flow packets arriving at each machine lost. msgs_per_s counts the
// numbered packets delivered in order; latency is from the broadcast to the
// in-order delivery, resends after loss included.
void BM_FlowFourOverEnet(benchmark::State& state) {
  constexpr int kMachines = 4;
  constexpr uint32_t kPackets = 300;
  constexpr uint32_t kInFlight = 16;
  constexpr auto kRunLimit = std::chrono::seconds(20);
  static SteadyTicks ticks;
  double seconds = 0;
  uint64_t delivered = 0, dropped = 0;
  std::vector<uint32_t> latencies;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<EnetMachine>> m;
    for (int i = 0; i < kMachines; ++i) {
      auto em = std::make_unique<EnetMachine>();
      em->session = i == 0 ? plat::EnetSession::Create(0, "host")
                           : plat::EnetSession::Join("127.0.0.1", m[0]->session->Port(), "peer");
      if (!em->session) {
        state.SkipWithError("no ENet session on this machine");
        return;
      }
      em->lossy = std::make_unique<LossyEndpoint>(em->session.get(), static_cast<int>(state.range(0)), 7 + i);
      em->latencies.reserve(static_cast<size_t>(kMachines - 1) * kPackets);
      m.push_back(std::move(em));
    }
    std::vector<uint32_t> ids = m.back()->session->Players();
    if (ids.size() != kMachines) {
      state.SkipWithError("the last joiner does not see four players");
      return;
    }
    for (int i = 0; i < kMachines; ++i) {
      EnetMachine& em = *m[i];
      NetHooks h;
      h.clock = &ticks;
      h.user = &em;
      h.gameMsg = [](void* user, uint8_t* msg, uint32_t length, uint32_t, uint32_t) {
        auto* me = static_cast<EnetMachine*>(user);
        if (length < kFlowHeaderBytes + 8 || ReadLe32(msg + kFlowHeaderBytes + 4) == kCarrier) return;
        ++me->delivered;
        me->latencies.push_back(StampMicros() - ReadLe32(msg + kFlowHeaderBytes));
      };
      em.net = std::make_unique<NetContext>(h);
      NetContext& n = *em.net;
      n.FlowInit(true);
      n.session.connected = 1;
      n.session.host = i == 0 ? 1 : 0;
      n.session.localId = em.session->LocalId();
      n.CreateFlowQ(em.session->LocalId());
      for (size_t s = 0; s < ids.size(); ++s) {
        n.session.playerIds[s] = ids[s];
        n.CreateFlowQ(ids[s]);
      }
      n.SetTransport(em.lossy.get());
    }
    // Every stream starts at the first packet its receiver sees, so the
    // streams are started (unstamped packets, nothing lost) before the
    // numbered ones go out.
    std::vector<uint8_t> packet(kFlowHeaderBytes + 8);
    WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
    WriteLe32(packet.data() + kMsgType, static_cast<uint32_t>(kGameMsgFlow));
    WriteLe32(packet.data() + kFlowHeaderBytes + 4, kCarrier);
    const auto warmStart = std::chrono::steady_clock::now();
    for (bool started = false; !started;) {
      if (std::chrono::steady_clock::now() - warmStart > std::chrono::seconds(10)) {
        state.SkipWithError("the four machines' streams did not start");
        for (auto& em : m) em->net->SetTransport(nullptr);
        return;
      }
      started = true;
      for (auto& em : m) {
        NetContext& n = *em->net;
        n.FlowBroadcast(packet.data());
        n.ProcessIncomingMsgs();
        started = started && n.LocalFlow()->active;
        for (uint32_t id : ids)
          if (id != n.session.localId)
            if (FlowQ* f = n.FindFlowQ(id)) started = started && f->gotseq != 0;
      }
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& em : m) em->lossy->Arm();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const uint64_t want = static_cast<uint64_t>(kMachines) * (kMachines - 1) * kPackets;
    bool done = false, failed = false;
    while (!done) {
      if (std::chrono::steady_clock::now() - start > kRunLimit) {
        state.SkipWithError("the four machines did not deliver every packet in time");
        failed = true;
        break;
      }
      uint64_t got = 0;
      bool busy = false;
      for (auto& em : m) {
        NetContext& n = *em->net;
        FlowQ* local = n.LocalFlow();
        uint32_t oldest = UINT32_MAX;  // the least any peer has acknowledged
        for (uint32_t id : ids)
          if (id != n.session.localId)
            if (FlowQ* f = n.FindFlowQ(id)) oldest = std::min<uint32_t>(oldest, f->hehas);
        uint32_t inFlight = local->nxtSeq - 1 - oldest;
        uint32_t now = ticks.Now();
        if (em->sent < kPackets && inFlight < kInFlight) {
          WriteLe32(packet.data() + kFlowHeaderBytes, StampMicros());
          WriteLe32(packet.data() + kFlowHeaderBytes + 4, em->sent++);
          n.FlowBroadcast(packet.data());
          em->lastSend = now;
          busy = true;
        } else if (now - em->lastSend >= 2) {
          WriteLe32(packet.data() + kFlowHeaderBytes, StampMicros());
          WriteLe32(packet.data() + kFlowHeaderBytes + 4, kCarrier);
          n.FlowBroadcast(packet.data());  // carries the acknowledgements
          em->lastSend = now;
        }
        uint64_t before = em->delivered;
        n.ProcessIncomingMsgs();
        n.ProcessResendQueue();
        busy = busy || em->delivered != before;
        got += em->delivered;
      }
      done = got >= want;
      if (!done && !busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
      for (auto& em : m) em->net->SetTransport(nullptr);
      return;
    }
    state.PauseTiming();
    for (auto& em : m) {
      delivered += em->delivered;
      dropped += em->lossy->dropped;
      latencies.insert(latencies.end(), em->latencies.begin(), em->latencies.end());
      em->net->SetTransport(nullptr);
      em->net->FlowShutdown();
    }
    m.clear();
    state.ResumeTiming();
  }
  state.counters["msgs_per_s"] = seconds > 0 ? static_cast<double>(delivered) / seconds : 0;
  state.counters["latency_median_ms"] = Percentile(latencies, 0.5);
  state.counters["latency_p95_ms"] = Percentile(latencies, 0.95);
  state.counters["lost"] = static_cast<double>(dropped);
}
BENCHMARK(BM_FlowFourOverEnet)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
