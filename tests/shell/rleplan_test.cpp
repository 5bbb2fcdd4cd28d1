// Copy plans of run-length images: drawn with exactly the pixels the run
// walk draws, and kept in step with their sprite's image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "tests/shell/display_env.h"

namespace {

uint32_t Rd16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Rd32(const uint8_t* p) { return Rd16(p) | Rd16(p + 2) << 16; }

// The copy blitter as it was before plans: clamp to the image and the
// locked surface, then walk each row's groups.
// With a table the pixels go through it (the remap blitter); with mask
// runs (pixels false) the covered pixels go through it in place (shadows).
void OldRunWalk(uint8_t* bits, int32_t pitch, int32_t surfW, int32_t surfH, int32_t x, int32_t y,
                const uint8_t* image, bool large, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                int32_t endRow, const uint8_t* table = nullptr, bool pixels = true) {
  int64_t ox = int64_t{x} - clipLeft;
  int64_t oy = int64_t{y} - firstRow;
  int64_t cl = std::max<int64_t>({clipLeft, 0, -ox});
  int64_t cr = std::min<int64_t>({clipRight, Rd16(image), surfW - ox});
  int64_t r0 = std::max<int64_t>({firstRow, 0, -oy});
  int64_t r1 = std::min<int64_t>({endRow, Rd16(image + 2), surfH - oy});
  if (cl >= cr || r0 >= r1) return;
  for (int64_t r = r0; r < r1; ++r) {
    uint8_t* row = bits + (oy + r) * pitch;
    const uint8_t* p = image + (large ? Rd32(image + 4 + 4 * r) : Rd16(image + 4 + 2 * r));
    int64_t col = 0;
    for (;;) {
      col += p[0];
      int64_t n = p[1];
      p += 2;
      if (col >= cr) break;
      int64_t end = col + n;
      if (end > cl) {
        int64_t s = std::max(col, cl);
        int64_t e = std::min(end, cr);
        for (int64_t i = s; i < e; ++i) {
          uint8_t& d = row[ox + i];
          d = !pixels ? table[d] : table ? table[p[i - col]] : p[i - col];
        }
      }
      if (pixels) p += n;
      col = end;
      if (col >= cr) break;
    }
  }
}

// A run-length image of the picture: opaque pixels are literal (any value,
// all 256 included), groups cut at random places and sometimes with empty
// groups; the last group of a row may run past the width.
std::vector<uint8_t> Encode(int w, int h, const std::vector<uint8_t>& px, const std::vector<uint8_t>& opaque,
                            bool large, std::mt19937& rng) {
  const size_t offsetBytes = large ? 4 : 2;
  std::vector<uint8_t> out(4 + offsetBytes * size_t(h));
  out[0] = uint8_t(w);
  out[1] = uint8_t(w >> 8);
  out[2] = uint8_t(h);
  out[3] = uint8_t(h >> 8);
  for (int y = 0; y < h; ++y) {
    size_t off = out.size();
    for (size_t b = 0; b < offsetBytes; ++b) out[4 + offsetBytes * y + b] = uint8_t(off >> (8 * b));
    int x = 0;
    while (x < w) {
      int skipCap = rng() % 5 == 0 ? 1 + int(rng() % 40) : 255;
      int countCap = rng() % 5 == 0 ? 1 + int(rng() % 40) : 255;
      int skip = 0;
      while (x < w && skip < skipCap && !opaque[size_t(y) * w + x]) ++skip, ++x;
      int start = x, count = 0;
      while (x < w && count < countCap && opaque[size_t(y) * w + x]) ++count, ++x;
      int extra = x == w && rng() % 6 == 0 ? int(rng() % 5) : 0;  // pixels past the width
      out.push_back(uint8_t(skip));
      out.push_back(uint8_t(count + extra));
      for (int i = 0; i < count; ++i) out.push_back(px[size_t(y) * w + start + i]);
      for (int i = 0; i < extra; ++i) out.push_back(uint8_t(rng()));
    }
  }
  return out;
}

// Random picture: runs of opaque and clear pixels, whole clear or opaque
// rows, and either every value in use (no spare colour for the plan) or a
// few values left out.
void RandomPicture(std::mt19937& rng, int w, int h, std::vector<uint8_t>* px, std::vector<uint8_t>* opaque) {
  size_t n = size_t(w) * h;
  px->assign(n, 0);
  opaque->assign(n, 0);
  int clearPercent = int(rng() % 101);
  bool everyValue = rng() % 4 == 0;
  uint8_t missingFrom = uint8_t(rng());
  size_t i = 0;
  while (i < n) {
    size_t run = 1 + rng() % (rng() % 4 == 0 ? 300 : 10);
    bool clear = int(rng() % 100) < clearPercent;
    for (size_t k = 0; k < run && i < n; ++k, ++i) {
      opaque->at(i) = !clear;
      uint8_t v = uint8_t(rng());
      if (!everyValue && uint8_t(v - missingFrom) < 3) v = uint8_t(missingFrom + 3);
      px->at(i) = clear ? uint8_t(rng()) : v;
    }
  }
  if (everyValue && n >= 256) {
    for (int v = 0; v < 256; ++v) {
      size_t at = rng() % n;
      opaque->at(at) = 1;
      px->at(at) = uint8_t(v);
    }
  }
  for (int y = 0; y < h; ++y) {
    int kind = int(rng() % 8);
    if (kind > 1) continue;
    std::fill(opaque->begin() + ptrdiff_t(y) * w, opaque->begin() + ptrdiff_t(y + 1) * w, uint8_t(kind));
  }
}

class RlePlans : public DisplayEnv {
 protected:
  static constexpr int kSurfW = 331;
  static constexpr int kSurfH = 97;

  void SetUp() override {
    DisplayEnv::SetUp();
    target_ = CreateOffscreenSurface(kSurfW, kSurfH, kSurfaceSystemMemory, -1);
    ASSERT_NE(target_, nullptr);
    SetDrawSurface(target_);
    ASSERT_EQ(LockSurface(target_), 1);
    ASSERT_EQ(LockedWidth, kSurfW);
  }

  void TearDown() override {
    UnlockSurface();
    ReleaseOffscreenSurface(target_);
    DisplayEnv::TearDown();
  }

  void Scribble(std::mt19937& rng) {
    for (int y = 0; y < kSurfH; ++y)
      for (int x = 0; x < LockedPitch; ++x) LockedBits[y * LockedPitch + x] = x < kSurfW ? uint8_t(rng()) : 0xA5;
  }

  std::vector<uint8_t> Snapshot() const {
    return std::vector<uint8_t>(LockedBits, LockedBits + size_t(LockedPitch) * kSurfH);
  }

  std::vector<uint8_t> OldPicture(const std::vector<uint8_t>& before, const uint8_t* image, bool large, int x, int y,
                                  int cl, int r0, int cr, int r1, const uint8_t* table = nullptr,
                                  bool pixels = true) const {
    std::vector<uint8_t> want = before;
    OldRunWalk(want.data(), LockedPitch, kSurfW, kSurfH, x, y, image, large, cl, r0, cr, r1, table, pixels);
    return want;
  }

  // A window cut on every side at random (the whole image on draw 0),
  // placed so that it also crosses each edge of the surface.
  struct Window {
    int x, y, cl, r0, cr, r1;
  };
  Window RandomWindow(std::mt19937& rng, int w, int h, int draw) const {
    Window v{0, 0, 0, 0, w, h};
    if (draw > 0) {
      v.cl = int(rng() % (w + 8)) - 4;
      v.cr = v.cl + int(rng() % (w + 8)) - 2;
      v.r0 = int(rng() % (h + 8)) - 4;
      v.r1 = v.r0 + int(rng() % (h + 8)) - 2;
    }
    v.x = int(rng() % (kSurfW + w + 16)) - w - 8;
    v.y = int(rng() % (kSurfH + h + 16)) - h - 8;
    return v;
  }

  plat::Surface* target_ = nullptr;
};

TEST_F(RlePlans, DrawWhatTheRunWalkDrew) {
  std::mt19937 rng(43);
  std::vector<uint8_t> px, opaque;
  for (int it = 0; it < 2500; ++it) {
    SCOPED_TRACE(::testing::Message() << "iteration " << it);
    const int maxW = it % 3 == 0 ? 40 : it % 3 == 1 ? 300 : 700;
    const int w = 1 + int(rng() % maxW);
    const int h = 1 + int(rng() % 70);
    RandomPicture(rng, w, h, &px, &opaque);
    const bool large = rng() % 2 == 0;
    std::vector<uint8_t> image = Encode(w, h, px, opaque, large, rng);
    ASSERT_TRUE(RleValidate(image.data(), image.size(), large ? RleLayout::PixelRuns32 : RleLayout::PixelRuns16));
    RlePlan* plan = BuildRlePlan(image.data(), large);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(RlePlanImage(plan), image.data());

    // Several draws of each plan: the whole image, and windows cut on
    // every side, placed so they also cross each edge of the surface.
    for (int draw = 0; draw < 4; ++draw) {
      int cl = 0, r0 = 0, cr = w, r1 = h;
      if (draw > 0) {
        cl = int(rng() % (w + 8)) - 4;
        cr = cl + int(rng() % (w + 8)) - 2;
        r0 = int(rng() % (h + 8)) - 4;
        r1 = r0 + int(rng() % (h + 8)) - 2;
      }
      const int x = int(rng() % (kSurfW + w + 16)) - w - 8;
      const int y = int(rng() % (kSurfH + h + 16)) - h - 8;
      Scribble(rng);
      const std::vector<uint8_t> want = OldPicture(Snapshot(), image.data(), large, x, y, cl, r0, cr, r1);
      RlePlanBlit(x, y, plan, cl, r0, cr, r1);
      ASSERT_EQ(Snapshot(), want) << w << "x" << h << (large ? " large" : " small") << " at " << x << "," << y
                                  << " columns " << cl << ".." << cr << " rows " << r0 << ".." << r1;
    }
    FreeRlePlan(plan);
  }
}

TEST_F(RlePlans, NothingWithoutALockOrAPlan) {
  std::mt19937 rng(5);
  std::vector<uint8_t> px, opaque;
  RandomPicture(rng, 20, 20, &px, &opaque);
  std::vector<uint8_t> image = Encode(20, 20, px, opaque, false, rng);
  RlePlan* plan = BuildRlePlan(image.data(), false);
  Scribble(rng);
  const std::vector<uint8_t> before = Snapshot();
  RlePlanBlit(0, 0, nullptr, 0, 0, 20, 20);
  EXPECT_EQ(Snapshot(), before);
  UnlockSurface();
  RlePlanBlit(0, 0, plan, 0, 0, 20, 20);  // must not touch memory
  ASSERT_EQ(LockSurface(target_), 1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(BuildRlePlan(nullptr, false), nullptr);
  FreeRlePlan(plan);
  FreeRlePlan(nullptr);
}

// Remap tables of the kinds drawn: an army's (values 0..9 moved, the rest
// kept), a shade (many values to one, so spare values abound), a
// permutation (no spare value when the image uses every value) and random.
std::vector<uint8_t> RandomTable(std::mt19937& rng, int kind) {
  std::vector<uint8_t> t(256);
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
  switch (kind % 4) {
    case 0:
      for (int i = 0; i < 10; ++i) t[i] = uint8_t(rng());
      break;
    case 1:
      for (int i = 0; i < 256; ++i) t[i] = uint8_t(i / 2 + rng() % 3);
      break;
    case 2: std::shuffle(t.begin(), t.end(), rng); break;
    default:
      for (auto& v : t) v = uint8_t(rng());
  }
  return t;
}

TEST_F(RlePlans, RemappedDrawsWhatTheRunWalkDrew) {
  std::mt19937 rng(44);
  std::vector<uint8_t> px, opaque;
  for (int it = 0; it < 600; ++it) {
    SCOPED_TRACE(::testing::Message() << "iteration " << it);
    const int w = 1 + int(rng() % (it % 2 ? 60 : 400));
    const int h = 1 + int(rng() % 70);
    RandomPicture(rng, w, h, &px, &opaque);
    const bool large = rng() % 4 == 0;
    std::vector<uint8_t> image = Encode(w, h, px, opaque, large, rng);
    RlePlan* plan = BuildRlePlan(image.data(), large);
    ASSERT_NE(plan, nullptr);
    // Six tables in turn, more than the plan keeps pictures for, some
    // drawn again; the first table is then filled anew in place.
    std::vector<std::vector<uint8_t>> tables;
    for (int t = 0; t < 6; ++t) tables.push_back(RandomTable(rng, int(rng() % 4)));
    const int order[] = {0, 1, 0, 2, 3, 4, 5, 1, 0, 0};
    for (size_t draw = 0; draw < std::size(order) + 2; ++draw) {
      std::vector<uint8_t>& table = tables[draw < std::size(order) ? order[draw] : 0];
      if (draw == std::size(order)) {
        const std::vector<uint8_t> fresh = RandomTable(rng, int(rng() % 4));
        std::copy(fresh.begin(), fresh.end(), table.begin());  // same address, new bytes
      }
      const Window v = RandomWindow(rng, w, h, int(draw % 3));
      Scribble(rng);
      const std::vector<uint8_t> want =
          OldPicture(Snapshot(), image.data(), large, v.x, v.y, v.cl, v.r0, v.cr, v.r1, table.data());
      RlePlanBlitRemap(v.x, v.y, plan, v.cl, v.r0, v.cr, v.r1, table.data());
      ASSERT_EQ(Snapshot(), want) << w << "x" << h << (large ? " large" : " small") << " draw " << draw << " at "
                                  << v.x << "," << v.y << " columns " << v.cl << ".." << v.cr << " rows " << v.r0
                                  << ".." << v.r1;
    }
    // The plain copy is untouched by the remapped pictures.
    Scribble(rng);
    const std::vector<uint8_t> want = OldPicture(Snapshot(), image.data(), large, 2, 3, 0, 0, w, h);
    RlePlanBlit(2, 3, plan, 0, 0, w, h);
    ASSERT_EQ(Snapshot(), want);
    FreeRlePlan(plan);
  }
}

TEST_F(RlePlans, RemappedDrawsWithoutATableOrALockDrawNothing) {
  std::mt19937 rng(9);
  std::vector<uint8_t> px, opaque;
  RandomPicture(rng, 30, 20, &px, &opaque);
  std::vector<uint8_t> image = Encode(30, 20, px, opaque, false, rng);
  RlePlan* plan = BuildRlePlan(image.data(), false);
  const std::vector<uint8_t> table = RandomTable(rng, 0);
  Scribble(rng);
  const std::vector<uint8_t> before = Snapshot();
  RlePlanBlitRemap(0, 0, plan, 0, 0, 30, 20, nullptr);
  RlePlanBlitRemap(0, 0, nullptr, 0, 0, 30, 20, table.data());
  EXPECT_EQ(Snapshot(), before);
  UnlockSurface();
  RlePlanBlitRemap(0, 0, plan, 0, 0, 30, 20, table.data());  // must not touch memory
  ASSERT_EQ(LockSurface(target_), 1);
  EXPECT_EQ(Snapshot(), before);
  FreeRlePlan(plan);
}

// Mask runs of the opaque pixels, cut at random, sometimes with empty
// pairs; the last pair of a row may run past the width.
std::vector<uint8_t> EncodeMask(int w, int h, const std::vector<uint8_t>& opaque, std::mt19937& rng) {
  std::vector<uint8_t> out(4 + 2 * size_t(h));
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
      int cap = rng() % 5 == 0 ? 1 + int(rng() % 70) : 255;
      int skip = 0, run = 0;
      while (x < w && skip < cap && !opaque[size_t(y) * w + x]) ++skip, ++x;
      while (x < w && run < cap && opaque[size_t(y) * w + x]) ++run, ++x;
      if (x == w && rng() % 6 == 0) run = std::min(255, run + int(rng() % 5));
      out.push_back(uint8_t(skip));
      out.push_back(uint8_t(run));
    }
  }
  return out;
}

TEST_F(RlePlans, ShadowsShadeWhatTheRunWalkShaded) {
  std::mt19937 rng(45);
  std::vector<uint8_t> px, opaque;
  const uint8_t* const kept = CurrentShadeTable;
  for (int it = 0; it < 800; ++it) {
    SCOPED_TRACE(::testing::Message() << "iteration " << it);
    const int w = 1 + int(rng() % (it % 2 ? 50 : 300));
    const int h = 1 + int(rng() % 60);
    RandomPicture(rng, w, h, &px, &opaque);
    std::vector<uint8_t> image = EncodeMask(w, h, opaque, rng);
    if (image.size() > 0xFFFF) continue;
    ASSERT_TRUE(RleValidate(image.data(), image.size(), RleLayout::MaskRuns));
    const std::vector<uint8_t> table = RandomTable(rng, it);
    CurrentShadeTable = table.data();
    RleShadePlan* plan = BuildRleShadePlan(image.data());
    ASSERT_NE(plan, nullptr);
    for (int draw = 0; draw < 6; ++draw) {
      const bool planned = draw % 2 == 1;
      const Window v = RandomWindow(rng, w, h, draw / 2);
      Scribble(rng);  // every value under the shadow
      const std::vector<uint8_t> want =
          OldPicture(Snapshot(), image.data(), false, v.x, v.y, v.cl, v.r0, v.cr, v.r1, table.data(), false);
      if (planned) RleShadePlanBlit(v.x, v.y, plan, v.cl, v.r0, v.cr, v.r1);
      else RleBlitShade(v.x, v.y, image.data(), v.cl, v.r0, v.cr, v.r1);
      ASSERT_EQ(Snapshot(), want) << w << "x" << h << (planned ? " planned" : " walked") << " at " << v.x << ","
                                  << v.y << " columns " << v.cl << ".." << v.cr << " rows " << v.r0 << ".." << v.r1;
    }
    FreeRleShadePlan(plan);
  }
  CurrentShadeTable = kept;
  EXPECT_EQ(BuildRleShadePlan(nullptr), nullptr);
}

// A run-length sprite as the archive reader leaves it.
Sprite* RunLengthSprite(const std::vector<uint8_t>& image, int w, int h, int32_t format) {
  auto* s = static_cast<Sprite*>(TrackedCalloc(1, sizeof(Sprite)));
  auto* copy = static_cast<uint8_t*>(TrackedAlloc(image.size()));
  std::memcpy(copy, image.data(), image.size());
  s->image = copy;
  s->format = format;
  s->flags = format == kSpriteRleLarge ? kBitmapRleLarge : format == kSpriteRleSmall ? kBitmapRleSmall : kBitmapRleArmy;
  s->size = Rect{0, 0, w, h};
  return s;
}

TEST_F(RlePlans, SpritesKeepTheirPlanInStepWithTheirImage) {
  std::mt19937 rng(7);
  std::vector<uint8_t> px, opaque;
  for (int32_t format : {kSpriteRleLarge, kSpriteRleSmall, kSpriteRleArmy}) {
    SCOPED_TRACE(format);
    const bool large = format == kSpriteRleLarge;
    RandomPicture(rng, 50, 30, &px, &opaque);
    std::vector<uint8_t> first = Encode(50, 30, px, opaque, large, rng);
    Sprite* sprite = RunLengthSprite(first, 50, 30, format);

    const Rect part{3, 2, 47, 29};
    Scribble(rng);
    std::vector<uint8_t> want = OldPicture(Snapshot(), first.data(), large, 300, 80, 3, 2, 47, 29);
    EXPECT_EQ(BlitSprite(sprite, 300, 80, part, 0), 1);
    ASSERT_NE(sprite->plan, nullptr);
    EXPECT_EQ(Snapshot(), want);

    // A new image in the same record (as a reload leaves it): the old plan
    // goes and one is made for the new pixels.
    FreeDataFileImage(sprite);
    EXPECT_EQ(sprite->plan, nullptr);
    RandomPicture(rng, 50, 30, &px, &opaque);
    std::vector<uint8_t> second = Encode(50, 30, px, opaque, large, rng);
    auto* copy = static_cast<uint8_t*>(TrackedAlloc(second.size()));
    std::memcpy(copy, second.data(), second.size());
    sprite->image = copy;
    Scribble(rng);
    want = OldPicture(Snapshot(), second.data(), large, -4, 70, 0, 0, 50, 30);
    BlitSprite(sprite, -4, 70, Rect{0, 0, 50, 30}, 0);
    EXPECT_EQ(Snapshot(), want);
    EXPECT_EQ(RlePlanImage(sprite->plan), copy);

    // Drawn through an army remap, the same plan draws the remapped
    // pixels; the large form has no remap.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    sprite->remap = table;
    Scribble(rng);
    want = OldPicture(Snapshot(), second.data(), large, 10, 10, 1, 0, 50, 30, large ? nullptr : table);
    BlitSprite(sprite, 10, 10, Rect{1, 0, 50, 30}, 1);
    EXPECT_EQ(Snapshot(), want);
    EXPECT_EQ(RlePlanImage(sprite->plan), copy);
    ReleaseSprite(sprite);  // not cached: freed with its plan
  }
}

TEST_F(RlePlans, SpriteShadowsKeepTheirPlanInStepWithTheShadow) {
  std::mt19937 rng(8);
  std::vector<uint8_t> px, opaque;
  RandomPicture(rng, 90, 40, &px, &opaque);
  Sprite* sprite = RunLengthSprite(Encode(90, 40, px, opaque, false, rng), 90, 40, kSpriteRleSmall);
  TrackedFree(sprite->image);
  sprite->image = nullptr;  // a shadow alone
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i * 7 + 3);
  sprite->shadeTable = table;
  for (int round = 0; round < 2; ++round) {
    // A new shadow in the same record, as a reload leaves it.
    RandomPicture(rng, 90, 40, &px, &opaque);
    std::vector<uint8_t> mask = EncodeMask(90, 40, opaque, rng);
    TrackedFree(sprite->shadow);
    sprite->shadow = static_cast<uint8_t*>(TrackedAlloc(mask.size()));
    std::memcpy(sprite->shadow, mask.data(), mask.size());
    Scribble(rng);
    const std::vector<uint8_t> want = OldPicture(Snapshot(), mask.data(), false, 250, -5, 2, 0, 90, 40, table, false);
    EXPECT_EQ(BlitSprite(sprite, 250, -5, Rect{2, 0, 90, 40}, 0), 1);
    EXPECT_EQ(Snapshot(), want);
    EXPECT_EQ(RleShadePlanImage(sprite->shadowPlan), sprite->shadow);
  }
  ReleaseSprite(sprite);
}

}  // namespace
