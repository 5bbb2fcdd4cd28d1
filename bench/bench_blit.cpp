// The run-length blitters against a plain memcpy of the same number of
// bytes (the image's area), and the conversion of a full frame through the
// palette. Each blitter reports its time over memcpy's as vs_memcpy, and
// over a copy of the same picture's rows into the back buffer as
// vs_rowcopy (see RowCopyNs), measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/memory.h"
#include "shell/sprite.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Content { Sprite, Screen, Overlay };

// Test pictures. Sprite: a filled shape with ragged edges and scattered
// one-pixel holes. Screen: a full-screen picture (a menu or dashboard
// frame) with transparent windows. Overlay: scattered blobs, sparse enough
// for a full-screen image to fit the small form's 16-bit row offsets.
std::vector<uint8_t> Picture(int w, int h, Content content, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w / 2.0);
      double dy = (y - h / 2.0) / (h / 2.0);
      bool inside = false;
      switch (content) {
        case Content::Sprite:
          inside = dx * dx + dy * dy < 0.95 + 0.05 * std::sin(x * 0.7 + y * 0.3) && rng() % 97 != 0;
          break;
        case Content::Screen: {
          bool window = (dx * dx * 4 + dy * dy * 4 < 1.0) || (x > 40 && x < 200 && y > 60 && y < 400) ||
                        (x > 620 && x < 780 && y > 420 && y < 560);
          inside = !window;
          break;
        }
        case Content::Overlay: inside = ((x / 24 + y / 16) % 9 == 0) && (x % 24) < 20; break;
      }
      if (inside) px[size_t(y) * w + x] = uint8_t(1 + rng() % 255);
    }
  }
  px[0] = 0;
  return px;
}

std::vector<uint8_t> ToDib(const std::vector<uint8_t>& px, int w, int h) {
  int stride = (w + 3) & ~3;
  std::vector<uint8_t> bits(size_t(stride) * h);
  for (int y = 0; y < h; ++y) std::memcpy(&bits[size_t(y) * stride], &px[size_t(y) * w], size_t(w));
  return bits;
}

// Mask runs of the picture's opaque pixels.
std::vector<uint8_t> MaskImage(const std::vector<uint8_t>& px, int w, int h) {
  std::vector<uint8_t> out(4 + size_t(h) * 2);
  out[0] = uint8_t(w);
  out[1] = uint8_t(w >> 8);
  out[2] = uint8_t(h);
  out[3] = uint8_t(h >> 8);
  for (int y = 0; y < h; ++y) {
    size_t off = out.size();
    out[4 + 2 * y] = uint8_t(off);
    out[5 + 2 * y] = uint8_t(off >> 8);
    int x = 0;
    while (x < w) {
      int skip = 0, run = 0;
      while (x < w && skip < 255 && !px[size_t(y) * w + x]) ++skip, ++x;
      while (x < w && run < 255 && px[size_t(y) * w + x]) ++run, ++x;
      out.push_back(uint8_t(skip));
      out.push_back(uint8_t(run));
    }
  }
  return out;
}

struct Images {
  std::vector<uint8_t> small16, screen16, screen32, smallMask, screenMask;
};

std::vector<uint8_t> Encode(const std::vector<uint8_t>& px, int w, int h, bool large) {
  std::vector<uint8_t> bits = ToDib(px, w, h);  // top-down rows
  Bitmap bm{};
  int32_t n = large ? EncodeRleLarge(bits.data(), &bm, w, -h, nullptr) : EncodeRle(bits.data(), &bm, w, -h, nullptr);
  if (n <= 0) std::abort();
  std::vector<uint8_t> out(static_cast<uint8_t*>(bm.data), static_cast<uint8_t*>(bm.data) + n);
  TrackedFree(bm.data);
  return out;
}

// The display, set up once, with the back buffer locked for drawing.
const Images& Setup() {
  static std::unique_ptr<Images> images;
  if (images) return *images;
  plat::Init(plat::Backend::Test);
  plat::CreateGameWindow("bench", 800, 600);
  if (InitDirectDraw() != 0 || !LockSurface(BackBuffer)) std::abort();
  images = std::make_unique<Images>();
  std::vector<uint8_t> sprite = Picture(64, 64, Content::Sprite, 1);
  std::vector<uint8_t> screen = Picture(800, 600, Content::Screen, 2);
  std::vector<uint8_t> overlay = Picture(800, 600, Content::Overlay, 3);
  images->small16 = Encode(sprite, 64, 64, false);
  images->screen32 = Encode(screen, 800, 600, true);
  images->screen16 = Encode(overlay, 800, 600, false);
  images->smallMask = MaskImage(sprite, 64, 64);
  images->screenMask = MaskImage(screen, 800, 600);
  if (!RleValidate(images->screenMask.data(), images->screenMask.size(), RleLayout::MaskRuns)) std::abort();
  return *images;
}

// Nanoseconds for one call of f: the best of a few batches.
template <typename F>
double BestNs(F f, size_t bytes) {
  int reps = bytes < 100000 ? 20000 : 300;
  double best = 1e30;
  for (int batch = 0; batch < 3; ++batch) {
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

double MemcpyNs(size_t n) {
  static std::vector<uint8_t> from(800 * 600, 1), to(800 * 600);
  return BestNs([&] { std::memcpy(to.data(), from.data(), n); }, n);
}

// f's time over memcpy's of the same bytes: batches of the two alternate,
// and the best batch of each counts, so that a change in the machine's
// load during the run touches both alike.
template <typename F>
double VsMemcpy(F f, size_t bytes) {
  double best = 1e30, bestCopy = 1e30;
  for (int round = 0; round < 5; ++round) {
    best = std::min(best, BestNs(f, bytes));
    bestCopy = std::min(bestCopy, MemcpyNs(bytes));
  }
  return best / bestCopy;
}

// Nanoseconds for the plainest draw of a w x h picture at (x, y): its rows
// copied one by one into the locked back buffer, by memcpy or by an inline
// loop of 32-byte moves, whichever is faster. vs_memcpy's one memcpy of the
// whole area into a separate array is not what any draw can do: the back
// buffer's rows lie a pitch apart (wider than the screen), so a draw writes
// row by row into a larger area than the contiguous copy touches, and on
// some machines that alone costs twice the single copy. vs_rowcopy sets a
// draw against this, the same picture into the same surface.
double RowCopyNs(int w, int h, int x, int y) {
  static std::vector<uint8_t> from;
  from.assign(size_t(w) * h, 1);
  uint8_t* to = LockedBits + ptrdiff_t(y) * LockedPitch + x;
  const ptrdiff_t pitch = LockedPitch;
  const size_t bytes = size_t(w) * h;
  const double byCall = BestNs(
      [&] {
        for (int r = 0; r < h; ++r) std::memcpy(to + r * pitch, from.data() + size_t(r) * w, size_t(w));
      },
      bytes);
  const double byMoves = BestNs(
      [&] {
        for (int r = 0; r < h; ++r) {
          const uint8_t* s = from.data() + size_t(r) * w;
          uint8_t* d = to + r * pitch;
          int i = 0;
          for (; i + 32 <= w; i += 32) {
            uint8_t v[32];
            std::memcpy(v, s + i, 32);
            std::memcpy(d + i, v, 32);
          }
          for (; i < w; ++i) d[i] = s[i];
        }
      },
      bytes);
  return std::min(byCall, byMoves);
}

// Both figures for a draw of a w x h picture at (x, y), alternating.
template <typename F>
void SetRatios(benchmark::State& state, F f, int w, int h, int x, int y) {
  const size_t bytes = size_t(w) * h;
  double best = 1e30, bestCopy = 1e30, bestRows = 1e30;
  for (int round = 0; round < 5; ++round) {
    best = std::min(best, BestNs(f, bytes));
    bestCopy = std::min(bestCopy, MemcpyNs(bytes));
    bestRows = std::min(bestRows, RowCopyNs(w, h, x, y));
  }
  state.counters["vs_memcpy"] = best / bestCopy;
  state.counters["vs_rowcopy"] = best / bestRows;
}

enum Kind { kCopy, kCopyLarge, kRemap, kShade, kSolid };

void BM_Blit(benchmark::State& state) {
  const Images& img = Setup();
  Kind kind = static_cast<Kind>(state.range(0));
  bool screen = state.range(1) != 0;
  const std::vector<uint8_t>* image = nullptr;
  switch (kind) {
    case kCopy:
    case kRemap: image = screen ? &img.screen16 : &img.small16; break;
    case kCopyLarge: image = screen ? &img.screen32 : &img.small16; break;
    case kShade:
    case kSolid: image = screen ? &img.screenMask : &img.smallMask; break;
  }
  std::vector<uint8_t> large;
  if (kind == kCopyLarge && !screen) {
    large = Encode(Picture(64, 64, Content::Sprite, 1), 64, 64, true);
    image = &large;
  }
  const uint8_t* p = image->data();
  int w = RleWidth(p), h = RleHeight(p);
  int x = screen ? 0 : 300, y = screen ? 0 : 200;
  auto blit = [&] {
    switch (kind) {
      case kCopy: RleBlit(x, y, p, 0, 0, w, h); break;
      case kCopyLarge: RleBlitLarge(x, y, p, 0, 0, w, h); break;
      case kRemap: RleBlitRemap(x, y, p, 0, 0, w, h, ShadeTable); break;
      case kShade: RleBlitShade(x, y, p, 0, 0, w, h); break;
      case kSolid: RleBlitSolid(x, y, p, 0, 0, w, h, 7); break;
    }
  };
  for (auto _ : state) {
    blit();
    benchmark::ClobberMemory();
  }
  SetRatios(state, blit, w, h, x, y);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
}

void BlitArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"blitter", "fullscreen"});
  for (int k = kCopy; k <= kSolid; ++k)
    for (int s = 0; s <= 1; ++s) b->Args({k, s});
}
BENCHMARK(BM_Blit)->Apply(BlitArgs);

// The game's own draw of a run-length sprite (BlitSprite): the 64 x 64
// sprite, the mostly opaque full-screen picture (large form), the sparse
// full-screen overlay, the 64 x 64 sprite through the four armies' remap
// tables in turn (a table for each draw, as units of four armies are
// drawn), and its shadow alone, against memcpy of the image's area. The
// sprite's plan (and its remapped pictures) are made by the first draws,
// before the timing.
enum SpritePicture { kSprite, kScreen, kOverlay, kArmies, kShadow };

void BM_SpriteBlit(benchmark::State& state) {
  const Images& img = Setup();
  const SpritePicture picture = static_cast<SpritePicture>(state.range(0));
  const std::vector<uint8_t>* image = picture == kScreen    ? &img.screen32
                                      : picture == kOverlay ? &img.screen16
                                                            : &img.small16;
  Sprite sprite{};
  sprite.format = picture == kScreen ? kSpriteRleLarge : picture == kArmies ? kSpriteRleArmy : kSpriteRleSmall;
  sprite.flags = picture == kScreen ? kBitmapRleLarge : picture == kArmies ? kBitmapRleArmy : kBitmapRleSmall;
  auto* copy = static_cast<uint8_t*>(TrackedAlloc(image->size()));
  std::memcpy(copy, image->data(), image->size());
  const int w = RleWidth(copy), h = RleHeight(copy);
  sprite.size = Rect{0, 0, w, h};
  if (picture == kShadow) {
    sprite.shadow = static_cast<uint8_t*>(TrackedAlloc(img.smallMask.size()));
    std::memcpy(sprite.shadow, img.smallMask.data(), img.smallMask.size());
    TrackedFree(copy);
    copy = nullptr;
  }
  sprite.image = copy;
  // Army tables: colours 0..9 moved, the rest kept.
  uint8_t armies[4][256];
  for (int a = 0; a < 4; ++a)
    for (int i = 0; i < 256; ++i) armies[a][i] = uint8_t(i < 10 ? 100 + 10 * a + i : i);
  const bool small = picture == kSprite || picture == kArmies || picture == kShadow;
  const int x = small ? 300 : 0, y = small ? 200 : 0;
  const Rect all{0, 0, w, h};
  int turn = 0;
  auto blit = [&] {
    if (picture == kArmies) sprite.remap = armies[++turn & 3];
    BlitSprite(&sprite, x, y, all, 0);
  };
  for (int i = 0; i < 4; ++i) blit();
  for (auto _ : state) {
    blit();
    benchmark::ClobberMemory();
  }
  SetRatios(state, blit, w, h, x, y);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w) * h);
  DropSpritePlan(&sprite);
  TrackedFree(sprite.image);
  TrackedFree(sprite.shadow);
}
BENCHMARK(BM_SpriteBlit)->ArgName("picture")->DenseRange(kSprite, kShadow);

// A colour-keyed copy of a full-screen picture between two surfaces (a
// menu frame over the scene), against memcpy of the picture's bytes.
void BM_KeyedCopy(benchmark::State& state) {
  Setup();
  const int w = 800, h = 600;
  plat::Surface* from = nullptr;
  plat::Surface* to = nullptr;
  if (plat::CreateSurface(w, h, true, &from) != plat::kDisplayOk) std::abort();
  if (plat::CreateSurface(w, h, true, &to) != plat::kDisplayOk) std::abort();
  std::vector<uint8_t> px = Picture(w, h, Content::Screen, 2);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(from, &bits, &pitch) != plat::kDisplayOk) std::abort();
  for (int y = 0; y < h; ++y) std::memcpy(bits + size_t(y) * pitch, &px[size_t(y) * w], size_t(w));
  plat::Unlock(from);
  plat::SetSurfaceKey(from, 0);
  const plat::SurfRect all{0, 0, w, h};
  auto blit = [&] { plat::BltFast(to, 0, 0, from, all, true); };
  for (auto _ : state) {
    blit();
    benchmark::ClobberMemory();
  }
  size_t bytes = size_t(w) * h;
  state.counters["vs_memcpy"] = VsMemcpy(blit, bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  plat::ReleaseSurface(from);
  plat::ReleaseSurface(to);
}
BENCHMARK(BM_KeyedCopy)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  std::vector<uint8_t> from(n, 1), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(64 * 64)->Arg(800 * 600);

// One 800 x 600 frame through the palette into 32-bit pixels.
void BM_PresentConvert(benchmark::State& state) {
  std::vector<uint8_t> src(size_t(832) * 600);
  std::mt19937 rng(5);
  for (auto& v : src) v = uint8_t(rng());
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = uint32_t(i) * 0x010203u;
  std::vector<uint32_t> dst(size_t(800) * 600);
  for (auto _ : state) {
    plat::ConvertIndexed(src.data(), 832, 800, 600, lut, dst.data(), 800);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600);
}
BENCHMARK(BM_PresentConvert)->Unit(benchmark::kMicrosecond);

// Present of an 800 x 600 frame of which little changed: a 32 x 32 patch
// moves each frame, as a pointer over a still screen does.
void BM_PresentLittleChanged(benchmark::State& state) {
  Setup();
  plat::Surface* primary = plat::VisiblePrimary();
  if (!primary) std::abort();
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(primary, &bits, &pitch) != plat::kDisplayOk) std::abort();
  std::mt19937 rng(11);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) bits[size_t(y) * pitch + x] = uint8_t(rng());
  plat::Unlock(primary);
  plat::Present();
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (plat::Lock(primary, &bits, &pitch) != plat::kDisplayOk) std::abort();
    const int x0 = (frame * 13) % 760, y0 = (frame * 7) % 560;
    for (int y = y0; y < y0 + 32; ++y) std::memset(bits + size_t(y) * pitch + x0, frame & 255, 32);
    plat::Unlock(primary);
    ++frame;
    state.ResumeTiming();
    plat::Present();
  }
}
BENCHMARK(BM_PresentLittleChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
