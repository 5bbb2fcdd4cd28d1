// Mixing cost: 32 voices of mixed formats into one second of the output
// (44.1 kHz stereo), in device-sized blocks. vs_realtime is the mixing time
// over the second of sound it made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/platform.h"
#include "platform/sound.h"
#include "testkit/wav.h"

namespace {

// Setup opens the sound device on the test backend and starts 32 voices of noise, cycling through
// six formats so that conversion is part of the mix. The timed loop then only calls SoundMix on
// those same voices, which play on from one iteration to the next.
void BM_Mix32Voices(benchmark::State& state) {
  plat::Init(plat::Backend::Test);
  plat::SoundOpen();
  struct Kind {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
  } kinds[] = {{1, 11025, 8}, {2, 22050, 8}, {1, 22050, 16}, {2, 44100, 16}, {2, 48000, 16}, {1, 8000, 16}};
  for (int v = 0; v < 32; ++v) {
    const Kind& k = kinds[v % 6];
    plat::PcmFormat f;
    f.channels = k.channels;
    f.samplesPerSec = k.rate;
    f.bitsPerSample = k.bits;
    // One frame in bytes: stereo at 16 bits gives 2 * 16 / 8 = 4. The byte rate is derived from
    // it, so it has to be set first.
    f.blockAlign = static_cast<uint16_t>(k.channels * k.bits / 8);
    f.avgBytesPerSec = k.rate * f.blockAlign;
    auto samples = testkit::Noise(k.rate, k.channels, 700 + 37 * v, 3000, 17 + v);
    auto bytes = k.bits == 8 ? testkit::Pcm8(samples) : testkit::Pcm16(samples);
    plat::SoundId id = plat::SoundCreateBuffer(f, static_cast<uint32_t>(bytes.size()));
    plat::SoundWrite(id, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The minus binds before the remainder, which keeps its sign: voice 30 gets -2910 and voice
    // 31, at -3007, wraps to -7.
    plat::SoundSetVolume(id, -(v * 97) % 3000);
    plat::SoundSetPan(id, (v % 5 - 2) * 1500);
    plat::SoundPlay(id, true);
  }
  constexpr int kBlock = 1024;
  std::vector<int16_t> out(2 * kBlock);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int made = 0; made < plat::kMixRate; made += kBlock) {
      // The last block is cut short so that an iteration makes exactly kMixRate frames.
      int n = std::min(kBlock, plat::kMixRate - made);
      plat::SoundMix(out.data(), n);
    }
    benchmark::DoNotOptimize(out.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["vs_realtime"] = seconds / static_cast<double>(state.iterations());
  plat::SoundClose();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
