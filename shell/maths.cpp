/*
 * Works out directions, angles, distances, rectangles and tile lines, with the trigonometry read
 * from tables. InitTrigTables fills those tables, and until it has run the direction and
 * fine-angle functions read zeros. A delta becomes a direction through slope tables indexed by a
 * ratio scaled to 512, while fine angles mirror one stored quarter wave into the other quadrants.
 * Packed points are split into plain ints, worked on and packed again.
 */
#include "shell/maths.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "world/map.h"
#include "world/path.h"

namespace {

float gDX[256];
float gDY[256];
float gDYS[256];
// Slope tables over -512..512, stored with an offset of 512.
uint8_t gSlopeA[1025];
// A is indexed by dy/dx and B by dx/dy, each times 512, so the longer side divides and the index
// stays within the table.
uint8_t gSlopeB[1025];
// Sine over one quarter turn in 1024 steps; gCos is the same curve read backwards.
double gSin[1025];
double gCos[1025];
int32_t gRatio[1002];

// The direction j in 0..128 whose slope num[j] * 512 / den[j] is nearest to
// i; an error of 128 or more leaves 0.
uint8_t NearestSlope(const float* num, const float* den, int i) {
  uint8_t best = 0;
  double bestErr = 128.0;
  for (int j = 0; j <= 128; ++j) {
    if (den[j] == 0.0f) continue;
    const double err = std::fabs(static_cast<double>(num[j]) * 512.0 / den[j] - i);
    if (err < bestErr) {
      bestErr = err;
      best = static_cast<uint8_t>(j);
    }
  }
  return best;
}

double Tangent(int k) { return gSin[k] / gCos[k]; }

int RatioIndex(double r) {
  if (!(r <= 1.0)) r = 1.0;  // inf / inf
  return static_cast<int>(r * 1000.0 + 0.5);
}

int Saturate(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Bresenham walk over tiles from a's tile to b's; visit(tile) returns false
// to stop. Returns the last tile visited.
template <class Visit>
uint16_t WalkTileLine(uint32_t a, uint32_t b, Visit visit) {
  int col = PointX(a) >> 4, row = PointY(a) >> 4;
  const int colB = PointX(b) >> 4, rowB = PointY(b) >> 4;
  const int drow = rowB - row, dcol = colB - col;
  const int srow = drow < 0 ? -1 : 1, scol = dcol < 0 ? -1 : 1;
  const int ey = 2 * std::abs(drow), ex = 2 * std::abs(dcol);
  // Each tile is looked up afresh rather than stepped by +-1 and +-width, so
  // a line that leaves the map yields 0 there instead of a stray index.
  auto tileAt = [](int c, int r) { return PosToTileIndex(PackPoint(c * 16, r * 16)); };
  uint16_t tile = tileAt(col, row);
  if (!visit(tile)) return tile;
  // The longer axis moves one tile per pass and err decides when the shorter one follows. From
  // tile (0,0) to (4,2) the visits are (0,0), (1,1), (2,1), (3,2), (4,2).
  if (ey >= ex) {
    int err = ex - ey / 2;
    while (row != rowB) {
      if (err >= 0) {
        col += scol;
        err -= ey;
      }
      row += srow;
      err += ex;
      tile = tileAt(col, row);
      if (!visit(tile)) return tile;
    }
  } else {
    int err = ey - ex / 2;
    while (col != colB) {
      if (err >= 0) {
        row += srow;
        err -= ex;
      }
      col += scol;
      err += ey;
      tile = tileAt(col, row);
      if (!visit(tile)) return tile;
    }
  }
  return tile;
}

}  // namespace

void InitTrigTables() {
  for (int d = 0; d < 256; ++d) {
    // Adding 64, a quarter turn, makes direction 0 point north; the sine is negated below because
    // y grows downward.
    const double a = ((d + 64) & 255) * 6.283185307 * 0.00390625;
    gDX[d] = static_cast<float>(std::cos(a));
    gDY[d] = static_cast<float>(-std::sin(a));
    gDYS[d] = static_cast<float>(gDY[d] * kMapYSquash);
  }
  for (int i = -512; i <= 512; ++i) {
    // Slopes come from the squashed gDYS, so the direction found moves along the delta as drawn:
    // (-100, -100) gives 29, not 32.
    gSlopeA[i + 512] = NearestSlope(gDYS, gDX, i);
    gSlopeB[i + 512] = NearestSlope(gDX, gDYS, i);
  }
  for (int k = 0; k <= 1024; ++k) gSin[k] = std::sin(k * 1.57079632675 * 0.0009765625);
  for (int k = 0; k <= 1024; ++k) gCos[k] = gSin[1024 - k];
  gRatio[0] = 0;
  for (int r = 1; r <= 1000; ++r) {
    const double target = r * 0.001;
    // Tangents rise with the angle, so each search resumes from the previous answer and stops when
    // the next step is no nearer.
    int k = gRatio[r - 1];
    double err = std::fabs(Tangent(k) - target);
    while (k < 512) {
      const double next = std::fabs(Tangent(k + 1) - target);
      if (!(next < err)) break;
      err = next;
      ++k;
    }
    gRatio[r] = k;
  }
  gRatio[1001] = 512;
}

uint8_t ToDirection(int value) { return static_cast<uint8_t>(value & 255); }
float DirectionDX(int direction) { return gDX[direction & 255]; }
float DirectionDY(int direction) { return gDY[direction & 255]; }
float DirectionDYScaled(int direction) { return gDYS[direction & 255]; }

// Takes the short way round: from 250 to 5 is -245, corrected to 11. Opposite directions give 128
// or -128, depending on which comes first.
int DirectionDelta(int a, int b) {
  int d = (b & 255) - (a & 255);
  if (d > 128) d -= 256;
  if (d < -128) d += 256;
  return d;
}

// Longer side plus half the shorter one, without a square root: (3, 4) gives 7 - 1 = 6. Widening
// first lets the absolute value of INT_MIN be held.
int OctDistance(int dx, int dy) {
  const int64_t ax = std::llabs(static_cast<int64_t>(dx));
  const int64_t ay = std::llabs(static_cast<int64_t>(dy));
  return Saturate(ax + ay - (ax < ay ? ax : ay) / 2);
}

int PointDistance(uint32_t p, uint32_t q) {
  return OctDistance(PointX(q) - PointX(p), PointY(q) - PointY(p));
}

// Looks the slope up in the west half of the circle and turns the result by 128 when x points
// east. (-10, 0) has slope 0 and gives 64; (10, 0) shares that entry and gives 192. A zero delta
// gives 128.
uint8_t DirectionOfDelta(int dx, int dy) {
  const int64_t x = dx, y = dy;
  uint8_t d;
  if (std::llabs(x) > std::llabs(y)) {
    d = gSlopeA[y * 512 / x + 512];  // |y * 512 / x| < 512
  } else {
    // A slope table index of 0 cannot tell north from south, so a delta that
    // steep is taken as straight up or down.
    if (x == 0 || x * 512 / y == 0) return y >= 0 ? 128 : 0;
    d = gSlopeB[x * 512 / y + 512];  // |x * 512 / y| <= 512
  }
  if (x > 0) d = static_cast<uint8_t>(d + 128);
  return d;
}

uint8_t DirectionBetween(uint32_t p, uint32_t q) {
  return DirectionOfDelta(PointX(q) - PointX(p), PointY(q) - PointY(p));
}

void DistanceAndDirection(uint32_t p, uint32_t q, int& distance, uint8_t& direction) {
  const int dx = PointX(q) - PointX(p), dy = PointY(q) - PointY(p);
  distance = OctDistance(dx, dy);
  direction = DirectionOfDelta(dx, dy);
}

// The mask wraps any angle, negative ones too, and each quadrant mirrors or negates the stored
// quarter: 3000 reads -gSin[952].
double Sin4096(int angle) {
  const int k = angle & 4095;
  if (k <= 1024) return gSin[k];
  if (k <= 2048) return gSin[2048 - k];
  if (k <= 3072) return -gSin[k - 2048];
  return -gSin[4096 - k];
}

double Cos4096(int angle) {
  const int k = angle & 4095;
  if (k <= 1024) return gCos[k];
  if (k <= 2048) return -gCos[2048 - k];
  if (k <= 3072) return -gCos[k - 2048];
  return gCos[4096 - k];
}

// The table covers ratios up to 1, so the smaller magnitude is divided by the larger and steep
// angles are taken from 1024. (-1, 1) finds 512 and becomes 2048 - 512 = 1536. A tiny negative y
// beside a positive x returns 4096, which the masks in Sin4096 and Cos4096 turn into 0.
int Atan2_4096(double x, double y) {
  if (x == 0.0 && y == 0.0) return 0;
  if (std::isnan(x) || std::isnan(y)) return 0;
  int e;
  if (std::fabs(x) >= std::fabs(y)) {
    e = gRatio[RatioIndex(std::fabs(y / x))];
  } else {
    e = 1024 - gRatio[RatioIndex(std::fabs(x / y))];
  }
  if (x >= 0) return y >= 0 ? e : 4096 - e;
  return y >= 0 ? 2048 - e : 2048 + e;
}

// Binary search on the falling cosine table, then the nearer of the two neighbours; a negative
// value is mirrored about 1024. -0.5 finds 683 and returns 1365. Magnitudes above 1 end at 0 or
// 2048.
int AngleOfCosine(double value) {
  const double v = std::fabs(value);
  int lo = 0, hi = 1024;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (v > gCos[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const int k = v - gCos[hi] <= gCos[lo] - v ? hi : lo;
  return value < 0 ? 2048 - k : k;
}

uint8_t Log2OfPower(int value) {
  for (int k = 1; k <= 15; ++k) {
    if (value == (1 << k)) return static_cast<uint8_t>(k);
  }
  return 0;
}

int Sign(int value) { return value < 0 ? -1 : 1; }

int Clamp(int a, int low, int high) {
  if (a < low) return low;
  if (a > high) return high;
  return a;
}

// Coordinates keep just their low 16 bits. Masking x matters: the sign bits of a negative x would
// otherwise overwrite y.
uint32_t PackPoint(int x, int y) {
  return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF);
}

int PointsEqual(uint32_t p, uint32_t q) {
  return PointX(p) == PointX(q) && PointY(p) == PointY(q) ? 1 : 0;
}

int PointsDiffer(uint32_t p, uint32_t q) { return PointsEqual(p, q) ? 0 : 1; }

Rect& MakeRect(Rect& out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  out = Rect{left, top, right, bottom};
  return out;
}

int XYInRect(int x, int y, const Rect& rect) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom ? 1 : 0;
}

int PointInRect(const Rect& rect, uint32_t p) { return XYInRect(PointX(p), PointY(p), rect); }

int IntersectRect(const Rect& a, const Rect& b, Rect* out) {
  out->left = a.left > b.left ? a.left : b.left;
  out->top = a.top > b.top ? a.top : b.top;
  out->right = a.right < b.right ? a.right : b.right;
  out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return out->left < out->right && out->top < out->bottom ? 1 : 0;
}

// A source 0..10 placed at x = -3 under a clip of 0..5 spans -3..7, so left is 3 and right is 5 +
// 10 - 7 = 8. A return of 0 can leave result partly written.
int ClipRectTo(const Rect& source, const Rect& clip, int x, int y, Rect& result) {
  // 64-bit so that no placement can overflow.
  const int64_t sl = int64_t{x} + source.left, sr = int64_t{x} + source.right;
  const int64_t st = int64_t{y} + source.top, sb = int64_t{y} + source.bottom;
  if (sl < clip.left && clip.left >= sr) return 0;
  result.left = sl < clip.left ? static_cast<int32_t>(clip.left - sl) : 0;
  if (clip.right >= sr) {
    result.right = source.right;
  } else if (sl >= clip.right) {
    return 0;
  } else {
    result.right = static_cast<int32_t>(clip.right + source.right - sr);
  }
  if (st >= clip.top) {
    result.top = 0;
  } else if (clip.top >= sb) {
    return 0;
  } else {
    result.top = static_cast<int32_t>(clip.top - st);
  }
  if (clip.bottom >= sb) {
    result.bottom = source.bottom;
  } else if (st >= clip.bottom) {
    return 0;
  } else {
    result.bottom = static_cast<int32_t>(clip.bottom + source.bottom - sb);
  }
  return 1;
}

namespace {

// Bits: 1 above, 2 below, 4 right, 8 left, so a corner region adds two. Points on the right or
// bottom edge are inside here, unlike in XYInRect.
int OutCode(int x, int y, const Rect& r) {
  int code = 0;
  if (y < r.top) {
    code = 1;
  } else if (y > r.bottom) {
    code = 2;
  }
  if (x > r.right) {
    code |= 4;
  } else if (x < r.left) {
    code |= 8;
  }
  return code;
}

}  // namespace

int ClipLineToRect(uint32_t& p, uint32_t& q, const Rect& rect) {
  int px = PointX(p), py = PointY(p), qx = PointX(q), qy = PointY(q);
  const int codeP = OutCode(px, py, rect), codeQ = OutCode(qx, qy, rect);
  if (codeP & codeQ) return 0;
  if (codeP == 0 && codeQ == 0) return 1;
  // The ends share a column and are not both beyond one side, so the column lies within the
  // rectangle and clamping y is enough.
  if (px == qx) {
    p = PackPoint(px, Clamp(py, rect.top, rect.bottom));
    q = PackPoint(qx, Clamp(qy, rect.top, rect.bottom));
    return 1;
  }
  if (py == qy) {
    p = PackPoint(Clamp(px, rect.left, rect.right), py);
    q = PackPoint(Clamp(qx, rect.left, rect.right), qy);
    return 1;
  }
  // Neither difference is 0 here, so the crossings never divide by zero.
  const double dx = qx - px, dy = qy - py;
  // Crossings are computed in double and compared before narrowing, so far
  // edges cannot overflow.
  auto move = [&](int& x0, int& y0, int code) {
    // For (0,0)-(20,10) and a left edge of 5, crossX gives 2.5, cut to 2, so the end moves to (5,
    // 2).
    auto crossY = [&](int64_t edgeY) { return std::trunc((edgeY - y0) * dx / dy + x0); };
    auto crossX = [&](int64_t edgeX) { return std::trunc((edgeX - x0) * dy / dx + y0); };
    const int edgeX = (code & 4) ? rect.right : rect.left;
    switch (code) {
      case 1:
      case 2: {
        const int edgeY = code == 1 ? rect.top : rect.bottom;
        const double x = crossY(edgeY);
        if (x < rect.left || x > rect.right) return false;
        x0 = static_cast<int>(x);
        y0 = edgeY;
        return true;
      }
      case 4:
      case 8: {
        const double y = crossX(edgeX);
        if (y < rect.top || y > rect.bottom) return false;
        x0 = edgeX;
        y0 = static_cast<int>(y);
        return true;
      }
      case 5:
      case 9: {
        const double y = crossX(edgeX);
        if (y > rect.bottom) return false;
        if (y >= rect.top) {
          x0 = edgeX;
          y0 = static_cast<int>(y);
        } else {
          // The side crossing was rounded; a line that misses the corner
          // would otherwise end outside the rectangle.
          const double x = crossY(rect.top);
          if (x < rect.left || x > rect.right) return false;
          x0 = static_cast<int>(x);
          y0 = rect.top;
        }
        return true;
      }
      default: {  // 6 or 10
        const double y = crossX(edgeX);
        if (y < rect.top) return false;
        if (y <= rect.bottom) {
          x0 = edgeX;
          y0 = static_cast<int>(y);
        } else {
          const double x = crossY(rect.bottom);
          if (x < rect.left || x > rect.right) return false;
          x0 = static_cast<int>(x);
          y0 = rect.bottom;
        }
        return true;
      }
    }
  };
  // Each end moves along the original dx and dy. p is stored before q is tried, so on 0 it may
  // already be changed.
  if (codeP != 0) {
    if (!move(px, py, codeP)) return 0;
    p = PackPoint(px, py);
  }
  if (codeQ != 0) {
    if (!move(qx, qy, codeQ)) return 0;
    q = PackPoint(qx, qy);
  }
  return 1;
}

uint16_t TraceTileLine(uint32_t a, uint32_t b, uint16_t* list, int capacity, int& count) {
  count = 0;
  if (list == nullptr) capacity = 0;
  return WalkTileLine(a, b, [&](uint16_t tile) {
    if (count < capacity) list[count++] = tile;
    return true;
  });
}

// Both end tiles are tested too, and the walk ends at the first blocked one. With no test
// installed every line is clear.
int TileLineClear(uint32_t a, uint32_t b) {
  int (*blocked)(uint16_t) = CurrentTileBlocked;
  if (blocked == nullptr) return 1;
  bool clear = true;
  WalkTileLine(a, b, [&](uint16_t tile) {
    if (blocked(tile)) clear = false;
    return clear;
  });
  return clear ? 1 : 0;
}

// Works in whole steps of 16: 0 to 15 give 1000, 16 gives 2000. DepthToElev cannot restore the
// dropped remainder, so 24 comes back as 16.
int ElevToDepth(int elevation) { return Saturate(int64_t{elevation / 16} * 1000 + 1000); }

double DepthToElev(int depth) { return (int64_t{depth} - 1000) * 0.001 * 16; }

namespace {

// atoi that stops at the first non-digit and saturates instead of
// overflowing.
int ParseInt(const char* s) {
  const long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

int ParseIdName(const char* name, int& category, int& subtype, int& variant) {
  category = subtype = variant = 0;
  if (name == nullptr) return 0;
  // Proves that indices 2, 3 and 7 exist before they are read. "02_015_07a" gives 2, 15 and 7.
  for (int i = 0; i < 10; ++i) {
    if (name[i] == '\0') return 0;
  }
  if (name[2] != '_') return 0;
  category = ParseInt(name);
  subtype = ParseInt(name + 3);
  variant = ParseInt(name + 7);
  return 1;
}

void CapitalizeWords(char* text) {
  if (text == nullptr) return;
  for (int i = 0; text[i] != '\0'; ++i) {
    // Done before the word test, which then sees earlier underscores as blanks: "red_fox.two"
    // becomes "Red Fox.Two".
    if (text[i] == '_') text[i] = ' ';
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '.';
    if (wordStart && text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}
