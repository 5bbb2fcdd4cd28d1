#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include "world/itemkind.h"
#include "world/objdefs.h"
#include "world_fixture.h"

namespace {

using GridTest = WorldTest;

// The cells an item's used links sit in, checked against the cells' lists.
std::set<int32_t> LinkedCells(const Item* item) {
  std::set<int32_t> cells;
  for (int i = 0; i < item->GridLinkCount && item->GridLinks[i].cell >= 0; ++i) {
    const ItemGridLink& link = item->GridLinks[i];
    EXPECT_EQ(link.item, item);
    bool listed = false;
    for (ItemGridLink* l = MapWorldGrid.cells[link.cell]; l; l = l->next) {
      if (l->next) {
        EXPECT_EQ(l->next->prev, l);
      }
      listed |= l == &link;
    }
    EXPECT_TRUE(listed) << "link not in its cell's list";
    cells.insert(link.cell);
  }
  return cells;
}

int32_t Cell(int cx, int cy) { return cy * 8 + cx; }  // the fixture map is 8 cells wide

// One frame of churn: each item unlinked, relinked, undeployed or shown,
// resized, or moved up to 60 pixels.
void Stir(const std::vector<Item*>& items, std::mt19937& rng) {
  for (Item* item : items) {
    switch (rng() % 9) {
      case 0: WorldGridUnlink(item, &MapWorldGrid); break;
      case 1: ItemLinkWorld(item); break;
      case 2:
        item->Flags ^= kItemUndeployed;
        GridItemChanged(item);
        break;
      case 3: ItemSetBounds(item, -30, -30, 30 + static_cast<int>(rng() % 200), 30); break;
      default:
        item->PrevX = item->X;
        item->PrevY = item->Y;
        item->X = static_cast<int16_t>(item->X + static_cast<int>(rng() % 121) - 60);
        item->Y = static_cast<int16_t>(item->Y + static_cast<int>(rng() % 121) - 60);
        GridItemChanged(item);
        WorldGridRelink(item, &MapWorldGrid, 0);
        break;
    }
  }
}

TEST_F(GridTest, GridSizeAndLinkCountsPerBox) {
  EXPECT_EQ(MapWorldGrid.width, 8);
  EXPECT_EQ(MapWorldGrid.height, 8);
  WorldGrid odd{};
  WorldGridInit(&odd, 129, 1);
  EXPECT_EQ(odd.width, 2);
  EXPECT_EQ(odd.height, 1);
  WorldGridFree(&odd);

  struct Case {
    int x, y;
    Rect box;
    int links;
    std::set<int32_t> cells;
  } cases[] = {
      {0, 0, {0, 0, 127, 127}, 4, {Cell(0, 0)}},
      {0, 0, {0, 0, 128, 128}, 4, {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)}},
      {127, 0, {0, 0, 129, 1}, 6, {Cell(0, 0), Cell(1, 0), Cell(2, 0)}},
      {10, 10, {0, 0, 0, 0}, 4, {Cell(0, 0)}},
      {1000, 1000, {0, 0, 300, 300}, 16, {Cell(7, 7)}},  // clamped to the grid
      {-100, -100, {0, 0, 120, 120}, 4, {Cell(0, 0)}},
  };
  for (const Case& c : cases) {
    Item* item = Make(kItemTypeObject, c.x, c.y, c.box);
    EXPECT_EQ(item->GridLinkCount, c.links) << c.x;
    EXPECT_EQ(LinkedCells(item), c.cells) << c.x;
  }
  // Wholly outside: not linked.
  Item* far = Make(kItemTypeObject, 2000, 10);
  EXPECT_FALSE(far->State & kStateLinked);
  EXPECT_TRUE(LinkedCells(far).empty());
}

TEST_F(GridTest, OnlyMapItemsOnTheBattlefieldAreLinked) {
  Item* plain = Make(kItemTypeObject, 100, 100, {0, 0, 16, 16}, 0);
  Item* off = Make(kItemTypeObject, 100, 100, {0, 0, 16, 16}, kItemMap | kItemUndeployed);
  Item* carried = Blank(kItemTypeObject);
  carried->State = kStateCarried;
  ItemInit(carried, nullptr, kItemTypeObject, PackPoint(100, 100), {0, 0, 16, 16}, 0, 0);
  EXPECT_EQ(plain->GridLinks, nullptr);
  EXPECT_NE(off->GridLinks, nullptr);
  EXPECT_FALSE(off->State & kStateLinked);
  EXPECT_FALSE(carried->State & kStateLinked);
  EXPECT_EQ(GridQueryPoint(PackPoint(105, 105), &MapWorldGrid), nullptr);
  EXPECT_EQ(GridQueryRectAll({0, 0, 500, 500}, &MapWorldGrid), nullptr);
}

TEST_F(GridTest, BoxesNeedingMoreThan255LinksAreNeverLinked) {
  // 15 x 17 links fit the one-byte count; 16 x 16 do not.
  Item* fits = Make(kItemTypeObject, 0, 0, {0, 0, 1792, 2048});
  EXPECT_EQ(fits->GridLinkCount, 255);
  EXPECT_TRUE(fits->State & kStateLinked);
  Item* huge = Make(kItemTypeObject, 0, 0, {0, 0, 2048, 2048});
  EXPECT_EQ(huge->GridLinks, nullptr);
  EXPECT_FALSE(huge->State & kStateLinked);
  // Growing a box past the limit unlinks it and keeps its old links.
  Item* grows = Make(kItemTypeObject, 0, 0, {0, 0, 64, 64});
  ItemSetBounds(grows, 0, 0, 4000, 4000);
  EXPECT_FALSE(grows->State & kStateLinked);
  EXPECT_EQ(grows->GridLinkCount, 4);
  // A box changed behind the grid's back cannot make a relink overrun.
  ItemSetBounds(grows, 0, 0, 64, 64);
  ASSERT_TRUE(grows->State & kStateLinked);
  grows->BoxRight = grows->BoxLeft + 900;
  grows->X = 5;
  GridItemChanged(grows);
  WorldGridRelink(grows, &MapWorldGrid, 1);
  EXPECT_FALSE(grows->State & kStateLinked);
  EXPECT_TRUE(LinkedCells(grows).empty());
}

TEST_F(GridTest, SetBoundsGrowsTheLinks) {
  Item* item = Make(kItemTypeObject, 200, 200, {0, 0, 16, 16});
  ASSERT_EQ(item->GridLinkCount, 4);
  ItemSetBounds(item, -100, -100, 200, 100);
  EXPECT_EQ(item->BoxOffsetX, -100);
  EXPECT_EQ(item->BoxLeft, 100);
  EXPECT_EQ(item->BoxBottom, 300);
  EXPECT_EQ(item->GridLinkCount, 4 * 3);
  std::set<int32_t> cells;
  for (int cy = 0; cy <= 2; ++cy)
    for (int cx = 0; cx <= 3; ++cx) cells.insert(Cell(cx, cy));
  EXPECT_EQ(LinkedCells(item), cells);
}

TEST_F(GridTest, RelinkFollowsMovesAndKeepsListsSound) {
  Item* a = Make(kItemTypeObject, 100, 100, {0, 0, 20, 20});
  Item* b = Make(kItemTypeObject, 110, 110, {0, 0, 20, 20});
  ItemGridLink* before = a->GridLinks;
  // Within the same cell nothing moves.
  a->PrevX = a->X;
  a->PrevY = a->Y;
  a->X = 105;
  GridItemChanged(a);
  WorldGridRelink(a, &MapWorldGrid, 0);
  EXPECT_EQ(LinkedCells(a), std::set<int32_t>{Cell(0, 0)});
  EXPECT_EQ(a->BoxLeft, 105);
  // Without a move and without force nothing happens at all.
  a->PrevX = a->X;
  a->BoxLeft = 0;
  WorldGridRelink(a, &MapWorldGrid, 0);
  EXPECT_EQ(a->BoxLeft, 0);
  a->BoxLeft = 105;
  // Across a cell corner, then far away, then off the map and back.
  const struct {
    int x, y;
    std::set<int32_t> cells;
  } moves[] = {
      {120, 120, {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)}},
      {700, 300, {Cell(5, 2)}},
      {-500, 300, {}},
      {250, 900, {Cell(1, 7), Cell(2, 7)}},
  };
  for (const auto& m : moves) {
    a->X = static_cast<int16_t>(m.x);
    a->Y = static_cast<int16_t>(m.y);
    GridItemChanged(a);
    WorldGridRelink(a, &MapWorldGrid, 1);
    if (m.cells.empty()) {
      EXPECT_FALSE(a->State & kStateLinked);
      continue;
    }
    if (!(a->State & kStateLinked)) ItemLinkWorld(a);  // back on the map
    EXPECT_EQ(LinkedCells(a), m.cells) << m.x;
    EXPECT_EQ(LinkedCells(b), (std::set<int32_t>{Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)}));
  }
  EXPECT_EQ(a->GridLinks, before);  // the link array is reused
  EXPECT_EQ(Chain(GridQueryPoint(PackPoint(255, 905), &MapWorldGrid)), std::vector<Item*>{a});

  WorldGridUnlink(b, &MapWorldGrid);
  EXPECT_TRUE(LinkedCells(b).empty());
  DestroyItemObject(a, &MapWorldGrid, 1);
  EXPECT_EQ(a->GridLinks, nullptr);
  EXPECT_EQ(a->GridLinkCount, 0);
  for (int32_t c = 0; c < 64; ++c) EXPECT_EQ(MapWorldGrid.cells[c], nullptr) << c;
}

// The vehicle query as it walked the whole cell, for the comparison below.
std::vector<Item*> VehiclesByWholeCell(uint32_t point) {
  std::vector<Item*> found;
  const int x = PointX(point), y = PointY(point);
  if (x < 0 || y < 0 || (x >> 7) >= MapWorldGrid.width || (y >> 7) >= MapWorldGrid.height) return found;
  for (ItemGridLink* l = MapWorldGrid.cells[(y >> 7) * MapWorldGrid.width + (x >> 7)]; l; l = l->next) {
    Item* item = l->item;
    if (item->Flags & kItemUndeployed || item->Type != kItemTypeVehicle) continue;
    if (x < item->BoxLeft || x >= item->BoxRight || y < item->BoxTop || y >= item->BoxBottom) continue;
    found.insert(found.begin(), item);
  }
  return found;
}

// Vehicles among troopers and objects, moving, resized, unlinked, relinked
// and undeployed frame after frame: the query over the cells' vehicle lists
// finds what a walk of the whole cell finds, in the same order.
TEST_F(GridTest, VehicleQueriesMatchAWalkOfTheWholeCell) {
  std::mt19937 rng(43);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeVehicle};
  for (int i = 0; i < 120; ++i)
    items.push_back(Make(kinds[i % 4], static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024),
                         {-20, -20, 20 + static_cast<int>(rng() % 150), 20}));
  int hits = 0;
  for (int frame = 0; frame < 30; ++frame) {
    Stir(items, rng);
    for (int p = 0; p < 200; ++p) {
      const uint32_t point = PackPoint(static_cast<int>(rng() % 1100) - 40, static_cast<int>(rng() % 1100) - 40);
      const std::vector<Item*> want = VehiclesByWholeCell(point);
      ASSERT_EQ(Chain(GridQueryPointVehicles(point, &MapWorldGrid)), want) << "frame " << frame;
      hits += !want.empty();
    }
  }
  EXPECT_GT(hits, 100);
  // Items freed at once without unlinking leave no vehicle behind.
  WorldGridEmpty(&MapWorldGrid);
  for (Item* item : items) {
    for (int i = 0; i < item->GridLinkCount; ++i) item->GridLinks[i] = ItemGridLink{item, nullptr, nullptr, -1, false, nullptr, nullptr, 0};
    item->State &= ~kStateLinked;
  }
  for (int c = 0; c < 64; ++c) EXPECT_EQ(MapWorldGrid.vehicleCells[c], nullptr);
}

// Items of every kind moving, resized, unlinked, relinked and undeployed
// frame after frame: every walk over the cells' item arrays finds what the
// walk over the cells' lists finds, in the same order.
TEST_F(GridTest, CellArraysWalkAsTheListsDo) {
  ASSERT_NE(MapWorldGrid.cellArrays, nullptr);
  std::mt19937 rng(4343);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeCopter};
  for (int i = 0; i < 160; ++i) {
    Item* item = Make(kinds[i % 4], static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024),
                      {-20, -20, 20 + static_cast<int>(rng() % 150), 20});
    item->Altitude = static_cast<int16_t>(rng() % 100);
    item->Height = static_cast<int16_t>(rng() % 30);
    for (int k = 0; k < 4; ++k) item->HitBox[k] = static_cast<int16_t>(k < 2 ? -16 : 16);
    GridItemChanged(item);
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -12 : 12;
    items.push_back(item);
  }
  auto vehicles = [](Item* item) { return item->Type == kItemTypeVehicle ? 1 : 0; };
  // Each query once over the arrays and once over the lists.
  auto both = [](auto query) {
    const std::vector<Item*> arrays = query();
    WorldCellArrays* saved = MapWorldGrid.cellArrays;
    MapWorldGrid.cellArrays = nullptr;
    const std::vector<Item*> lists = query();
    MapWorldGrid.cellArrays = saved;
    return std::make_pair(arrays, lists);
  };
  int found = 0, several = 0;
  for (int frame = 0; frame < 30; ++frame) {
    Stir(items, rng);
    for (int p = 0; p < 100; ++p) {
      const uint32_t point = PackPoint(static_cast<int>(rng() % 1100) - 40, static_cast<int>(rng() % 1100) - 40);
      const int x = PointX(point), y = PointY(point), w = static_cast<int>(rng() % 200), h = static_cast<int>(rng() % 200);
      const Rect rect = {x, y, x + w, y + h};
      const int low = static_cast<int>(rng() % 100), high = low + static_cast<int>(rng() % 60);
      const std::vector<std::pair<std::vector<Item*>, std::vector<Item*>>> results = {
          both([&] { return Chain(GridItemsAtPoint(point, &MapWorldGrid)); }),
          both([&] { return Chain(GridQueryPoint(point, &MapWorldGrid)); }),
          both([&] { return Chain(GridQueryRectAll(rect, &MapWorldGrid)); }),
          both([&] { return Chain(GridQueryRectBand(rect, low, high, items[p])); }),
          both([&] { return Chain(GridQueryRectHeight(rect, &MapWorldGrid, low, high, items[p])); }),
          both([&] { return std::vector<Item*>{GridLeadAtPoint(point, &MapWorldGrid, vehicles)}; }),
      };
      for (size_t q = 0; q < results.size(); ++q) {
        ASSERT_EQ(results[q].first, results[q].second) << "frame " << frame << " query " << q;
        found += !results[q].first.empty() && results[q].first[0];
        several += results[q].first.size() > 1;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(several, 500);  // where items overlap, the order counts
  // Items freed at once without unlinking leave nothing behind.
  WorldGridEmpty(&MapWorldGrid);
  for (Item* item : items) {
    for (int i = 0; i < item->GridLinkCount; ++i) item->GridLinks[i] = ItemGridLink{item, nullptr, nullptr, -1, false, nullptr, nullptr, 0};
    item->State &= ~kStateLinked;
  }
  EXPECT_EQ(GridQueryRectAll({0, 0, 1024, 1024}, &MapWorldGrid), nullptr);
}

// Objects crowded among units, moving, resized, unlinked, relinked and
// undeployed: the walk over a cell's objects alone leads with the object
// the walk over all its items would, over the arrays and over the lists.
TEST_F(GridTest, ObjectLeadWalksWhatTheWholeCellWould) {
  std::mt19937 rng(4344);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeObject, kItemTypeTrooper, kItemTypeVehicle, kItemTypeObject, kItemTypeCopter};
  for (int i = 0; i < 250; ++i) {
    Item* item = Make(kinds[i % 5], 100 + static_cast<int>(rng() % 300), 100 + static_cast<int>(rng() % 300),
                      {-40, -40, 40 + static_cast<int>(rng() % 100), 40});
    for (int k = 0; k < 4; ++k) item->HitBox[k] = static_cast<int16_t>(k < 2 ? -40 : 40);
    GridItemChanged(item);
    // An object's hit box stands on the map; its collision box moves with it.
    if (item->Type == kItemTypeObject)
      for (int k = 0; k < 4; ++k) item->HitBox[k] = static_cast<int16_t>(k < 2 ? 0 : 1024);
    GridItemChanged(item);
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -30 : 30;
    items.push_back(item);
  }
  // Most objects: where two cover a point, the order tells which leads.
  auto someObjects = [](Item* item) { return item->Type == kItemTypeObject && item->Uid % 4 != 0 ? 1 : 0; };
  int found = 0, several = 0;
  for (int frame = 0; frame < 40; ++frame) {
    Stir(items, rng);
    for (int p = 0; p < 400; ++p) {
      const uint32_t point = PackPoint(static_cast<int>(rng() % 560) - 20, static_cast<int>(rng() % 560) - 20);
      Item* whole = GridLeadAtPoint(point, &MapWorldGrid, someObjects);
      ASSERT_EQ(GridLeadObjectAtPoint(point, &MapWorldGrid, someObjects), whole) << "frame " << frame;
      WorldCellArrays* saved = MapWorldGrid.cellArrays;
      MapWorldGrid.cellArrays = nullptr;
      const Item* lists = GridLeadObjectAtPoint(point, &MapWorldGrid, someObjects);
      MapWorldGrid.cellArrays = saved;
      ASSERT_EQ(lists, whole) << "frame " << frame;
      found += whole != nullptr;
      const std::vector<Item*> at = Chain(GridItemsAtPoint(point, &MapWorldGrid));
      several += std::count_if(at.begin(), at.end(), someObjects) > 1;
    }
  }
  EXPECT_GT(found, 3000);
  EXPECT_GT(several, 400);
}

// The walks that only ask whether a blocker is there, over items of every
// kind moving frame after frame: each answers what the chain of the full
// query answers, over the arrays and over the lists, and leaves the items'
// query fields and the stamp as they were.
TEST_F(GridTest, AnyWalksAnswerAsTheChainsDo) {
  std::mt19937 rng(434343);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeWeapon, kItemTypeCopter};
  for (int i = 0; i < 300; ++i) {
    Item* item = Make(kinds[i % 5], static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024),
                      {-40, -40, 40 + static_cast<int>(rng() % 150), 40});
    item->Altitude = static_cast<int16_t>(rng() % 100);
    item->Height = static_cast<int16_t>(rng() % 30);
    GridItemChanged(item);
    const int32_t box[4] = {-static_cast<int32_t>(rng() % 40), -static_cast<int32_t>(rng() % 40),
                            static_cast<int32_t>(rng() % 40), static_cast<int32_t>(rng() % 40)};
    for (int k = 0; k < 4; ++k) {
      item->Parts.collisionBox[k] = box[k];
      item->HitBox[k] = IsUnit(item) ? box[k] + (k < 2 ? -4 : 4) : item->HitBox[k];
      GridItemChanged(item);
    }
    items.push_back(item);
  }
  // Neither weapons nor the one item the caller names.
  struct Skip {
    uint32_t uid;
  } skip{};
  const ItemTest test = [](const Item* item, const void* context) {
    return item->Uid != static_cast<const Skip*>(context)->uid && item->Type != kItemTypeWeapon;
  };
  auto anyIn = [&](Item* chain) {
    for (Item* it = chain; it; it = it->QueryNext)
      if (test(it, &skip)) return true;
    return false;
  };
  auto untouched = [&](auto query) {
    for (Item* item : items) {
      item->QueryNext = item;
      item->QueryStamp = 7;
    }
    const uint32_t stamp = GridQueryStamp;
    const auto answer = query();
    EXPECT_EQ(GridQueryStamp, stamp);
    for (Item* item : items) {
      EXPECT_EQ(item->QueryNext, item);
      EXPECT_EQ(item->QueryStamp, 7u);
    }
    return answer;
  };
  int yes = 0, refused = 0, both = 0;
  for (int frame = 0; frame < 30; ++frame) {
    Stir(items, rng);
    for (int p = 0; p < 100; ++p) {
      const int x = static_cast<int>(rng() % 1100) - 40, y = static_cast<int>(rng() % 1100) - 40;
      const Rect rect = {x, y, x + static_cast<int>(rng() % 120), y + static_cast<int>(rng() % 120)};
      const uint32_t point = PackPoint(x, y);
      const int low = static_cast<int>(rng() % 100), high = low + static_cast<int>(rng() % 60);
      Item* excluded = items[rng() % items.size()];
      const Item* near = GridQueryRectAll(rect, &MapWorldGrid);
      skip.uid = near && rng() % 2 ? near->Uid : 0;
      for (bool arrays : {true, false}) {
        WorldCellArrays* saved = MapWorldGrid.cellArrays;
        if (!arrays) MapWorldGrid.cellArrays = nullptr;
        Item* rectChain = GridQueryRectHeight(rect, &MapWorldGrid, low, high, excluded);
        const bool rectWant = anyIn(rectChain);
        const bool rectRaw = rectChain != nullptr;
        Item* pointChain = GridItemsAtPointBand(point, &MapWorldGrid, excluded, nullptr, 0, low, high);
        const bool pointWant = anyIn(pointChain);
        const bool pointRaw = pointChain != nullptr;
        ASSERT_EQ(untouched([&] {
                    return GridAnyRectHeight(rect, &MapWorldGrid, low, high, excluded, test, &skip);
                  }),
                  rectWant)
            << "frame " << frame << " rect " << p << " arrays " << arrays;
        ASSERT_EQ(untouched([&] {
                    return GridAnyAtPointBand(point, &MapWorldGrid, excluded, low, high, test, &skip);
                  }),
                  pointWant)
            << "frame " << frame << " point " << p << " arrays " << arrays;
        // Two bands in one walk, the second overlapping the first or not.
        const int low2 = static_cast<int>(rng() % 100), high2 = low2 + static_cast<int>(rng() % 60);
        const bool second = anyIn(GridQueryRectHeight(rect, &MapWorldGrid, low2, high2, excluded));
        const int32_t bands[2][2] = {{low, high}, {low2, high2}};
        ASSERT_EQ(untouched([&] { return GridAnyRectHeights(rect, &MapWorldGrid, bands, excluded, test, &skip); }),
                  (rectWant ? 1 : 0) | (second ? 2 : 0))
            << "frame " << frame << " bands " << p << " arrays " << arrays;
        both += rectWant && second;
        yes += rectWant + pointWant;
        refused += (rectRaw && !rectWant) + (pointRaw && !pointWant);
        MapWorldGrid.cellArrays = saved;
      }
    }
  }
  EXPECT_GT(yes, 400);
  EXPECT_GT(refused, 100);
  EXPECT_GT(both, 100);  // items there that the test turned away
}

// GridItemsAtPointBand gathering over several points, as a walk of each
// cell's list that keeps the taken items in a set would gather.
TEST_F(GridTest, PointGathersTakeWhatAWholeWalkTakes) {
  std::mt19937 rng(4345);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeCopter};
  for (int i = 0; i < 500; ++i) {
    Item* item = Make(kinds[i % 4], static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024),
                      {-60, -60, 60, 60});
    item->Altitude = static_cast<int16_t>(rng() % 100);
    item->Height = static_cast<int16_t>(rng() % 30);
    GridItemChanged(item);
    const int32_t box[4] = {-static_cast<int32_t>(rng() % 60), -static_cast<int32_t>(rng() % 60),
                            static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 60)};
    for (int k = 0; k < 4; ++k) {
      item->Parts.collisionBox[k] = box[k];
      item->HitBox[k] = IsUnit(item) ? box[k] + (k < 2 ? -4 : 4) : item->HitBox[k];
      GridItemChanged(item);
    }
    items.push_back(item);
  }
  auto whole = [](uint32_t point, const Item* excluded, std::vector<Item*>& chain, std::set<const Item*>& taken,
                  int low, int high) {
    const int x = PointX(point), y = PointY(point);
    if (x < 0 || y < 0 || (x >> 7) >= MapWorldGrid.width || (y >> 7) >= MapWorldGrid.height) return;
    for (ItemGridLink* l = MapWorldGrid.cells[(y >> 7) * MapWorldGrid.width + (x >> 7)]; l; l = l->next) {
      Item* item = l->item;
      if (item == excluded || taken.count(item) || item->Flags & kItemUndeployed) continue;
      if (item->Altitude > high || item->Altitude + item->Height < low || !ItemContainsPoint(point, item)) continue;
      taken.insert(item);
      chain.insert(chain.begin(), item);
    }
  };
  int several = 0;
  for (int frame = 0; frame < 30; ++frame) {
    Stir(items, rng);
    for (int g = 0; g < 100; ++g) {
      const int x = static_cast<int>(rng() % 1100) - 40, y = static_cast<int>(rng() % 1100) - 40;
      const int low = static_cast<int>(rng() % 60), high = low + 40 + static_cast<int>(rng() % 60);
      Item* excluded = items[rng() % items.size()];
      std::vector<Item*> want;
      std::set<const Item*> taken;
      Item* chain = nullptr;
      uint32_t stamp = 0;
      // Points near each other, so the items over several are met again.
      for (int p = 0; p < 4; ++p) {
        const uint32_t point = PackPoint(x + static_cast<int>(rng() % 40), y + static_cast<int>(rng() % 40));
        chain = GridItemsAtPointBand(point, &MapWorldGrid, excluded, chain, stamp, low, high);
        stamp = GridQueryStamp;
        whole(point, excluded, want, taken, low, high);
      }
      ASSERT_EQ(Chain(chain), want) << "frame " << frame << " gather " << g;
      several += want.size() > 1;
    }
  }
  EXPECT_GT(several, 80);
}

// A filtered point gather asks the filter before the hit test: it must
// keep exactly the items, in the order, that the whole gather keeps and the
// filter takes.
TEST_F(GridTest, FilteredPointGathersKeepWhatTheWholeGatherKeeps) {
  std::mt19937 rng(9151);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeCopter, kItemTypeObject};
  for (int i = 0; i < 400; ++i) {
    Item* item = Make(kinds[i % 5], static_cast<int>(rng() % 300), static_cast<int>(rng() % 300), {-40, -40, 40, 40});
    item->Altitude = static_cast<int16_t>(static_cast<int>(rng() % 300) - 150);
    item->Height = static_cast<int16_t>(rng() % 30);
    const int32_t box[4] = {-static_cast<int32_t>(rng() % 40), -static_cast<int32_t>(rng() % 40),
                            static_cast<int32_t>(rng() % 40), static_cast<int32_t>(rng() % 40)};
    std::memcpy(item->Parts.collisionBox, box, sizeof box);
    GridItemChanged(item);
    items.push_back(item);
  }
  const ItemFilter objects = [](Item* it) { return it->Type == kItemTypeObject ? 1 : 0; };
  int several = 0, others = 0;
  for (int frame = 0; frame < 20; ++frame) {
    Stir(items, rng);
    for (int g = 0; g < 300; ++g) {
      const uint32_t point = PackPoint(static_cast<int>(rng() % 360) - 30, static_cast<int>(rng() % 360) - 30);
      std::vector<Item*> want;
      for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it; it = it->QueryNext)
        if (objects(it)) want.push_back(it);
        else ++others;
      ASSERT_EQ(Chain(GridItemsAtPointFiltered(point, &MapWorldGrid, objects)), want) << frame << " " << g;
      several += want.size() > 1;
    }
  }
  EXPECT_GT(several, 50);
  EXPECT_GT(others, 1000);
}

TEST_F(GridTest, PointAndRectangleEdges) {
  Item* item = Make(kItemTypeObject, 100, 100, {0, 0, 28, 28});  // box 100..128
  Item* vehicle = Make(kItemTypeVehicle, 400, 400, {0, 0, 10, 10});
  const struct {
    int x, y;
    bool hit;
  } points[] = {{100, 100, true}, {127, 127, true}, {128, 110, false}, {110, 128, false},
                {99, 110, false}};
  for (const auto& p : points)
    EXPECT_EQ(GridQueryPoint(PackPoint(p.x, p.y), &MapWorldGrid) == item, p.hit) << p.x << "," << p.y;
  // A rectangle touching the box's edge meets it.
  const struct {
    Rect r;
    bool hit;
  } rects[] = {{{128, 128, 200, 200}, true}, {{129, 100, 200, 200}, false},
               {{0, 0, 100, 100}, true},     {{0, 0, 99, 200}, false},
               {{-50, -50, 2000, 2000}, true}, {{1100, 0, 1200, 10}, false}};
  for (const auto& c : rects) {
    const std::vector<Item*> found = Chain(GridQueryRectAll(c.r, &MapWorldGrid));
    EXPECT_EQ(std::count(found.begin(), found.end(), item), c.hit ? 1 : 0) << c.r.left;
  }
  EXPECT_EQ(Chain(GridQueryPointVehicles(PackPoint(405, 405), &MapWorldGrid)), std::vector<Item*>{vehicle});
  EXPECT_EQ(GridQueryPoint(PackPoint(-1, 5), &MapWorldGrid), nullptr);
  EXPECT_EQ(GridQueryPoint(PackPoint(5, 1024), &MapWorldGrid), nullptr);
}

TEST_F(GridTest, ResultsListEachItemOnceNewestFirst) {
  // Linked into four cells, found once by a rectangle over all four.
  Item* big = Make(kItemTypeObject, 100, 100, {0, 0, 100, 100});
  Item* small = Make(kItemTypeObject, 300, 300, {0, 0, 10, 10});
  Item* off = Make(kItemTypeObject, 150, 150, {0, 0, 10, 10}, kItemMap);
  off->Flags |= kItemUndeployed;  // off the battlefield but still linked
  GridItemChanged(off);
  const std::vector<Item*> found = Chain(GridQueryRectAll({0, 0, 400, 400}, &MapWorldGrid));
  EXPECT_EQ(found, (std::vector<Item*>{small, big}));
  // Filters see each candidate once.
  static int calls;
  calls = 0;
  auto counting = [](Item*) { return ++calls, 0; };
  EXPECT_EQ(GridQueryRect({0, 0, 400, 400}, &MapWorldGrid, counting), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST_F(GridTest, QueryToArrayCopiesAtMost399) {
  std::vector<Item> chain(500);
  for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].QueryNext = &chain[i + 1];
  std::vector<Item*> array(500, nullptr);
  EXPECT_EQ(QueryToArray(&chain[0], array.data()), 399);
  EXPECT_EQ(array[398], &chain[398]);
  EXPECT_EQ(array[399], nullptr);
  EXPECT_EQ(QueryToArray(nullptr, array.data()), 0);
}

TEST_F(GridTest, BandQueriesUseAltitudeAndHitBox) {
  Item* low = Make(kItemTypeTrooper, 200, 200, {-8, -8, 8, 8});
  low->HitBox[0] = -4;  // units keep their hit box relative to the position
  low->HitBox[1] = -4;
  low->HitBox[2] = 4;
  low->HitBox[3] = 4;
  low->Altitude = 0;
  low->Height = 20;
  GridItemChanged(low);
  Item* high = Make(kItemTypeObject, 200, 200, {-8, -8, 8, 8});
  high->Altitude = 100;
  high->Height = 10;
  GridItemChanged(high);
  const struct {
    Rect r;
    int lo, hi;
    std::vector<Item*> found;
  } cases[] = {
      {{190, 190, 210, 210}, 0, 1000, {low, high}},
      {{190, 190, 210, 210}, 21, 99, {}},
      {{190, 190, 210, 210}, 20, 20, {low}},
      {{190, 190, 210, 210}, 110, 110, {high}},
      {{205, 190, 210, 210}, 0, 1000, {high}},  // beyond low's hit box, inside high's
      {{204, 190, 210, 210}, 0, 1000, {low, high}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Chain(GridQueryRectBand(c.r, c.lo, c.hi, nullptr)), c.found) << c.lo << " " << c.r.left;
  EXPECT_EQ(Chain(GridQueryRectBand({190, 190, 210, 210}, 0, 1000, high)), std::vector<Item*>{low});
  // The height query also wants a point of its 8-pixel lattice in the item.
  low->Parts.collisionBox[0] = -4;
  low->Parts.collisionBox[1] = -4;
  low->Parts.collisionBox[2] = 2;
  low->Parts.collisionBox[3] = 2;
  EXPECT_EQ(Chain(GridQueryRectHeight({197, 197, 210, 210}, &MapWorldGrid, 0, 50, nullptr)),
            std::vector<Item*>{low});
  // Meets the hit box, but its lattice points 203, 211 ... miss the shape.
  EXPECT_EQ(GridQueryRectHeight({203, 190, 230, 230}, &MapWorldGrid, 0, 50, nullptr), nullptr);
  EXPECT_EQ(GridQueryRectHeight({200, 200, 200, 210}, &MapWorldGrid, 0, 50, nullptr), nullptr);
}

// The height query tests its lattice only inside each item's hit box; it
// must take what testing every lattice point took, rectangles off the map
// and wider than the 16-bit co-ordinates included.
TEST_F(GridTest, HeightQueryTakesWhatTheWholeLatticeTook) {
  std::mt19937 rng(7);
  const uint32_t kinds[] = {kItemTypeTrooper, kItemTypeObject, kItemTypeVehicle};
  for (int i = 0; i < 90; ++i) {
    const int x = static_cast<int>(rng() % 1024), y = static_cast<int>(rng() % 1024);
    Item* item = Make(kinds[i % 3], x, y, {-24, -24, 24, 24});
    const int32_t box[4] = {-static_cast<int32_t>(rng() % 20), -static_cast<int32_t>(rng() % 20),
                            static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 20)};
    for (int k = 0; k < 4; ++k) {
      item->Parts.collisionBox[k] = box[k];
      item->HitBox[k] = IsUnit(item) ? box[k] + (k < 2 ? -2 : 2) : item->HitBox[k];
      GridItemChanged(item);
    }
    item->Altitude = static_cast<int16_t>(rng() % 50);
    item->Height = static_cast<int16_t>(rng() % 30);
    GridItemChanged(item);
  }
  int found = 0;
  for (int q = 0; q < 3000; ++q) {
    const int x = static_cast<int>(rng() % 1100) - 40, y = static_cast<int>(rng() % 1100) - 40;
    Rect r{x, y, x + static_cast<int>(rng() % 70), y + static_cast<int>(rng() % 70)};
    if (q % 300 == 0) r.left -= 65536;  // columns wrap into the map when packed
    const int lo = static_cast<int>(rng() % 40), hi = lo + static_cast<int>(rng() % 40);
    std::vector<Item*> want;
    for (Item* it : Chain(GridQueryRectBand(r, lo, hi, nullptr))) {
      bool hit = false;
      for (int32_t px = r.left; px < r.right && !hit; px += 8)
        for (int32_t py = r.top; py < r.bottom && !hit; py += 8) hit = ItemContainsPoint(PackPoint(px, py), it) != 0;
      if (hit && r.right > r.left && r.bottom > r.top) want.push_back(it);
    }
    ASSERT_EQ(Chain(GridQueryRectHeight(r, &MapWorldGrid, lo, hi, nullptr)), want) << q;
    found += !want.empty();
  }
  EXPECT_GT(found, 150);
}

TEST_F(GridTest, PointsBandGathersOverSeveralPoints) {
  Item* a = Make(kItemTypeObject, 100, 100, {0, 0, 10, 10});
  Item* b = Make(kItemTypeObject, 300, 100, {0, 0, 10, 10});
  for (Item* i : {a, b}) {
    i->Parts.collisionBox[2] = 10;
    i->Parts.collisionBox[3] = 10;
  }
  Item* chain = GridItemsAtPoint(PackPoint(105, 105), &MapWorldGrid);
  ASSERT_EQ(Chain(chain), std::vector<Item*>{a});
  const uint32_t stamp = GridQueryStamp;
  // Missing b at the first point does not keep it out at the second; a is
  // not taken twice.
  chain = GridItemsAtPointBand(PackPoint(305, 105), &MapWorldGrid, nullptr, chain, stamp, -100, 10000);
  chain = GridItemsAtPointBand(PackPoint(106, 106), &MapWorldGrid, nullptr, chain, stamp, -100, 10000);
  EXPECT_EQ(Chain(chain), (std::vector<Item*>{b, a}));
  EXPECT_EQ(GridItemsAtPointBand(PackPoint(105, 105), &MapWorldGrid, a, nullptr, 0, -100, 10000), nullptr);
}

// The lattice test chooses the item's kind of hit test once; it must take
// what asking ItemContainsPoint at every lattice point inside the hit box
// took, for every kind of test: collision boxes, images with holes (and
// none), collision masks and self-masked images, rectangles that wrap when
// packed included.
TEST_F(GridTest, LatticeTestTakesWhatEveryPointTook) {
  std::mt19937 rng(4345);
  std::vector<std::vector<uint8_t>> pictures;
  std::deque<Sprite> sprites;
  auto holed = [&](int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (uint8_t& p : pixels) p = rng() % 3 == 0 ? 0 : 7;
    pictures.push_back(testkit::PixelRunImage(w, h, pixels, 0, false));
    Sprite& s = sprites.emplace_back();
    s.format = 2;
    s.image = pictures.back().data();
    s.size = {0, 0, w, h};
    s.hotX = static_cast<int16_t>(rng() % w);
    s.hotY = static_cast<int16_t>(rng() % h);
    return &s;
  };
  std::vector<uint8_t> bits(4 * 40);
  for (uint8_t& b : bits) b = static_cast<uint8_t>(rng());
  const CollisionMask mask = {0, 0, 32, 40, bits.data()};
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeObject, kItemTypeVehicle, kItemTypeCreature, kItemTypeTrooper, kItemTypeCopter};
  for (int i = 0; i < 60; ++i) {
    Item* item = Make(kinds[i % 5], 200 + static_cast<int>(rng() % 100), 200 + static_cast<int>(rng() % 100),
                      {-40, -40, 40, 40});
    const int way = i / 5 % 4;  // collision box, image, no image, mask or self mask
    if (way != 2) GiveImage(item, holed(8 + static_cast<int>(rng() % 50), 8 + static_cast<int>(rng() % 50)),
                            {-static_cast<int>(rng() % 30), -static_cast<int>(rng() % 30),
                             static_cast<int>(rng() % 30), static_cast<int>(rng() % 30)});
    if (way == 3) {
      if (i % 2) item->Parts.mask = &mask;
      else item->Flags |= kItemSelfMask;
    }
    items.push_back(item);
  }
  auto everyPoint = [](const Rect& rect, const Item* item, const Rect& hb) {
    for (int32_t x = rect.left; x < rect.right; x += 8) {
      const int16_t px = static_cast<int16_t>(x);
      if (px < hb.left || px >= hb.right) continue;
      for (int32_t y = rect.top; y < rect.bottom; y += 8) {
        const int16_t py = static_cast<int16_t>(y);
        if (py >= hb.top && py < hb.bottom && ItemContainsPoint(PackPoint(x, y), item)) return true;
      }
    }
    return false;
  };
  int hits = 0, misses = 0;
  for (int round = 0; round < 40; ++round) {
    for (Item* item : items) {
      item->X = static_cast<int16_t>(200 + rng() % 100);
      item->Y = static_cast<int16_t>(200 + rng() % 100);
      GridItemChanged(item);
      for (int k = 0; k < 4; ++k) {
        const int16_t edge = static_cast<int16_t>(rng() % 40);
        item->HitBox[k] = static_cast<int16_t>(k < 2 ? -edge : edge);
        GridItemChanged(item);
        if (!IsUnit(item)) item->HitBox[k] = static_cast<int16_t>(item->HitBox[k] + (k % 2 ? item->Y : item->X));
      }
    }
    for (int q = 0; q < 100; ++q) {
      const int x = 150 + static_cast<int>(rng() % 200), y = 150 + static_cast<int>(rng() % 200);
      Rect r{x, y, x + static_cast<int>(rng() % 90) - 5, y + static_cast<int>(rng() % 90) - 5};
      if (q % 25 == 0) r.left -= 65536;  // columns wrap into the map when packed
      if (q % 25 == 1) r.top -= 65536;
      for (size_t n = 0; n < items.size(); ++n) {
        const Item* item = items[n];
        Rect hb = {item->HitBox[0], item->HitBox[1], item->HitBox[2], item->HitBox[3]};
        if (IsUnit(item)) hb = {hb.left + item->X, hb.top + item->Y, hb.right + item->X, hb.bottom + item->Y};
        const bool want = everyPoint(r, item, hb);
        ASSERT_EQ(ItemLatticeHits(r, item, hb), want)
            << "round " << round << " item " << n << " rect " << r.left << "," << r.top << ","
            << r.right << "," << r.bottom;
        (want ? hits : misses)++;
      }
    }
  }
  EXPECT_GT(hits, 10000);
  EXPECT_GT(misses, 10000);
}

TEST_F(GridTest, ContainsPointTriesSelfMaskThenMaskThenSpriteThenCollisionBox) {
  // A mask with one set pixel at (2, 1) of a 4 x 4 box at (100, 100).
  uint8_t bits[16] = {};
  bits[1 * 4] = 0x20;
  const CollisionMask mask = {0, 0, 4, 4, bits};
  Item* masked = Make(kItemTypeObject, 100, 100, {0, 0, 4, 4});
  masked->Parts.mask = &mask;
  EXPECT_TRUE(ItemContainsPoint(PackPoint(102, 101), masked));
  EXPECT_FALSE(ItemContainsPoint(PackPoint(101, 101), masked));
  EXPECT_EQ(Chain(GridQueryPoint(PackPoint(102, 101), &MapWorldGrid)), std::vector<Item*>{masked});
  EXPECT_EQ(GridQueryPoint(PackPoint(101, 101), &MapWorldGrid), nullptr);

  // A vehicle's own image decides, through its hot spot.
  Item* tank = Make(kItemTypeVehicle, 400, 400, {-20, -20, 20, 20});
  GiveImage(tank, Image(10, 10, 5, 5));
  EXPECT_TRUE(ItemContainsPoint(PackPoint(396, 396), tank));
  EXPECT_FALSE(ItemContainsPoint(PackPoint(406, 400), tank));
  // Other kinds use the collision box at the position.
  Item* rock = Make(kItemTypeObject, 600, 600, {-20, -20, 20, 20});
  GiveImage(rock, Image(10, 10, 5, 5), {-2, -2, 2, 2});
  EXPECT_TRUE(ItemContainsPoint(PackPoint(598, 601), rock));
  EXPECT_FALSE(ItemContainsPoint(PackPoint(602, 600), rock));
  // Outside the hit box nothing else is asked.
  EXPECT_FALSE(ItemContainsPoint(PackPoint(625, 600), rock));
}

TEST_F(GridTest, DisplayQueriesFindShownMainImages) {
  Sprite* image = Image(40, 30, 20, 30);  // drawn above the position
  Item* hut = Make(kItemTypeObject, 300, 300);
  GiveImage(hut, image);
  Item* hidden = Make(kItemTypeObject, 300, 300);
  GiveImage(hidden, image);
  DisplayElementHide(ItemElement(hidden));
  DispUpdateElement(ItemElement(hidden), 0, &MapDisplayGrid);
  Item* away = Make(kItemTypeObject, 300, 300, {0, 0, 16, 16}, kItemMap);
  GiveImage(away, image);
  away->Flags |= kItemUndeployed;
  GridItemChanged(away);

  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(290, 280), &MapDisplayGrid, nullptr)), std::vector<Item*>{hut});
  EXPECT_EQ(DisplayQueryPoint(PackPoint(290, 301), &MapDisplayGrid, nullptr), nullptr);
  EXPECT_EQ(DisplayQueryPoint(PackPoint(-5, 280), &MapDisplayGrid, nullptr), nullptr);
  EXPECT_EQ(DisplayQueryPoint(PackPoint(290, 280), &MapDisplayGrid, [](Item*) { return 0; }), nullptr);

  // A rectangle over a cell boundary finds it once; a corner of the image
  // rectangle's overlap is tried when the centre is outside.
  EXPECT_EQ(Chain(GridQueryPixelsAll({200, 200, 600, 600}, &MapDisplayGrid)), std::vector<Item*>{hut});
  EXPECT_EQ(Chain(GridQueryPixelsAll({315, 295, 330, 310}, &MapDisplayGrid)), std::vector<Item*>{hut});
  EXPECT_EQ(GridQueryPixelsAll({321, 295, 330, 310}, &MapDisplayGrid), nullptr);
  EXPECT_EQ(GridQueryPixelsAll({2000, 0, 2100, 10}, &MapDisplayGrid), nullptr);
}

// The display queries read the cells' tables where a drawing left them
// current and the lists elsewhere; both give the same chains in the same
// order, over frames of images moved, lifted, hidden, shown, swapped for
// larger ones and items put away, with tables made current at random
// between the changes, as drawings between updates make them.
TEST_F(GridTest, DisplayQueriesReadTablesAsTheyReadLists) {
  std::mt19937 rng(4343);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<Sprite*> images;
  for (int size : {8, 24, 60, 140, 300}) images.push_back(Image(size, size * 3 / 4 + 1, size / 2, size * 3 / 4));
  const uint32_t kinds[] = {kItemTypeObject, kItemTypeVehicle, kItemTypeTrooper, kItemTypeCopter};
  std::vector<Item*> items;
  for (int i = 0; i < 150; ++i) {
    Item* item = Make(kinds[i % 4], 20 + pick(980), 20 + pick(980), {-12, -12, 12, 12});
    GiveImage(item, images[static_cast<size_t>(pick(3))], {-6, -6, 6, 6});
    items.push_back(item);
  }
  DisplayGrid& g = MapDisplayGrid;
  ASSERT_NE(g.tables, nullptr);
  const ItemFilter odd = [](Item* item) { return static_cast<int>(item->Uid & 1); };
  int found = 0, current = 0;
  for (int frame = 0; frame < 30; ++frame) {
    for (int step = 0; step < 60; ++step) {
      Item* item = items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
      DisplayElement* e = ItemElement(item);
      switch (pick(7)) {
        case 0: case 1:
          e->position = PackPoint(std::clamp(PointX(e->position) + pick(81) - 40, 0, 1023),
                                  std::clamp(PointY(e->position) + pick(81) - 40, 0, 1023));
          break;
        case 2: e->lift = static_cast<int16_t>(pick(4) * 15); break;
        case 3:
          if (DisplayElementIsShown(e)) DisplayElementHide(e);
          else DisplayElementShow(e);
          break;
        case 4: DispSetImage(e, images[static_cast<size_t>(pick(static_cast<int>(images.size())))], &g); break;
        case 5:
          item->Flags ^= kItemUndeployed;
          GridItemChanged(item);
          break;
        default:
          DispCellTableOf(&g, pick(g.width * g.height));
          continue;
      }
      DispUpdateElement(e, 0, &g);
    }
    for (int q = 0; q < 120; ++q) {
      if (q % 8 == 0) DispCellTableOf(&g, pick(g.width * g.height));
      for (int cell = 0; cell < g.width * g.height; ++cell) current += DispCurrentTable(&g, cell) != nullptr;
      const uint32_t point = PackPoint(pick(1024), pick(1024));
      const int x = pick(1024), y = pick(1024);
      const Rect rect = {x, y, x + 1 + pick(q % 2 ? 60 : 400), y + 1 + pick(q % 2 ? 60 : 300)};
      std::vector<Item*> chains[2][4];
      for (int tables = 0; tables < 2; ++tables) {
        DispCellTable* saved = g.tables;
        if (!tables) g.tables = nullptr;
        chains[tables][0] = Chain(DisplayQueryPoint(point, &g, nullptr));
        chains[tables][1] = Chain(DisplayQueryPoint(point, &g, odd));
        chains[tables][2] = Chain(GridQueryPixelsAll(rect, &g));
        chains[tables][3] = Chain(GridQueryRectPixels(rect, &g, odd));
        g.tables = saved;
      }
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(chains[1][k], chains[0][k]) << "frame " << frame << " query " << q << " kind " << k;
        found += !chains[0][k].empty();
      }
    }
  }
  EXPECT_GT(found, 1500);
  EXPECT_GT(current, 5000);
}

TEST_F(GridTest, ParameterisedFilters) {
  // Targets of another army than the local one, in range of a shooter.
  Item* shooter = Make(kItemTypeObject, 100, 100);
  Item* onGround = Make(kItemTypeObject, 300, 300, {0, 0, 16, 16}, kItemMap, 1);
  GiveImage(onGround, Image(20, 20, 10, 10));
  onGround->Health = 10;
  Item* flying = Make(kItemTypeCopter, 340, 300, {0, 0, 16, 16}, kItemMap, 1);
  GiveImage(flying, Image(20, 20, 10, 10));
  flying->Altitude = 50;
  GridItemChanged(flying);
  flying->Health = 10;
  AsCopter(flying)->flightState = kInFlight;
  const Rect all = {0, 0, 1000, 1000};
  EXPECT_EQ(Chain(GridQueryPixelsHittable(all, &MapDisplayGrid, shooter, nullptr, 1000, 0)),
            std::vector<Item*>{onGround});
  EXPECT_EQ(Chain(GridQueryPixelsHittableAir(all, &MapDisplayGrid, shooter, nullptr, 1000, 0)),
            std::vector<Item*>{flying});
  EXPECT_EQ(GridQueryPixelsHittable(all, &MapDisplayGrid, shooter, nullptr, 100, 0), nullptr);  // out of range
  flying->State |= kStateCarried;
  EXPECT_EQ(GridQueryPixelsHittableAir(all, &MapDisplayGrid, shooter, nullptr, 1000, 0), nullptr);
  // With its winch lowered on request a copter may lift anything not carried.
  flying->State &= ~kStateCarried;
  AsCopter(flying)->winchRequest = 2;
  EXPECT_EQ(Chain(GridQueryPixelsPickup(all, &MapDisplayGrid, flying)).size(), 2u);

  onGround->Altitude = 30;
  GridItemChanged(onGround);
  EXPECT_TRUE(OffGroundFilter(onGround));
  onGround->State |= kStateCarried;
  EXPECT_FALSE(OffGroundFilter(onGround));
  flying->State |= kStateCarried;
  EXPECT_FALSE(OffGroundFilter(flying));
}

// The cell arrays' copies of each item's band, hit box and hidden flag (and
// of a vehicle's world box) must follow the world's own writers (moves,
// steps, altitudes, elevations, new bounds, clamped records, putting away and
// deploying again) so that the walks over the arrays answer, in order, as the
// walks over the items on the lists do.
TEST_F(GridTest, CopiesFollowTheWritersThatMoveAndReshapeItems) {
  std::mt19937 rng(4343);
  GameInfo.FrameStepMs = 50;
  GameInfo.FrameSeconds = 0.05f;
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeTrooper, kItemTypeVehicle, kItemTypeObject, kItemTypeCopter};
  for (int i = 0; i < 200; ++i) {
    Item* item = Make(kinds[i % 4], 100 + static_cast<int>(rng() % 800), 100 + static_cast<int>(rng() % 800),
                      {-30, -30, 30, 30});
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -20 : 20;
    item->Height = static_cast<int16_t>(rng() % 40);
    GridItemChanged(item);
    items.push_back(item);
  }
  auto somewhere = [&] { return PackPoint(80 + static_cast<int>(rng() % 860), 80 + static_cast<int>(rng() % 860)); };
  int taken = 0, answered = 0, hidden = 0, found = 0;
  for (int frame = 0; frame < 40; ++frame) {
    for (Item* item : items) {
      item->PrevX = item->X;
      item->PrevY = item->Y;
      item->PrevAltitude = item->Altitude;
      switch (rng() % 8) {
        case 0: ItemSetPosition(item, somewhere()); break;
        case 1:
          item->Speed = static_cast<int32_t>(rng() % 400);
          ItemMoveStep(item, static_cast<int>(rng() % 80), 0, 0, static_cast<int>(rng() % 256));
          break;
        case 2:
          if (IsObjectItem(item)) SetObjectElevation(item, static_cast<int>(rng() % 80));
          else ItemSetAltitude(item, static_cast<int>(rng() % 80));
          break;
        case 3: {
          const int w = 10 + static_cast<int>(rng() % 60);
          ItemSetBounds(item, -w, -w, w, w);
          break;
        }
        case 4:
          // A record read from a file, its hit box then brought into range.
          item->HitBox[0] = INT32_MIN;
          item->HitBox[2] = INT32_MAX;
          KeepRestoredMotionInRange(item);
          break;
        case 5:
          if (item->Type == kItemTypeObject && !(item->Flags & kItemUndeployed)) {
            ItemRemoveFromDisplay(item);
            ++hidden;
          } else if (item->Type == kItemTypeObject) {
            ItemDeploy(item, somewhere(), 0, 1, static_cast<int>(rng() % 50), -1);
          }
          break;
        default: break;
      }
    }
    for (int q = 0; q < 150; ++q) {
      const uint32_t point = somewhere();
      const int x = PointX(point), y = PointY(point);
      const Rect rect = {x, y, x + 1 + static_cast<int>(rng() % 90), y + 1 + static_cast<int>(rng() % 90)};
      const int low = static_cast<int>(rng() % 80), high = low + static_cast<int>(rng() % 50);
      const int low2 = static_cast<int>(rng() % 80), high2 = low2 + static_cast<int>(rng() % 50);
      const int32_t bands[2][2] = {{low, high}, {low2, high2}};
      Item* excluded = items[rng() % items.size()];
      const ItemTest any = [](const Item*, const void*) { return true; };
      std::vector<Item*> chains[2], vehicles[2];
      int answers[2][3];
      for (int arrays = 0; arrays < 2; ++arrays) {
        WorldCellArrays* saved = MapWorldGrid.cellArrays;
        if (!arrays) MapWorldGrid.cellArrays = nullptr;
        chains[arrays] = Chain(GridItemsAtPointBand(point, &MapWorldGrid, excluded, nullptr, 0, low, high));
        vehicles[arrays] = Chain(GridQueryPointVehicles(point, &MapWorldGrid));
        answers[arrays][0] = GridAnyRectHeights(rect, &MapWorldGrid, bands, excluded, any, nullptr);
        answers[arrays][1] = GridAnyRectHeight(rect, &MapWorldGrid, low, high, excluded, any, nullptr);
        answers[arrays][2] = GridAnyAtPointBand(point, &MapWorldGrid, excluded, low, high, any, nullptr);
        MapWorldGrid.cellArrays = saved;
      }
      ASSERT_EQ(chains[1], chains[0]) << "frame " << frame << " query " << q;
      ASSERT_EQ(vehicles[1], vehicles[0]) << "frame " << frame << " vehicles " << q;
      found += !vehicles[0].empty();
      for (int k = 0; k < 3; ++k) ASSERT_EQ(answers[1][k], answers[0][k]) << "frame " << frame << " walk " << k;
      taken += static_cast<int>(chains[0].size());
      answered += answers[0][0] != 0;
    }
  }
  EXPECT_GT(taken, 300);
  EXPECT_GT(answered, 1000);
  EXPECT_GT(hidden, 50);
  EXPECT_GT(found, 300);
}

// Rectangle walks over the cell arrays stamp the same items as the walk
// over the lists and chain the same items in the same order, items over
// several cells (some past the map's edge) and hidden ones among them; a
// point gather that goes on under the walk's stamp, as a vehicle's
// footprint test does, then takes the same items too. A height query with
// a filter stamps what the query without one does and keeps its chain's
// items that the filter takes.
TEST_F(GridTest, RectangleWalksStampAndChainAsTheItemWalkDid) {
  ASSERT_NE(MapWorldGrid.cellArrays, nullptr);
  std::mt19937 rng(4343);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeVehicle, kItemTypeTrooper, kItemTypeObject, kItemTypeCopter};
  for (int i = 0; i < 240; ++i) {
    Item* item = Make(kinds[i % 4], static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024),
                      {-20, -20, 20 + static_cast<int>(rng() % 300), 20 + static_cast<int>(rng() % 150)});
    item->Altitude = static_cast<int16_t>(rng() % 100);
    item->Height = static_cast<int16_t>(rng() % 30);
    const int hit = 8 + static_cast<int>(rng() % 60);
    for (int k = 0; k < 4; ++k) item->HitBox[k] = k < 2 ? -hit : hit;
    if (!IsUnit(item))
      for (int k = 0; k < 4; ++k) item->HitBox[k] += k % 2 ? item->Y : item->X;
    GridItemChanged(item);
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -50 : 50;
    items.push_back(item);
  }
  const ItemFilter noCopters = [](Item* item) { return item->Type != kItemTypeCopter ? 1 : 0; };
  struct Outcome {
    std::vector<Item*> chain, stamped, gathered;
    bool operator==(const Outcome&) const = default;
  };
  // The query's chain, then the items under its stamp, then a gather at
  // the point under that stamp.
  auto outcomeOf = [&](auto query, uint32_t point) {
    Outcome outcome;
    outcome.chain = query();
    for (Item* item : items)
      if (item->QueryStamp == GridQueryStamp) outcome.stamped.push_back(item);
    outcome.gathered = Chain(GridItemsAtPointBand(point, &MapWorldGrid, nullptr, nullptr, GridQueryStamp, -100, 10000));
    return outcome;
  };
  // Over the arrays, then over the lists.
  auto both = [&](auto query, uint32_t point) {
    const Outcome arrays = outcomeOf([&] { return Chain(query()); }, point);
    WorldCellArrays* saved = MapWorldGrid.cellArrays;
    MapWorldGrid.cellArrays = nullptr;
    const Outcome lists = outcomeOf([&] { return Chain(query()); }, point);
    MapWorldGrid.cellArrays = saved;
    return std::make_pair(arrays, lists);
  };
  // The height query with a filter against the whole chain filtered after.
  const ItemFilter troopers = [](Item* item) { return item->Type == kItemTypeTrooper ? 1 : 0; };
  auto filtered = [&](const Rect& rect, int low, int high, const Item* excluded, uint32_t point) {
    const Outcome asked = outcomeOf(
        [&] { return Chain(GridQueryRectHeightFiltered(rect, &MapWorldGrid, low, high, excluded, troopers)); }, point);
    const Outcome after = outcomeOf(
        [&] {
          std::vector<Item*> chain = Chain(GridQueryRectHeight(rect, &MapWorldGrid, low, high, excluded));
          std::erase_if(chain, [&](Item* item) { return !troopers(item); });
          return chain;
        },
        point);
    return std::make_pair(asked, after);
  };
  int chained = 0, several = 0, shadowed = 0, stamped = 0;
  for (int frame = 0; frame < 30; ++frame) {
    Stir(items, rng);
    for (int p = 0; p < 60; ++p) {
      const int x = static_cast<int>(rng() % 1200) - 100, y = static_cast<int>(rng() % 1200) - 100;
      const Rect rect = {x, y, x + static_cast<int>(rng() % 300), y + static_cast<int>(rng() % 300)};
      const uint32_t point = PackPoint(std::clamp(x + static_cast<int>(rng() % 40), 0, 1023),
                                       std::clamp(y + static_cast<int>(rng() % 40), 0, 1023));
      const int low = static_cast<int>(rng() % 100), high = low + static_cast<int>(rng() % 60);
      Item* excluded = items[rng() % items.size()];
      const std::pair<Outcome, Outcome> results[] = {
          both([&] { return GridQueryRectAll(rect, &MapWorldGrid); }, point),
          both([&] { return GridQueryRect(rect, &MapWorldGrid, noCopters); }, point),
          both([&] { return GridQueryRectBand(rect, low, high, excluded); }, point),
          both([&] { return GridQueryRectHeight(rect, &MapWorldGrid, low, high, excluded); }, point),
          both([&] { return GridQueryRectHeightFiltered(rect, &MapWorldGrid, low, high, excluded, troopers); }, point),
          filtered(rect, low, high, excluded, point),
      };
      for (size_t q = 0; q < std::size(results); ++q) {
        ASSERT_EQ(results[q].first.chain, results[q].second.chain) << "frame " << frame << " query " << q;
        ASSERT_EQ(results[q].first.stamped, results[q].second.stamped) << "frame " << frame << " query " << q;
        ASSERT_EQ(results[q].first.gathered, results[q].second.gathered) << "frame " << frame << " query " << q;
        chained += !results[q].first.chain.empty();
        several += results[q].first.chain.size() > 1;
        // Items at the point that the walk's stamp keeps from the gather.
        shadowed += Chain(GridItemsAtPoint(point, &MapWorldGrid)).size() > results[q].first.gathered.size();
        stamped += results[q].first.stamped.size() > results[q].first.chain.size();
      }
    }
  }
  EXPECT_GT(chained, 3000);
  EXPECT_GT(several, 2000);
  EXPECT_GT(shadowed, 700);
  EXPECT_GT(stamped, 5000);  // most walks stamp items they do not take
}

// Runs of point gathers over an area, as a vehicle's footprint test makes
// them (the stamp passed on, items changed between points, points outside
// the area, a crowded cell), take what GridItemsAtPointBand takes at each
// point under the same stamps.
TEST_F(GridTest, AreaWalksGatherWhatEachPointsWalkGathers) {
  std::mt19937 rng(4343);
  std::vector<Item*> items;
  const uint32_t kinds[] = {kItemTypeTrooper, kItemTypeObject, kItemTypeCopter, kItemTypeTrooper};
  for (int i = 0; i < 260; ++i) {
    // The last 60 crowd one spot: more than a walk notes in a cell.
    const bool crowd = i >= 200;
    Item* item = Make(kinds[i % 4], crowd ? 700 : static_cast<int>(rng() % 1024),
                      crowd ? 700 : static_cast<int>(rng() % 1024), {-20, -20, 20 + static_cast<int>(rng() % 150), 20});
    item->Altitude = static_cast<int16_t>(rng() % 100);
    item->Height = static_cast<int16_t>(rng() % 30);
    const int hit = 8 + static_cast<int>(rng() % 40);
    for (int k = 0; k < 4; ++k) item->HitBox[k] = k < 2 ? -hit : hit;
    if (!IsUnit(item))
      for (int k = 0; k < 4; ++k) item->HitBox[k] += k % 2 ? item->Y : item->X;
    GridItemChanged(item);
    for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -30 : 30;
    items.push_back(item);
  }
  int taken = 0, passedOn = 0, changed = 0;
  for (int run = 0; run < 1500; ++run) {
    if (run % 50 == 0) Stir(items, rng);
    // Over an item, a vehicle's footprint among others.
    const Item* at = items[rng() % items.size()];
    const int x = std::max(0, at->X - static_cast<int>(rng() % 50)), y = std::max(0, at->Y - static_cast<int>(rng() % 50));
    const Rect area = {x, y, x + static_cast<int>(rng() % 100), y + static_cast<int>(rng() % 100)};
    const int32_t low = run % 3 ? -100 : static_cast<int>(rng() % 60), high = run % 3 ? 10000 : low + 40;
    std::vector<Item*> nearby;
    for (Item* item : items)
      if (item->X > area.left - 80 && item->X < area.right + 80 && item->Y > area.top - 80 && item->Y < area.bottom + 80)
        nearby.push_back(item);
    GridAreaWalk walk;
    GridAreaWalkBegin(&walk, &MapWorldGrid, area, low, high);
    uint32_t stamp = 0;
    for (int p = 0; p < 16; ++p) {
      // Now and then a point just outside, or a fresh stamp.
      const int px = area.left + static_cast<int>(rng() % static_cast<unsigned>(area.right - area.left + 3)) - 1;
      const int py = area.top + static_cast<int>(rng() % static_cast<unsigned>(area.bottom - area.top + 3)) - 1;
      const uint32_t point = PackPoint(std::clamp(px, 0, 1023), std::clamp(py, 0, 1023));
      if (p % 5 == 4) stamp = 0;
      Item* excluded = rng() % 2 ? items[rng() % items.size()] : nullptr;
      // The walk of the whole cell first, its stamps then put back.
      std::vector<uint32_t> stamps;
      for (Item* item : items) stamps.push_back(item->QueryStamp);
      const std::vector<Item*> want =
          Chain(GridItemsAtPointBand(point, &MapWorldGrid, excluded, nullptr, stamp, low, high));
      for (size_t i = 0; i < items.size(); ++i) items[i]->QueryStamp = stamps[i];
      const std::vector<Item*> got = Chain(GridAreaItemsAtPoint(&walk, point, excluded, nullptr, stamp));
      ASSERT_EQ(got, want) << "run " << run << " point " << p;
      taken += !got.empty();
      passedOn += stamp != 0 && !got.empty();
      stamp = GridQueryStamp;
      // Items about the area change between points, as crushing damage may
      // change them: moved, shown or hidden, raised or lowered.
      if (!nearby.empty() && rng() % 3 == 0) {
        Item* item = nearby[rng() % nearby.size()];
        switch (rng() % 3) {
          case 0:
            item->PrevX = item->X;
            item->PrevY = item->Y;
            item->X = static_cast<int16_t>(std::clamp(item->X + static_cast<int>(rng() % 41) - 20, 0, 1023));
            item->Y = static_cast<int16_t>(std::clamp(item->Y + static_cast<int>(rng() % 41) - 20, 0, 1023));
            GridItemChanged(item);
            WorldGridRelink(item, &MapWorldGrid, 1);
            break;
          case 1: item->Flags ^= kItemUndeployed; break;
          default: item->Altitude = static_cast<int16_t>(rng() % 100); break;
        }
        GridItemChanged(item);
        ++changed;
      }
    }
  }
  EXPECT_GT(taken, 1300);
  EXPECT_GT(passedOn, 700);
  EXPECT_GT(changed, 4000);
}

#ifndef NDEBUG
// A debug build stops at a walk that meets an item changed behind the
// grid's back.
TEST_F(GridTest, AChangeTheGridWasNotToldOfStopsADebugBuild) {
  Item* item = Make(kItemTypeTrooper, 200, 200, {-8, -8, 8, 8});
  for (int k = 0; k < 4; ++k) item->Parts.collisionBox[k] = k < 2 ? -8 : 8;
  EXPECT_EQ(Chain(GridItemsAtPoint(PackPoint(200, 200), &MapWorldGrid)).size(), 1u);
  item->Altitude = 40;
  EXPECT_DEATH(GridItemsAtPoint(PackPoint(200, 200), &MapWorldGrid), "changed without GridItemChanged");
  GridItemChanged(item);
  EXPECT_EQ(Chain(GridItemsAtPoint(PackPoint(200, 200), &MapWorldGrid)).size(), 1u);
}
#endif

}  // namespace
