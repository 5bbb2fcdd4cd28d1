/*
 * Checks how map objects add their movement cost to the tiles under them, and how the per-tile
 * occupancy counts follow. A typical test builds a map, copies the counts, stamps an object with
 * StampItemFootprint, removes it again and compares costs and counts along the way. Expected
 * counts come from a slow recount of the whole map or from the copy taken earlier. A tile is
 * blocked from a cost of 15 up, and the counts move when a tile crosses that limit, not with each
 * change of cost.
 */
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "testkit/damage.h"
#include "testkit/items.h"
#include "map_fixture.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "testkit/items.h"
#include "world/grid.h"
#include "world/object.h"

namespace {

// Supplies the slow recount that the incrementally kept counts are held to, and builds objects
// whose position, tile and box agree with each other.
class Occupancy : public MapTest {
 protected:
  // The occupancy every tile should have: the blocked tiles at least 2 from
  // every edge among it and its 20-tile ring.
  static std::vector<int> Expected() {
    // The loops stop 2 tiles short of the edges, so the ring of a counted tile lies inside the map
    // and the index needs no bounds check. On a 40 x 30 map, columns 2 to 37 and rows 2 to 27
    // count.
    const int w = MapState.Header.Width, h = MapState.Header.Height;
    std::vector<int> occ(static_cast<size_t>(w) * h, 0);
    for (int r = 2; r <= h - 3; ++r)
      for (int c = 2; c <= w - 3; ++c) {
        if (MapState.Layers.Move[r * w + c] < 15) continue;
        // This is the 5 x 5 square without its four corners, where 2 + 2 fails the test: 25 - 4 =
        // 21 tiles, the blocked tile itself included.
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc)
            if (std::abs(dr) + std::abs(dc) < 4) ++occ[(r + dr) * w + c + dc];
      }
    return occ;
  }
  static std::vector<int> Actual() {
    const MapLayers& l = MapState.Layers;
    return std::vector<int>(l.Occupancy, l.Occupancy + l.TileCount);
  }
  // An object in the world grid covering tiles [c0, c1] x [r0, r1] by its box.
  Item& Object(int c0, int r0, int c1, int r1, int cost, int damage = 0) {
    // Tests hold several of these references at once. They stay valid because a deque does not
    // move its elements when one is added at the end.
    Item& item = items.emplace_back().header;
    item.Type = 1;
    item.Flags = kItemMap;
    item.Health = 10;
    item.Uid = 5000 + static_cast<uint32_t>(items.size());
    // The 4 cancels the box offset of -4 set below: column 6 gives X = 100, and 100 - 4 = 96 is
    // the left edge of that column.
    item.X = static_cast<int16_t>(c0 * 16 + 4);
    item.Y = static_cast<int16_t>(r0 * 16 + 4);
    GridItemChanged(&item);
    item.Tile = Tile(c0, r0);
    item.BoxOffsetX = -4;
    item.BoxOffsetY = -4;
    item.BoxLeft = c0 * 16;
    item.BoxTop = r0 * 16;
    // Right and bottom edges are inclusive: c1 = 7 gives 127, the last pixel of column 7, so
    // column 8 stays outside the box.
    item.BoxRight = c1 * 16 + 15;
    item.BoxBottom = r1 * 16 + 15;
    SetObjectFields(&item, cost, damage);
    return item;
  }
  // The movement cost the object stamps and its template's footprint value.
  static void SetObjectFields(Item* item, int cost, int damage) {
    ObjectFields* o = ObjectFieldsOf(item);
    o->movementCost = static_cast<int8_t>(cost);
    // The id is taken from the running template count, so each call registers a template of its
    // own and objects do not share a footprint value.
    ObjectTemplate* t = NewObjectTemplate(kCategoryNone, MakeObjId(43, ObjectTemplateCount() + 1, 0), -1, 0, 0, 0, 0);
    t->footprintValue = static_cast<int16_t>(damage);
    o->templateIndex = RegisterObjectTemplate(t);
  }
  std::deque<WorldObject> items;
};

TEST_F(Occupancy, LoadCountsEveryBlockedTileIntoItsRingAndFlagsOpenness) {
  std::mt19937 rng(7);
  std::vector<uint8_t> move(40 * 30), trig(40 * 30);
  // About 15 in 100 tiles are blocked. The rest get costs from 0 to 14, so high costs that are
  // still open are covered too.
  for (auto& m : move) m = rng() % 100 < 15 ? 15 : static_cast<uint8_t>(rng() % 15);
  for (auto& t : trig) t = rng() % 100 < 5 ? kTrigWater : 0;
  BuildMap(40, 30, move, trig);
  EXPECT_EQ(Actual(), Expected());
  const MapLayers& l = MapState.Layers;
  for (int r = 2; r <= 27; ++r)
    for (int c = 2; c <= 37; ++c) {
      const uint16_t t = Tile(c, r);
      int blocked = 0, occupied = 0;
      for (int i = 0; i < 20; ++i) {
        // The ring leaves out the tile itself, which is why its own state is tested apart, through
        // open.
        const int n = t + RingOffsets[i];
        blocked += l.Move[n] >= 15;
        // One blocked tile raises the count of its whole ring, so a tile can have no blocked
        // neighbour and still see many occupied ones. The two flags therefore need separate
        // tallies.
        occupied += l.Occupancy[n] >= 1;
      }
      const bool open = l.Move[t] < 15;
      EXPECT_EQ((l.Trig[t] & kTrigNoBlockInRing) != 0, open && blocked == 0) << c << "," << r;
      EXPECT_EQ((l.Trig[t] & kTrigFewOccupied) != 0, open && occupied < 2) << c << "," << r;
    }
}

TEST_F(Occupancy, ARockBlocksItsTilesAndRaisesTheRingUntilRemoved) {
  BuildMap(20, 16, {});
  const std::vector<int> before = Actual();
  Item& rock = Object(6, 6, 7, 7, 15);
  StampItemFootprint(&rock, 0, 0);
  EXPECT_TRUE(rock.State & kStateFootprint);
  for (int r = 6; r <= 7; ++r)
    for (int c = 6; c <= 7; ++c) EXPECT_EQ(MapState.Layers.Move[Tile(c, r)], 15);
  EXPECT_EQ(MapState.Layers.Move[Tile(8, 6)], 0);
  EXPECT_EQ(Actual(), Expected());
  // Each of the four rock tiles lies in the rings of the other three, so the count is 1 + 3 = 4.
  EXPECT_EQ(MapState.Layers.Occupancy[Tile(6, 6)], 4);
  EXPECT_EQ(MapState.Layers.Occupancy[Tile(4, 4)], 0);  // a corner of the 5 x 5 square
  // The hit box is the box at the position.
  EXPECT_EQ(rock.HitBox[0], 96);
  EXPECT_EQ(rock.HitBox[3], 127);
  // Stamped once only.
  StampItemFootprint(&rock, 0, 0);
  // A second stamp that went through would have made this 30.
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 6)], 15);
  RemoveItemFootprint(&rock);
  EXPECT_FALSE(rock.State & kStateFootprint);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 6)], 0);
  EXPECT_EQ(Actual(), before);
  RemoveItemFootprint(&rock);  // nothing left to remove
  EXPECT_EQ(Actual(), before);
}

TEST_F(Occupancy, ItemsThatStampNothing) {
  BuildMap(20, 16, {});
  const std::vector<int> before = Actual();
  // Each object here differs in one respect from the rock that does stamp in the test above: no
  // health, no map flag, undeployed, lifted off the ground, or no cost.
  Item& dead = Object(6, 6, 7, 7, 15);
  dead.Health = 0;
  Item& loose = Object(6, 6, 7, 7, 15);
  loose.Flags = 0;
  Item& excluded = Object(6, 6, 7, 7, 15);
  excluded.Flags |= kItemUndeployed;
  GridItemChanged(&excluded);
  Item& floating = Object(6, 6, 7, 7, 15);
  floating.Altitude = 40;
  GridItemChanged(&floating);
  Item& free = Object(6, 6, 7, 7, 0);
  for (Item* item : {&dead, &loose, &excluded, &floating, &free}) {
    // Damage is asked for as well, so the refusal is also tested on a call that has something to
    // deal.
    StampItemFootprint(item, 1, 5);
    EXPECT_FALSE(item->State & kStateFootprint);
  }
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 6)], 0);
  EXPECT_EQ(Actual(), before);
}

TEST_F(Occupancy, ABridgeOpensWaterAndLowersTheCounts) {
  std::vector<std::string> rows(16, std::string(20, '.'));
  for (int c = 0; c < 20; ++c) rows[7][c] = rows[8][c] = '~';
  BuildMap(20, 16, {}, TrigFromRows(rows));
  ASSERT_EQ(MapState.Layers.Move[Tile(9, 7)], 15);
  const std::vector<int> before = Actual();
  // The cost is added to what the tile has: 15 - 15 = 0 opens the water.
  Item& bridge = Object(9, 7, 9, 8, -15);
  StampItemFootprint(&bridge, 0, 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 7)], 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 8)], 0);
  std::vector<int> want = before;
  for (uint16_t t : {Tile(9, 7), Tile(9, 8)}) {
    // Opening a tile takes 2 from its own count and 1 from each ring tile. The two bridge tiles
    // lie in each other's ring, so each ends 3 lower.
    want[t] -= 2;
    for (int32_t o : RingOffsets) want[t + o] -= 1;
  }
  EXPECT_EQ(Actual(), want);
  ChooseTileTest(nullptr);
  EXPECT_EQ(TileBlockedTerrain(Tile(9, 7)), 0);
  EXPECT_EQ(TileBlockedTerrain(Tile(10, 7)), 1);
  RemoveItemFootprint(&bridge);
  // The cost comes back in full, but the tile's own count does not: opening took 2 and blocking
  // gives back 1.
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 7)], 15);
}

TEST_F(Occupancy, BridgeCyclesNeverWrapACountIntoABlock) {
  // Each bridge cycle leaves its tile one lower: the count stops at -128
  // instead of coming back as 127.
  std::vector<std::string> rows(16, std::string(20, '.'));
  for (int c = 0; c < 20; ++c) rows[7][c] = '~';
  BuildMap(20, 16, {}, TrigFromRows(rows));
  Item& bridge = Object(9, 7, 9, 7, -15);
  // The count starts at 5, for the tile and the two water tiles on either side, and loses 1 a
  // cycle. It reaches -127 after 132 cycles, so 300 run well into the limit.
  for (int i = 0; i < 300; ++i) {
    StampItemFootprint(&bridge, 0, 0);
    RemoveItemFootprint(&bridge);
  }
  EXPECT_EQ(MapState.Layers.Occupancy[Tile(9, 7)], INT8_MIN + 1);  // the last removal counted it in
  StampItemFootprint(&bridge, 0, 0);
  EXPECT_EQ(MapState.Layers.Occupancy[Tile(9, 7)], INT8_MIN);
  VacateTile(Tile(9, 7));
  EXPECT_EQ(MapState.Layers.Occupancy[Tile(9, 7)], INT8_MIN);
}

TEST_F(Occupancy, ARaisedBridgeCoversTheTilesBelowItsPicture) {
  std::vector<std::string> rows(16, std::string(20, '.'));
  for (int c = 0; c < 20; ++c) rows[9][c] = '~';
  BuildMap(20, 16, {}, TrigFromRows(rows));
  // Drawn 32 pixels up: its box lies on row 7, its footprint two rows down.
  Item& bridge = Object(9, 7, 9, 7, -15);
  bridge.Altitude = 32;
  GridItemChanged(&bridge);
  StampItemFootprint(&bridge, 0, 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 9)], 0);
  // Row 7 was open ground, so a stamp landing here by mistake would show as -15.
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 7)], 0);
  RemoveItemFootprint(&bridge);
  EXPECT_EQ(MapState.Layers.Move[Tile(9, 9)], 15);
}

TEST_F(Occupancy, ExtraCostOnABlockedTileLeavesTheCounts) {
  std::vector<uint8_t> move(20 * 16, 0);
  move[Tile(0, 0) + 6 * 20 + 6] = 15;
  BuildMap(20, 16, move);
  const std::vector<int> before = Actual();
  Item& crate = Object(6, 6, 6, 6, 15);
  StampItemFootprint(&crate, 0, 0);
  // The tile is blocked before and after, 15 and then 30. It never crosses the limit, so its ring
  // must not be counted a second time.
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 6)], 30);
  EXPECT_EQ(Actual(), before);
  RemoveItemFootprint(&crate);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 6)], 15);
  EXPECT_EQ(Actual(), before);
}

TEST_F(Occupancy, TilesNearTheEdgeNeverChangeTheCounts) {
  BuildMap(20, 16, {});
  const std::vector<int> before = Actual();
  Item& rock = Object(1, 3, 1, 3, 15);
  StampItemFootprint(&rock, 0, 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(1, 3)], 15);
  EXPECT_EQ(Actual(), before);
  // On this 20 x 16 map the counted tiles are columns 2 to 17 and rows 2 to 13. Column 18 and row
  // 1 each lie one step outside.
  OccupyTile(Tile(18, 5));
  VacateTile(Tile(2, 1));
  EXPECT_EQ(Actual(), before);
  // Boxes off the map are kept to it.
  Item& wide = Object(0, 0, 30, 1, 3);
  wide.BoxRight = 5000;
  StampItemFootprint(&wide, 0, 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(18, 1)], 3);
}

TEST_F(Occupancy, AStampWithDamageHurtsWhatStandsOnTheGround) {
  BuildMap(20, 16, {});
  Item walker{}, flyer{};
  for (Item* u : {&walker, &flyer}) {
    u->Type = kItemTypeTrooper;  // hit where its collision box is
    u->Flags = kItemMap;
    u->Health = 5;
    u->X = 6 * 16 + 8;
    u->Y = 6 * 16 + 8;
    GridItemChanged(u);
    u->Tile = Tile(6, 6);
    u->BoxOffsetX = -4;
    u->BoxOffsetY = -4;
    u->BoxRight = 8;
    u->BoxBottom = 8;
    // Around position 104 this box spans 100 to 108, well inside tile 6, which runs from 96 to
    // 111.
    for (int i = 0; i < 4; ++i) u->HitBox[i] = u->Parts.collisionBox[i] = i < 2 ? -4 : 4;
    GridItemChanged(u);
    ItemLinkWorld(u);
  }
  flyer.Altitude = 50;
  GridItemChanged(&flyer);
  Item& rock = Object(6, 6, 6, 6, 15, 7);
  testkit::RecordDamage(true);
  // The second argument turns damage on. An amount of 0 falls back to the template's footprint
  // value, here 7.
  StampItemFootprint(&rock, 1, 0);
  // Only the walker, by the template's default, crushed (kind 4).
  const std::vector<testkit::DamageCall> dealt = testkit::DamageDealt();
  RemoveItemFootprint(&rock);
  StampItemFootprint(&rock, 0, 9);  // no damage flag: no damage
  const size_t later = testkit::DamageDealt().size();
  testkit::RecordDamage(false);
  // Both items are locals linked into the world grid. They are taken out before the first ASSERT,
  // which would leave the function at once on failure.
  for (Item* u : {&walker, &flyer}) DestroyItemObject(u, &MapWorldGrid, 1);
  ASSERT_EQ(dealt.size(), 1u);
  EXPECT_EQ(dealt[0].item, &walker);
  EXPECT_EQ(dealt[0].amount, 7);
  EXPECT_EQ(dealt[0].kind, 4);
  EXPECT_EQ(later, 1u);
}

TEST_F(Occupancy, ShapesAndMasksStampOnlyTheTilesTheyCover) {
  BuildMap(30, 20, {});
  // A mask over a 64 x 32 box with bits only in its right half's top rows.
  std::vector<uint8_t> bits(8 * 32, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 40; x < 64; ++x) bits[y * 8 + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
  // The mask has one bit per pixel, 8 bytes a row, with the leftmost pixel in the highest bit. Its
  // set columns 40 to 63 start from the box's left edge at 64, so they cover pixels 104 to 127:
  // half of tile 6 and the whole of tile 7.
  CollisionMask mask{0, 0, 64, 32, bits.data()};
  Item& masked = Object(4, 4, 7, 5, 15);
  masked.Parts.mask = &mask;
  StampItemFootprint(&masked);
  EXPECT_EQ(MapState.Layers.Move[Tile(4, 4)], 0);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 4)], 15);
  EXPECT_EQ(MapState.Layers.Move[Tile(7, 4)], 15);
  EXPECT_EQ(MapState.Layers.Move[Tile(7, 5)], 0);
  EXPECT_EQ(masked.HitBox[0], 64);
  // With a mask the right edge is the left edge plus the mask's width, 64 + 64 = 128, and not the
  // box's inclusive 127.
  EXPECT_EQ(masked.HitBox[2], 128);
  RemoveItemFootprint(&masked);
  EXPECT_EQ(MapState.Layers.Move[Tile(7, 4)], 0);
  // Raised 16 pixels, a bridge's picture covers the row above; its
  // footprint is moved back down by the lift onto the same tiles.
  masked.Altitude = 16;
  GridItemChanged(&masked);
  SetObjectFields(&masked, -15, 0);
  StampItemFootprint(&masked);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 4)], -15);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 3)], 0);
  RemoveItemFootprint(&masked);
  EXPECT_EQ(MapState.Layers.Move[Tile(6, 4)], 0);

  // A shape tested pixel by pixel: each tile once, however many pixels hit.
  Sprite picture{};
  DisplayElement main{};
  main.image = &picture;  // a surface picture: every pixel inside hits
  Item& shaped = Object(10, 10, 12, 10, 2);
  main.imageRect = Rect{shaped.BoxLeft, shaped.BoxTop, shaped.BoxRight, shaped.BoxBottom};
  shaped.Parts.parts = &main;
  shaped.Parts.count = 1;
  shaped.Flags |= kItemSelfMask;
  StampItemFootprint(&shaped);
  // Each tile holds 16 x 16 hitting pixels, yet the cost of 2 is added once.
  for (int c = 10; c <= 12; ++c) EXPECT_EQ(MapState.Layers.Move[Tile(c, 10)], 2) << c;
  EXPECT_EQ(MapState.Layers.Move[Tile(13, 10)], 0);
  RemoveItemFootprint(&shaped);
  EXPECT_EQ(MapState.Layers.Move[Tile(11, 10)], 0);
  // The picture element is a local, while the object stays in the fixture's deque after the test
  // body ends, so the link to it is cut here.
  shaped.Parts.parts = nullptr;
  shaped.Parts.count = 0;
}

}  // namespace
