/*
 * Turns 8-bit pictures into run-length images and draws these, along with simple shapes, into the
 * locked drawing surface. An image is a width, a height, one offset a row, then groups of skip,
 * count and, except in mask images, count pixels. A blit cuts its window with ClampWindow, then
 * walks the groups or draws from a plan, a decoded form built beforehand for wide moves. The
 * walkers do no bounds checks on the image, so it must be well formed, which RleValidate tests.
 * Blits draw nothing without a held lock; the shapes that write pixels directly take it through
 * EnsureLock.
 */
#include "shell/display.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

// Reads byte by byte, so the address needs no alignment and the value is little-endian on any
// processor: bytes 34 12 (hex) give 0x1234.
inline uint32_t Rd16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t Rd32(const uint8_t* p) { return Rd16(p) | Rd16(p + 2) << 16; }

template <typename T>
inline T Max3(T a, T b, T c) {
  T m = a > b ? a : b;
  return m > c ? m : c;
}
template <typename T>
inline T Min3(T a, T b, T c) {
  T m = a < b ? a : b;
  return m < c ? m : c;
}

// ---------------------------------------------------------------------------
// Blitting.

// The part of an image a blit draws, after keeping to the image and the
// locked surface; (ox, oy) is where image pixel (0, 0) lands.
struct BlitWindow {
  // cl to cr are image columns and r0 to r1 image rows, both ends exclusive. Image column c of row
  // r lands at surface column ox + c, row oy + r.
  int32_t ox, oy, cl, cr, r0, r1;
};

// (x, y) is where image pixel (clipLeft, firstRow) lands, not pixel (0, 0). The window is the
// overlap of the requested part, the image and the surface. With x = -10, clipLeft = 0 and an
// image 100 wide, ox is -10 and cl becomes 10, so drawing starts at surface column 0. *w is
// written only when true is returned.
bool ClampWindow(int32_t width, int32_t height, int32_t x, int32_t y, int32_t clipLeft, int32_t firstRow,
                 int32_t clipRight, int32_t endRow, BlitWindow* w) {
  if (!SurfaceLocked || !LockedBits) return false;
  // The sums are made in 64 bits so that extreme positions cannot overflow. Once the window is
  // known not to be empty, ox lies between -width and LockedWidth, so the casts back to 32 bits
  // lose nothing.
  int64_t ox = int64_t{x} - clipLeft;
  int64_t oy = int64_t{y} - firstRow;
  int64_t cl = Max3<int64_t>(clipLeft, 0, -ox);
  int64_t cr = Min3<int64_t>(clipRight, width, LockedWidth - ox);
  int64_t r0 = Max3<int64_t>(firstRow, 0, -oy);
  int64_t r1 = Min3<int64_t>(endRow, height, LockedHeight - oy);
  if (cl >= cr || r0 >= r1) return false;
  *w = BlitWindow{static_cast<int32_t>(ox), static_cast<int32_t>(oy), static_cast<int32_t>(cl),
                  static_cast<int32_t>(cr), static_cast<int32_t>(r0), static_cast<int32_t>(r1)};
  return true;
}

bool ClampBlit(const uint8_t* image, int32_t x, int32_t y, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
               int32_t endRow, BlitWindow* w) {
  // A null image is refused before its header is read.
  return image && ClampWindow(static_cast<int32_t>(Rd16(image)), static_cast<int32_t>(Rd16(image + 2)), x, y,
                              clipLeft, firstRow, clipRight, endRow, w);
}

// Copies a run. Runs are mostly short: inline 16-byte moves (the last one
// overlapping) beat a call to memcpy for all but long runs.
inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint8_t v[16];
  std::memcpy(v, s, 16);
  std::memcpy(d, v, 16);
}

inline void CopyRun(uint8_t* d, const uint8_t* s, int32_t n) {
  // The lengths are split so that no move reads or writes outside the n bytes. For n = 40 the loop
  // moves bytes 0 to 31, and the last move covers 24 to 39, rewriting eight bytes with the same
  // values.
  if (n >= 16) {
    if (n > 512) {
      std::memcpy(d, s, static_cast<size_t>(n));
      return;
    }
    const uint8_t* lastS = s + n - 16;
    uint8_t* lastD = d + n - 16;
    // The strict test keeps a pair of moves within the run and leaves the tail to the overlapping
    // move below. At n = 16, lastS equals s and just that one move is made.
    while (s + 16 < lastS) {
      Copy16(d, s);
      Copy16(d + 16, s + 16);
      d += 32;
      s += 32;
    }
    if (s < lastS) Copy16(d, s);
    Copy16(lastD, lastS);
  } else if (n >= 8) {
    // Two overlapping moves cover 8 to 15 bytes: for n = 10 they are bytes 0 to 7 and 2 to 9. The
    // 4-byte case below works the same way.
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else {
    for (int32_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// d[i] = table[s[i]]; s may be d. (Table lookups run at the load ports'
// limit already; batching them gains nothing.)
inline void MapRun(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* table) {
  for (int32_t i = 0; i < n; ++i) d[i] = table[s[i]];
}

// Walks the rows of the window. op(dest, source pixels, n) gets each visible
// part of a run; for mask runs the source pointer is meaningless.
template <bool kLarge, bool kPixels, typename Op>
inline void WalkRows(const uint8_t* image, const BlitWindow& w, Op op) {
  // The row pointer leaves out ox, which may be negative; it is added together with a column, so
  // the addresses handed to op lie on the surface.
  uint8_t* row = LockedBits + static_cast<ptrdiff_t>(w.oy + w.r0) * LockedPitch;
  const int32_t ox = w.ox;
  const int32_t cl = w.cl;
  const int32_t cr = w.cr;
  if (cl == 0) {
    // Nothing cut on the left (the usual case): every run starts where it
    // is.
    for (int32_t r = w.r0; r < w.r1; ++r, row += LockedPitch) {
      // Row offsets count from the start of the image, so rows may be entered at any r0 without
      // walking the ones above.
      const uint8_t* p = image + (kLarge ? Rd32(image + 4 + 4 * static_cast<size_t>(r))
                                         : Rd16(image + 4 + 2 * static_cast<size_t>(r)));
      uint8_t* d = row + ox;
      int32_t col = 0;
      // A row has no end mark. The walk stops when col reaches cr, which is at most the image
      // width, so a row's groups must add up to at least the width or the walk would run into the
      // bytes after it.
      for (;;) {
        col += p[0];
        int32_t n = p[1];
        p += 2;
        if (col >= cr) break;
        int32_t end = col + n;
        op(d + col, p, (end < cr ? end : cr) - col);
        // Pixel bytes follow a group only in pixel images. Stepping over n bytes in a mask image
        // would lose the place in the row.
        if (kPixels) p += n;
        col = end;
        if (col >= cr) break;
      }
    }
    return;
  }
  for (int32_t r = w.r0; r < w.r1; ++r, row += LockedPitch) {
    const uint8_t* p = image + (kLarge ? Rd32(image + 4 + 4 * static_cast<size_t>(r))
                                       : Rd16(image + 4 + 2 * static_cast<size_t>(r)));
    int32_t col = 0;
    for (;;) {
      col += p[0];
      int32_t n = p[1];
      p += 2;
      if (col >= cr) break;
      int32_t end = col + n;
      // A group wholly left of the window is still stepped over to keep col and p in step. With cl
      // = 5, cr = 20 and a group of skip 3, count 10, the run is columns 3 to 12; op gets columns
      // 5 to 12, with the source moved on by 2.
      if (end > cl) {
        int32_t s = col > cl ? col : cl;
        int32_t e = end < cr ? end : cr;
        op(row + (ox + s), p + (s - col), e - s);
      }
      if (kPixels) p += n;
      col = end;
      if (col >= cr) break;
    }
  }
}

// Returns 1 when (x, y) is an opaque pixel, 0 when it is transparent or outside. The image must
// hold pixel runs, since each step passes over the count bytes. After a group of skip 3, count 4,
// x = 2 gives 0 and x = 3 to 6 give 1, while x = 7 needs the next group.
template <bool kLarge>
int HitTest(int32_t x, int32_t y, const uint8_t* image) {
  if (!image) return 0;
  // The bounds test also ends the walk below: x is less than the width, and a well-formed row
  // reaches the width.
  if (x < 0 || y < 0 || x >= static_cast<int32_t>(Rd16(image)) || y >= static_cast<int32_t>(Rd16(image + 2))) return 0;
  const uint8_t* p = image + (kLarge ? Rd32(image + 4 + 4 * static_cast<size_t>(y))
                                     : Rd16(image + 4 + 2 * static_cast<size_t>(y)));
  int32_t col = 0;
  for (;;) {
    col += p[0];
    if (x < col) return 0;
    int32_t n = p[1];
    col += n;
    if (x < col) return 1;
    p += 2 + n;
  }
}

// ---------------------------------------------------------------------------
// Encoding.

int32_t Encode(const uint8_t* bits, Bitmap* bitmap, int32_t width, int32_t height, const uint8_t* remap,
               bool large) {
  if (!bitmap) return 0;
  // Cleared first so that a failed encode leaves null. A block held there before is not freed, so
  // the caller must have released it.
  bitmap->data = nullptr;
  if (!bits || width <= 0 || width > 0xFFFF || height == 0 || height < -0xFFFF || height > 0xFFFF) return 0;
  const int32_t rows = height < 0 ? -height : height;
  // Source rows are padded to four bytes: a width of 5 has a stride of 8.
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t limit = large ? kRleLargeMaxBytes : kRleSmallMaxBytes;
  const size_t offsetBytes = large ? 4 : 2;
  // A positive height means the rows are stored bottom first, a negative one top first. Either way
  // rowAt(0) is the top row of the picture.
  auto rowAt = [&](int32_t y) { return bits + stride * static_cast<size_t>(height > 0 ? rows - 1 - y : y); };
  // The top left pixel names the transparent value. It is compared before remapping, so two source
  // values that remap to the same colour stay apart.
  const uint8_t transparent = rowAt(0)[0];

  // Rows start after the four header bytes and the offset table. For 10 rows that is byte 24 with
  // 16-bit offsets and byte 44 with 32-bit ones.
  size_t tableEnd = 4 + offsetBytes * static_cast<size_t>(rows);
  if (tableEnd > limit) return 0;
  std::vector<uint8_t> out(tableEnd);
  out[0] = static_cast<uint8_t>(width);
  out[1] = static_cast<uint8_t>(width >> 8);
  out[2] = static_cast<uint8_t>(rows);
  out[3] = static_cast<uint8_t>(rows >> 8);
  for (int32_t y = 0; y < rows; ++y) {
    size_t offset = out.size();
    // A 16-bit slot cannot hold a larger offset, and cutting it short would send readers to the
    // wrong row.
    if (!large && offset > 0xFFFF) return 0;
    // The slot is found anew for each row because the push_back calls below may move the vector's
    // storage.
    uint8_t* slot = &out[4 + offsetBytes * static_cast<size_t>(y)];
    for (size_t b = 0; b < offsetBytes; ++b) slot[b] = static_cast<uint8_t>(offset >> (8 * b));
    const uint8_t* row = rowAt(y);
    int32_t x = 0;
    // Skip and count are one byte each, so longer stretches are split: 300 opaque pixels become
    // (0, 255) and (0, 45), and a gap of 300 becomes (255, 0) followed by (45, count). The groups
    // of a row add up to exactly the width, even where the row is wholly transparent.
    while (x < width) {
      int32_t skip = 0;
      while (x < width && skip < 255 && row[x] == transparent) ++skip, ++x;
      int32_t start = x;
      int32_t count = 0;
      while (x < width && count < 255 && row[x] != transparent) ++count, ++x;
      // Tested before the group is added, so the image never grows past the limit, and failing
      // here has allocated nothing for the caller.
      if (out.size() + 2 + static_cast<size_t>(count) > limit) return 0;
      out.push_back(static_cast<uint8_t>(skip));
      out.push_back(static_cast<uint8_t>(count));
      for (int32_t i = 0; i < count; ++i) out.push_back(remap ? remap[row[start + i]] : row[start + i]);
    }
  }
  // The size is known only now, so the finished image is copied into a block of exactly that size.
  // The block then belongs to the bitmap, and FreeBitmap releases it through its flags.
  void* block = TrackedAlloc(out.size());
  if (!block) return 0;
  std::memcpy(block, out.data(), out.size());
  bitmap->data = block;
  return static_cast<int32_t>(out.size());
}

// ---------------------------------------------------------------------------
// Primitives.

// Locks DrawSurface unless a lock is held; false when drawing is impossible.
bool EnsureLock() {
  // A lock taken here stays held when the shape is finished, so the next shape finds SurfaceLocked
  // set and draws under the same lock.
  if (SurfaceLocked) return LockedBits != nullptr;
  return LockSurface(DrawSurface) != 0;
}

// The area primitives may write: ClipRect within the locked surface.
struct Area {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// Call only with the surface locked, since the locked size is read. The result may be empty or
// inverted when ClipRect lies off the surface, so callers test it.
Area DrawArea() {
  return Area{ClipRect.left > 0 ? ClipRect.left : 0, ClipRect.top > 0 ? ClipRect.top : 0,
              ClipRect.right < LockedWidth ? ClipRect.right : LockedWidth,
              ClipRect.bottom < LockedHeight ? ClipRect.bottom : LockedHeight};
}

// Does no bounds check; the caller must have clipped x and y. The row product is made in ptrdiff_t
// so that it does not overflow 32 bits where pointers are wider.
inline uint8_t* PixelAt(int32_t x, int32_t y) { return LockedBits + static_cast<ptrdiff_t>(y) * LockedPitch + x; }

inline void Plot(int32_t x, int32_t y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < LockedWidth && y < LockedHeight) *PixelAt(x, y) = colour;
}

// Replaces every pixel of the clipped rectangle by its table entry. The table must have 256
// entries, as it is indexed with whatever the surface holds.
void RectThrough(const Rect& rect, const uint8_t* table) {
  if (!EnsureLock()) return;
  const Area a = DrawArea();
  Rect r;
  if (!IntersectRect(rect, Rect{a.left, a.top, a.right, a.bottom}, &r)) return;
  for (int32_t y = r.top; y < r.bottom; ++y) MapRun(PixelAt(r.left, y), PixelAt(r.left, y), r.right - r.left, table);
}

// Calls put for the points of a ring sector, both angles and both radii included. Angles run 4096
// to the full turn. Neighbouring angles can round to the same pixel, so put may run more than once
// on it.
template <typename Put>
void ArcPoints(int32_t cx, int32_t cy, int32_t angleFrom, int32_t angleTo, int32_t radiusFrom, int32_t radiusTo,
               Put put) {
  if (radiusTo == 0) return;
  if (!EnsureLock()) return;
  // The step shrinks as the outer radius grows so that the rim has no holes: radius 100 gives 3
  // units, about 1365 steps round a rim some 628 pixels long. Past 300 the division gives 0, which
  // would never advance, hence the floor of 1.
  int32_t step = 300 / radiusTo;
  if (step < 1) step = 1;
  // The counter is 64 bits wide so that adding the step near the largest 32-bit angle cannot wrap
  // and loop for ever.
  for (int64_t a = angleFrom; a <= angleTo; a += step) {
    double c = Cos4096(static_cast<int32_t>(a));
    double s = Sin4096(static_cast<int32_t>(a));
    for (int64_t r = radiusFrom; r <= radiusTo; ++r) {
      double fx = c * static_cast<double>(r) + cx + 0.5;
      double fy = s * static_cast<double>(r) + cy + 0.5;
      // Arcs are not clipped by their callers; points off the surface are
      // left out.
      if (!(fx > -1.0 && fy > -1.0 && fx < LockedWidth && fy < LockedHeight)) continue;
      // The range test above comes before the cast because converting a double that does not fit
      // an int32_t is undefined.
      int32_t x = static_cast<int32_t>(fx);
      int32_t y = static_cast<int32_t>(fy);
      if (x >= 0 && y >= 0 && x < LockedWidth && y < LockedHeight) put(PixelAt(x, y));
    }
  }
}


// ---------------------------------------------------------------------------
// Copy plans.

// Transparent gaps shorter than this between opaque pixels are blended over
// rather than skipped: a span costs more than blending a few bytes.
constexpr int32_t kPlanBlendGap = 64;
// Rows of images this narrow are blended whole: the same moves in every row
// cost less than skipping their transparent ends.
constexpr int32_t kPlanWholeRowWidth = 256;

}  // namespace

// The record, its row index, spans and pixels share one block, so FreeRlePlan releases them
// together. The image is only pointed to and must outlive the plan. For a walk plan, rowSpans,
// spans and pixels stay null and the image itself is drawn.
struct RlePlan {
  struct Span {
    // Sixteen bits are enough, as an image's width is itself a 16-bit field.
    uint16_t start, end;  // columns, end exclusive
    uint16_t blend;       // 1: holds key pixels, which are left as they are
    uint16_t unused;
  };
  const uint8_t* image;
  int32_t width, height;
  // A value no opaque pixel has. When all 256 values are in use there is none: the field is then 0
  // and means nothing, and no span has blend set.
  uint8_t key;
  bool wholeRows;            // every row is blended whole, spans unused
  bool walk;                 // the runs are walked as they are: nothing gained
  bool large;
  // Row r owns the spans from rowSpans[r] up to but not including rowSpans[r + 1]; the extra entry
  // closes the last row.
  const uint32_t* rowSpans;  // height + 1 indices into spans
  const Span* spans;
  const uint8_t* pixels;     // width x height, key where transparent
  struct RlePlanRemaps* remaps;  // pictures through remap tables, made on the first remapped draw
};

namespace {

// What a plan draw reads: the decoded picture with its key and spans.
struct PlanView {
  // The pointers are borrowed from a plan or from one of its remap layers, which lets the same row
  // code draw both.
  const uint8_t* pixels;
  int32_t width;
  uint8_t key;
  bool wholeRows;
  const uint32_t* rowSpans;
  const RlePlan::Span* spans;
};

// Enough for the four armies' tables in turn; a fifth replaces the one
// least recently drawn.
constexpr int kRemapLayers = 4;

}  // namespace

// Made by the first remapped draw and kept until the plan is freed. The row index and spans depend
// only on which pixels are opaque, so the layers share them, while each layer has its own picture
// and key.
struct RlePlanRemaps {
  // The picture through one remap table. The table's bytes are kept: a
  // table is matched by address and content, so one filled anew is never
  // missed.
  struct Layer {
    const uint8_t* table;  // null: unused
    uint8_t bytes[256];
    // The clock's value when this layer was last drawn; LayerFor compares these to choose which
    // one to replace.
    uint32_t lastUse;
    uint8_t key;
    bool walk;             // every value is opaque somewhere: no key, runs walked
    // A separate block of width x height bytes. It stays with the layer when another table takes
    // the layer over, since the size is the same for the whole plan.
    uint8_t* pixels;
  };
  uint32_t clock;
  bool used[256];            // values of the image's opaque pixels
  const uint32_t* rowSpans;  // opaque spans joined across short gaps
  const RlePlan::Span* spans;
  Layer layers[kRemapLayers];
};

// The cover words follow the record in the same block. The image is borrowed and must outlive the
// plan, because processors without the table lookups walk it instead.
struct RleShadePlan {
  const uint8_t* image;
  int32_t width, height;
  int32_t words;         // 64-column words a row
  const uint64_t* cover;  // words x height: bit c of word j is column 64j + c
};

namespace {

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint8_t Bytes8 __attribute__((vector_size(8)));

// d[0..n) = s[0..n) in Vec-sized moves, the last one overlapping.
template <typename Vec>
[[gnu::always_inline]] inline void PlanCopy(uint8_t* d, const uint8_t* s, int32_t n) {
  constexpr int32_t V = sizeof(Vec);
  if (n >= V) {
    // The loops use a strict test so that one to V bytes always remain for the last move. For n =
    // 100 and 32-byte moves they copy at 0, 32 and 64, and the last move goes to 68.
    int32_t i = 0;
    for (; i + 4 * V < n; i += 4 * V) {
      Vec a, b, c, e;
      std::memcpy(&a, s + i, V);
      std::memcpy(&b, s + i + V, V);
      std::memcpy(&c, s + i + 2 * V, V);
      std::memcpy(&e, s + i + 3 * V, V);
      std::memcpy(d + i, &a, V);
      std::memcpy(d + i + V, &b, V);
      std::memcpy(d + i + 2 * V, &c, V);
      std::memcpy(d + i + 3 * V, &e, V);
    }
    for (; i + V < n; i += V) {
      Vec v;
      std::memcpy(&v, s + i, V);
      std::memcpy(d + i, &v, V);
    }
    Vec v;
    std::memcpy(&v, s + n - V, V);
    std::memcpy(d + n - V, &v, V);
  } else {
    CopyRun(d, s, n);
  }
}

// Pixels of s other than key go to d. The blend keeps what d holds under a
// key pixel, so an overlapping last move does no harm.
template <typename Vec>
[[gnu::always_inline]] inline void BlendMoves(uint8_t* d, const uint8_t* s, int32_t n, uint8_t key) {
  // Needs n of at least V: the last move starts at n - V, which would otherwise lie before the
  // run.
  constexpr int32_t V = sizeof(Vec);
  const Vec k = Vec{} + key;
  auto one = [&](int32_t i) {
    Vec v, under;
    std::memcpy(&v, s + i, V);
    std::memcpy(&under, d + i, V);
    // The comparison gives 0xFF in each byte that equals the key and 0 elsewhere, so the next line
    // takes those bytes from the destination and the others from the picture, without a branch.
    Vec clear = reinterpret_cast<Vec>(v == k);
    Vec out = (v & ~clear) | (under & clear);
    std::memcpy(d + i, &out, V);
  };
  int32_t i = 0;
  for (; i + V < n; i += V) one(i);
  one(n - V);
}

// Picks the widest move that fits the run, as BlendMoves must not get less than one move's width.
// With 32-byte vectors a run of 20 uses 16-byte moves at 0 and 4; a run of 7 goes pixel by pixel.
template <typename Vec>
[[gnu::always_inline]] inline void PlanBlend(uint8_t* d, const uint8_t* s, int32_t n, uint8_t key) {
  if (n >= static_cast<int32_t>(sizeof(Vec))) BlendMoves<Vec>(d, s, n, key);
  else if (sizeof(Vec) > 16 && n >= 16) BlendMoves<Bytes16>(d, s, n, key);
  else if (n >= 8) BlendMoves<Bytes8>(d, s, n, key);
  else
    for (int32_t i = 0; i < n; ++i)
      if (s[i] != key) d[i] = s[i];
}

template <typename Vec>
[[gnu::always_inline]] inline void PlanRows(const PlanView& plan, const BlitWindow& w) {
  // Both pointers stand at image column 0 of their row, so the same column index serves source and
  // destination. Where ox is negative, that column may lie left of the surface row, and cl keeps
  // the writes inside.
  uint8_t* row = LockedBits + static_cast<ptrdiff_t>(w.oy + w.r0) * LockedPitch + w.ox;
  const uint8_t* src = plan.pixels + static_cast<size_t>(w.r0) * static_cast<size_t>(plan.width);
  const int32_t cl = w.cl;
  const int32_t cr = w.cr;
  const uint8_t key = plan.key;
  const int32_t width = plan.width;
  if (plan.wholeRows) {
    // The same moves in every row: a row without opaque pixels holds only
    // the key and changes nothing.
    for (int32_t r = w.r0; r < w.r1; ++r, row += LockedPitch, src += width) PlanBlend<Vec>(row + cl, src + cl, cr - cl, key);
    return;
  }
  const ptrdiff_t pitch = LockedPitch;
  const RlePlan::Span* const spans = plan.spans;
  const uint32_t* const rowSpans = plan.rowSpans;
  for (int32_t r = w.r0; r < w.r1; ++r, row += pitch, src += width) {
    const RlePlan::Span* span = spans + rowSpans[r];
    const RlePlan::Span* last = spans + rowSpans[r + 1];
    for (; span < last; ++span) {
      // Spans cover the whole image, so each is cut to the window here. A span from 10 to 90 in a
      // window of columns 50 to 200 draws 50 to 89; one ending before the window gives a >= b and
      // is passed over.
      int32_t a = span->start > cl ? span->start : cl;
      int32_t b = span->end < cr ? span->end : cr;
      if (a >= b) continue;
      // A span without blend holds opaque pixels alone and can be copied without reading the
      // destination.
      if (span->blend) PlanBlend<Vec>(row + a, src + a, b - a, key);
      else PlanCopy<Vec>(row + a, src + a, b - a);
    }
  }
}

void PlanRowsNarrow(const PlanView& plan, const BlitWindow& w) { PlanRows<Bytes16>(plan, w); }

#if defined(__x86_64__) || defined(__i386__)
// May be called only when WideMoves is true, since the AVX2 instructions fault on other
// processors. PlanRows is forced inline so that it is compiled for this function's instruction
// set.
__attribute__((target("avx2"))) void PlanRowsWide(const PlanView& plan, const BlitWindow& w) {
  PlanRows<Bytes32>(plan, w);
}
bool WideMoves() {
  // The processor is asked once; later calls read the stored answer.
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#else
void PlanRowsWide(const PlanView& plan, const BlitWindow& w) { PlanRows<Bytes16>(plan, w); }
bool WideMoves() { return false; }
#endif

// Shadows: each covered pixel goes through the shade table in place. One
// pixel at a time the loads of pixel and table entry bound the draw; where
// the processor has byte permutes over two registers, the whole table sits
// in four registers and 64 pixels go through it at once.
#if defined(__x86_64__)
#define SKYVANE_LOOKUPS __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// The 256-byte table in four parts: t0 holds entries 0 to 63, t1 64 to 127, t2 128 to 191 and t3
// 192 to 255.
struct Table64 {
  __m512i t0, t1, t2, t3;
};

SKYVANE_LOOKUPS inline void LookupsInPlace(uint8_t* d, int32_t n, const Table64& t) {
  for (; n > 0; n -= 64, d += 64) {
    // One mask bit a pixel: for n = 10 the mask is 0x3FF. A full 64 is handled apart because
    // shifting a 64-bit value by 64 is undefined.
    const __mmask64 m = n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    const __m512i index = _mm512_maskz_loadu_epi8(m, d);
    // Each permute looks up the low seven bits of a pixel in 128 entries, and bit 7 then picks the
    // half. Pixel 200 has low bits 72, which is entry 200 in the t2 and t3 pair; its bit 7 is set,
    // so the high result is taken.
    const __m512i low = _mm512_permutex2var_epi8(t.t0, index, t.t1);
    const __m512i high = _mm512_permutex2var_epi8(t.t2, index, t.t3);
    // The masked store leaves the bytes beyond the run as they are, so neighbouring pixels are not
    // shaded.
    _mm512_mask_storeu_epi8(d, m, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
  }
}

// The same walk as WalkRows over a mask image with 16-bit offsets: no pixel bytes follow a group,
// so p moves by 2 alone. Call only when TableLookups is true.
SKYVANE_LOOKUPS void ShadeRowsLookups(const uint8_t* image, const BlitWindow& w, const uint8_t* table) {
  const Table64 t{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
                  _mm512_loadu_si512(table + 192)};
  uint8_t* row = LockedBits + static_cast<ptrdiff_t>(w.oy + w.r0) * LockedPitch + w.ox;
  const int32_t cl = w.cl;
  const int32_t cr = w.cr;
  for (int32_t r = w.r0; r < w.r1; ++r, row += LockedPitch) {
    const uint8_t* p = image + Rd16(image + 4 + 2 * static_cast<size_t>(r));
    int32_t col = 0;
    for (;;) {
      col += p[0];
      const int32_t end = col + p[1];
      p += 2;
      if (col >= cr) break;
      const int32_t a = col > cl ? col : cl;
      const int32_t b = end < cr ? end : cr;
      if (a < b) LookupsInPlace(row + a, b - a, t);
      col = end;
      if (col >= cr) break;
    }
  }
}

// A shadow from its coverage bits: one masked move of 64 pixels through the
// table for each word of a row with any bit set within the window.
SKYVANE_LOOKUPS void ShadePlanLookups(const RleShadePlan& plan, const BlitWindow& w, const uint8_t* table) {
  const Table64 t{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
                  _mm512_loadu_si512(table + 192)};
  // Addresses are reckoned as integers: a word's first column may lie left
  // of the surface, though no pixel there is touched.
  uintptr_t row = reinterpret_cast<uintptr_t>(LockedBits) +
                  static_cast<uintptr_t>(static_cast<ptrdiff_t>(w.oy + w.r0) * LockedPitch + w.ox);
  // The words that meet the window, j1 exclusive. For cl = 70 and cr = 130 they are words 1 and 2.
  const int32_t j0 = w.cl / 64;
  const int32_t j1 = (w.cr + 63) / 64;
  const uint64_t* cover = plan.cover + static_cast<size_t>(w.r0) * static_cast<size_t>(plan.words);
  for (int32_t r = w.r0; r < w.r1; ++r, row += static_cast<uintptr_t>(static_cast<ptrdiff_t>(LockedPitch)),
               cover += plan.words) {
    for (int32_t j = j0; j < j1; ++j) {
      uint64_t m = cover[j];
      const int32_t from = w.cl - 64 * j;
      const int32_t to = w.cr - 64 * j;
      // Columns outside the window are cleared from the first and last words. With cl = 70 and cr
      // = 130, word 1 loses its low 6 bits and word 2 keeps its low 2. The loop bounds keep from
      // below 64 and to above 0, so both shifts are in range.
      if (from > 0) m &= ~uint64_t{0} << from;
      if (to < 64) m &= (uint64_t{1} << to) - 1;
      if (!m) continue;
      auto* d = reinterpret_cast<uint8_t*>(row + static_cast<uintptr_t>(64 * j));
      // Bytes whose mask bit is clear are neither read nor written and cannot fault, which is why
      // d may start before the surface or reach past its end.
      const __m512i index = _mm512_maskz_loadu_epi8(m, d);
      const __m512i low = _mm512_permutex2var_epi8(t.t0, index, t.t1);
      const __m512i high = _mm512_permutex2var_epi8(t.t2, index, t.t3);
      _mm512_mask_storeu_epi8(d, m, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
    }
  }
}

bool TableLookups() {
  // All three sets are needed: the base set, the byte masks and the two-register byte permute.
  static const bool lookups = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi");
  return lookups;
}
#undef SKYVANE_LOOKUPS
#else
// These empty forms are not reached: both callers ask TableLookups first, which is false here.
void ShadeRowsLookups(const uint8_t*, const BlitWindow&, const uint8_t*) {}
void ShadePlanLookups(const RleShadePlan&, const BlitWindow&, const uint8_t*) {}
bool TableLookups() { return false; }
#endif

}  // namespace

// ---------------------------------------------------------------------------

bool RleValidate(const uint8_t* image, size_t size, RleLayout layout) {
  // Checks what the walkers take for granted: the header and offset table fit, and each row's
  // groups stay inside size until they reach the width. Call it on image bytes from outside before
  // any blit, hit test or plan, with the layout they will be read as.
  if (!image || size < 4) return false;
  const uint32_t width = Rd16(image);
  const uint32_t height = Rd16(image + 2);
  const size_t offsetBytes = layout == RleLayout::PixelRuns32 ? 4 : 2;
  const bool pixels = layout != RleLayout::MaskRuns;
  if (4 + offsetBytes * height > size) return false;
  if (width == 0) return true;  // no row is ever read
  for (uint32_t r = 0; r < height; ++r) {
    size_t pos = offsetBytes == 4 ? Rd32(image + 4 + 4 * size_t{r}) : Rd16(image + 4 + 2 * size_t{r});
    uint32_t col = 0;
    while (col < width) {
      // The first test keeps size - pos from wrapping below zero when an offset points past the
      // end. Each accepted group moves pos by at least 2, so even groups of skip 0 and count 0
      // cannot loop for ever.
      if (pos > size || size - pos < 2) return false;
      uint32_t n = image[pos + 1];
      size_t groupBytes = 2 + (pixels ? n : 0);
      if (size - pos < groupBytes) return false;
      // The last group may run past the width and still pass, so readers must cut runs at the
      // width themselves.
      col += image[pos] + n;
      pos += groupBytes;
    }
  }
  return true;
}

int32_t RleWidth(const uint8_t* image) { return image ? static_cast<int32_t>(Rd16(image)) : 0; }
int32_t RleHeight(const uint8_t* image) { return image ? static_cast<int32_t>(Rd16(image + 2)) : 0; }

// Writes 16-bit row offsets, so the result suits RleBlit, RleBlitRemap and RleHitTest but not
// their large counterparts. Returns the byte size, 0 on failure.
int32_t EncodeRle(const uint8_t* bits, Bitmap* bitmap, int32_t width, int32_t height, const uint8_t* remap) {
  return Encode(bits, bitmap, width, height, remap, false);
}

int32_t EncodeRleLarge(const uint8_t* bits, Bitmap* bitmap, int32_t width, int32_t height, const uint8_t* remap) {
  return Encode(bits, bitmap, width, height, remap, true);
}

// Makes either a run-length image or a surface, as the flags ask, and returns the size of what was
// made, 0 on failure. The flags are updated to tell what data points to, and FreeBitmap relies on
// them. The sizes and hot spot are filled in even when a later step fails, but data is then null.
int32_t MakeBitmap(const BitmapInfo* header, const uint8_t* bits, Bitmap* bitmap, const uint8_t* remap) {
  if (!header || !bits || !bitmap) return 0;
  bitmap->width = header->biWidth;
  bitmap->height = header->biHeight;
  // The hot spot travels in the header's two resolution fields.
  bitmap->hotX = header->biXPelsPerMeter;
  bitmap->hotY = header->biYPelsPerMeter;
  bitmap->data = nullptr;
  // Checked before any allocation. The height is widened before abs because the most negative
  // 32-bit value has no positive counterpart.
  if (header->biBitCount != 8 || header->biWidth <= 0 || header->biHeight == 0 ||
      header->biWidth > plat::kMaxSurfaceSide || std::abs(static_cast<int64_t>(header->biHeight)) > plat::kMaxSurfaceSide)
    return 0;
  const int32_t width = header->biWidth;
  const int32_t height = header->biHeight;
  const int32_t rows = height < 0 ? -height : height;

  uint8_t built[256];
  if (!remap) {
    // With the army colours kept, indices 0 to 9 map to themselves and the search starts at 10, so
    // no other colour is matched to one of them either.
    int first = (bitmap->flags & kBitmapKeepArmyColours) ? 10 : 0;
    for (int i = 0; i < 256; ++i) {
      const RgbQuad& c = header->colours[i];
      if (i < first || !CurrentPalette) built[i] = static_cast<uint8_t>(i);
      else built[i] = NearestPaletteIndex(CurrentPalette, c.red, c.green, c.blue, first);
    }
    remap = built;
  }

  if (bitmap->flags & kBitmapMakeRle) {
    // The request flag is dropped and a flag for the actual kind is set only on success, so a
    // failed encode leaves neither.
    bitmap->flags &= ~kBitmapMakeRle;
    bitmap->colourKey = 0;
    // The size test uses the row count: a top-down bitmap has a negative
    // height but just as many pixels.
    if (int64_t{width} * rows > kRleSmallMaxPixels) {
      int32_t size = EncodeRleLarge(bits, bitmap, width, height, remap);
      if (size) bitmap->flags |= kBitmapRleLarge;
      return size;
    }
    int32_t size = EncodeRle(bits, bitmap, width, height, remap);
    // The large kind was dealt with above, so this image has 16-bit offsets whichever of the two
    // flags it gets.
    if (size) bitmap->flags |= (bitmap->flags & kBitmapKeepArmyColours) ? kBitmapRleArmy : kBitmapRleSmall;
    return size;
  }

  // At one byte a pixel the surface needs at least width x rows bytes; when video memory has less
  // left, system memory is asked for straight away.
  if (!(bitmap->flags & kBitmapSystemMemory) && plat::FreeVideoMemory() < int64_t{width} * rows)
    bitmap->flags |= kBitmapSystemMemory;
  plat::Surface* surface = nullptr;
  int32_t hr = plat::CreateSurface(width, rows, (bitmap->flags & kBitmapSystemMemory) != 0, &surface);
  // Creation may still fail in video memory, so it is tried once more in system memory. The flag
  // is set to match where the surface really is.
  if (hr != plat::kDisplayOk && !(bitmap->flags & kBitmapSystemMemory)) {
    bitmap->flags |= kBitmapSystemMemory;
    hr = plat::CreateSurface(width, rows, true, &surface);
  }
  if (hr != plat::kDisplayOk) return 0;
  plat::RestoreSurface(surface);
  uint8_t* dest = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(surface, &dest, &pitch) != plat::kDisplayOk) {
    plat::ReleaseSurface(surface);
    return 0;
  }
  int32_t key = 0;
  // The height is passed with its sign, as the bits may be stored bottom first. The key comes back
  // for the colour key set below.
  int32_t copied = CopyBitmapBits(dest, pitch, bits, width, height, remap, &key);
  plat::Unlock(surface);
  // From creation to here the surface belongs to this function alone, so each failure has to
  // release it before returning.
  if (copied == 0) {
    plat::ReleaseSurface(surface);
    return 0;
  }
  bitmap->data = surface;
  bitmap->colourKey = key;
  if (!(bitmap->flags & kBitmapNoColourKey)) plat::SetSurfaceKey(surface, key);
  return copied;
}

void FreeBitmap(Bitmap* bitmap) {
  if (!bitmap || !bitmap->data) return;
  // Run-length images are tracked memory and anything else is a surface, so the flags must not
  // change between MakeBitmap and this call. Clearing data makes a second call do nothing.
  if (bitmap->flags & (kBitmapRleLarge | kBitmapRleSmall | kBitmapRleArmy | kBitmapMakeRle))
    TrackedFree(bitmap->data);
  else ReleaseOffscreenSurface(static_cast<plat::Surface*>(bitmap->data));
  bitmap->data = nullptr;
}

// For pixel runs with 16-bit row offsets. Image pixel (clipLeft, firstRow) lands at (x, y). To
// draw columns 20 to 49 at surface column 100, pass x = 100, clipLeft = 20 and clipRight = 50.
void RleBlit(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
             int32_t endRow) {
  BlitWindow w;
  if (!ClampBlit(image, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  WalkRows<false, true>(image, w, [](uint8_t* d, const uint8_t* s, int32_t n) { CopyRun(d, s, n); });
}

void RleBlitLarge(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow) {
  BlitWindow w;
  if (!ClampBlit(image, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  WalkRows<true, true>(image, w, [](uint8_t* d, const uint8_t* s, int32_t n) { CopyRun(d, s, n); });
}

// Each opaque pixel is replaced by its remap entry on the way to the surface; what lies under it
// is not read.
void RleBlitRemap(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow, const uint8_t* remap) {
  BlitWindow w;
  if (!remap || !ClampBlit(image, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  WalkRows<false, true>(image, w,
                        [remap](uint8_t* d, const uint8_t* s, int32_t n) { MapRun(d, s, n, remap); });
}

// Darkens what the surface already holds under a mask image's runs, using CurrentShadeTable as it
// stands at the call. A pixel image would be misread here, since the walk expects no bytes between
// groups.
void RleBlitShade(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow) {
  BlitWindow w;
  const uint8_t* table = CurrentShadeTable;
  if (!table || !ClampBlit(image, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  if (TableLookups()) {
    ShadeRowsLookups(image, w, table);
    return;
  }
  WalkRows<false, false>(image, w,
                         [table](uint8_t* d, const uint8_t*, int32_t n) { MapRun(d, d, n, table); });
}

// Fills the runs of a mask image with one colour, whatever lies under them.
void RleBlitSolid(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow, uint8_t colour) {
  BlitWindow w;
  if (!ClampBlit(image, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  WalkRows<false, false>(image, w,
                         [colour](uint8_t* d, const uint8_t*, int32_t n) { std::memset(d, colour, size_t(n)); });
}

namespace {

// An image's runs laid out in whole rows.
struct DecodedRuns {
  std::vector<uint8_t> pixels;  // opaque pixels' values, 0 elsewhere
  std::vector<uint8_t> opaque;  // 1 where a pixel is opaque
  uint32_t used[256] = {};      // opaque pixels of each value
  size_t runs = 0;              // runs, a long run cut into groups counted once
};

void DecodeRuns(const uint8_t* image, bool large, int32_t width, int32_t height, DecodedRuns* d) {
  // The image has to be well formed: the rows are read to the full width without a check on the
  // block's end.
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  d->pixels.assign(area, 0);
  d->opaque.assign(area, 0);
  for (int32_t r = 0; r < height && width > 0; ++r) {
    const uint8_t* p = image + (large ? Rd32(image + 4 + 4 * static_cast<size_t>(r))
                                      : Rd16(image + 4 + 2 * static_cast<size_t>(r)));
    uint8_t* out = &d->pixels[static_cast<size_t>(r) * static_cast<size_t>(width)];
    uint8_t* mark = &d->opaque[static_cast<size_t>(r) * static_cast<size_t>(width)];
    int32_t col = 0;
    int32_t runEnd = -1;
    while (col < width) {
      col += p[0];
      const int32_t n = p[1];
      p += 2;
      if (n > 0 && col < width) {
        // A run of 300 is stored as (0, 255) and (0, 45). The second group starts at column 255,
        // where the first ended, so it is not counted again. Groups with count 0 are pure skips
        // and are left out.
        if (col != runEnd) ++d->runs;  // not the continuation of a long run
        runEnd = col + n;
      }
      // A last group may reach past the width; the excess is not stored, or it would spill into
      // the next row.
      for (int32_t i = 0; i < n && col + i < width; ++i) {
        out[col + i] = p[i];
        mark[col + i] = 1;
        ++d->used[p[i]];
      }
      p += n;
      col += n;
    }
  }
}

// Spans: runs of opaque pixels, joined across short gaps when join (a key
// colour exists to mark the gap).
void BuildSpans(const std::vector<uint8_t>& opaque, int32_t width, int32_t height, bool join,
                std::vector<uint32_t>* rowSpans, std::vector<RlePlan::Span>* spans) {
  rowSpans->assign(static_cast<size_t>(height) + 1, 0);
  spans->clear();
  for (int32_t r = 0; r < height; ++r) {
    (*rowSpans)[static_cast<size_t>(r)] = static_cast<uint32_t>(spans->size());
    // With no width the vector is empty and must not be indexed; the loop below then does nothing.
    const uint8_t* mark = width ? &opaque[static_cast<size_t>(r) * static_cast<size_t>(width)] : nullptr;
    int32_t col = 0;
    while (col < width) {
      while (col < width && !mark[col]) ++col;
      if (col == width) break;
      int32_t end = col;
      while (end < width && mark[end]) ++end;
      // Without this test the first span of a row could be joined to the last one of the row
      // above.
      const bool rowHasSpan = (*rowSpans)[static_cast<size_t>(r)] != spans->size();
      // With a key, runs at columns 0 to 9 and 40 to 49 have a gap of 30 and become one blended
      // span from 0 to 50; a gap of 64 or more starts a new span. Without a key the gap's pixels
      // could not be told from opaque ones, so nothing is joined.
      if (rowHasSpan && join && col - spans->back().end < kPlanBlendGap) {
        spans->back().end = static_cast<uint16_t>(end);
        spans->back().blend = 1;
      } else {
        spans->push_back(RlePlan::Span{static_cast<uint16_t>(col), static_cast<uint16_t>(end), 0, 0});
      }
      col = end;
    }
  }
  (*rowSpans)[static_cast<size_t>(height)] = static_cast<uint32_t>(spans->size());
}

void DrawPlanView(const PlanView& view, const BlitWindow& w) {
  // Both ways draw the same pixels. The window must come from ClampWindow, since no lock or edge
  // is tested further down.
  if (WideMoves()) PlanRowsWide(view, w);
  else PlanRowsNarrow(view, w);
}

// One block holding the record, its spans' row index and the spans, with
// extra bytes after them (their start through tail); null when memory runs
// out.
template <typename Record>
Record* PackSpans(const std::vector<uint32_t>& rowSpans, const std::vector<RlePlan::Span>& spans, size_t extra,
                  uint8_t** tail) {
  // The parts lie in order of falling alignment, record, 32-bit indices, 16-bit spans, then bytes,
  // so no padding is needed between them. One TrackedFree of the record releases everything.
  const size_t rowBytes = rowSpans.size() * sizeof(uint32_t);
  const size_t spanBytes = spans.size() * sizeof(RlePlan::Span);
  auto* block = static_cast<uint8_t*>(TrackedAlloc(sizeof(Record) + rowBytes + spanBytes + extra));
  if (!block) return nullptr;
  // The empty braces zero the record, which leaves a new remap record's layers unused and their
  // pictures null.
  auto* record = new (block) Record{};
  uint8_t* at = block + sizeof(Record);
  std::memcpy(at, rowSpans.data(), rowBytes);
  record->rowSpans = reinterpret_cast<const uint32_t*>(at);
  at += rowBytes;
  if (spanBytes) std::memcpy(at, spans.data(), spanBytes);
  record->spans = reinterpret_cast<const RlePlan::Span*>(at);
  if (tail) *tail = at + spanBytes;
  return record;
}

// The remap part of a plan: the image's values and its joined spans.
RlePlanRemaps* MakeRemaps(const RlePlan& plan) {
  // Decodes the image again because the plan may be a walk plan without any spans. Gaps are always
  // joined here: a layer drawn through these spans has a key, and one without a key is walked
  // instead.
  DecodedRuns d;
  DecodeRuns(plan.image, plan.large, plan.width, plan.height, &d);
  std::vector<uint32_t> rowSpans;
  std::vector<RlePlan::Span> spans;
  BuildSpans(d.opaque, plan.width, plan.height, true, &rowSpans, &spans);
  auto* remaps = PackSpans<RlePlanRemaps>(rowSpans, spans, 0, nullptr);
  if (!remaps) return nullptr;
  for (int v = 0; v < 256; ++v) remaps->used[v] = d.used[v] != 0;
  return remaps;
}

// Fills a layer's picture: the key, and the opaque pixels through table.
void FillLayer(const RlePlan& plan, const uint8_t* table, uint8_t key, uint8_t* out) {
  const int32_t width = plan.width;
  // Filling with the key first means that skipped columns need no writing afterwards.
  std::memset(out, key, static_cast<size_t>(width) * static_cast<size_t>(plan.height));
  for (int32_t r = 0; r < plan.height; ++r, out += width) {
    const uint8_t* p = plan.image + (plan.large ? Rd32(plan.image + 4 + 4 * static_cast<size_t>(r))
                                                : Rd16(plan.image + 4 + 2 * static_cast<size_t>(r)));
    int32_t col = 0;
    while (col < width) {
      col += p[0];
      const int32_t n = p[1];
      p += 2;
      for (int32_t i = 0; i < n && col + i < width; ++i) out[col + i] = table[p[i]];
      p += n;
      col += n;
    }
  }
}

// The layer of the plan for table, made (or remade in the place of the
// least recently drawn) when missing; null when memory runs out.
const RlePlanRemaps::Layer* LayerFor(RlePlan* plan, const uint8_t* table) {
  // After a failed allocation remaps stays null, so the next remapped draw tries again.
  if (!plan->remaps) plan->remaps = MakeRemaps(*plan);
  RlePlanRemaps* remaps = plan->remaps;
  if (!remaps) return nullptr;
  const uint32_t now = ++remaps->clock;
  RlePlanRemaps::Layer* pick = nullptr;
  for (RlePlanRemaps::Layer& layer : remaps->layers) {
    if (layer.table != table) continue;
    // The address alone is not enough, since the caller may have refilled the same table; its 256
    // bytes are compared on each draw.
    if (std::memcmp(layer.bytes, table, sizeof layer.bytes) == 0) {
      layer.lastUse = now;
      return &layer;
    }
    // The outdated layer is remade in place, so the layers do not fill up with old contents of a
    // single table.
    pick = &layer;  // the same table, filled anew
  }
  if (!pick)
    for (RlePlanRemaps::Layer& layer : remaps->layers)
      if (!layer.table) {
        pick = &layer;
        break;
      }
  if (!pick) {
    pick = &remaps->layers[0];
    // Ages are unsigned differences from now, so the order holds even after the clock wraps. With
    // now = 10 and last uses 3, 9, 7 and 8 the ages are 7, 1, 3 and 2, and the first layer is
    // replaced.
    for (RlePlanRemaps::Layer& layer : remaps->layers)
      if (now - layer.lastUse > now - pick->lastUse) pick = &layer;
  }
  // The key must be free among the remapped values, not the image's own. A table that sends both 5
  // and 6 to 40 takes up just 40, so even an image using all 256 values may still leave a key.
  bool taken[256] = {};
  for (int v = 0; v < 256; ++v)
    if (remaps->used[v]) taken[table[v]] = true;
  int key = -1;
  for (int v = 0; v < 256 && key < 0; ++v)
    if (!taken[v]) key = v;
  // Marked unused before the picture is touched, so that a failed allocation cannot leave the old
  // table paired with a missing picture.
  pick->table = nullptr;
  if (key >= 0) {
    if (!pick->pixels)
      pick->pixels = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(plan->width) * static_cast<size_t>(plan->height)));
    if (!pick->pixels) return nullptr;
    FillLayer(*plan, table, static_cast<uint8_t>(key), pick->pixels);
  }
  // The table is recorded last, once the picture is complete. Without a free key no picture is
  // made, and walk tells the caller to go through the runs instead.
  pick->table = table;
  std::memcpy(pick->bytes, table, sizeof pick->bytes);
  pick->lastUse = now;
  pick->key = static_cast<uint8_t>(key < 0 ? 0 : key);
  pick->walk = key < 0;
  return pick;
}

template <bool kLarge>
void RemapWalk(const uint8_t* image, const BlitWindow& w, const uint8_t* remap) {
  WalkRows<kLarge, true>(image, w, [remap](uint8_t* d, const uint8_t* s, int32_t n) { MapRun(d, s, n, remap); });
}

}  // namespace

// The image must be well formed and large must match its offset size. Returns null for a null
// image or when memory runs out; the plan must be freed with FreeRlePlan.
RlePlan* BuildRlePlan(const uint8_t* image, bool large) {
  if (!image) return nullptr;
  const int32_t width = static_cast<int32_t>(Rd16(image));
  const int32_t height = static_cast<int32_t>(Rd16(image + 2));
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  DecodedRuns d;
  DecodeRuns(image, large, width, height, &d);
  // About one run a row (solid shapes): the walk copies each run at once
  // and a plan would only add reads.
  if (d.runs <= static_cast<size_t>(height) + static_cast<size_t>(height) / 4) {
    auto* plan = static_cast<RlePlan*>(TrackedAlloc(sizeof(RlePlan)));
    if (!plan) return nullptr;
    new (plan) RlePlan{};
    plan->image = image;
    plan->width = width;
    plan->height = height;
    plan->walk = true;
    plan->large = large;
    return plan;
  }
  // The lowest value that no opaque pixel uses becomes the key, and is then written into the
  // transparent pixels in place of the decoder's 0, which may be a real colour.
  int key = -1;
  for (int v = 0; v < 256 && key < 0; ++v)
    if (!d.used[v]) key = v;
  if (key >= 0)
    for (size_t i = 0; i < area; ++i)
      if (!d.opaque[i]) d.pixels[i] = static_cast<uint8_t>(key);

  std::vector<uint32_t> rowSpans;
  std::vector<RlePlan::Span> spans;
  BuildSpans(d.opaque, width, height, key >= 0, &rowSpans, &spans);

  uint8_t* at = nullptr;
  // The decoded pixels are the extra bytes at the block's tail, one for each image pixel.
  auto* plan = PackSpans<RlePlan>(rowSpans, spans, area, &at);
  if (!plan) return nullptr;
  if (area) std::memcpy(at, d.pixels.data(), area);
  plan->pixels = at;
  plan->image = image;
  plan->width = width;
  plan->height = height;
  plan->key = static_cast<uint8_t>(key < 0 ? 0 : key);
  // Whole-row blending needs a key to mark transparent pixels. Without one, even a narrow image
  // must go by its spans.
  plan->wholeRows = key >= 0 && width <= kPlanWholeRowWidth;
  plan->large = large;
  return plan;
}

void FreeRlePlan(RlePlan* plan) {
  if (!plan) return;
  // The layer pictures are separate blocks reached through remaps, so they are freed before it.
  if (plan->remaps) {
    for (RlePlanRemaps::Layer& layer : plan->remaps->layers) TrackedFree(layer.pixels);
    TrackedFree(plan->remaps);
  }
  TrackedFree(plan);
}

const uint8_t* RlePlanImage(const RlePlan* plan) { return plan ? plan->image : nullptr; }

void RlePlanBlit(int32_t x, int32_t y, const RlePlan* plan, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                 int32_t endRow) {
  BlitWindow w;
  if (!plan) return;
  // A walk plan has no pixels or spans, so it has to leave here before the view below is built
  // from them.
  if (plan->walk) {
    if (plan->large) RleBlitLarge(x, y, plan->image, clipLeft, firstRow, clipRight, endRow);
    else RleBlit(x, y, plan->image, clipLeft, firstRow, clipRight, endRow);
    return;
  }
  if (!ClampWindow(plan->width, plan->height, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  DrawPlanView(PlanView{plan->pixels, plan->width, plan->key, plan->wholeRows, plan->rowSpans, plan->spans}, w);
}

void RlePlanBlitRemap(int32_t x, int32_t y, RlePlan* plan, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                      int32_t endRow, const uint8_t* remap) {
  BlitWindow w;
  if (!plan || !remap) return;
  // The window is cut first so that an image wholly off the surface does not build or age a layer.
  if (!ClampWindow(plan->width, plan->height, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  const RlePlanRemaps::Layer* layer = LayerFor(plan, remap);
  // Running out of memory costs speed only: the runs are walked through the table and the same
  // pixels appear.
  if (!layer || layer->walk) {
    if (plan->large) RemapWalk<true>(plan->image, w, remap);
    else RemapWalk<false>(plan->image, w, remap);
    return;
  }
  // A layer that reaches this point has a key, so the width alone decides on whole rows. This also
  // holds for a walk plan, whose remapped pictures are drawn from layers like any other.
  DrawPlanView(PlanView{layer->pixels, plan->width, layer->key, plan->width <= kPlanWholeRowWidth,
                        plan->remaps->rowSpans, plan->remaps->spans},
               w);
}

// For mask images with 16-bit row offsets only: a pixel image's bytes would be taken for groups.
RleShadePlan* BuildRleShadePlan(const uint8_t* image) {
  if (!image) return nullptr;
  const int32_t width = static_cast<int32_t>(Rd16(image));
  const int32_t height = static_cast<int32_t>(Rd16(image + 2));
  // Rounded up to whole words: a width of 64 needs one word a row and 65 needs two.
  const int32_t words = (width + 63) / 64;
  const size_t count = static_cast<size_t>(words) * static_cast<size_t>(height);
  auto* block = static_cast<uint8_t*>(TrackedAlloc(sizeof(RleShadePlan) + count * sizeof(uint64_t)));
  if (!block) return nullptr;
  auto* cover = reinterpret_cast<uint64_t*>(block + sizeof(RleShadePlan));
  std::memset(cover, 0, count * sizeof(uint64_t));
  for (int32_t r = 0; r < height && width > 0; ++r) {
    uint64_t* bits = cover + static_cast<size_t>(r) * static_cast<size_t>(words);
    const uint8_t* p = image + Rd16(image + 4 + 2 * static_cast<size_t>(r));
    int32_t col = 0;
    while (col < width) {
      col += p[0];
      const int32_t end = col + p[1];
      p += 2;
      // Column 70 sets bit 6 of word 1. Bits past the width stay clear, even when the last group
      // runs over it.
      for (int32_t c = col; c < end && c < width; ++c) bits[c / 64] |= uint64_t{1} << (c % 64);
      col = end;
    }
  }
  auto* plan = new (block) RleShadePlan{image, width, height, words, cover};
  return plan;
}

void FreeRleShadePlan(RleShadePlan* plan) { TrackedFree(plan); }

const uint8_t* RleShadePlanImage(const RleShadePlan* plan) { return plan ? plan->image : nullptr; }

void RleShadePlanBlit(int32_t x, int32_t y, const RleShadePlan* plan, int32_t clipLeft, int32_t firstRow,
                      int32_t clipRight, int32_t endRow) {
  BlitWindow w;
  const uint8_t* table = CurrentShadeTable;
  if (!plan || !table) return;
  // Without the lookups the coverage bits are no help, so the mask image is walked; that call does
  // its own clamping.
  if (!TableLookups()) {
    RleBlitShade(x, y, plan->image, clipLeft, firstRow, clipRight, endRow);
    return;
  }
  if (!ClampWindow(plan->width, plan->height, x, y, clipLeft, firstRow, clipRight, endRow, &w)) return;
  ShadePlanLookups(*plan, w, table);
}

int RleHitTest(int32_t x, int32_t y, const uint8_t* image) { return HitTest<false>(x, y, image); }
int RleHitTestLarge(int32_t x, int32_t y, const uint8_t* image) { return HitTest<true>(x, y, image); }

void PutPixel(int32_t x, int32_t y, uint8_t colour) {
  if (!EnsureLock()) return;
  Area a = DrawArea();
  if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) *PixelAt(x, y) = colour;
}

void DrawDot(int32_t x, int32_t y, uint8_t colour) {
  if (!EnsureLock()) return;
  // The dot is drawn whole or not at all. The two right-hand tests amount to x + 1 <
  // ClipRect.right and y + 1 < ClipRect.bottom, while the left and top are measured from 0.
  if (x - 1 < 0 || y - 1 < 0 || x - 1 >= ClipRect.right - 2 || y - 1 >= ClipRect.bottom - 2) return;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) Plot(x + dx, y + dy, colour);
}

void DrawMarker(int32_t x, int32_t y, uint8_t colourA, uint8_t colourB, int32_t shape) {
  if (!EnsureLock()) return;
  if (x - 2 < 0 || y - 2 < 0 || x + 2 >= ClipRect.right || y + 2 >= ClipRect.bottom) return;
  if (shape < 0 || shape > 2) return;
  for (int32_t dy = -2; dy <= 2; ++dy) {
    for (int32_t dx = -2; dx <= 2; ++dx) {
      // The larger of the two distances gives square rings in the 5 x 5 marker: (1, 0) and (1, 1)
      // are both in ring 1, and (2, 1) is in ring 2.
      int ring = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);  // 0 centre, 1 inner, 2 outer
      // -1 leaves the surface as it is, so in each shape one of the three rings stays see-through:
      // the inner ring in shape 0, the outer in shape 1 and the centre in shape 2.
      int colour = -1;
      switch (shape) {
        case 0: colour = ring == 0 ? colourA : ring == 2 ? colourB : -1; break;
        case 1: colour = ring == 1 ? colourA : ring == 0 ? colourB : -1; break;
        default: colour = ring == 2 ? colourA : ring == 1 ? colourB : -1; break;
      }
      if (colour >= 0) Plot(x + dx, y + dy, static_cast<uint8_t>(colour));
    }
  }
}

void DrawPinMarker(int32_t x, int32_t y, uint8_t colour) {
  if (!EnsureLock()) return;
  // The whole 5 x 5 square around the point must fit, though the shape leaves column x + 2 empty.
  if (x - 2 < 0 || y - 2 < 0 || x - 2 >= ClipRect.right - 4 || y - 2 >= ClipRect.bottom - 4) return;
  for (int32_t dx = -2; dx <= 0; ++dx) {
    Plot(x + dx, y - 2, colour);
    Plot(x + dx, y - 1, colour);
  }
  Plot(x, y, colour);
  Plot(x, y + 1, colour);
  for (int32_t dx = -2; dx <= 1; ++dx) Plot(x + dx, y + 2, colour);
}

// Both ends are drawn. After clipping y1 may lie below y2, and the loop then draws nothing.
void DrawVLine(int32_t x, int32_t y1, int32_t y2, uint8_t colour) {
  if (y1 > y2) return;
  if (!EnsureLock()) return;
  Area a = DrawArea();
  if (x < a.left || x >= a.right) return;
  if (y1 < a.top) y1 = a.top;
  if (y2 > a.bottom - 1) y2 = a.bottom - 1;
  for (int32_t y = y1; y <= y2; ++y) *PixelAt(x, y) = colour;
}

void DrawHLine(int32_t y, int32_t x1, int32_t x2, uint8_t colour) {
  if (x1 > x2) return;
  if (!EnsureLock()) return;
  Area a = DrawArea();
  if (y < a.top || y >= a.bottom) return;
  if (x1 < a.left) x1 = a.left;
  if (x2 > a.right - 1) x2 = a.right - 1;
  // The test is needed because clipping can leave x1 beyond x2, and a negative length would turn
  // into a huge size for memset.
  if (x1 <= x2) std::memset(PixelAt(x1, y), colour, static_cast<size_t>(x2 - x1 + 1));
}

void DrawCross(uint32_t point, int32_t halfSize, uint8_t colour) {
  int32_t x = PointX(point);
  int32_t y = PointY(point);
  DrawVLine(x, y - halfSize, y + halfSize, colour);
  DrawHLine(y, x - halfSize, x + halfSize, colour);
}

void DrawRectFrame(const Rect& rect, uint8_t colour) {
  if (!EnsureLock()) return;
  // The frame is held to the screen and the locked surface, not to ClipRect. The right and bottom
  // edges are drawn pixels: on a 640-wide screen a right of 700 is pulled in to column 639, where
  // the edge is still drawn.
  int32_t maxX = (ScreenWidth < LockedWidth ? ScreenWidth : LockedWidth) - 1;
  int32_t maxY = (ScreenHeight < LockedHeight ? ScreenHeight : LockedHeight) - 1;
  int32_t left = rect.left < 0 ? 0 : rect.left;
  int32_t top = rect.top < 0 ? 0 : rect.top;
  int32_t right = rect.right > maxX ? maxX : rect.right;
  int32_t bottom = rect.bottom > maxY ? maxY : rect.bottom;
  if (left > right || top > bottom) return;
  std::memset(PixelAt(left, top), colour, static_cast<size_t>(right - left + 1));
  std::memset(PixelAt(left, bottom), colour, static_cast<size_t>(right - left + 1));
  for (int32_t y = top; y <= bottom; ++y) {
    *PixelAt(left, y) = colour;
    *PixelAt(right, y) = colour;
  }
}

int32_t FillRect(const Rect& rect, uint8_t colour) {
  // This goes through the platform's fill instead of writing pixels, so it must run while no lock
  // is held; with one held it returns 1 and fills nothing. A rectangle clipped to nothing counts
  // as success.
  if (SurfaceLocked) return 1;
  if (!DrawSurface) return plat::kErrInvalidParams;
  plat::SurfRect r{rect.left > ClipRect.left ? rect.left : ClipRect.left,
                   rect.top > ClipRect.top ? rect.top : ClipRect.top,
                   rect.right < ClipRect.right ? rect.right : ClipRect.right,
                   rect.bottom < ClipRect.bottom ? rect.bottom : ClipRect.bottom};
  if (r.left >= r.right || r.top >= r.bottom) return plat::kDisplayOk;
  // The primary surface is addressed from ScreenRect's corner, so the rectangle is shifted there.
  // This comes after clipping because ClipRect is in unshifted coordinates.
  if (DrawSurface == PrimarySurface) {
    r.left += ScreenRect.left;
    r.right += ScreenRect.left;
    r.top += ScreenRect.top;
    r.bottom += ScreenRect.top;
  }
  return plat::FillRect(DrawSurface, &r, colour);
}

void RemapRect(const Rect& rect) { RectThrough(rect, CurrentShadeTable); }

// Leaves CurrentShadeTable set to ShadeTable, even when nothing was drawn. A caller that had
// chosen another table has to set it again.
void ShadeRect(const Rect& rect) {
  RectThrough(rect, DoubleShadeTable);
  CurrentShadeTable = ShadeTable;
}

void DrawArc(int32_t cx, int32_t cy, int32_t angleFrom, int32_t angleTo, int32_t radiusFrom, int32_t radiusTo,
             uint8_t colour) {
  ArcPoints(cx, cy, angleFrom, angleTo, radiusFrom, radiusTo, [colour](uint8_t* p) { *p = colour; });
}

void ShadeArc(int32_t cx, int32_t cy, int32_t angleFrom, int32_t angleTo, int32_t radiusFrom, int32_t radiusTo) {
  const uint8_t* table = CurrentShadeTable;
  ArcPoints(cx, cy, angleFrom, angleTo, radiusFrom, radiusTo, [table](uint8_t* p) { *p = table[*p]; });
}

void DrawCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t colour) {
  // 4096 units are a full turn, so the first and last angle meet, and equal radii give a line one
  // pixel wide.
  DrawArc(cx, cy, 0, 4096, radius, radius, colour);
}

// Draws the part of the circle's line that lies within the other circle, as one arc centred on the
// direction to the other centre.
void DrawCircleInside(int32_t cx, int32_t cy, int32_t radius, uint8_t colour, int32_t otherX, int32_t otherY,
                      int32_t otherRadius) {
  double dx = static_cast<double>(otherX) - cx;
  double dy = static_cast<double>(otherY) - cy;
  int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
  // Too far apart to overlap: with d = 50, radius 10 and otherRadius 30, the nearest point is 40
  // away from the other centre.
  if (d - radius >= otherRadius) return;
  // Even the farthest point, radius + d from the other centre, is inside, so the whole circle is
  // drawn.
  if (otherRadius >= radius + d) {
    DrawCircle(cx, cy, radius, colour);
    return;
  }
  // Same centre and a larger circle: none of it lies inside (the angle
  // below would divide by zero).
  if (d == 0 || radius == 0) return;
  double r = radius;
  double o = otherRadius;
  double dd = static_cast<double>(d);
  // The law of cosines gives half the arc's angle. For d = 50, r = 30 and o = 40 the cosine is
  // (2500 + 900 - 1600) / 3000 = 0.6, so the arc reaches about 53 degrees to each side.
  int32_t h = AngleOfCosine((dd * dd + r * r - o * o) / (2 * dd * r));
  int32_t a = Atan2_4096(dx, dy);
  DrawArc(cx, cy, a - h, a + h, radius, radius, colour);
}

void GdiDrawLine(plat::Surface* deviceContext, uint32_t from, uint32_t to, uint32_t colour, int worldCoordinates) {
  if (!deviceContext) return;
  // World points are clipped to the map view before they are turned into screen points; a line
  // that misses the view is not drawn.
  if (worldCoordinates) {
    if (!ClipLineToRect(from, to, MapViewRect)) return;
    WorldToScreen(&from);
    WorldToScreen(&to);
  }
  const GamePalette* palette = CurrentPalette ? CurrentPalette : &InstalledPalette;
  uint8_t index = NearestPaletteIndexRGB(palette, colour, 0);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // Locks the surface it is given by itself, apart from the shared lock the other shapes use, and
  // unlocks it at the end.
  if (plat::Lock(deviceContext, &bits, &pitch) != plat::kDisplayOk) return;
  const int32_t width = plat::SurfaceWidth(deviceContext);
  const int32_t height = plat::SurfaceHeight(deviceContext);
  int32_t x = PointX(from), y = PointY(from);
  const int32_t x1 = PointX(to), y1 = PointY(to);
  // An integer line walk in which err tells when to step in x, y or both. From (0, 0) to (4, 2) it
  // plots (0, 0), (1, 1), (2, 1) and (3, 2).
  const int32_t dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
  const int32_t dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
  int32_t err = dx + dy;
  // The end point is left out, so a line from a point to itself draws nothing.
  while (x != x1 || y != y1) {
    // Tested for each pixel because the line may start or end off the surface while its middle
    // crosses it.
    if (x >= 0 && y >= 0 && x < width && y < height) bits[static_cast<ptrdiff_t>(y) * pitch + x] = index;
    int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  plat::Unlock(deviceContext);
}
