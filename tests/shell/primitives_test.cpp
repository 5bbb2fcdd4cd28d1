// The drawing primitives, on a 64 x 48 screen.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "shell/directdraw.h"
#include "shell/display.h"
#include "tests/shell/display_env.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// Draws on a cleared 64 x 48 back buffer and compares the set of non-zero pixels with the shape
// expected. Colour 0 therefore cannot be told from untouched ground. Reading goes through the
// surface lock, which Drawn takes when needed and Clear gives up before it fills.
class Primitives : public DisplayEnv {
 protected:
  static constexpr int kW = 64;
  static constexpr int kH = 48;

  void SetUp() override {
    StartDisplay(kW, kH);
    ASSERT_EQ(FillSurface(BackBuffer, 0), 1);
  }

  // Pixels of the back buffer that are not 0 (the lock is taken if needed).
  Points Drawn() {
    if (!SurfaceLocked) {
      EXPECT_EQ(LockSurface(BackBuffer), 1);
    }
    Points out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (LockedBits[y * LockedPitch + x]) out.insert({x, y});
    return out;
  }
  // Does not take the lock itself, so a primitive that locks, Drawn or LockSurface must come
  // first.
  uint8_t At(int x, int y) { return LockedBits[y * LockedPitch + x]; }
  void Clear() {
    UnlockSurface();
    ASSERT_EQ(FillSurface(BackBuffer, 0), 1);
  }
  static Points Box(int left, int top, int right, int bottom) {  // inclusive
    Points out;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) out.insert({x, y});
    return out;
  }
};

TEST_F(Primitives, PixelLocksAndClips) {
  ASSERT_EQ(SurfaceLocked, 0);
  PutPixel(3, 4, 9);
  EXPECT_EQ(SurfaceLocked, 1);  // left locked for the caller
  EXPECT_EQ(DrawSurface, BackBuffer);
  PutPixel(-1, 0, 9);
  PutPixel(kW, 0, 9);
  PutPixel(0, kH, 9);
  PutPixel(kW - 1, kH - 1, 9);
  EXPECT_EQ(Drawn(), (Points{{3, 4}, {kW - 1, kH - 1}}));
}

TEST_F(Primitives, DotsAndMarkersAreWholeOrNothing) {
  struct Case {
    int x, y;
    bool drawn;
  };
  // A dot needs x - 1 >= 0 and x - 1 < right - 2.
  for (Case c : {Case{1, 1, true}, Case{0, 5, false}, Case{5, 0, false}, Case{62, 5, true}, Case{63, 5, false},
                 Case{5, 46, true}, Case{5, 47, false}}) {
    Clear();
    DrawDot(c.x, c.y, 4);
    EXPECT_EQ(Drawn(), c.drawn ? Box(c.x - 1, c.y - 1, c.x + 1, c.y + 1) : Points{}) << c.x << "," << c.y;
  }
  // A marker needs x - 2 >= 0 and x + 2 < right.
  for (Case c : {Case{2, 2, true}, Case{1, 10, false}, Case{61, 10, true}, Case{62, 10, false},
                 Case{10, 45, true}, Case{10, 46, false}}) {
    Clear();
    DrawMarker(c.x, c.y, 3, 5, 0);
    // 17 is the outer ring of 16 pixels plus the centre; the 8 pixels between them stay 0 in this
    // style.
    EXPECT_EQ(Drawn().size(), c.drawn ? 17u : 0u) << c.x << "," << c.y;
  }
  // A pin needs x - 2 below right - 4.
  for (Case c : {Case{2, 2, true}, Case{1, 10, false}, Case{61, 10, true}, Case{62, 10, false},
                 Case{10, 45, true}, Case{10, 46, false}}) {
    Clear();
    DrawPinMarker(c.x, c.y, 6);
    // The 12 pixels are 6 in the 3 x 2 head, 2 in the stem and 4 in the foot, as MarkerShapes
    // spells out.
    EXPECT_EQ(Drawn().size(), c.drawn ? 12u : 0u) << c.x << "," << c.y;
  }
}

TEST_F(Primitives, MarkerShapes) {
  const int x = 10, y = 10;
  // The 5 x 5 box divides into 16 outer pixels, 8 inner ones and the centre, so each style can be
  // checked as one colour per zone.
  Points ring, inner;
  for (auto p : Box(x - 2, y - 2, x + 2, y + 2))
    if (std::abs(p.first - x) == 2 || std::abs(p.second - y) == 2) ring.insert(p);
  for (auto p : Box(x - 1, y - 1, x + 1, y + 1))
    if (p != std::make_pair(x, y)) inner.insert(p);
  ASSERT_EQ(ring.size(), 16u);
  ASSERT_EQ(inner.size(), 8u);
  auto colours = [&](const Points& pts) {
    std::set<int> c;
    for (auto p : pts) c.insert(At(p.first, p.second));
    return c;
  };
  DrawMarker(x, y, 3, 5, 0);
  EXPECT_EQ(At(x, y), 3);
  EXPECT_EQ(colours(ring), std::set<int>{5});
  EXPECT_EQ(colours(inner), std::set<int>{0});
  Clear();
  DrawMarker(x, y, 3, 5, 1);
  EXPECT_EQ(At(x, y), 5);
  EXPECT_EQ(colours(inner), std::set<int>{3});
  EXPECT_EQ(colours(ring), std::set<int>{0});
  Clear();
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  // The centre gets 8, which is neither of the marker's colours. On a cleared pixel a style that
  // wrote 0 there would go unnoticed.
  LockedBits[y * LockedPitch + x] = 8;
  DrawMarker(x, y, 3, 5, 2);
  EXPECT_EQ(At(x, y), 8);  // centre untouched
  EXPECT_EQ(colours(ring), std::set<int>{3});
  EXPECT_EQ(colours(inner), std::set<int>{5});
  Clear();
  // Styles 0 to 2 draw; with 3 nothing appears.
  DrawMarker(x, y, 3, 5, 3);
  EXPECT_TRUE(Drawn().empty());

  Clear();
  DrawPinMarker(x, y, 6);
  Points pin = Box(x - 2, y - 2, x, y - 1);
  pin.insert({x, y});
  pin.insert({x, y + 1});
  for (int dx = -2; dx <= 1; ++dx) pin.insert({x + dx, y + 2});
  EXPECT_EQ(Drawn(), pin);
}

TEST_F(Primitives, LinesIncludeBothEndsAndClip) {
  DrawVLine(5, 10, 3, 1);  // ends in the wrong order
  DrawHLine(5, 10, 3, 1);
  EXPECT_TRUE(Drawn().empty());
  DrawVLine(5, 2, 4, 1);
  EXPECT_EQ(Drawn(), Box(5, 2, 5, 4));
  Clear();
  DrawVLine(6, -100, 100, 1);
  EXPECT_EQ(Drawn(), Box(6, 0, 6, kH - 1));
  Clear();
  // The row comes first here, then the two ends: row 7 from -5 to 1000 is cut to columns 0 to 63.
  // DrawVLine takes the column first in the same way.
  DrawHLine(7, -5, 1000, 1);
  EXPECT_EQ(Drawn(), Box(0, 7, kW - 1, 7));
  Clear();
  DrawVLine(kW, 0, 5, 1);
  DrawHLine(-1, 0, 5, 1);
  EXPECT_TRUE(Drawn().empty());
  // A cross at a negative x: only the clipped horizontal arm shows.
  uint32_t point = (uint32_t(20) << 16) | uint16_t(int16_t(-1));
  // The packed point has y = 20 in its high half and x = -1 in its low half. Arms of 3 reach from
  // -4 to 2, so columns 0 to 2 remain, and the upright arm at column -1 is lost.
  DrawCross(point, 3, 2);
  EXPECT_EQ(Drawn(), Box(0, 20, 2, 20));
}

TEST_F(Primitives, RectFrameIsInclusiveAndClippedToTheScreen) {
  DrawRectFrame(Rect{2, 3, 6, 8}, 1);
  Points frame;
  for (auto p : Box(2, 3, 6, 8))
    if (p.first == 2 || p.first == 6 || p.second == 3 || p.second == 8) frame.insert(p);
  EXPECT_EQ(Drawn(), frame);
  Clear();
  DrawRectFrame(Rect{-3, -3, 5, 5}, 1);  // the clipped edges are drawn on the screen edge
  Points clipped;
  for (auto p : Box(0, 0, 5, 5))
    if (p.first == 0 || p.first == 5 || p.second == 0 || p.second == 5) clipped.insert(p);
  EXPECT_EQ(Drawn(), clipped);
  Clear();
  // The first frame lies wholly off the screen, and the second has its right edge, 4, before its
  // left edge, 5.
  DrawRectFrame(Rect{70, 70, 80, 80}, 1);
  DrawRectFrame(Rect{5, 5, 4, 9}, 1);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Primitives, FillRectOnlyWhileUnlocked) {
  // Right and bottom are exclusive here, unlike in DrawRectFrame: after clipping, columns 0 to 2
  // and rows 40 to 47 are filled.
  EXPECT_EQ(FillRect(Rect{-5, 40, 3, 100}, 7), plat::kDisplayOk);
  EXPECT_EQ(Drawn(), Box(0, 40, 2, kH - 1));
  ASSERT_EQ(SurfaceLocked, 1);
  // Drawn has taken the lock by now, so this call gives 1 and leaves the pixels alone.
  EXPECT_EQ(FillRect(Rect{10, 10, 20, 20}, 7), 1);
  EXPECT_EQ(Drawn(), Box(0, 40, 2, kH - 1));
}

TEST_F(Primitives, RemapAndShadeRects) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    table[i] = uint8_t(i + 1);
    ShadeTable[i] = uint8_t(i + 2);
    DoubleShadeTable[i] = uint8_t(i + 3);
  }
  CurrentShadeTable = table;
  RemapRect(Rect{-2, -2, 2, 3});  // right and bottom exclusive
  EXPECT_EQ(Drawn(), Box(0, 0, 1, 2));
  EXPECT_EQ(At(1, 2), 1);
  ShadeRect(Rect{1, 2, 3, 4});
  // The offsets 1, 2 and 3 tell the tables apart. The remap left a 1 here, and DoubleShadeTable[1]
  // is 4, where ShadeTable would have given 3; the untouched pixel below goes from 0 to 3.
  EXPECT_EQ(At(1, 2), 4);
  EXPECT_EQ(At(2, 3), 3);
  EXPECT_EQ(CurrentShadeTable, ShadeTable);
  CurrentShadeTable = table;
  ShadeRect(Rect{100, 100, 120, 120});  // off screen
  // ShadeRect leaves ShadeTable current even when nothing is drawn, so a caller with its own table
  // must install it again.
  EXPECT_EQ(CurrentShadeTable, ShadeTable);
}

TEST_F(Primitives, Arcs) {
  DrawCircle(30, 24, 0, 1);
  EXPECT_TRUE(Drawn().empty());
  // Angle 0 points along +x, a quarter turn (1024) along +y.
  DrawArc(30, 24, 0, 0, 10, 10, 1);
  // Equal start and end angles give a single direction, and the two radii span it: 5 to 6
  // downwards from (30, 24) covers (30, 29) and (30, 30).
  DrawArc(30, 24, 1024, 1024, 5, 6, 2);
  EXPECT_EQ(Drawn(), (Points{{40, 24}, {30, 29}, {30, 30}}));
  Clear();
  DrawCircle(30, 24, 10, 1);
  Points circle = Drawn();
  EXPECT_GT(circle.size(), 40u);
  for (auto p : circle) {
    double d = std::hypot(p.first - 30, p.second - 24);
    EXPECT_NEAR(d, 10.0, 1.0);
  }
  // Shading goes through the current table, once for every point the
  // arc visits (neighbouring angles can visit a pixel more than once).
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i + 10);
  CurrentShadeTable = table;
  ShadeArc(30, 24, 0, 4096, 10, 10);
  EXPECT_EQ(Drawn(), circle);
  for (auto p : circle) {
    int v = At(p.first, p.second);
    // Each visit adds 10 to a pixel that began as 1, giving 11 after one visit and 21 after two.
    EXPECT_TRUE(v >= 11 && (v - 1) % 10 == 0) << v;
  }
  CurrentShadeTable = ShadeTable;
  // Off the surface edge: only the points on it.
  Clear();
  DrawCircle(0, 0, 20, 1);
  DrawCircle(kW + 100, 0, 5, 1);
  for (auto p : Drawn()) EXPECT_NEAR(std::hypot(p.first, p.second), 20.0, 1.0);
}

TEST_F(Primitives, CircleInsideAnother) {
  DrawCircle(30, 24, 8, 1);
  Points full = Drawn();
  Clear();
  // The first circle, given with its colour, is drawn only where it lies inside the second one.
  DrawCircleInside(10, 10, 5, 1, 50, 40, 6);  // apart
  EXPECT_TRUE(Drawn().empty());
  DrawCircleInside(30, 24, 8, 1, 31, 24, 20);  // inside the other
  EXPECT_EQ(Drawn(), full);
  Clear();
  DrawCircleInside(30, 24, 8, 1, 30, 24, 5);  // same centre, the other smaller
  EXPECT_TRUE(Drawn().empty());
  DrawCircleInside(30, 24, 8, 1, 40, 24, 6);  // overlapping: the part inside
  Points part = Drawn();
  EXPECT_GT(part.size(), 3u);
  // With radii 8 and 6 and centres 10 apart, a point at angle a is inside while 164 - 160 cos a <=
  // 36, which is about 37 degrees to either side. That is a fifth of the circle, well under the
  // half allowed.
  EXPECT_LT(part.size(), full.size() / 2);
  for (auto p : part) {
    EXPECT_NEAR(std::hypot(p.first - 30, p.second - 24), 8.0, 1.0);
    EXPECT_LE(std::hypot(p.first - 40, p.second - 24), 6.0 + 1.5);
  }
}

TEST_F(Primitives, GdiLineLeavesOutTheLastPoint) {
  GamePalette p = FarPalette();
  // Entry 30 is a red of 250, while the lines ask for 0x0000FF, a red of 255. The pixel value 30
  // expected below is thus a nearest match, not an exact one.
  Set(&p, 30, 250, 0, 0);
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  GdiDrawLine(nullptr, 0, 0, 0xFF, 0);
  // Points are packed with y in the high half, so this runs from (2, 2) to (6, 2) and colours
  // columns 2 to 5.
  GdiDrawLine(BackBuffer, (2u << 16) | 2u, (2u << 16) | 6u, 0x0000FF, 0);
  GdiDrawLine(BackBuffer, (4u << 16) | 10u, (7u << 16) | 10u, 0x0000FF, 0);
  EXPECT_EQ(Drawn(), (Points{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {10, 4}, {10, 5}, {10, 6}}));
  EXPECT_EQ(At(3, 2), 30);
  // Not on a locked surface.
  GdiDrawLine(BackBuffer, (9u << 16) | 2u, (9u << 16) | 6u, 0x0000FF, 0);
  EXPECT_EQ(At(3, 9), 0);
}

}  // namespace
