// Flow packets through two network contexts over the loopback provider, with
// 0% and 10% loss, against the provider alone carrying the same packets.
// packets_per_s counts the numbered packets delivered in order to the other
// machine; vs_provider is the time over the provider-alone time for as many
// packets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
