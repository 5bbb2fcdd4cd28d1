#include "shell/disp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

DisplayGrid MapDisplayGrid;
int MapRedrawAll = 0;

namespace {

// ---------------------------------------------------------------------------
// Rectangles

bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// ---------------------------------------------------------------------------
// Grid links

int LinksPerAxis(int size) {
  // The cells of a placement run from left >> 8 to right >> 8 with right
  // exclusive, so a size of 256 k + 1 can touch k + 2 cells.
  if (size < 1) size = 1;
  return ((size - 1) >> kDispCellShift) + 2;
}

bool IsLinked(const DisplayElement* e) {
  for (int i = 0; i < e->linkCount; ++i)
    if (e->links[i].cell >= 0) return true;
  return false;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What a cell's table lacks: its elements' rectangles changed, or its list
// did.
constexpr uint8_t kStaleRects = 1, kStaleList = 2;

void MarkStale(const DisplayGrid* grid, int32_t cell, uint8_t what) {
  if (grid && grid->stale && cell >= 0 && cell < grid->width * grid->height) grid->stale[cell] |= what;
}

void TakeOutOfObjectList(DispGridLink* link, DisplayGrid* grid) {
  if (link->objectPrev) {
    link->objectPrev->objectNext = link->objectNext;
  } else if (grid && grid->objectCells && link->cell < grid->width * grid->height &&
             grid->objectCells[link->cell] == link) {
    grid->objectCells[link->cell] = link->objectNext;
  }
  if (link->objectNext) link->objectNext->objectPrev = link->objectPrev;
  link->objectPrev = link->objectNext = nullptr;
  link->inObjectList = false;
}

void TakeOut(DispGridLink* link, DisplayGrid* grid) {
  if (link->cell < 0) return;
  MarkStale(grid, link->cell, kStaleList);
  if (link->inObjectList) TakeOutOfObjectList(link, grid);
  if (link->prev) {
    link->prev->next = link->next;
  } else if (grid && grid->cells && link->cell < grid->width * grid->height && grid->cells[link->cell] == link) {
    grid->cells[link->cell] = link->next;
  }
  if (link->next) link->next->prev = link->prev;
  link->prev = link->next = nullptr;
  link->cell = -1;
}

void PushInto(DispGridLink* link, int32_t cell, DisplayGrid* grid) {
  MarkStale(grid, cell, kStaleList);
  link->cell = cell;
  link->prev = nullptr;
  link->next = grid->cells[cell];
  if (link->next) link->next->prev = link;
  grid->cells[cell] = link;
  const Item* owner = link->element ? link->element->owner : nullptr;
  link->inObjectList = false;
  if (owner && owner->Type == kItemTypeObject && grid->objectCells) {
    link->inObjectList = true;
    link->objectPrev = nullptr;
    link->objectNext = grid->objectCells[cell];
    if (link->objectNext) link->objectNext->objectPrev = link;
    grid->objectCells[cell] = link;
  }
}

void TakeOutAll(DisplayElement* e, DisplayGrid* grid) {
  for (int i = 0; i < e->linkCount; ++i) TakeOut(&e->links[i], grid);
}

struct CellRange {
  int c0, c1, r0, r1;
};

// The cells of a rectangle; false when it lies wholly outside the grid.
bool CellsOf(const Rect& r, const DisplayGrid* grid, CellRange* out) {
  if (!grid || !grid->cells || grid->width <= 0 || grid->height <= 0) return false;
  if (r.bottom < 0 || (r.top >> kDispCellShift) > grid->height - 1 || r.right < 0 ||
      (r.left >> kDispCellShift) > grid->width - 1)
    return false;
  out->c0 = std::max(0, r.left >> kDispCellShift);
  out->r0 = std::max(0, r.top >> kDispCellShift);
  out->c1 = std::min(r.right >> kDispCellShift, grid->width - 1);
  out->r1 = std::min(r.bottom >> kDispCellShift, grid->height - 1);
  return true;
}

// Whether either rectangle changed.
inline __attribute__((always_inline)) bool ComputeRects(DisplayElement* e, int lift) {
  // Worked out whole before it is stored: reading back the edges just
  // stored one by one would stall.
  Rect image{0, 0, 0, 0};
  if (e->image) {
    const int x = PointX(e->position), y = PointY(e->position);
    image.left = x - e->image->hotX;
    image.top = y - e->image->hotY - lift;
    image.right = image.left + (e->image->size.right - e->image->size.left);
    image.bottom = image.top + (e->image->size.bottom - e->image->size.top);
  }
  bool changed = !SameRect(image, e->imageRect);
  e->imageRect = image;
  const Rect rect = e->extent ? e->extent(nullptr, e) : image;
  changed |= !SameRect(rect, e->rect);
  e->rect = rect;
  return changed;
}

// The cells the element is linked in no longer have its rectangles.
void MarkRectsStale(const DisplayElement* e, const DisplayGrid* grid) {
  // The links in use come first (linking fills them in order).
  for (int i = 0; i < e->linkCount && e->links[i].cell >= 0; ++i) MarkStale(grid, e->links[i].cell, kStaleRects);
}

// ---------------------------------------------------------------------------
// Cell tables

// Room for at least `needed` entries, keeping the first `kept`; false when
// memory ran out.
bool GrowTable(DispCellTable* t, int32_t needed, int32_t kept) {
  const int32_t capacity = std::max({16, needed, t->capacity * 2});
  const size_t n = static_cast<size_t>(capacity);
  auto* block = static_cast<uint8_t*>(TrackedAlloc(n * (2 * sizeof(Rect) + sizeof(DisplayElement*))));
  if (!block) return false;
  auto* rects = reinterpret_cast<Rect*>(block);
  auto* imageRects = rects + n;
  auto* elements = reinterpret_cast<DisplayElement**>(imageRects + n);
  if (kept > 0) {
    std::memcpy(rects, t->rects, sizeof(Rect) * static_cast<size_t>(kept));
    std::memcpy(imageRects, t->imageRects, sizeof(Rect) * static_cast<size_t>(kept));
    std::memcpy(elements, t->elements, sizeof(DisplayElement*) * static_cast<size_t>(kept));
  }
  TrackedFree(t->rects);
  t->rects = rects;
  t->imageRects = imageRects;
  t->elements = elements;
  t->capacity = capacity;
  return true;
}

// A debug build stops where an element's rectangles changed without its
// cells being marked: the draw would have read stale copies.
void CheckCopies([[maybe_unused]] const DispCellTable* t) {
#ifndef NDEBUG
  for (int32_t i = 0; i < t->count; ++i) {
    const DisplayElement* e = t->elements[i];
    if (e && (!SameRect(e->rect, t->rects[i]) || !SameRect(e->imageRect, t->imageRects[i]))) {
      std::fprintf(stderr, "display element's rectangle changed without its cells marked\n");
      std::abort();
    }
  }
#endif
}

// Which of the four rectangles from r meet rect, as bits in their order.
#if defined(__SSE2__)
unsigned MeetFour(const Rect* r, const Rect& rect) {
  const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
  const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 1));
  const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2));
  const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 3));
  // The four rectangles turned into their four edges.
  const __m128i lt01 = _mm_unpacklo_epi32(r0, r1), lt23 = _mm_unpacklo_epi32(r2, r3);
  const __m128i rb01 = _mm_unpackhi_epi32(r0, r1), rb23 = _mm_unpackhi_epi32(r2, r3);
  const __m128i left = _mm_unpacklo_epi64(lt01, lt23), top = _mm_unpackhi_epi64(lt01, lt23);
  const __m128i right = _mm_unpacklo_epi64(rb01, rb23), bottom = _mm_unpackhi_epi64(rb01, rb23);
  const __m128i meet = _mm_and_si128(
      _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(rect.right), left), _mm_cmpgt_epi32(right, _mm_set1_epi32(rect.left))),
      _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(rect.bottom), top), _mm_cmpgt_epi32(bottom, _mm_set1_epi32(rect.top))));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(meet)));
}
#else
unsigned MeetFour(const Rect* r, const Rect& rect) {
  unsigned bits = 0;
  for (int i = 0; i < 4; ++i)
    if (Overlap(r[i], rect)) bits |= 1u << i;
  return bits;
}
#endif

}  // namespace

const DispCellTable* DispCurrentTable(const DisplayGrid* grid, int32_t cell) {
  if (!grid->tables || cell < 0 || cell >= grid->width * grid->height || grid->stale[cell] ||
      grid->tables[cell].capacity < 0)
    return nullptr;
  CheckCopies(&grid->tables[cell]);
  return &grid->tables[cell];
}

const DispCellTable* DispCellTableOf(DisplayGrid* grid, int32_t cell) {
  if (!grid->tables || cell < 0 || cell >= grid->width * grid->height) return nullptr;
  DispCellTable* t = &grid->tables[cell];
  if (t->capacity < 0) return nullptr;
  if (!grid->stale[cell]) {
    CheckCopies(t);
    return t;
  }
  if (grid->stale[cell] & kStaleList) {
    // The elements first, then their rectangles: the walk of the list waits
    // on each link in turn, the elements can then be asked for ahead.
    int32_t n = 0;
    for (const DispGridLink* link = grid->cells[cell]; link; link = link->next, ++n) {
      if (n == t->capacity && !GrowTable(t, n + 1, n)) {
        // From now on this cell is drawn from its list.
        TrackedFree(t->rects);
        *t = DispCellTable{nullptr, nullptr, nullptr, 0, -1};
        return nullptr;
      }
      t->elements[n] = link->element;
    }
    t->count = n;
  }
  // An element without a rectangle to meet gets one that meets nothing.
  constexpr Rect kNowhere{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  constexpr int32_t kAhead = 8;
  for (int32_t i = 0; i < std::min(kAhead, t->count); ++i)
    if (t->elements[i]) __builtin_prefetch(&t->elements[i]->rect);
  for (int32_t i = 0; i < t->count; ++i) {
    if (i + kAhead < t->count && t->elements[i + kAhead]) __builtin_prefetch(&t->elements[i + kAhead]->rect);
    const DisplayElement* e = t->elements[i];
    t->rects[i] = e ? e->rect : kNowhere;
    t->imageRects[i] = e ? e->imageRect : kNowhere;
  }
  grid->stale[cell] = 0;
  return t;
}

namespace {

void FreeLinks(DisplayElement* e, DisplayGrid* grid) {
  TakeOutAll(e, grid);
  TrackedFree(e->links);
  e->links = nullptr;
  e->linkCount = 0;
}

// ---------------------------------------------------------------------------
// Dirty list. Entries are taken from the pool in turn and only ever appended,
// so the list's order is the order of the pool slots; a removed entry stays
// in its slot, marked dead, until the list is cleared. The edges lie in four
// arrays so that the search for the next entry meeting a rectangle tests
// several slots at once.

constexpr int kDirtySlots = (kDirtyPoolSize + 8) & ~7;  // whole groups of eight
alignas(32) int32_t gDirtyLeft[kDirtySlots];
alignas(32) int32_t gDirtyTop[kDirtySlots];
alignas(32) int32_t gDirtyRight[kDirtySlots];
alignas(32) int32_t gDirtyBottom[kDirtySlots];
int gDirtyUsed = 0;

// A dead slot's edges meet no rectangle (every live edge lies in the view).
constexpr int32_t kDeadLeft = INT_MAX, kDeadRight = INT_MIN;

bool DirtyLive(int i) { return !(gDirtyLeft[i] == kDeadLeft && gDirtyRight[i] == kDeadRight); }

Rect DirtyRect(int i) { return Rect{gDirtyLeft[i], gDirtyTop[i], gDirtyRight[i], gDirtyBottom[i]}; }

void SetDirtyRect(int i, const Rect& r) {
  gDirtyLeft[i] = r.left;
  gDirtyTop[i] = r.top;
  gDirtyRight[i] = r.right;
  gDirtyBottom[i] = r.bottom;
}

// A fresh slot after the last; none (and MapRedrawAll) when the pool is
// used up.
void AddDirtyEntry(const Rect& r) {
  if (gDirtyUsed >= kDirtyPoolSize) {
    MapRedrawAll = 1;
    return;
  }
  SetDirtyRect(gDirtyUsed++, r);
}

void RemoveDirtyEntry(int i) {
  SetDirtyRect(i, Rect{kDeadLeft, INT_MAX, kDeadRight, INT_MIN});
}

// The first slot from `from` whose rectangle overlaps n, or gDirtyUsed:
// four slots a step, eight where the processor has 256-bit integer
// compares (checked at run time).
#if defined(__SSE2__)
int NextOverlap4(const Rect& n, int from) {
  const int end = gDirtyUsed;
  const __m128i nl = _mm_set1_epi32(n.left), nt = _mm_set1_epi32(n.top);
  const __m128i nr = _mm_set1_epi32(n.right), nb = _mm_set1_epi32(n.bottom);
  for (int i = from & ~3; i < end; i += 4) {
    const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(gDirtyLeft + i));
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(gDirtyTop + i));
    const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(gDirtyRight + i));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(gDirtyBottom + i));
    const __m128i meet = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(r, nl), _mm_cmpgt_epi32(nr, l)),
                                       _mm_and_si128(_mm_cmpgt_epi32(b, nt), _mm_cmpgt_epi32(nb, t)));
    unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(meet)));
    if (i < from) bits &= ~0u << (from - i);
    if (end - i < 4) bits &= (1u << (end - i)) - 1;
    if (bits) return i + __builtin_ctz(bits);
  }
  return end;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) int NextOverlap8(const Rect& n, int from) {
  const int end = gDirtyUsed;
  const __m256i nl = _mm256_set1_epi32(n.left), nt = _mm256_set1_epi32(n.top);
  const __m256i nr = _mm256_set1_epi32(n.right), nb = _mm256_set1_epi32(n.bottom);
  for (int i = from & ~7; i < end; i += 8) {
    const __m256i l = _mm256_load_si256(reinterpret_cast<const __m256i*>(gDirtyLeft + i));
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(gDirtyTop + i));
    const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(gDirtyRight + i));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(gDirtyBottom + i));
    const __m256i meet =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(r, nl), _mm256_cmpgt_epi32(nr, l)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(b, nt), _mm256_cmpgt_epi32(nb, t)));
    unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(meet)));
    if (i < from) bits &= ~0u << (from - i);
    if (end - i < 8) bits &= (1u << (end - i)) - 1;
    if (bits) return i + __builtin_ctz(bits);
  }
  return end;
}
bool WideCompares() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

int NextOverlap(const Rect& n, int from) {
#if defined(__x86_64__) || defined(__i386__)
  if (WideCompares()) return NextOverlap8(n, from);
#endif
#if defined(__SSE2__)
  return NextOverlap4(n, from);
#else
  const int end = gDirtyUsed;
  for (int i = from; i < end; ++i)
    if (Overlap(n, DirtyRect(i))) return i;
  return end;
#endif
}

int Cmp(int32_t a, int32_t b) { return a < b ? 0 : a == b ? 1 : 2; }

// ---------------------------------------------------------------------------
// Draw list

struct DrawNode {
  DisplayElement* element;
  int16_t toHead, toTail;  // -1 none
  int16_t number;
  Rect rect;  // the element's, copied for the depth pass
};

DrawNode gNodes[kDrawListSize + kOverlayListSize];
// Each listed node's sort key, beside the nodes: the insertion walk compares
// against many nodes per element and need not reach their elements.
struct NodeKey {
  const Item* owner;
  int32_t y;
  int32_t layer;
};
NodeKey gKeys[kDrawListSize + kOverlayListSize];
int gNodeCount = 0;
int gHead = -1;
int gTail = -1;
int gCursor = -1;
DisplayElement* gOverlays[kOverlayListSize];
int gOverlayCount = 0;
// How deep DispDrawRect splits a rectangle whose list is full: elements
// that all cover the same area are not thinned by splitting, so the halving
// stops here and the first elements collected are drawn.
constexpr int kMaxSplitDepth = 6;
int gSplitDepth = 0;

// While no two listed elements share an owner, every insertion compares y
// alone, so the list stays sorted by y and gSequence, the list's nodes in
// order, finds where the walk from the cursor would stop by a binary
// search. The first element whose owner is listed already ends that; the
// walk then goes on alone. Owners listed are kept in a table stamped with
// the list's generation, so clearing it costs nothing.
int gSequence[kDrawListSize];
bool gSequenceValid = true;
int gCursorAt = 0;  // the cursor's place in gSequence
constexpr int kOwnerSlots = 2048;
struct OwnerSlot {
  const Item* owner;
  uint32_t generation;
};
OwnerSlot gOwnerSlots[kOwnerSlots];
uint32_t gGeneration = 1;

// Records owner as listed; false when it was listed already.
bool ListOwner(const Item* owner) {
  size_t h = (reinterpret_cast<uintptr_t>(owner) >> 4) * 0x9E3779B97F4A7C15ull >> 53;
  for (;; h = (h + 1) & (kOwnerSlots - 1)) {
    OwnerSlot& slot = gOwnerSlots[h];
    if (slot.generation != gGeneration) {
      slot = OwnerSlot{owner, gGeneration};
      return true;
    }
    if (slot.owner == owner) return false;
  }
}

void ClearDrawList() {
  gNodeCount = 0;
  gHead = gTail = gCursor = -1;
  gOverlayCount = 0;
  gSequenceValid = true;
  gCursorAt = 0;
  if (++gGeneration == 0) {
    std::memset(gOwnerSlots, 0, sizeof gOwnerSlots);
    gGeneration = 1;
  }
}

void LinkAfter(int n, int after) {
  DrawNode& node = gNodes[n];
  node.toHead = static_cast<int16_t>(after);
  node.toTail = after >= 0 ? gNodes[after].toTail : static_cast<int16_t>(gHead);
  if (after >= 0) gNodes[after].toTail = static_cast<int16_t>(n);
  else gHead = n;
  if (node.toTail >= 0) gNodes[node.toTail].toHead = static_cast<int16_t>(n);
  else gTail = n;
}

void LinkBefore(int n, int before) {
  LinkAfter(n, before >= 0 ? gNodes[before].toHead : gTail);
}

void Unlink(int n) {
  DrawNode& node = gNodes[n];
  if (node.toHead >= 0) gNodes[node.toHead].toTail = node.toTail;
  else gHead = node.toTail;
  if (node.toTail >= 0) gNodes[node.toTail].toHead = node.toHead;
  else gTail = node.toHead;
  node.toHead = node.toTail = -1;
}

int Layer(const DisplayElement* e) { return static_cast<int>(e->flags & kDispLayerMask); }

bool SameOwner(const DisplayElement* a, const DisplayElement* b) { return a->owner && a->owner == b->owner; }

// The key order of the list: layers within one owner, else the y of the
// positions; an element, given by its key, against node p's.
inline int KeyCompareNode(const NodeKey& a, int p) {
  const NodeKey& b = gKeys[p];
  const bool same = a.owner && a.owner == b.owner;
  const int32_t ka = same ? a.layer : a.y, kb = same ? b.layer : b.y;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Depth tests

bool IsCopterItem(const Item* item) { return item && item->Type == kItemTypeCopter; }

// Whether hanging's owner hangs from other's owner (a copter carrying it).
bool HangsFrom(const DisplayElement* hanging, const DisplayElement* other) {
  return (hanging->flags & kDispHanging) && hanging->owner && IsCopterItem(other->owner) &&
         CopterCarriedUid(other->owner) == hanging->owner->Uid;
}

struct RefPoint {
  int32_t x, y;
};

RefPoint Reference(const DisplayElement* e) {
  if (e->owner) return RefPoint{e->owner->X, e->owner->Y};
  return RefPoint{PointX(e->position), PointY(e->position)};
}

double Elevation(const DisplayElement* e) { return DepthToElev(e->depth); }

bool IsFlat(const DisplayElement* e) {
  if (e->owner && (e->owner->Flags & kItemHorizontal)) return true;
  return !(e->flags & kDispHeightProfile) && e->slope == 0.0f;
}

int32_t GroundLine(const DisplayElement* e, int32_t x) {
  RefPoint r = Reference(e);
  return static_cast<int32_t>(static_cast<double>(r.y) + static_cast<double>(e->slope) * (x - r.x));
}

int32_t OwnerHeight(const DisplayElement* e) { return e->owner ? e->owner->Height : 0; }

// true: M is moved before K.
bool MovesBefore(const DisplayElement* k, const DisplayElement* m) {
  if (k->owner && m->owner) {
    const bool kHangs = HangsFrom(k, m), mHangs = HangsFrom(m, k);
    if (SameOwner(k, m) || kHangs || mHangs) {
      int lk = Layer(k) & ~(kHangs ? 0x20 : 0);
      int lm = Layer(m) & ~(mHangs ? 0x20 : 0);
      if (lm < lk) return true;
      if (lm > lk) return false;
    }
  }
  if (DispCompareFloatDepth(k, m) || DispCompareFloatDepth2(k, m)) return false;
  if (DispCompareFloatDepth(m, k) || DispCompareFloatDepth2(m, k)) return true;
  RefPoint rk = Reference(k), rm = Reference(m);
  if (rm.y != rk.y) return rm.y < rk.y;
  double ek = Elevation(k), em = Elevation(m);
  if (em != ek) return em < ek;
  return rm.x < rk.x;
}

// The list in its first order, with each node's rect and mark, for the
// depth pass: it scans every later node for each node, so the rects lie in
// flat arrays of each edge that the scan tests eight at a time. The arrays
// run eight past the list, those slots marked listed, so a group never
// reads beyond.
constexpr int kOrderSize = kDrawListSize + kOverlayListSize + 8;
int gOrder[kOrderSize];
int32_t gOrderLeft[kOrderSize], gOrderTop[kOrderSize], gOrderRight[kOrderSize], gOrderBottom[kOrderSize];
int32_t gOrderListed[kOrderSize];
// The least top edge from each node to the list's end: the list runs
// roughly down the map, so a scan stops where no later node can reach up to
// the rect at hand.
int32_t gLeastTopFrom[kOrderSize];
// Nodes moved before a node and not yet settled, the latest on top.
int gPending[kOrderSize];

// The first unlisted node from `from` on that overlaps node at's rect and
// goes before it; -1 when none does.
int FirstToMoveBefore(int at, int from, int count) {
  const DisplayElement* k = gNodes[gOrder[at]].element;
  const int32_t left = gOrderLeft[at], top = gOrderTop[at], right = gOrderRight[at], bottom = gOrderBottom[at];
#if defined(__SSE2__)
  const __m128i vLeft = _mm_set1_epi32(left), vTop = _mm_set1_epi32(top), vRight = _mm_set1_epi32(right),
                vBottom = _mm_set1_epi32(bottom);
#endif
  for (int j0 = from; j0 < count; j0 += 8) {
    if (gLeastTopFrom[j0] >= bottom) break;
    uint32_t hits = 0;
#if defined(__SSE2__)
    for (int h = 0; h < 8; h += 4) {
      const int j = j0 + h;
      auto load = [j](const int32_t* a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)); };
      __m128i m = _mm_cmpeq_epi32(load(gOrderListed), _mm_setzero_si128());
      m = _mm_and_si128(m, _mm_cmplt_epi32(load(gOrderLeft), vRight));
      m = _mm_and_si128(m, _mm_cmplt_epi32(vLeft, load(gOrderRight)));
      m = _mm_and_si128(m, _mm_cmplt_epi32(load(gOrderTop), vBottom));
      m = _mm_and_si128(m, _mm_cmplt_epi32(vTop, load(gOrderBottom)));
      hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m))) << h;
    }
#else
    for (int b = 0; b < 8; ++b) {
      const int j = j0 + b;
      const uint32_t hit = static_cast<uint32_t>(gOrderListed[j] == 0) & (gOrderLeft[j] < right) &
                           (left < gOrderRight[j]) & (gOrderTop[j] < bottom) & (top < gOrderBottom[j]);
      hits |= hit << b;
    }
#endif
    for (; hits; hits &= hits - 1) {
      const int j = j0 + __builtin_ctz(hits);
      if (MovesBefore(k, gNodes[gOrder[j]].element)) return j;
    }
  }
  return -1;
}

// Walks the list in order; a later node that overlaps the node at hand and
// goes before it is moved right before it, marked, and the walk goes on
// from the moved node, coming back to the node it passed once that one is
// settled. The nodes still to walk are always the unlisted ones in their
// first order, so the arrays stay as they are and the moved nodes wait on
// a stack.
void DepthPass() {
  int count = 0;
  for (int n = gHead; n >= 0; n = gNodes[n].toTail) {
    gOrder[count] = n;
    const Rect& r = gNodes[n].rect;
    gOrderLeft[count] = r.left;
    gOrderTop[count] = r.top;
    gOrderRight[count] = r.right;
    gOrderBottom[count] = r.bottom;
    gOrderListed[count] = 0;
    ++count;
  }
  for (int j = count; j < count + 8; ++j) gOrderListed[j] = 1;
  int32_t least = INT32_MAX;
  for (int j = count + 7; j >= count; --j) gLeastTopFrom[j] = least;
  for (int j = count - 1; j >= 0; --j) gLeastTopFrom[j] = least = std::min(least, gOrderTop[j]);
  int next = 0, pending = 0;
  for (;;) {
    if (pending == 0) {
      while (next < count && gOrderListed[next]) ++next;
      if (next >= count) break;
      gOrderListed[next] = gNodes[gOrder[next]].element->listed = 1;
      gPending[pending++] = next;
    }
    const int at = gPending[pending - 1];
    const int moved = FirstToMoveBefore(at, next + 1, count);
    if (moved < 0) {
      --pending;
      continue;
    }
    const int m = gOrder[moved];
    Unlink(m);
    LinkBefore(m, gOrder[at]);
    gOrderListed[moved] = gNodes[m].element->listed = 1;
    gPending[pending++] = moved;
  }
}

void InsertOverlays() {
  for (int i = 0; i < gOverlayCount && gNodeCount < kDrawListSize; ++i) {
    DisplayElement* o = gOverlays[i];
    int n = gNodeCount++;
    gNodes[n] = DrawNode{o, -1, -1, static_cast<int16_t>(n), o->rect};
    int before = -1;
    for (int p = gHead; p >= 0; p = gNodes[p].toTail) {
      const DisplayElement* pe = gNodes[p].element;
      if ((pe->flags & kDispOverlayMask) || !Overlap(pe->rect, o->rect)) continue;
      bool under = SameOwner(o, pe) || Elevation(o) < Elevation(pe);
      if (!under && !(pe->owner && (pe->owner->Flags & kItemHorizontal)) &&
          ((pe->flags & kDispHeightProfile) || pe->slope != 0.0f)) {
        int32_t line = pe->slope != 0.0f ? GroundLine(pe, PointX(o->position)) : Reference(pe).y;
        under = PointY(o->position) < line;
      }
      if (under) {
        before = p;
        break;
      }
    }
    if (before >= 0) LinkBefore(n, before);
    else LinkAfter(n, gTail);
  }
}

// Ground comparison of DispCompareDepth.
int CompareGround(const DisplayElement* a, const DisplayElement* b) {
  auto pos = [](const DisplayElement* e) {
    if ((e->flags & (kDispObjectPosition | kDispObjectPosition2)) && e->owner)
      return RefPoint{e->owner->X, e->owner->Y};
    return RefPoint{PointX(e->position), PointY(e->position)};
  };
  auto line = [](const DisplayElement* e, RefPoint p, int32_t x) {
    return static_cast<int32_t>(static_cast<double>(p.y) + static_cast<double>(e->slope) * (x - p.x));
  };
  RefPoint pa = pos(a), pb = pos(b);
  const bool as = a->slope != 0.0f, bs = b->slope != 0.0f;
  int result = 0;
  if (!as && !bs) {
    result = pa.y > pb.y ? 1 : pa.y < pb.y ? -1 : 0;
  } else if (as && !bs) {
    int32_t g = line(a, pa, pb.x);
    result = pb.y < g ? 1 : pb.y > g ? -1 : 0;
  } else if (!as && bs) {
    int32_t g = line(b, pb, pa.x);
    result = pa.y > g ? 1 : pa.y < g ? -1 : 0;
  } else {
    int32_t gb = line(b, pb, pa.x), ga = line(a, pa, pb.x);
    if (gb < pa.y && pb.y < ga) result = 1;
    else if (gb > pa.y && pb.y > ga) result = -1;
    else result = pa.y > pb.y ? 1 : pa.y < pb.y ? -1 : 0;
  }
  if (result) return result;
  // Exact ties: the element made later is in front, so the order never
  // depends on where records happen to lie in memory.
  return a->serial > b->serial ? 1 : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid

void DisplayGridInit(DisplayGrid* grid, int32_t mapWidth, int32_t mapHeight) {
  if (!grid) return;
  DisplayGridFree(grid);
  if (mapWidth <= 0 || mapHeight <= 0) return;
  const int32_t w = static_cast<int32_t>((int64_t{mapWidth} + 255) / 256);
  const int32_t h = static_cast<int32_t>((int64_t{mapHeight} + 255) / 256);
  grid->cells = static_cast<DispGridLink**>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(DispGridLink*)));
  if (!grid->cells) return;
  grid->objectCells = static_cast<DispGridLink**>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(DispGridLink*)));
  grid->tables = static_cast<DispCellTable*>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(DispCellTable)));
  grid->stale = static_cast<uint8_t*>(TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), 1));
  if (!grid->tables || !grid->stale) {
    TrackedFree(grid->tables);
    TrackedFree(grid->stale);
    grid->tables = nullptr;
    grid->stale = nullptr;
  }
  grid->width = w;
  grid->height = h;
}

void DisplayGridFree(DisplayGrid* grid) {
  if (!grid) return;
  if (grid->tables)
    for (int32_t i = 0; i < grid->width * grid->height; ++i) TrackedFree(grid->tables[i].rects);
  TrackedFree(grid->tables);
  TrackedFree(grid->stale);
  TrackedFree(grid->objectCells);
  TrackedFree(grid->cells);
  *grid = DisplayGrid{0, 0, nullptr, nullptr, nullptr, nullptr};
}

int DispAllocLinks(int w, int h, DisplayElement* element, DisplayGrid* grid) {
  if (!element) return 0;
  FreeLinks(element, grid);
  // The count is a byte: larger images link into their first 255 cells.
  int count = std::min(LinksPerAxis(w) * LinksPerAxis(h), 255);
  auto* links = static_cast<DispGridLink*>(TrackedCalloc(static_cast<size_t>(count), sizeof(DispGridLink)));
  if (!links) return 0;
  for (int i = 0; i < count; ++i) {
    links[i].element = element;
    links[i].cell = -1;
  }
  element->links = links;
  element->linkCount = static_cast<uint8_t>(count);
  ComputeRects(element, 0);  // its links are in no cell yet
  if (DisplayElementIsShown(element)) DispLinkCells(element, grid);
  return count * static_cast<int>(sizeof(DispGridLink));
}

void DispUnlinkElement(DisplayElement* element, DisplayGrid* grid) {
  if (!element) return;
  if (IsLinked(element)) DispAddDirtyRect(element->rect);
  FreeLinks(element, grid);
}

void DispLinkCells(DisplayElement* element, DisplayGrid* grid) {
  if (!element || (element->flags & kDispNoGrid)) return;
  CellRange c;
  if (!CellsOf(element->rect, grid, &c)) return;
  TakeOutAll(element, grid);
  int used = 0;
  for (int r = c.r0; r <= c.r1; ++r)
    for (int col = c.c0; col <= c.c1 && used < element->linkCount; ++col)
      PushInto(&element->links[used++], r * grid->width + col, grid);
}

void DispSetImage(DisplayElement* element, Sprite* sprite, DisplayGrid* grid) {
  if (!element || !sprite) return;
  int w = sprite->size.right - sprite->size.left;
  int h = sprite->size.bottom - sprite->size.top;
  if (element->extent) {
    Rect e = element->extent(nullptr, element);
    w = std::max(w, e.right - e.left);
    h = std::max(h, e.bottom - e.top);
  }
  int needed = std::min(LinksPerAxis(w) * LinksPerAxis(h), 255);
  if (element->linkCount < needed) {
    const bool shown = DisplayElementIsShown(element);
    DisplayElementHide(element);
    DispUpdateElement(element, 0, grid);
    FreeLinks(element, grid);
    element->previousImage = element->image;
    element->image = sprite;
    // The element keeps its visibility: a hidden one stays hidden.
    if (shown) DisplayElementShow(element);
    DispAllocLinks(w, h, element, grid);
  } else {
    element->previousImage = element->image;
    element->image = sprite;
  }
  DispUpdateElement(element, 0, grid);
}

void DispUpdateElement(DisplayElement* element, int force, DisplayGrid* grid) {
  if (!element) return;
  if (!DisplayElementIsShown(element)) {
    if (IsLinked(element)) {
      DispAddDirtyRect(element->rect);
      TakeOutAll(element, grid);
    }
    return;
  }
  if (!element->image) return;
  if (element->flags & kDispNoGrid) {
    if (element->flags & kDispRelink) return;
    DispAddDirtyRect(element->rect);
    TakeOutAll(element, grid);
    element->flags |= kDispRelink;
    return;
  }
  const bool linked = IsLinked(element);
  // An element shown again where it was hidden has not moved, but is no
  // longer in the grid.
  const bool changed = force || element->position != element->previousPosition || (element->flags & kDispRelink) ||
                       element->image != element->previousImage || element->lift != element->previousLift ||
                       !linked;
  element->flags &= ~kDispRelink;
  const Rect old = element->rect;
  const bool reshaped = ComputeRects(element, element->lift);
  element->previousImage = element->image;
  element->previousPosition = element->position;
  element->previousLift = element->lift;
  if (!changed) {
    if (reshaped) MarkRectsStale(element, grid);
    return;
  }
  if (linked) DispAddDirtyRect(old);
  CellRange c;
  if (!CellsOf(element->rect, grid, &c)) {
    TakeOutAll(element, grid);
    return;
  }
  int used = 0;
  for (int r = c.r0; r <= c.r1; ++r) {
    for (int col = c.c0; col <= c.c1 && used < element->linkCount; ++col) {
      DispGridLink* link = &element->links[used++];
      const int32_t cell = r * grid->width + col;
      if (link->cell == cell) {
        if (reshaped) MarkStale(grid, cell, kStaleRects);
        continue;
      }
      TakeOut(link, grid);
      PushInto(link, cell, grid);
    }
  }
  for (; used < element->linkCount; ++used) TakeOut(&element->links[used], grid);
  DispAddDirtyRect(element->rect);
}

// ---------------------------------------------------------------------------
// Dirty list

void DispClearDirty() {
  gDirtyUsed = 0;
}

void DispAddDirtyRect(const Rect& rect) {
  Rect n;
  if (!IntersectRect(rect, MapState.PrevViewRect, &n)) return;
  if (gDirtyUsed >= kDirtyPoolSize) {
    MapRedrawAll = 1;
    return;
  }
  // Each entry meeting n in list order: n is cut or grown to the union's
  // next piece, the entry is cut, dropped or split, and the walk goes on
  // with the grown n. Pieces split off go to the end of the list and lie
  // outside n, so the walk passes them by.
  for (int i = NextOverlap(n, 0); i < gDirtyUsed; i = NextOverlap(n, i + 1)) {
    Rect o = DirtyRect(i);
    const int kase = 27 * Cmp(n.left, o.left) + 9 * Cmp(n.top, o.top) + 3 * Cmp(n.right, o.right) +
                     Cmp(n.bottom, o.bottom);
    bool removed = false;
    switch (kase) {
      case 36: case 37: case 39: case 40: case 45: case 46: case 48: case 49:
      case 63: case 64: case 66: case 67: case 72: case 73: case 75: case 76:
        return;  // new lies inside old
      case 4: case 5: case 7: case 8: case 13: case 14: case 16: case 17:
      case 31: case 32: case 34: case 35: case 41: case 43: case 44:
        removed = true;  // old lies inside new
        break;
      case 10: n.right = o.right; removed = true; break;
      case 30: n.bottom = o.bottom; removed = true; break;
      case 50: n.top = o.top; removed = true; break;
      case 70: n.left = o.left; removed = true; break;
      case 1: case 2: case 11: case 29: o.left = n.right; break;
      case 3: case 6: case 12: case 15: case 33: case 42: o.top = n.bottom; break;
      case 9: n.right = o.right; o.top = n.bottom; break;
      case 19: n.right = o.right; o.bottom = n.top; break;
      case 22: case 23: case 25: case 26: case 52: case 53: o.bottom = n.top; break;
      case 59: case 61: case 62: case 71: o.right = n.left; break;
      case 69: n.left = o.left; o.top = n.bottom; break;
      case 27: case 28: case 54: case 55: case 57: case 58: n.bottom = o.top; break;
      case 38: case 47: case 65: case 68: case 74: case 77: n.top = o.bottom; break;
      case 78: case 79: n.left = o.right; break;
      case 0: {
        const Rect piece{n.right, o.top, o.right, n.bottom};
        o.top = n.bottom;
        AddDirtyEntry(piece);
        break;
      }
      case 18: {
        const Rect piece{o.left, n.bottom, o.right, o.bottom};
        n.right = o.right;
        o.bottom = n.top;
        AddDirtyEntry(piece);
        break;
      }
      case 20: {
        const Rect piece{n.right, n.top, o.right, o.bottom};
        o.bottom = n.top;
        AddDirtyEntry(piece);
        break;
      }
      case 21: case 24: case 51: {
        const Rect piece{o.left, n.bottom, o.right, o.bottom};
        o.bottom = n.top;
        AddDirtyEntry(piece);
        break;
      }
      case 56: {
        const Rect piece{n.right, o.top, o.right, o.bottom};
        o.right = n.left;
        AddDirtyEntry(piece);
        break;
      }
      case 60: {
        const Rect piece{o.left, o.top, n.left, n.bottom};
        o.top = n.bottom;
        AddDirtyEntry(piece);
        break;
      }
      case 80: {
        const Rect piece{o.left, n.top, n.left, o.bottom};
        o.bottom = n.top;
        AddDirtyEntry(piece);
        break;
      }
      default:
        break;
    }
    if (removed) RemoveDirtyEntry(i);
    else SetDirtyRect(i, o);
  }
  AddDirtyEntry(n);
}

void DispDirtyAll() { DispAddDirtyRect(MapState.PrevViewRect); }

int DispDirtyRects(Rect* out, int max) {
  int n = 0;
  for (int i = 0; i < gDirtyUsed && n < max; ++i)
    if (DirtyLive(i)) out[n++] = DirtyRect(i);
  return n;
}

// ---------------------------------------------------------------------------
// Draw list and drawing

int DispAddToDrawList(DisplayElement* element, const Rect& rect) {
  element->listed = 0;
  if (gNodeCount >= kDrawListSize) return 0;
  if (!Overlap(element->rect, rect)) return 1;
  const int n = gNodeCount++;
  gNodes[n] = DrawNode{element, -1, -1, static_cast<int16_t>(n), element->rect};
  const NodeKey key{element->owner, PointY(element->position), Layer(element)};
  gKeys[n] = key;
  if (gSequenceValid && key.owner && !ListOwner(key.owner)) gSequenceValid = false;
  if (gSequenceValid) {
    int at = 0;
    if (gCursor >= 0) {
      const int32_t cursorY = gKeys[gCursor].y;
      if (key.y == cursorY) {
        at = gCursorAt + 1;
      } else if (key.y < cursorY) {
        // After the last node at or above key.y.
        at = static_cast<int>(std::upper_bound(gSequence, gSequence + gCursorAt, key.y,
                                               [](int32_t y, int node) { return y < gKeys[node].y; }) -
                              gSequence);
      } else {
        // Before the first node at or below key.y.
        at = static_cast<int>(std::lower_bound(gSequence + gCursorAt + 1, gSequence + n, key.y,
                                               [](int node, int32_t y) { return gKeys[node].y < y; }) -
                              gSequence);
      }
    }
    LinkAfter(n, at > 0 ? gSequence[at - 1] : -1);
    std::memmove(gSequence + at + 1, gSequence + at, sizeof(int) * static_cast<size_t>(n - at));
    gSequence[at] = n;
    gCursorAt = at;
    gCursor = n;
    return 1;
  }
  if (gCursor < 0) {
    LinkAfter(n, gTail);
  } else {
    int c = KeyCompareNode(key, gCursor);
    if (c == 0) {
      LinkAfter(n, gCursor);
    } else if (c < 0) {
      int p = gNodes[gCursor].toHead;
      while (p >= 0 && KeyCompareNode(key, p) < 0) p = gNodes[p].toHead;
      LinkAfter(n, p);
    } else {
      int p = gNodes[gCursor].toTail;
      while (p >= 0 && KeyCompareNode(key, p) > 0) p = gNodes[p].toTail;
      LinkBefore(n, p);
    }
  }
  gCursor = n;
  return 1;
}

void DispDrawRect(const Rect& rect, DisplayGrid* grid, int noSplit) {
  ClearDrawList();
  CellRange c;
  if (Empty(rect) || !CellsOf(rect, grid, &c)) return;
  bool full = false;
  for (int r = c.r0; r <= c.r1 && !full; ++r) {
    for (int col = c.c0; col <= c.c1 && !full; ++col) {
      // false when the draw list is full.
      auto take = [&](DisplayElement* e) {
        if (!e || (e->flags & kDispNoGrid) || !Overlap(e->rect, rect)) return true;
        // Take each element once: in the first of its cells that the scan
        // meets.
        const int topRow = std::max(0, e->rect.top >> kDispCellShift);
        const int leftCol = std::max(0, e->rect.left >> kDispCellShift);
        if (!(topRow == r || r == c.r0) || !(leftCol == col || col == c.c0)) return true;
        if (e->flags & kDispOverlayMask) {
          if (gOverlayCount < kOverlayListSize) gOverlays[gOverlayCount++] = e;
          return true;
        }
        return DispAddToDrawList(e, rect) != 0;
      };
      const int32_t cell = r * grid->width + col;
      if (const DispCellTable* t = DispCellTableOf(grid, cell)) {
        // Four copies at a time, the few left one by one.
        int32_t i = 0;
        for (; i + 4 <= t->count && !full; i += 4)
          for (unsigned bits = MeetFour(t->rects + i, rect); bits && !full; bits &= bits - 1)
            if (!take(t->elements[i + __builtin_ctz(bits)])) full = true;
        for (; i < t->count && !full; ++i)
          if (Overlap(t->rects[i], rect) && !take(t->elements[i])) full = true;
      } else {
        for (DispGridLink* link = grid->cells[cell]; link && !full; link = link->next)
          if (!take(link->element)) full = true;
      }
    }
  }
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (full && !noSplit && (width > 1 || height > 1) && gSplitDepth < kMaxSplitDepth) {
    Rect a = rect, b = rect;
    if (height < width) {
      a.right = b.left = rect.left + width / 2;
    } else {
      a.bottom = b.top = rect.top + height / 2;
    }
    ++gSplitDepth;
    DispDrawRect(a, grid, 0);
    DispDrawRect(b, grid, 0);
    --gSplitDepth;
    return;
  }
  DepthPass();
  InsertOverlays();
  for (int n = gHead; n >= 0; n = gNodes[n].toTail) DisplayElementDraw(gNodes[n].element, rect);
}

int DispCompareFloatDepth(const DisplayElement* a, const DisplayElement* b) {
  if (!a || !b) return 0;
  const bool af = IsFlat(a), bf = IsFlat(b);
  const double va = Elevation(a), vb = Elevation(b);
  if (bf && af && va != vb) return va < vb;
  if (bf && !af) return OwnerHeight(a) + va <= vb;
  const RefPoint ra = Reference(a), rb = Reference(b);
  if (b->slope != 0.0f) {
    const int32_t yl = GroundLine(b, a->rect.left), yr = GroundLine(b, a->rect.right);
    if (af) return yl >= a->rect.bottom + a->lift && yr >= a->rect.bottom + a->lift;
    if (a->slope != 0.0f) return yl >= GroundLine(a, a->rect.left) && yr >= GroundLine(a, a->rect.right);
    return yl >= ra.y && yr >= ra.y;
  }
  if (af) return PointY(b->position) >= a->rect.bottom + a->lift;
  if (a->slope == 0.0f) return rb.y >= ra.y;
  return rb.y >= GroundLine(a, a->rect.left) && rb.y >= GroundLine(a, a->rect.right);
}

int DispCompareFloatDepth2(const DisplayElement* a, const DisplayElement* b) {
  if (!a || !b) return 0;
  const bool af = IsFlat(a), bf = IsFlat(b);
  const double va = Elevation(a), vb = Elevation(b);
  if (af && (!bf || va != vb)) return vb >= va;
  const RefPoint ra = Reference(a), rb = Reference(b);
  if (a->slope != 0.0f) {
    const int32_t tl = GroundLine(a, b->rect.left), tr = GroundLine(a, b->rect.right);
    if (bf) return b->rect.top + b->lift >= tl && b->rect.top + b->lift >= tr;
    if (b->slope == 0.0f) return rb.y >= GroundLine(a, rb.x);
    return GroundLine(b, b->rect.left) >= tl && GroundLine(b, b->rect.right) >= tr;
  }
  if (bf) return b->rect.top + b->lift >= PointY(a->position);
  if (b->slope == 0.0f) return rb.y >= ra.y;
  return GroundLine(b, b->rect.left) >= ra.y && GroundLine(b, b->rect.right) >= ra.y;
}

int DispCompareDepth(const DisplayElement* a, const DisplayElement* b) {
  if (!a || !b) return 0;
  if (SameOwner(a, b)) return Layer(b) < Layer(a) ? 1 : -1;
  if (HangsFrom(b, a)) return 1;
  if (HangsFrom(a, b)) return -1;
  const bool aHigh = (a->flags & kDispHeightProfile) && a->lift != 0;
  const bool bHigh = (b->flags & kDispHeightProfile) && b->lift != 0;
  if (aHigh) {
    if (bHigh) {
      if (a->depth != b->depth) return a->depth > b->depth ? 1 : -1;
      if (a->subDepth != b->subDepth) return a->subDepth > b->subDepth ? 1 : -1;
      return IsCopterItem(a->owner) ? 1 : -1;
    }
    if ((b->flags & kDispHeightProfile) && b->owner && !(b->flags & kDispOverlayMask)) return CompareGround(a, b);
  } else if (bHigh) {
    if ((a->flags & kDispHeightProfile) && a->owner && !(a->flags & kDispOverlayMask)) return CompareGround(a, b);
  }
  if (a->depth != b->depth) return a->depth > b->depth ? 1 : -1;
  return CompareGround(a, b);
}

// ---------------------------------------------------------------------------
// Map buffer

void MapRedrawRect(const Rect& rect) {
  if (Empty(rect)) return;
  BlitBackgroundRect(rect.left, rect.top, rect.right, rect.bottom);
  plat::Surface* previous = DrawSurface;
  SetDrawSurface(MapBufferSurface);
  if (LockSurface(MapBufferSurface)) {
    DispDrawRect(rect, &MapDisplayGrid, 0);
    UnlockSurface();
  }
  SetDrawSurface(previous);
}

namespace {

// The parts of the view off the map: the scroll never copies them, so they
// are drawn afresh (background colour 0, and whatever reaches over the
// edge), as a full redraw of the view draws them.
void RedrawOffMap(const Rect& view, const Rect& onMap) {
  if (view.top < onMap.top) MapRedrawRect(Rect{view.left, view.top, view.right, onMap.top});
  if (view.bottom > onMap.bottom) MapRedrawRect(Rect{view.left, onMap.bottom, view.right, view.bottom});
  if (view.left < onMap.left) MapRedrawRect(Rect{view.left, onMap.top, onMap.left, onMap.bottom});
  if (view.right > onMap.right) MapRedrawRect(Rect{onMap.right, onMap.top, view.right, onMap.bottom});
}

}  // namespace

void MapScrollBuffer() {
  const Rect& view = MapState.ViewRect;
  const Rect& prev = MapState.PrevViewRect;
  Rect cur, old, keep;
  if (!IntersectRect(view, MapState.MapRect, &cur)) {
    MapRedrawRect(view);
    return;
  }
  if (!IntersectRect(prev, MapState.MapRect, &old) || !IntersectRect(cur, old, &keep)) {
    MapRedrawRect(cur);
    RedrawOffMap(view, cur);
    return;
  }
  if ((view.left != prev.left || view.top != prev.top) && MapBufferSurface) {
    plat::SurfRect source{keep.left - prev.left + MapViewRect.left, keep.top - prev.top + MapViewRect.top,
                          keep.right - prev.left + MapViewRect.left, keep.bottom - prev.top + MapViewRect.top};
    UnlockSurface();
    plat::BltFast(MapBufferSurface, keep.left - MapState.ScreenRect.left, keep.top - MapState.ScreenRect.top,
                  MapBufferSurface, source, false);
  }
  Rect dirty[kDirtyPoolSize];
  const int count = DispDirtyRects(dirty, kDirtyPoolSize);
  for (int i = 0; i < count; ++i) {
    Rect part;
    if (IntersectRect(dirty[i], keep, &part)) MapRedrawRect(part);
  }
  if (cur.top < keep.top) MapRedrawRect(Rect{cur.left, cur.top, cur.right, keep.top});
  if (cur.bottom > keep.bottom) MapRedrawRect(Rect{cur.left, keep.bottom, cur.right, cur.bottom});
  if (cur.left < keep.left) MapRedrawRect(Rect{cur.left, keep.top, keep.left, keep.bottom});
  if (cur.right > keep.right) MapRedrawRect(Rect{keep.right, keep.top, cur.right, keep.bottom});
  // Last: the copy above reads the old picture, which these overwrite.
  RedrawOffMap(view, cur);
}

void DispReset() {
  DispClearDirty();
  ClearDrawList();
  gSplitDepth = 0;
  MapRedrawAll = 0;
}
