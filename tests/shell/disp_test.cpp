#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "testkit/maps.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/disp.h"
#include "tests/shell/display_env.h"
#include "testkit/display_fixtures.h"
#include "testkit/scene.h"
#include "units/copter.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

class Disp : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    DispReset();
    AnimReset();
    DisplayGridInit(&MapDisplayGrid, 2048, 2048);
    MapState = MapStateRecord{};
    MapState.MapRect = Rect{0, 0, 2048, 2048};
    MapViewRect = Rect{0, 0, 800, 600};
    testkit::SetMapView(0, 0);
    testkit::EndMapFrame();
    drawn.clear();
  }
  void TearDown() override {
    for (DisplayElement& e : elements) DispUnlinkElement(&e, &MapDisplayGrid);
    elements.clear();
    for (Sprite& s : sprites) DropSpritePlan(&s);
    MapReset();
    DisplayGridFree(&MapDisplayGrid);
    DispReset();
    DisplayEnv::TearDown();
  }

  // A solid w x h image with its hotspot at the bottom centre.
  Sprite* Image(int w, int h, uint8_t colour = 50) {
    images.push_back(testkit::PixelRunImage(w, h, std::vector<uint8_t>(size_t(w) * h, colour), 0, false));
    Sprite s{};
    s.format = kSpriteRleSmall;
    s.image = images.back().data();
    s.size = Rect{0, 0, w, h};
    s.hotX = int16_t(w / 2);
    s.hotY = int16_t(h - 1);
    sprites.push_back(s);
    return &sprites.back();
  }

  // A shown, linked element; drawing it records it in `drawn`.
  DisplayElement* Element(Sprite* image, int x, int y, Item* owner = nullptr, uint32_t layer = 0) {
    elements.emplace_back();
    DisplayElement* e = &elements.back();
    DisplayElementInit(e, image, x, y);
    e->owner = owner;
    e->flags |= layer;
    e->depth = 1000;
    e->postDraw = [](DisplayElement* el, const Rect&) { drawn.push_back(el); };
    DisplayElementShow(e);
    DispAllocLinks(image->size.right, image->size.bottom, e, &MapDisplayGrid);
    DispUpdateElement(e, 1, &MapDisplayGrid);
    return e;
  }

  std::vector<DisplayElement*> DrawOrder(const Rect& r) {
    drawn.clear();
    EXPECT_EQ(LockSurface(BackBuffer), 1);
    DispDrawRect(r, &MapDisplayGrid, 0);
    UnlockSurface();
    return drawn;
  }

  std::vector<int> LinkedCells(const DisplayElement* e) {
    std::vector<int> cells;
    for (int i = 0; i < e->linkCount; ++i)
      if (e->links[i].cell >= 0) cells.push_back(e->links[i].cell);
    return cells;
  }

  static bool InCell(const DisplayElement* e, int cell) {
    for (DispGridLink* l = MapDisplayGrid.cells[cell]; l; l = l->next)
      if (l->element == e) return true;
    return false;
  }

  std::vector<Rect> Dirty() {
    std::vector<Rect> out(kDirtyPoolSize);
    out.resize(size_t(DispDirtyRects(out.data(), kDirtyPoolSize)));
    return out;
  }

  std::deque<std::vector<uint8_t>> images;
  std::deque<Sprite> sprites;
  std::deque<DisplayElement> elements;
  static std::vector<DisplayElement*> drawn;
};

std::vector<DisplayElement*> Disp::drawn;

// Every pixel of the view is covered once by the list exactly where it was
// added, and never more than once.
TEST_F(Disp, DirtyListKeepsTheUnionInDisjointRectangles) {
  const int W = 120, H = 90;
  testkit::SetMapView(0, 0);
  MapState.PrevViewRect = Rect{0, 0, W, H};
  std::mt19937 rng(7);
  for (int run = 0; run < 24; ++run) {
    DispReset();
    std::vector<uint8_t> added(W * H, 0);
    // Edges on a coarse grid, so equal edges (every case of the split
    // table) come up often; some rectangles reach past the view.
    const int step = run % 2 ? 10 : 3;
    for (int n = 0; n < 150; ++n) {
      auto coord = [&](int limit) { return int(rng() % (limit / step + 3)) * step - step; };
      Rect r{coord(W), coord(H), 0, 0};
      r.right = r.left + 1 + int(rng() % 50);
      r.bottom = r.top + 1 + int(rng() % 40);
      DispAddDirtyRect(r);
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, H); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, W); ++x) added[y * W + x] = 1;
      std::vector<uint8_t> covered(W * H, 0);
      for (const Rect& d : Dirty()) {
        ASSERT_LT(d.left, d.right);
        ASSERT_LT(d.top, d.bottom);
        ASSERT_TRUE(d.left >= 0 && d.top >= 0 && d.right <= W && d.bottom <= H);
        for (int y = d.top; y < d.bottom; ++y)
          for (int x = d.left; x < d.right; ++x) ++covered[y * W + x];
      }
      ASSERT_EQ(MapRedrawAll, 0);
      ASSERT_EQ(covered, added) << "run " << run << " rectangle " << n;
    }
  }
}

// The dirty list as a linked list of pool entries walked from its head, as
// it was kept before its edges went into arrays searched four at a time.
class LinkedDirtyList {
 public:
  explicit LinkedDirtyList(const Rect& view) : view_(view) {}

  bool full = false;  // what MapRedrawAll would have been set for

  void Add(const Rect& rect) {
    Rect n;
    if (!IntersectRect(rect, view_, &n)) return;
    if (used_ >= kDirtyPoolSize) {
      full = true;
      return;
    }
    for (int i = head_; i;) {
      const int following = pool_[i].next;
      Rect& o = pool_[i].rect;
      if (!(n.left < o.right && o.left < n.right && n.top < o.bottom && o.top < n.bottom)) {
        i = following;
        continue;
      }
      const int kase = 27 * Cmp(n.left, o.left) + 9 * Cmp(n.top, o.top) + 3 * Cmp(n.right, o.right) +
                       Cmp(n.bottom, o.bottom);
      switch (kase) {
        case 36: case 37: case 39: case 40: case 45: case 46: case 48: case 49:
        case 63: case 64: case 66: case 67: case 72: case 73: case 75: case 76:
          return;
        case 4: case 5: case 7: case 8: case 13: case 14: case 16: case 17:
        case 31: case 32: case 34: case 35: case 41: case 43: case 44:
          Remove(i);
          break;
        case 10: n.right = o.right; Remove(i); break;
        case 30: n.bottom = o.bottom; Remove(i); break;
        case 50: n.top = o.top; Remove(i); break;
        case 70: n.left = o.left; Remove(i); break;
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
        case 0: { Rect p{n.right, o.top, o.right, n.bottom}; o.top = n.bottom; Append(p); break; }
        case 18: { Rect p{o.left, n.bottom, o.right, o.bottom}; n.right = o.right; o.bottom = n.top; Append(p); break; }
        case 20: { Rect p{n.right, n.top, o.right, o.bottom}; o.bottom = n.top; Append(p); break; }
        case 21: case 24: case 51: { Rect p{o.left, n.bottom, o.right, o.bottom}; o.bottom = n.top; Append(p); break; }
        case 56: { Rect p{n.right, o.top, o.right, o.bottom}; o.right = n.left; Append(p); break; }
        case 60: { Rect p{o.left, o.top, n.left, n.bottom}; o.top = n.bottom; Append(p); break; }
        case 80: { Rect p{o.left, n.top, n.left, o.bottom}; o.bottom = n.top; Append(p); break; }
        default: break;
      }
      i = following;
    }
    Append(n);
  }

  std::vector<Rect> Rects() const {
    std::vector<Rect> out;
    for (int i = head_; i; i = pool_[i].next) out.push_back(pool_[i].rect);
    return out;
  }

 private:
  struct Entry {
    Rect rect;
    int prev, next;
  };
  static int Cmp(int32_t a, int32_t b) { return a < b ? 0 : a == b ? 1 : 2; }
  void Append(const Rect& r) {
    if (used_ >= kDirtyPoolSize) {
      full = true;
      return;
    }
    const int n = ++used_;
    pool_[n] = Entry{r, tail_, 0};
    if (tail_) pool_[tail_].next = n;
    else head_ = n;
    tail_ = n;
  }
  void Remove(int n) {
    Entry& e = pool_[n];
    if (e.prev) pool_[e.prev].next = e.next;
    else head_ = e.next;
    if (e.next) pool_[e.next].prev = e.prev;
    else tail_ = e.prev;
    e.prev = e.next = 0;
  }
  Rect view_;
  Entry pool_[kDirtyPoolSize + 1] = {};
  int used_ = 0, head_ = 0, tail_ = 0;
};

bool SameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Rect& x, const Rect& y) {
           return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
         });
}

// The list, in order, and the overflow flag after every rectangle, against
// the linked walk: coarse edges (every split case, entries split while last),
// fine ones, rectangles past the view, and frames that run the pool out.
TEST_F(Disp, DirtyListMatchesTheLinkedWalk) {
  const Rect view{0, 0, 800, 600};
  MapState.PrevViewRect = view;
  std::mt19937 rng(43);
  struct Kind {
    int step, maxW, maxH, count;
  };
  const Kind kinds[] = {{8, 60, 50, 400}, {1, 40, 40, 600}, {32, 200, 160, 300}, {1, 6, 6, 1400}, {4, 24, 24, 1600}};
  for (int run = 0; run < 20; ++run) {
    const Kind& k = kinds[run % 5];
    DispReset();
    auto reference = std::make_unique<LinkedDirtyList>(view);
    for (int n = 0; n < k.count; ++n) {
      auto coord = [&](int limit) { return int(rng() % unsigned(limit / k.step + 3)) * k.step - k.step; };
      Rect r{coord(view.right), coord(view.bottom), 0, 0};
      r.right = r.left + int(rng() % unsigned(k.maxW)) + (n % 17 == 0 ? 0 : 1);
      r.bottom = r.top + int(rng() % unsigned(k.maxH)) + 1;
      DispAddDirtyRect(r);
      reference->Add(r);
      ASSERT_EQ(MapRedrawAll != 0, reference->full) << "run " << run << " rectangle " << n;
      ASSERT_TRUE(SameRects(Dirty(), reference->Rects())) << "run " << run << " rectangle " << n;
    }
  }
}

TEST_F(Disp, DirtyRectanglesInsideOrOverAnotherAndOverflow) {
  DispAddDirtyRect(Rect{10, 10, 50, 50});
  DispAddDirtyRect(Rect{20, 20, 30, 30});  // inside: nothing added
  ASSERT_EQ(Dirty().size(), 1u);
  DispAddDirtyRect(Rect{10, 10, 50, 50});  // the same
  ASSERT_EQ(Dirty().size(), 1u);
  DispAddDirtyRect(Rect{0, 0, 60, 60});  // covers it: the old one goes
  std::vector<Rect> d = Dirty();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].left, 0);
  EXPECT_EQ(d[0].bottom, 60);
  DispAddDirtyRect(Rect{900, 0, 950, 10});  // outside the last drawn view
  DispAddDirtyRect(Rect{5, 5, 5, 20});      // empty
  EXPECT_EQ(Dirty().size(), 1u);

  // Pool entries count until the list is cleared: the 1024th sets the
  // full-redraw flag.
  DispClearDirty();
  for (int i = 0; i < kDirtyPoolSize; ++i) DispAddDirtyRect(Rect{i % 800, 100 + i / 800, i % 800 + 1, 101 + i / 800});
  EXPECT_EQ(MapRedrawAll, 0);
  EXPECT_EQ(Dirty().size(), size_t(kDirtyPoolSize));
  DispAddDirtyRect(Rect{0, 300, 1, 301});
  EXPECT_EQ(MapRedrawAll, 1);
  DispClearDirty();
  EXPECT_EQ(Dirty().size(), 0u);
}

TEST_F(Disp, ElementsLinkIntoEveryCellTheyTouch) {
  DisplayElement* edge = Element(Image(10, 10), 251, 20);  // image 246..256
  EXPECT_EQ(edge->rect.right, 256);
  EXPECT_EQ(LinkedCells(edge), (std::vector<int>{0, 1}));  // the next column too
  // 257 wide from x 255 runs to 512: three columns, which the link count
  // must allow for.
  DisplayElement* wide = Element(Image(257, 4), 255 + 128, 300);
  EXPECT_EQ(wide->rect.left, 255);
  EXPECT_EQ(LinkedCells(wide), (std::vector<int>{8 + 0, 8 + 1, 8 + 2}));
  for (int cell : {8, 9, 10}) EXPECT_TRUE(InCell(wide, cell));
  // Off the grid: no cells, but a link count all the same.
  DisplayElement* off = Element(Image(10, 10), -100, -100);
  EXPECT_TRUE(LinkedCells(off).empty());
  EXPECT_EQ(off->linkCount, 4);
  // Negative corners count as cell 0.
  DisplayElement* corner = Element(Image(10, 10), 2, 2);
  EXPECT_EQ(LinkedCells(corner), (std::vector<int>{0}));
}

TEST_F(Disp, MovingWithinACellKeepsTheLinksAndMarksOldAndNew) {
  DisplayElement* e = Element(Image(20, 10), 100, 100);
  const DispGridLink* link = &e->links[0];
  ASSERT_EQ(LinkedCells(e), std::vector<int>{0});
  testkit::EndMapFrame();
  const Rect old = e->rect;
  e->position = PackPoint(104, 97);
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_EQ(LinkedCells(e), std::vector<int>{0});
  EXPECT_EQ(MapDisplayGrid.cells[0], link);
  std::set<std::pair<int, int>> dirty, want;
  for (const Rect& d : Dirty())
    for (int y = d.top; y < d.bottom; ++y)
      for (int x = d.left; x < d.right; ++x) dirty.insert({x, y});
  for (const Rect& r : {old, e->rect})
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) want.insert({x, y});
  EXPECT_EQ(dirty, want);

  // Unchanged: nothing is marked.
  testkit::EndMapFrame();
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_TRUE(Dirty().empty());

  // Across a cell boundary the links follow.
  e->position = PackPoint(300, 100);
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_EQ(LinkedCells(e), std::vector<int>{1});
  EXPECT_FALSE(InCell(e, 0));
}

TEST_F(Disp, HiddenElementsLeaveTheGridAndComeBackWhenShown) {
  DisplayElement* e = Element(Image(20, 10), 100, 100);
  testkit::EndMapFrame();
  DisplayElementHide(e);
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_TRUE(LinkedCells(e).empty());
  EXPECT_EQ(Dirty().size(), 1u);
  EXPECT_TRUE(DrawOrder(Rect{0, 0, 800, 600}).empty());
  // Shown again where it was: back in the grid, though it did not move.
  DisplayElementShow(e);
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_EQ(LinkedCells(e), std::vector<int>{0});
  EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}).size(), 1u);

  // Kept out of the grid: never collected.
  e->flags |= kDispNoGrid;
  DispUpdateElement(e, 0, &MapDisplayGrid);
  EXPECT_TRUE(LinkedCells(e).empty());
  EXPECT_TRUE(e->flags & kDispRelink);
  EXPECT_TRUE(DrawOrder(Rect{0, 0, 800, 600}).empty());

  DispUnlinkElement(e, &MapDisplayGrid);
  EXPECT_EQ(e->linkCount, 0);
  EXPECT_EQ(e->links, nullptr);
}

TEST_F(Disp, LargerImagesGrowTheLinksAndKeepVisibility) {
  DisplayElement* e = Element(Image(20, 20), 100, 100);
  EXPECT_EQ(e->linkCount, 4);
  Sprite* big = Image(600, 20);
  DispSetImage(e, big, &MapDisplayGrid);
  EXPECT_EQ(e->image, big);
  EXPECT_EQ(e->linkCount, 4 * 2);
  EXPECT_EQ(LinkedCells(e), (std::vector<int>{0, 1}));  // x -200..400
  DispSetImage(e, nullptr, &MapDisplayGrid);
  EXPECT_EQ(e->image, big);

  DisplayElement* hidden = Element(Image(10, 10), 500, 500);
  DisplayElementHide(hidden);
  DispUpdateElement(hidden, 0, &MapDisplayGrid);
  DispSetImage(hidden, Image(700, 700), &MapDisplayGrid);
  EXPECT_FALSE(DisplayElementIsShown(hidden));
  EXPECT_TRUE(LinkedCells(hidden).empty());
}

TEST_F(Disp, DepthOrderOfOwnersLayersAndElevations) {
  Item item{};
  item.Uid = 1000;
  Sprite* img = Image(40, 40);
  // Two elements of one item: by layer, whatever their positions.
  for (int flip = 0; flip < 2; ++flip) {
    DisplayElement* top = Element(img, 100, flip ? 110 : 130, &item, 12);
    DisplayElement* base = Element(img, 110, flip ? 130 : 110, &item, 8);
    EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}), (std::vector<DisplayElement*>{base, top})) << flip;
    EXPECT_EQ(DispCompareDepth(top, base), 1);
    EXPECT_EQ(DispCompareDepth(base, top), -1);
    DispUnlinkElement(top, &MapDisplayGrid);
    DispUnlinkElement(base, &MapDisplayGrid);
  }

  // Flat elements: the higher after the lower, whatever their y.
  for (int flip = 0; flip < 2; ++flip) {
    DisplayElement* high = Element(img, 300, flip ? 250 : 280);
    high->depth = 1625;  // elevation 10
    DisplayElement* low = Element(img, 310, flip ? 280 : 250);
    EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}), (std::vector<DisplayElement*>{low, high})) << flip;
    DispUnlinkElement(high, &MapDisplayGrid);
    DispUnlinkElement(low, &MapDisplayGrid);
  }

  // Otherwise by y; elements that do not overlap keep the list order.
  DisplayElement* a = Element(img, 500, 330);
  DisplayElement* b = Element(img, 510, 310);
  DisplayElement* c = Element(img, 700, 305);
  EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}), (std::vector<DisplayElement*>{c, b, a}));
}

TEST_F(Disp, HangingItemsDrawByLayerBelowTheirCopter) {
  auto record = std::make_unique<Copter>();
  Item& copter = record->unit.item;
  copter.Type = kItemTypeCopter;
  copter.Uid = 5000;
  copter.Y = 100;
  Item cargo{};
  cargo.Uid = 6000;
  cargo.Y = 300;  // far below: by y alone it would come last
  Sprite* img = Image(40, 40);
  DisplayElement* body = Element(img, 100, 100, &copter, 0x10);
  DisplayElement* load = Element(img, 110, 110, &cargo, 0x28 | kDispHanging);
  EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}), (std::vector<DisplayElement*>{body, load}));
  record->carriedUid = cargo.Uid;
  // Layer 0x2C without 0x20 is 0x0C, below the copter's 0x10.
  EXPECT_EQ(DrawOrder(Rect{0, 0, 800, 600}), (std::vector<DisplayElement*>{load, body}));
  EXPECT_EQ(DispCompareDepth(body, load), 1);
  EXPECT_EQ(DispCompareDepth(load, body), -1);
}

TEST_F(Disp, CompareDepthRules) {
  Sprite* img = Image(10, 10);
  DisplayElement* a = Element(img, 100, 100);
  DisplayElement* b = Element(img, 100, 100);
  EXPECT_EQ(DispCompareDepth(a, nullptr), 0);
  EXPECT_EQ(DispCompareDepth(nullptr, b), 0);
  // Exact ties: the later element is in front, both ways round.
  EXPECT_EQ(DispCompareDepth(b, a), 1);
  EXPECT_EQ(DispCompareDepth(a, b), -1);
  b->position = PackPoint(100, 101);
  EXPECT_EQ(DispCompareDepth(a, b), -1);  // larger y in front
  a->depth = 2000;
  EXPECT_EQ(DispCompareDepth(a, b), 1);  // higher depth in front
  // Both lifted with height profiles: depth, then sub-depth, then copters.
  a->flags |= kDispHeightProfile;
  b->flags |= kDispHeightProfile;
  a->lift = b->lift = 5;
  b->depth = 2000;
  a->subDepth = 1;
  EXPECT_EQ(DispCompareDepth(a, b), 1);
  a->subDepth = 0;
  EXPECT_EQ(DispCompareDepth(a, b), -1);
  auto copter = std::make_unique<Copter>();
  copter->unit.item.Type = kItemTypeCopter;
  a->owner = &copter->unit.item;
  EXPECT_EQ(DispCompareDepth(a, b), 1);
  // A sloped element: what lies above its ground line is behind it.
  a->owner = nullptr;
  a->flags = b->flags = kDispShown;
  a->lift = b->lift = 0;
  a->depth = b->depth = 1000;
  a->slope = 0.5f;  // ground line y = 100 + (x - 100) / 2
  b->position = PackPoint(120, 105);
  EXPECT_EQ(DispCompareDepth(a, b), 1);
  b->position = PackPoint(120, 115);
  EXPECT_EQ(DispCompareDepth(a, b), -1);
}

TEST_F(Disp, OverlaysGoUnderTheirOwnersElements) {
  Item item{};
  item.Uid = 1001;
  Sprite* img = Image(40, 40);
  DisplayElement* other = Element(img, 150, 140);
  DisplayElement* body = Element(img, 140, 120, &item, 8);
  DisplayElement* ring = Element(img, 145, 110, &item, 1);  // an overlay
  DisplayElement* marker = Element(img, 600, 300, nullptr, 2);  // an overlay over nothing
  std::vector<DisplayElement*> order = DrawOrder(Rect{0, 0, 800, 600});
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order.back(), marker);
  auto at = [&](DisplayElement* e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
  EXPECT_EQ(at(ring) + 1, at(body));
  EXPECT_LT(at(body), at(other));
}

TEST_F(Disp, FullListsSplitAndAPixelWithTooManyElementsEnds) {
  Sprite* img = Image(200, 200);
  for (int i = 0; i < 600; ++i) Element(img, 100 + i % 7, 100 + i / 7);
  // One pixel under all 600: the list takes 500 and that is what is drawn.
  EXPECT_EQ(DrawOrder(Rect{100, 50, 101, 51}).size(), size_t(kDrawListSize));
  // A rectangle all of them cover: the halving ends and every piece is
  // drawn.
  std::vector<DisplayElement*> order = DrawOrder(Rect{60, 20, 140, 80});
  EXPECT_GE(order.size(), size_t(kDrawListSize));
  // Small elements spread out: the halves draw each element once in all.
  DispReset();
  for (DisplayElement& e : elements) DispUnlinkElement(&e, &MapDisplayGrid);
  elements.clear();
  Sprite* dot = Image(4, 4);
  for (int i = 0; i < 700; ++i) Element(dot, 10 + (i % 35) * 20, 10 + (i / 35) * 20);
  std::vector<DisplayElement*> all = DrawOrder(Rect{0, 0, 800, 600});
  EXPECT_EQ(all.size(), 700u);
  EXPECT_EQ(std::set<DisplayElement*>(all.begin(), all.end()).size(), 700u);
}

// Drawing through the cells' tables against drawing through the cells'
// lists (the tables swapped out), over frames of elements moved, lifted,
// hidden, shown, given larger images, removed and made again, some sharing
// owners, with rectangles drawn between the changes so that some tables are
// current and some stale when the next is drawn; every current table is its
// cell's list with its elements' rectangles.
TEST_F(Disp, CellTablesDrawWhatTheListsDraw) {
  std::mt19937 rng(4343);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  std::vector<Sprite*> images;
  for (int size : {6, 20, 40, 90, 180, 300}) images.push_back(Image(size, size * 3 / 4 + 1));
  std::vector<Item> owners(12);
  for (size_t i = 0; i < owners.size(); ++i) owners[i].Uid = uint32_t(500 + i);
  for (int i = 0; i < 260; ++i) {
    Item* owner = i % 3 ? nullptr : &owners[size_t(pick(12))];
    Element(images[size_t(pick(4))], pick(800), pick(600), owner, uint32_t(4 + pick(4) * 4));
  }
  DisplayGrid& g = MapDisplayGrid;
  ASSERT_NE(g.tables, nullptr);
  int current = 0;
  auto checkTables = [&](int frame) {
    for (int cell = 0; cell < g.width * g.height; ++cell) {
      const DispCellTable* t = DispCurrentTable(&g, cell);
      if (!t) continue;
      ++current;
      std::vector<const DisplayElement*> fromList, fromTable;
      for (const DispGridLink* l = g.cells[cell]; l; l = l->next) fromList.push_back(l->element);
      for (int i = 0; i < t->count; ++i) {
        const DisplayElement* e = t->elements[i];
        fromTable.push_back(e);
        const Rect &r = e->rect, &copy = t->rects[i];
        const Rect &ir = e->imageRect, &icopy = t->imageRects[i];
        ASSERT_TRUE(copy.left == r.left && copy.top == r.top && copy.right == r.right && copy.bottom == r.bottom)
            << "frame " << frame << " cell " << cell;
        ASSERT_TRUE(icopy.left == ir.left && icopy.top == ir.top && icopy.right == ir.right &&
                    icopy.bottom == ir.bottom)
            << "frame " << frame << " cell " << cell;
      }
      ASSERT_EQ(fromTable, fromList) << "frame " << frame << " cell " << cell;
    }
  };
  auto compare = [&](const Rect& r, int frame) {
    const std::vector<DisplayElement*> withTables = DrawOrder(r);
    DispCellTable* tables = g.tables;
    g.tables = nullptr;
    const std::vector<DisplayElement*> withLists = DrawOrder(r);
    g.tables = tables;
    EXPECT_EQ(withTables, withLists) << "frame " << frame << " rectangle " << r.left << "," << r.top;
    return withTables.size();
  };
  auto someRect = [&](int i) {
    const int x = pick(800), y = pick(600);
    return Rect{x, y, x + 1 + pick(i % 2 ? 40 : 400), y + 1 + pick(i % 2 ? 40 : 300)};
  };
  size_t drawnInAll = 0;
  for (int frame = 0; frame < 40; ++frame) {
    for (int step = 0; step < 120; ++step) {
      DisplayElement* e = &elements[size_t(pick(int(elements.size())))];
      switch (pick(8)) {
        case 0: case 1:
          e->position = PackPoint(pick(800), pick(600));
          break;
        case 2:
          e->position = PackPoint(PointX(e->position) + pick(9) - 4, PointY(e->position) + pick(9) - 4);
          e->lift = int16_t(pick(3) * 10);
          break;
        case 3:
          if (DisplayElementIsShown(e)) DisplayElementHide(e);
          else DisplayElementShow(e);
          break;
        case 4:
          DispSetImage(e, images[size_t(pick(int(images.size())))], &MapDisplayGrid);
          break;
        case 5:
          if (e->linkCount) {
            DispUnlinkElement(e, &MapDisplayGrid);
            continue;
          }
          e->position = PackPoint(pick(800), pick(600));
          DisplayElementShow(e);
          DispAllocLinks(e->image->size.right, e->image->size.bottom, e, &MapDisplayGrid);
          break;
        case 6:
          // A drawing between changes leaves its cells' tables current.
          if (step % 10 == 0) drawnInAll += compare(someRect(step), frame);
          continue;
        default:
          break;  // left where it is
      }
      if (e->linkCount) DispUpdateElement(e, 0, &MapDisplayGrid);
    }
    checkTables(frame);
    drawnInAll += compare(Rect{0, 0, 800, 600}, frame);
    checkTables(frame);
    for (int i = 0; i < 8; ++i) drawnInAll += compare(someRect(i), frame);
  }
  EXPECT_GT(drawnInAll, 40u * 100);  // the full views alone draw about half of them
  EXPECT_GT(current, 40 * 12);

  // A grid made afresh under elements still linked to the old one.
  DisplayGridInit(&MapDisplayGrid, 2048, 2048);
  for (DisplayElement& e : elements) {
    if (!e.linkCount) continue;
    e.position = PackPoint(pick(800), pick(600));
    DispUpdateElement(&e, 1, &MapDisplayGrid);
  }
  EXPECT_GT(compare(Rect{0, 0, 800, 600}, -1), 50u);
  checkTables(-1);
}

// A surface image ends the lock the map buffer is drawn through; the
// run-length images after it in the same rectangle still draw.
TEST_F(Disp, RunLengthImagesDrawAfterASurfaceImage) {
  plat::Surface* surface = nullptr;
  ASSERT_EQ(plat::CreateSurface(20, 20, true, &surface), plat::kDisplayOk);
  plat::SurfRect all{0, 0, 20, 20};
  plat::FillRect(surface, &all, 90);
  Sprite picture{};
  picture.format = kSpriteSurface;
  picture.flags = kBitmapNoColourKey;
  picture.image = surface;
  picture.size = Rect{0, 0, 20, 20};
  picture.hotX = 10;
  picture.hotY = 19;
  Element(&picture, 100, 100);
  Element(Image(20, 20, 91), 130, 105);
  MapRedrawRect(Rect{0, 0, 800, 600});
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_EQ(PixelOf(MapBufferSurface, 100, 90), 90);
  EXPECT_EQ(PixelOf(MapBufferSurface, 130, 95), 91);
  plat::ReleaseSurface(surface);
}

// The map buffer after scrolling and redrawing the strips and the dirty
// parts equals a full redraw of the same view.
TEST_F(Disp, ScrollingGivesTheSamePictureAsAFullRedraw) {
  ASSERT_TRUE(testkit::MakeSceneMap(128, 128));
  testkit::DisplayScene scene;
  testkit::BuildScene(scene, 1400, Rect{100, 100, 1400, 1200}, 99);
  std::mt19937 rng(3);
  int x = 300, y = 300;
  testkit::SetMapView(x, y);
  MapRedrawAll = 1;
  testkit::DrawMapViewFrame();
  int offMap = 0, nothingKept = 0;
  for (int frame = 0; frame < 40; ++frame) {
    testkit::MoveSome(scene, 15, 12);
    int jump = frame % 10 == 9 ? 700 : 40;
    // Now and then the view reaches past the map's edge.
    x = std::clamp(x + int(rng() % (2 * jump + 1)) - jump, -150, 2048 - 700);
    y = std::clamp(y + int(rng() % (2 * jump + 1)) - jump, -120, 2048 - 500);
    if (frame == 5) MapRedrawAll = 1;
    testkit::SetMapView(x, y);
    offMap += x < 0 || y < 0 || x + 800 > 2048 || y + 600 > 2048;
    const Rect& v = MapState.ViewRect;
    const Rect& p = MapState.PrevViewRect;
    nothingKept += v.left >= p.right || p.left >= v.right || v.top >= p.bottom || p.top >= v.bottom;
    testkit::DrawMapViewFrame();
    Rect screen{0, 0, 800, 600};
    std::vector<uint8_t> scrolled = testkit::SurfaceRect(MapBufferSurface, screen);
    MapRedrawRect(MapState.ViewRect);
    ASSERT_EQ(scrolled, testkit::SurfaceRect(MapBufferSurface, screen)) << "frame " << frame;
  }
  EXPECT_GT(offMap, 0);
  EXPECT_GT(nothingKept, 0);
}

// A crowded view redrawn whole over frames of moving elements gives the
// pictures that the depth pass gave when it followed the list's links one
// pair at a time: the figure was recorded from that pass on this scene.
TEST_F(Disp, CrowdedFullRedrawsKeepTheirPictures) {
  ASSERT_TRUE(testkit::MakeSceneMap(128, 128));
  testkit::DisplayScene scene;
  testkit::BuildScene(scene, 500, Rect{624, 548, 1376, 1100}, 5);
  testkit::SetMapView(600, 500);
  uint64_t hash = 1469598103934665603ull;
  for (int frame = 0; frame < 12; ++frame) {
    testkit::MoveSome(scene, 40, 9);
    MapRedrawAll = 1;
    testkit::DrawMapViewFrame();
    for (uint8_t v : testkit::SurfaceRect(MapBufferSurface, Rect{0, 0, 800, 600})) hash = (hash ^ v) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 10081208178649016846ull);
}

// The same with owners: some elements alone, some sharing an owner with
// another (so ordered by layer), some with none, the owners met in the
// cells' order; full redraws and scrolled frames with small dirty parts.
// The figure was recorded from the draw list that walked from its cursor
// for every element.
TEST_F(Disp, CrowdedFramesWithSharedOwnersKeepTheirPictures) {
  ASSERT_TRUE(testkit::MakeSceneMap(128, 128));
  testkit::DisplayScene scene;
  testkit::BuildScene(scene, 480, Rect{624, 548, 1376, 1100}, 17);
  std::vector<Item> items(scene.elements.size());
  std::mt19937 rng(8);
  int n = 0;
  for (DisplayElement& e : scene.elements) {
    Item& item = items[rng() % 3 == 0 ? n / 2 * 2 : n];
    item.Uid = static_cast<uint32_t>(1000 + (&item - items.data()));
    item.X = static_cast<int16_t>(PointX(e.position));
    item.Y = static_cast<int16_t>(PointY(e.position));
    e.owner = rng() % 4 == 0 ? nullptr : &item;
    e.flags = (e.flags & ~kDispLayerMask) | static_cast<uint32_t>(rng() % 16);
    ++n;
  }
  testkit::SetMapView(600, 500);
  uint64_t hash = 1469598103934665603ull;
  for (int frame = 0; frame < 10; ++frame) {
    testkit::MoveSome(scene, 30, 9);
    if (frame % 3 == 0) MapRedrawAll = 1;
    else testkit::SetMapView(600 + 4 * frame, 500 + 2 * frame);
    testkit::DrawMapViewFrame();
    for (uint8_t v : testkit::SurfaceRect(MapBufferSurface, Rect{0, 0, 800, 600})) hash = (hash ^ v) * 1099511628211ull;
  }
  for (DisplayElement& e : scene.elements) e.owner = nullptr;
  EXPECT_EQ(hash, 2263182288829308788ull);
}

// Elements that meet none of the others keep the order the draw list gave
// them: the key order found by walking from the last element placed, in
// the order the cell lists hold them (latest linked first); no overlays
// (layers 1..3) among them. Many share a y,
// so the cursor decides where they go; owners shared or not, and none.
TEST_F(Disp, DrawListKeepsTheCursorWalksOrder) {
  Sprite* dot = Image(1, 1);
  std::vector<Item> items(40);
  for (size_t i = 0; i < items.size(); ++i) items[i].Uid = uint32_t(2000 + i);
  auto cmp = [](const DisplayElement* a, const DisplayElement* b) {
    const bool same = a->owner && a->owner == b->owner;
    const int ka = same ? int(a->flags & kDispLayerMask) : PointY(a->position);
    const int kb = same ? int(b->flags & kDispLayerMask) : PointY(b->position);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  };
  for (int kind = 0; kind < 3; ++kind) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed * 7 + uint32_t(kind));
      const int count = 20 + int(rng() % 100);
      std::vector<DisplayElement*> made;
      for (int i = 0; i < count; ++i) {
        Item* owner = kind == 0 ? nullptr : kind == 1 ? &items[i % 40] : &items[rng() % 40];
        if (kind == 2 && rng() % 4 == 0) owner = nullptr;
        made.push_back(Element(dot, 2 * i + 5, 10 + int(rng() % 12), kind == 1 && i >= 40 ? nullptr : owner,
                               uint32_t(rng() % 8) << 3));
      }
      std::vector<DisplayElement*> expected;
      int cursor = -1;
      for (auto it = made.rbegin(); it != made.rend(); ++it) {
        DisplayElement* e = *it;
        int at = 0;
        if (cursor >= 0) {
          const int c = cmp(e, expected[size_t(cursor)]);
          if (c == 0) {
            at = cursor + 1;
          } else if (c < 0) {
            int q = cursor - 1;
            while (q >= 0 && cmp(e, expected[size_t(q)]) < 0) --q;
            at = q + 1;
          } else {
            int q = cursor + 1;
            while (q < int(expected.size()) && cmp(e, expected[size_t(q)]) > 0) ++q;
            at = q;
          }
        }
        expected.insert(expected.begin() + at, e);
        cursor = at;
      }
      EXPECT_EQ(DrawOrder(Rect{0, 0, 256, 256}), expected) << kind << " " << seed;
      for (DisplayElement* e : made) DispUnlinkElement(e, &MapDisplayGrid);
    }
  }
}

}  // namespace
