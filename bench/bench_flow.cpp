// Flow packets through two network contexts over the loopback provider, with
// 0% and 10% loss, against the provider alone carrying the same packets.
// packets_per_s counts the numbered packets delivered in order to the other
// machine; vs_provider is the time over the provider-alone time for as many
// packets. BM_FlowFourOverEnet: four machines in one process, each with its
// own ENet session on this machine (one hosts), every machine broadcasting
// stamped flow packets at a frame's pace; latency_ms is the mean time from
// the flush to the in-order delivery, with 10% of unguaranteed sends lost.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Drops a share of the unguaranteed sends of the session it wraps.
class LossyEndpoint : public plat::NetEndpoint {
 public:
  LossyEndpoint(plat::NetEndpoint* inner, int lossPercent, uint32_t seed)
      : inner_(inner), loss_(lossPercent), random_(seed) {}
  uint32_t LocalId() const override { return inner_->LocalId(); }
  plat::NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!(flags & plat::kNetGuaranteed) && static_cast<int>(random_() % 100) < loss_)
        return plat::NetSendResult::Ok;
    }
    return inner_->Send(to, flags, data, size);
  }
  bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) override {
    return inner_->Receive(from, to, buffer, size);
  }
  void SetReceiveEvent(plat::WakeEvents* events, int index) override { inner_->SetReceiveEvent(events, index); }

 private:
  plat::NetEndpoint* inner_;
  int loss_;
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

struct EnetMachine {
  std::unique_ptr<plat::EnetSession> session;
  std::unique_ptr<LossyEndpoint> lossy;
  std::unique_ptr<NetContext> net;
  uint64_t delivered = 0;
  uint64_t latencySum = 0;
};

void BM_FlowFourOverEnet(benchmark::State& state) {
  constexpr int kMachines = 4;
  constexpr uint32_t kPackets = 300;
  static SteadyTicks ticks;
  double seconds = 0;
  uint64_t delivered = 0, latency = 0;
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
      m.push_back(std::move(em));
    }
    std::vector<uint32_t> ids = m.back()->session->Players();
    for (int i = 0; i < kMachines; ++i) {
      EnetMachine& em = *m[i];
      NetHooks h;
      h.clock = &ticks;
      h.user = &em;
      h.gameMsg = [](void* user, uint8_t* msg, uint32_t length, uint32_t, uint32_t) {
        auto* me = static_cast<EnetMachine*>(user);
        if (length < kFlowHeaderBytes + 4) return;
        ++me->delivered;
        me->latencySum += ticks.Now() - ReadLe32(msg + kFlowHeaderBytes);
      };
      em.net = std::make_unique<NetContext>(h);
      NetContext& n = *em.net;
      n.FlowInit(true);
      n.session.connected = 1;
      n.session.host = i == 0 ? 1 : 0;
      n.session.localId = em.session->LocalId();
      n.CreateFlowQ(em.session->LocalId());
      for (size_t s = 0; s < ids.size() && s < 4; ++s) {
        n.session.playerIds[s] = ids[s];
        n.CreateFlowQ(ids[s]);
      }
      n.SetTransport(em.lossy.get());
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> packet(kFlowHeaderBytes + 4);
    const uint64_t want = static_cast<uint64_t>(kMachines) * (kMachines - 1) * kPackets;
    uint32_t sent = 0;
    for (int pass = 0; pass < 20000; ++pass) {
      uint64_t got = 0;
      for (auto& em : m) {
        NetContext& n = *em->net;
        if (sent < kPackets || !n.LocalFlow()->active) {
          WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
          WriteLe32(packet.data() + kMsgType, static_cast<uint32_t>(kGameMsgFlow));
          WriteLe32(packet.data() + kFlowHeaderBytes, ticks.Now());
          n.FlowBroadcast(packet.data());
        } else if (pass % 10 == 0) {
          WriteLe32(packet.data() + kFlowHeaderBytes, ticks.Now());
          n.FlowBroadcast(packet.data());  // acknowledgements keep flowing
        }
        n.ProcessIncomingMsgs();
        n.ProcessResendQueue();
        got += em->delivered;
      }
      if (m[0]->net->LocalFlow()->active) ++sent;
      if (got >= want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    for (auto& em : m) {
      delivered += em->delivered;
      latency += em->latencySum;
      em->net->SetTransport(nullptr);
      em->net->FlowShutdown();
    }
    m.clear();
    state.ResumeTiming();
  }
  state.counters["packets_per_s"] = static_cast<double>(delivered) / seconds;
  state.counters["latency_ms"] = delivered ? static_cast<double>(latency) / static_cast<double>(delivered) : 0;
}
BENCHMARK(BM_FlowFourOverEnet)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
