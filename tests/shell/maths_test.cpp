/*
 * Exercises the geometry helpers on known cases and on properties that hold over whole ranges:
 * 256-step directions, 4096-step angles, packed points, rectangles, line clipping and tile lines,
 * with a few text and depth conversions at the end. The base fixture builds the trig tables before
 * a test body runs and resets the map before and after it. A derived fixture then lays a small
 * blank map, which gives the tile indices their meaning. Fixed tables pin exact results and edge
 * cases, while loops and seeded random input look for breaks between them. The blocked-tile test
 * steers its callback through a file-level variable.
 */
#include "shell/maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "testkit/maps.h"
#include "world/map.h"
#include "world/path.h"

namespace {

class Maths : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrigTables();
    MapReset();
  }
  void TearDown() override { MapReset(); }
};

// Shortest way round between two angles on a 4096-step circle, from 0 to 2048. The second modulo
// is needed because % keeps the sign of its left operand: for 0 and 4095, -4095 becomes 1. It also
// makes 4096 and 0 equal, which the arctangent test relies on.
int AngleGap(int a, int b) {
  const int d = ((a - b) % 4096 + 4096) % 4096;
  return d > 2048 ? 4096 - d : d;
}

// A full turn has 256 steps and runs north, west, south, east at 0, 64, 128 and 192. The scaled y
// component is shortened to 0.85, so a circle on the ground becomes a flattened one in pixels.
TEST_F(Maths, DirectionTablesFollowTheCompass) {
  EXPECT_NEAR(DirectionDY(0), -1.0f, 1e-6);  // north is smaller y
  EXPECT_NEAR(DirectionDX(64), -1.0f, 1e-6);
  EXPECT_NEAR(DirectionDY(128), 1.0f, 1e-6);
  EXPECT_NEAR(DirectionDX(192), 1.0f, 1e-6);
  EXPECT_NEAR(DirectionDYScaled(0), -0.85f, 1e-6);
  EXPECT_NEAR(DirectionDX(32), -std::sqrt(0.5f), 1e-6);
  // Directions outside 0 to 255 wrap both ways: -64 is 192, and 300 is 300 - 256 = 44.
  EXPECT_EQ(DirectionDX(-64), DirectionDX(192));
  EXPECT_EQ(DirectionDYScaled(256 + 5), DirectionDYScaled(5));
  EXPECT_EQ(ToDirection(-1), 255);
  EXPECT_EQ(ToDirection(300), 44);
}

// The inverse of the scaled tables: a delta of (-100, -85) is an exact north-west diagonal, 32,
// because 85 / 0.85 is 100. A zero delta has no direction of its own and gives south, 128. The
// INT_MIN rows need care in the code, since negating that value overflows an int.
TEST_F(Maths, DirectionOfDeltaCases) {
  struct Case {
    int dx, dy;
    int want;
  };
  const Case cases[] = {
      {0, 0, 128},     {0, -5, 0},      {-7, 0, 64},    {7, 0, 192},
      {-100, -85, 32}, {-100, 85, 96},  {100, 85, 160}, {100, -85, 224},
      {INT_MIN, 0, 64}, {0, INT_MIN, 0}, {INT_MAX, 0, 192},
      // Deltas steeper than 1 in 512 keep their north or south sense.
      {-1, 1000, 128}, {1, -1000, 0},  {-1, -1000, 0}, {1, 1000, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectionOfDelta(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
  }
}

// Rounding to whole pixels may shift the recovered direction by one step, most easily at the short
// radius of 40, so only the exact helpers are compared for equality.
TEST_F(Maths, EveryDirectionRoundTripsWithinAStep) {
  for (int d = 0; d < 256; ++d) {
    for (int radius : {40, 1000, 20000}) {
      const int dx = static_cast<int>(std::lround(DirectionDX(d) * radius));
      const int dy = static_cast<int>(std::lround(DirectionDYScaled(d) * radius));
      EXPECT_LE(std::abs(DirectionDelta(d, DirectionOfDelta(dx, dy))), 1) << d << " r " << radius;
      // The largest radius still keeps both ends within the signed 16 bits that a packed
      // coordinate has.
      const uint32_t p = PackPoint(100, -200), q = PackPoint(100 + dx, -200 + dy);
      int dist = -1;
      uint8_t dir = 0;
      DistanceAndDirection(p, q, dist, dir);
      EXPECT_EQ(dir, DirectionBetween(p, q));
      EXPECT_EQ(dir, DirectionOfDelta(dx, dy));
      EXPECT_EQ(dist, PointDistance(p, q));
    }
  }
}

// The delta runs from the first direction to the second by the shorter way, so 250 to 5 is 5 - 250
// + 256 = 11. An exact half turn keeps the sign of the plain difference, hence both 128 and -128.
TEST_F(Maths, DirectionDeltaAndDistances) {
  EXPECT_EQ(DirectionDelta(0, 128), 128);
  EXPECT_EQ(DirectionDelta(128, 0), -128);
  EXPECT_EQ(DirectionDelta(250, 5), 11);
  EXPECT_EQ(DirectionDelta(5, 250), -11);
  EXPECT_EQ(DirectionDelta(300, 44), 0);
  // The expected values fit the longer side plus half the shorter, rounded up: 4 + 1.5 gives 6 and
  // 7 + 3.5 gives 11. An overflowing sum stops at INT_MAX.
  EXPECT_EQ(OctDistance(3, 4), 6);
  EXPECT_EQ(OctDistance(-10, 0), 10);
  EXPECT_EQ(OctDistance(7, -7), 11);
  EXPECT_EQ(OctDistance(INT_MIN, INT_MIN), INT_MAX);
  // The widest span of packed coordinates, 65535, does not fit in 16 signed bits, so the
  // difference has to be taken in a wider type.
  EXPECT_EQ(PointDistance(PackPoint(-32768, 0), PackPoint(32767, 0)), 65535);
}

// The range covers one turn below zero and one beyond the first, so wrapping is tested along with
// the values. The quarter points below are compared exactly, without a tolerance.
TEST_F(Maths, SineAndCosineOverEveryQuarter) {
  const double step = 2 * std::numbers::pi / 4096;
  for (int k = -4096; k <= 8192; ++k) {
    ASSERT_NEAR(Sin4096(k), std::sin(k * step), 1e-9) << k;
    ASSERT_NEAR(Cos4096(k), std::cos(k * step), 1e-9) << k;
  }
  EXPECT_EQ(Sin4096(-1024), Sin4096(3072));
  EXPECT_EQ(Sin4096(3072), -1.0);
  EXPECT_EQ(Cos4096(0), 1.0);
  EXPECT_EQ(Cos4096(2048), -1.0);
}

// The arguments are x then y, the reverse of std::atan2. Results run from 0 up to and including
// 4096, so a caller that indexes by angle must allow for the full turn. A NaN gives 0.
TEST_F(Maths, Atan2Quadrants) {
  struct Case {
    double x, y;
    int want;
  };
  const Case cases[] = {
      {0, 0, 0},       {1, 0, 0},         {1, 1, 512},     {0, 1, 1024},  {-1, 1, 1536},
      {-1, 0, 2048},   {-1, -1, 2560},    {0, -1, 3072},   {1, -1, 3584},
      {1, -0.0001, 4096},  // a tiny negative y lands on the full turn
      {NAN, 1, 0},     {INFINITY, INFINITY, 512},
  };
  for (const Case& c : cases) EXPECT_EQ(Atan2_4096(c.x, c.y), c.want) << c.x << "," << c.y;
  // The factor of 1000 shows that the length of the vector does not matter. One step of rounding
  // is allowed.
  for (int k = 0; k < 4096; ++k) {
    const int a = Atan2_4096(Cos4096(k) * 1000, Sin4096(k) * 1000);
    ASSERT_LE(AngleGap(a, k), 1) << k;
  }
}

// Only half a turn can be recovered from a cosine, so results stay within 0 to 2048. Inputs beyond
// 1 or -1 are held to the nearest end, where std::acos would return NaN.
TEST_F(Maths, AngleOfCosineInvertsCosine) {
  for (int k = 0; k <= 2048; ++k) ASSERT_LE(std::abs(AngleOfCosine(Cos4096(k)) - k), 1) << k;
  EXPECT_EQ(AngleOfCosine(1.0), 0);
  EXPECT_EQ(AngleOfCosine(0.0), 1024);
  EXPECT_EQ(AngleOfCosine(-1.0), 2048);
  EXPECT_EQ(AngleOfCosine(2.0), 0);
  EXPECT_EQ(AngleOfCosine(-2.0), 2048);
}

TEST_F(Maths, SmallIntegerHelpers) {
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(Log2OfPower(1 << k), k);
  // Zero is the answer for whatever falls outside 2 to 32768 as a power of two. It therefore does
  // not tell 1 from a number that is no power, such as 6, or from 65536, which is too large.
  for (int v : {0, 1, 3, 6, 65536, -2, INT_MIN, 1 << 20}) EXPECT_EQ(Log2OfPower(v), 0) << v;
  EXPECT_EQ(Sign(-5), -1);
  // Zero counts as positive, so a product with the sign never vanishes.
  EXPECT_EQ(Sign(0), 1);
  EXPECT_EQ(Sign(9), 1);
  EXPECT_EQ(Clamp(-3, 0, 10), 0);
  EXPECT_EQ(Clamp(13, 0, 10), 10);
  EXPECT_EQ(Clamp(7, 0, 10), 7);
}

TEST_F(Maths, PackedPointsAndRectangles) {
  const uint32_t p = PackPoint(-3, 5);
  EXPECT_EQ(PointX(p), -3);
  EXPECT_EQ(PointY(p), 5);
  // x sits in the low half and y in the high half, each as 16-bit two's complement: -3 is FFFD and
  // 5 is 0005. Wider values lose their upper bits, so 0x12345 packs as 2345.
  EXPECT_EQ(p, 0x0005FFFDu);
  EXPECT_EQ(PackPoint(0x12345, -1), 0xFFFF2345u);
  EXPECT_EQ(PointsEqual(p, PackPoint(-3, 5)), 1);
  EXPECT_EQ(PointsDiffer(p, PackPoint(-3, 5)), 0);
  EXPECT_EQ(PointsEqual(p, PackPoint(-3, 6)), 0);
  EXPECT_EQ(PointsDiffer(p, PackPoint(3, 5)), 1);

  Rect r{};
  const Rect& made = MakeRect(r, 10, 20, 30, 40);
  EXPECT_EQ(&made, &r);
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 100);
  struct Case {
    int x, y, in;
  };
  // Left and top belong to the rectangle, right and bottom do not: (29, 39) is the last point
  // inside and x = 30 is already out.
  const Case cases[] = {{10, 20, 1}, {29, 39, 1}, {30, 20, 0}, {10, 40, 0}, {9, 25, 0}, {15, 19, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(XYInRect(c.x, c.y, r), c.in) << c.x << "," << c.y;
    EXPECT_EQ(PointInRect(r, PackPoint(c.x, c.y)), c.in) << c.x << "," << c.y;
  }
}

// Rectangles that only touch do not intersect. The result takes the larger left and top and the
// smaller right and bottom, even when that inverts it: left 25 against right 20 in the fifth case,
// over which a loop from left to right runs zero times.
TEST_F(Maths, IntersectRectCases) {
  const Rect a{0, 0, 20, 10};
  struct Case {
    Rect b;
    int ok;
    Rect want;  // written even when empty: callers clip loops with it
  };
  const Case cases[] = {
      {{5, 2, 30, 8}, 1, {5, 2, 20, 8}},     {{-5, -5, 50, 50}, 1, {0, 0, 20, 10}},
      {{20, 0, 30, 10}, 0, {20, 0, 20, 10}}, {{0, 10, 20, 12}, 0, {0, 10, 20, 10}},
      {{25, 0, 30, 10}, 0, {25, 0, 20, 10}}, {{5, 5, 5, 8}, 0, {5, 5, 5, 8}},
  };
  for (const Case& c : cases) {
    Rect out{-1, -1, -1, -1};
    EXPECT_EQ(IntersectRect(a, c.b, &out), c.ok) << c.b.left << "," << c.b.top;
    EXPECT_EQ(out.left, c.want.left);
    EXPECT_EQ(out.top, c.want.top);
    EXPECT_EQ(out.right, c.want.right);
    EXPECT_EQ(out.bottom, c.want.bottom);
    Rect swapped;
    EXPECT_EQ(IntersectRect(c.b, a, &swapped), c.ok);
  }
}

// The source is placed with its corner at (x, y), and the result is the visible part in the
// source's own coordinates. At x = -5 the first five columns are cut, so left becomes 5; at x = 90
// only ten columns fit before 100. The INT_MAX row would overflow a plain x + width.
TEST_F(Maths, ClipRectToCases) {
  const Rect src{0, 0, 20, 10};
  const Rect clip{0, 0, 100, 50};
  struct Case {
    int x, y, ok;
    Rect want;
  };
  const Case cases[] = {
      {10, 5, 1, {0, 0, 20, 10}},  {-5, 5, 1, {5, 0, 20, 10}},   {90, 0, 1, {0, 0, 10, 10}},
      {0, -3, 1, {0, 3, 20, 10}},  {0, 45, 1, {0, 0, 20, 5}},    {-15, -8, 1, {15, 8, 20, 10}},
      {-20, 0, 0, {}},             {100, 0, 0, {}},              {0, -10, 0, {}},
      {0, 50, 0, {}},              {INT_MAX, INT_MAX, 0, {}},    {INT_MIN, 0, 0, {}},
  };
  for (const Case& c : cases) {
    Rect out{-1, -1, -1, -1};
    const int ok = ClipRectTo(src, clip, c.x, c.y, out);
    EXPECT_EQ(ok, c.ok) << c.x << "," << c.y;
    // The output is compared only after success; a rejected placement promises nothing about it.
    if (ok && c.ok) {
      EXPECT_EQ(out.left, c.want.left);
      EXPECT_EQ(out.top, c.want.top);
      EXPECT_EQ(out.right, c.want.right);
      EXPECT_EQ(out.bottom, c.want.bottom);
    }
  }
  // A source larger than the clip on every side.
  Rect out{};
  ASSERT_EQ(ClipRectTo(Rect{0, 0, 40, 40}, Rect{10, 10, 30, 30}, 0, 0, out), 1);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.top, 10);
  EXPECT_EQ(out.right, 30);
  EXPECT_EQ(out.bottom, 30);
}

// Both ends are changed in place, and here the right and bottom edges count as inside, unlike in
// the point tests. From (150, 200) to (50, 50) the line meets y = 100 after two thirds of its way,
// at x = 150 - 66.7, which gives 83.
TEST_F(Maths, ClipLineToRectCases) {
  const Rect r{0, 0, 100, 100};
  struct Case {
    int px, py, qx, qy, ok;
    int wpx, wpy, wqx, wqy;
  };
  const Case cases[] = {
      {-5, 10, -5, 90, 0, 0, 0, 0, 0},              // vertical, left of the rect
      {10, 20, 30, 40, 1, 10, 20, 30, 40},          // inside
      {50, -20, 50, 120, 1, 50, 0, 50, 100},        // vertical through
      {-20, 40, 130, 40, 1, 0, 40, 100, 40},        // horizontal through
      {-50, -50, 150, 150, 1, 0, 0, 100, 100},      // corner to corner
      {50, -50, 60, 50, 1, 55, 0, 60, 50},          // above
      {150, -100, 0, 50, 1, 50, 0, 0, 50},          // above-right, enters by the top
      {150, 200, 50, 50, 1, 83, 100, 50, 50},       // below-right, enters by the bottom
      {-50, 150, 50, 50, 1, 0, 100, 50, 50},        // below-left, enters by the left
      {200, -100, -50, 10, 0, 0, 0, 0, 0},          // passes above the top-left corner
      {-100, -10, 10, 300, 0, 0, 0, 0, 0},          // passes below the bottom-left corner
      {-32768, 5, 32767, 6, 1, 0, 5, 100, 5},       // long and nearly flat
      // Misses the bottom-left corner by less than a pixel: the rounded
      // crossing would otherwise leave the first end far left of the rect.
      {-20030, -100, 9970, 200, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t p = PackPoint(c.px, c.py), q = PackPoint(c.qx, c.qy);
    const int ok = ClipLineToRect(p, q, r);
    EXPECT_EQ(ok, c.ok) << c.px << "," << c.py << " " << c.qx << "," << c.qy;
    if (ok && c.ok) {
      EXPECT_EQ(PointX(p), c.wpx);
      EXPECT_EQ(PointY(p), c.wpy);
      EXPECT_EQ(PointX(q), c.wqx);
      EXPECT_EQ(PointY(q), c.wqy);
    }
  }
}

// Clipped ends stay inside the rectangle and on the line; a rejected line
// has no point well inside the rectangle.
TEST_F(Maths, ClipLineToRectKeepsEndsOnTheLineAndInside) {
  // The fixed seed repeats the same lines on each run, so a reported n can be found again.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> coord(-300, 400);
  for (int n = 0; n < 4000; ++n) {
    const int l = coord(rng) / 4, t = coord(rng) / 4;
    // Masking with 127 gives 0 to 127 for negative numbers too, so each side is 20 to 147 long and
    // an interior remains after the two-pixel margin used below.
    const Rect r{l, t, l + 20 + (coord(rng) & 127), t + 20 + (coord(rng) & 127)};
    const int px = coord(rng), py = coord(rng), qx = coord(rng), qy = coord(rng);
    uint32_t p = PackPoint(px, py), q = PackPoint(qx, qy);
    const double len = std::hypot(qx - px, qy - py);
    if (ClipLineToRect(p, q, r)) {
      for (uint32_t e : {p, q}) {
        ASSERT_TRUE(PointX(e) >= r.left && PointX(e) <= r.right && PointY(e) >= r.top &&
                    PointY(e) <= r.bottom)
            << n << " " << px << "," << py << " " << qx << "," << qy << " rect " << r.left << ","
            << r.top << "," << r.right << "," << r.bottom << " -> " << PointX(e) << "," << PointY(e);
        if (len > 0) {
          // The cross product divided by the length is the distance of the clipped end from the
          // original line. It needs the unclipped coordinates, as p and q have been overwritten,
          // and 1.5 pixels leave room for rounding.
          const double off = std::fabs((qx - px) * (PointY(e) - py) - (qy - py) * (PointX(e) - px)) / len;
          ASSERT_LE(off, 1.5) << n;
        }
      }
    } else {
      // Samples the rejected segment at 401 points. The margin tolerates lines that merely graze
      // an edge or corner.
      for (int s = 0; s <= 400; ++s) {
        const double x = px + (qx - px) * s / 400.0, y = py + (qy - py) * s / 400.0;
        ASSERT_FALSE(x > r.left + 2 && x < r.right - 2 && y > r.top + 2 && y < r.bottom - 2)
            << n << " " << px << "," << py << " " << qx << "," << qy;
      }
    }
  }
}

// The callback receives only a tile index, so the tile to block is passed through this variable.
// As no uint16_t equals -1, that value blocks nothing.
int gBlockedTile = -1;
int BlockOne(uint16_t tile) { return tile == gBlockedTile ? 1 : 0; }

// The map is 10 tiles wide and 8 high with 16-pixel tiles, so a tile index is row * 10 + column.
// The base SetUp has to come first, because it resets the map.
class TileLine : public Maths {
 protected:
  void SetUp() override {
    Maths::SetUp();
    ASSERT_EQ(MapCreateBlank(10, 8), 1);
  }
  static uint32_t Centre(int col, int row) { return PackPoint(col * 16 + 8, row * 16 + 8); }
};

TEST_F(TileLine, TracesTheBresenhamTiles) {
  uint16_t list[kMaxTileLineTiles];
  int count = 0;
  // Pixel (20, 20) lies in column 1, row 1, tile 11, and (100, 52) in column 6, row 3, tile 36.
  // The return value is the last tile of the line, even when the list is too short or null.
  EXPECT_EQ(TraceTileLine(PackPoint(20, 20), PackPoint(100, 52), list, kMaxTileLineTiles, count), 36);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{11, 12, 23, 24, 35, 36}));
  EXPECT_EQ(TraceTileLine(PackPoint(20, 20), PackPoint(31, 31), list, kMaxTileLineTiles, count), 11);
  EXPECT_EQ(count, 1);

  // A short list keeps its first tiles; the line's last tile still comes back.
  EXPECT_EQ(TraceTileLine(PackPoint(20, 20), PackPoint(100, 52), list, 3, count), 36);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{11, 12, 23}));
  EXPECT_EQ(TraceTileLine(PackPoint(20, 20), PackPoint(100, 52), nullptr, 10, count), 36);
  EXPECT_EQ(count, 0);

  // The longest line fits the largest list.
  TraceTileLine(PackPoint(-32768, -32768), PackPoint(32767, 32767), list, kMaxTileLineTiles, count);
  EXPECT_EQ(count, kMaxTileLineTiles);
}

TEST_F(TileLine, TilesOffTheMapAreZero) {
  uint16_t list[16];
  int count = 0;
  // Columns must round down, not toward zero: -40 is in column -3, so three tiles come before the
  // map's edge. Their 0 is also the index of the real top-left tile, so a list alone cannot tell
  // the two apart.
  TraceTileLine(PackPoint(-40, 20), PackPoint(40, 20), list, 16, count);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{0, 0, 0, 10, 11, 12}));
  TraceTileLine(Centre(8, 6), Centre(8, 9), list, 16, count);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{68, 78, 0, 0}));
}

TEST_F(TileLine, RandomLinesAreUnbrokenFromEndToEnd) {
  std::mt19937 rng(99);
  uint16_t list[kMaxTileLineTiles];
  for (int n = 0; n < 500; ++n) {
    const uint32_t a = PackPoint(rng() % 160, rng() % 128), b = PackPoint(rng() % 160, rng() % 128);
    int count = 0;
    const uint16_t last = TraceTileLine(a, b, list, kMaxTileLineTiles, count);
    const int dcol = (PointX(b) >> 4) - (PointX(a) >> 4), drow = (PointY(b) >> 4) - (PointY(a) >> 4);
    // A diagonal step moves column and row together, so the longer of the two spans sets the
    // count.
    ASSERT_EQ(count, std::max(std::abs(dcol), std::abs(drow)) + 1);
    ASSERT_EQ(list[0], PosToTileIndex(a));
    ASSERT_EQ(last, PosToTileIndex(b));
    ASSERT_EQ(list[count - 1], last);
    for (int i = 1; i < count; ++i) {
      // Columns and rows are compared apart because neighbouring indices need not be neighbouring
      // tiles: 19 and 20 lie at opposite sides of the map.
      ASSERT_LE(std::abs(list[i] % 10 - list[i - 1] % 10), 1);
      ASSERT_LE(std::abs(list[i] / 10 - list[i - 1] / 10), 1);
    }
  }
}

TEST_F(TileLine, ClearUnlessATileOnTheLineIsBlocked) {
  const uint32_t a = PackPoint(20, 20), b = PackPoint(100, 52);  // tiles 11 12 23 24 35 36
  EXPECT_EQ(TileLineClear(a, b), 1);  // no test chosen yet
  CurrentTileBlocked = BlockOne;
  struct Case {
    int blocked, clear;
  };
  // Both end tiles count as part of the line. Tile 13 is beside it and blocks nothing. Each case
  // is asked from both ends, as the answer must not depend on the direction of the trace.
  const Case cases[] = {{-1, 1}, {11, 0}, {24, 0}, {36, 0}, {13, 1}, {0, 1}};
  for (const Case& c : cases) {
    gBlockedTile = c.blocked;
    EXPECT_EQ(TileLineClear(a, b), c.clear) << c.blocked;
    EXPECT_EQ(TileLineClear(b, a), c.clear) << c.blocked;
  }
}

// The expected depths fit 1000 * (elev / 16 + 1) with integer division toward zero, so 15 and -8
// both give 1000, and INT_MAX is held at INT_MAX. The way back is fractional, so a round trip is
// exact only for multiples of 16.
TEST_F(Maths, ElevationAndDepth) {
  struct Case {
    int elev, depth;
  };
  const Case cases[] = {{-8, 1000}, {16, 2000}, {0, 1000}, {15, 1000}, {-16, 0}, {33, 3000}, {INT_MAX, INT_MAX}};
  for (const Case& c : cases) EXPECT_EQ(ElevToDepth(c.elev), c.depth) << c.elev;
  EXPECT_DOUBLE_EQ(DepthToElev(2000), 16.0);
  EXPECT_DOUBLE_EQ(DepthToElev(1000), 0.0);
  EXPECT_DOUBLE_EQ(DepthToElev(500), -8.0);
  EXPECT_DOUBLE_EQ(DepthToElev(ElevToDepth(32)), 32.0);
}

// A name needs the underscore after its third number to be accepted. Digit runs too long for an
// int stop at INT_MAX.
TEST_F(Maths, ParseIdName) {
  struct Case {
    const char* name;
    int ok, category, subtype, variant;
  };
  const Case cases[] = {
      {"01_002_03", 0, 0, 0, 0},      {"01_002_03_", 1, 1, 2, 3},  {"45_117_02_tank", 1, 45, 117, 2},
      {"0100203_xy", 0, 0, 0, 0},     {"", 0, 0, 0, 0},            {nullptr, 0, 0, 0, 0},
      {"12_99999999999999999999", 1, 12, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    // Starting from 7 proves that a refused name sets all three outputs to zero instead of leaving
    // them alone.
    int cat = 7, sub = 7, var = 7;
    EXPECT_EQ(ParseIdName(c.name, cat, sub, var), c.ok) << (c.name ? c.name : "null");
    EXPECT_EQ(cat, c.category);
    EXPECT_EQ(sub, c.subtype);
    EXPECT_EQ(var, c.variant);
  }
  // A short name with no terminator beyond its own bytes is not overread.
  std::vector<char> shortName = {'0', '1', '_', '2', '\0'};
  int cat = 0, sub = 0, var = 0;
  EXPECT_EQ(ParseIdName(shortName.data(), cat, sub, var), 0);
}

// Underscores become spaces, and a letter is raised at the start or after a space or full stop.
// Other letters are left as they are, so ALREADY is not lowered, and the a in 1a stays small
// because a digit precedes it.
TEST_F(Maths, CapitalizeWords) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"big_red.car", "Big Red.Car"}, {"a__b", "A  B"},         {"", ""},
      {"hello world", "Hello World"}, {"x.y z_1a", "X.Y Z 1a"}, {"ALREADY up", "ALREADY Up"},
  };
  for (const Case& c : cases) {
    // The text is changed in place, so the literal is copied into writable storage first.
    std::string s = c.in;
    CapitalizeWords(s.data());
    EXPECT_EQ(s, c.out);
  }
  CapitalizeWords(nullptr);
}

}  // namespace
