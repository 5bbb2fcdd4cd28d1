// The map view's drawing, as DrawMapFrame does it over a tiled map: a full
// redraw of an 800 x 600 view holding 500 display elements in depth order,
// and an ordinary scrolled frame (the buffer moved by a few pixels, the
// strips and the dirty rectangles of the elements that moved redrawn); both
// include copying the buffer to the back buffer. Each reports its time per frame and, as
// vs_memcpy, that time over one full-screen memcpy measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/window.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "testkit/scene.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kViewX = 600, kViewY = 500;
constexpr int kElements = 500;

testkit::DisplayScene& Scene() {
  static std::unique_ptr<testkit::DisplayScene> scene;
  if (scene) return *scene;
  plat::Init(plat::Backend::Test);
  plat::CreateGameWindow("bench", 800, 600);
  if (InitDirectDraw() != 0) std::abort();
  if (!testkit::MakeSceneMap(128, 128)) std::abort();
  MapViewRect = Rect{0, 0, 800, 600};
  testkit::SetMapView(kViewX, kViewY);
  testkit::EndMapFrame();
  scene = std::make_unique<testkit::DisplayScene>();
  // Every element lies in the view, so a full redraw orders all 500.
  testkit::BuildScene(*scene, kElements, Rect{kViewX + 24, kViewY + 48, kViewX + 776, kViewY + 600}, 5);
  return *scene;
}

// Nanoseconds of one call of f, the best of several batches.
template <typename F>
double BestNs(F f, int reps) {
  double best = 1e30;
  for (int batch = 0; batch < 7; ++batch) {
    auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
      f();
      benchmark::ClobberMemory();
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
    if (ns < best) best = ns;
  }
  return best;
}

double FullScreenMemcpyNs() {
  static std::vector<uint8_t> from(800 * 600, 1), to(800 * 600);
  return BestNs([&] { std::memcpy(to.data(), from.data(), from.size()); }, 300);
}

void FullRedraw() {
  MapRedrawAll = 1;
  testkit::DrawMapViewFrame();
}

// One scrolled frame: 25 elements step by 3 pixels, the camera by (4, 2),
// both going back and forth so the scene stays the same.
void ScrolledFrame(testkit::DisplayScene& scene, int frame) {
  const int dir = (frame / 8) % 2 ? -1 : 1;
  int n = 0;
  for (DisplayElement& e : scene.elements) {
    if (n++ % 20) continue;
    e.position = PackPoint(PointX(e.position) + 3 * dir, PointY(e.position) - 3 * dir);
    DispUpdateElement(&e, 0, &MapDisplayGrid);
  }
  testkit::SetMapView(MapState.ViewRect.left + 4 * dir, MapState.ViewRect.top + 2 * dir);
  testkit::DrawMapViewFrame();
}

void BM_FullRedraw(benchmark::State& state) {
  Scene();
  for (auto _ : state) {
    FullRedraw();
    benchmark::ClobberMemory();
  }
  state.counters["ms_per_frame"] = BestNs(FullRedraw, 30) / 1e6;
  state.counters["vs_memcpy"] = BestNs(FullRedraw, 30) / FullScreenMemcpyNs();
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_ScrolledFrame(benchmark::State& state) {
  testkit::DisplayScene& scene = Scene();
  FullRedraw();
  int frame = 0;
  for (auto _ : state) {
    ScrolledFrame(scene, frame++);
    benchmark::ClobberMemory();
  }
  while (frame % 16) ScrolledFrame(scene, frame++);
  auto step = [&] { ScrolledFrame(scene, frame++); };
  state.counters["ms_per_frame"] = BestNs(step, 64) / 1e6;
  state.counters["vs_memcpy"] = BestNs(step, 64) / FullScreenMemcpyNs();
}
BENCHMARK(BM_ScrolledFrame)->Unit(benchmark::kMicrosecond);

void BM_FullScreenMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(800 * 600, 1), to(800 * 600);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_FullScreenMemcpy);

}  // namespace

BENCHMARK_MAIN();
