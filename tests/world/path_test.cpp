/*
 * Checks route planning on small drawn maps: the tile search, the search for an open tile near a
 * blocked goal, the routes between regions, and the tests that decide which tiles a unit may
 * enter. Most tests build a map from text rows, run a planner and compare waypoints or tile lists
 * with values worked out by hand. Two random tests instead compare the results with plain
 * reference versions written here. The tile searches read the global CurrentTileBlocked, which
 * ChooseTileTest sets together with PathSide, so the choice has to be made before a search and
 * carries over to the next one.
 */
#include "testkit/maps.h"
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "units/vehicle.h"
#include "shell/timer.h"

namespace {

// Turns text rows into maps, and wraps the tile search so that a test gets its path as a vector of
// the exact length.
class Paths : public MapTest {
 protected:
  // The same rows give both the move costs and the trigger flags, so a '~' becomes water and a '#'
  // a wall in one pass. Without region rows an empty list is passed on.
  void Build(const std::vector<std::string>& rows, const std::vector<std::string>& regions = {}) {
    BuildMap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), MoveFromRows(rows), TrigFromRows(rows),
             regions.empty() ? std::vector<uint8_t>{} : RegnFromRows(regions));
  }
  static std::vector<std::string> Field(int w, int h) {
    std::vector<std::string> rows(h, std::string(w, '.'));
    return rows;
  }
  // Waypoints are compared as packed pixel points. Tiles are 16 pixels wide, so tile (3, 5) has
  // its centre at (56, 88).
  static uint32_t Centre(int col, int row) { return PackPoint(col * 16 + 8, row * 16 + 8); }
  static Item Unit(int col, int row) {
    Item item{};
    item.Type = 2;
    item.Army = 4;
    item.X = static_cast<int16_t>(col * 16 + 8);
    item.Y = static_cast<int16_t>(row * 16 + 8);
    item.Tile = Tile(col, row);
    return item;
  }
  static std::vector<uint16_t> Path(uint16_t s, uint16_t g, int budget = 50000, int* result = nullptr) {
    std::vector<uint16_t> path(kMaxMapTiles);
    int count = 0;
    // The default test is set only when none has been chosen yet. A test that picked the one for
    // vehicles keeps it through this call.
    if (!CurrentTileBlocked) ChooseTileTest(nullptr);
    const int ok = FindTilePath(s, g, path.data(), kMaxMapTiles, &count, budget);
    if (result) *result = ok;
    // The buffer has room for a whole map of tiles and is then cut to the count, which starts at
    // 0, so a search that writes no count gives an empty path.
    path.resize(static_cast<size_t>(count));
    return path;
  }
  static bool Adjacent(uint16_t a, uint16_t b) {
    return std::abs(TileColumn(a) - TileColumn(b)) <= 1 && std::abs(TileRow(a) - TileRow(b)) <= 1 && a != b;
  }
};

TEST_F(Paths, AStraightRowGivesTwoWaypoints) {
  Build(Field(20, 12));
  GameInfo.GameClockMs = 5000;
  Item unit = Unit(3, 5);
  UnitRoute route{};
  uint32_t goal = Centre(12, 5);
  ASSERT_EQ(PlanUnitPath(&unit, &route, &goal, 50000), 1);
  // The tiles between start and goal lie on one line and are dropped, which leaves the two ends.
  EXPECT_EQ(route.WaypointCount, 2);
  EXPECT_EQ(route.WaypointIndex, 0);
  EXPECT_EQ(route.Waypoints[0], Centre(3, 5));
  EXPECT_EQ(route.Waypoints[1], Centre(12, 5));
  EXPECT_EQ(route.Waypoints[2], 0u);
  // A successful plan sets the next replanning 3000 ms ahead: 5000 + 3000.
  EXPECT_EQ(route.RouteReplanTime, 8000u);
  EXPECT_EQ(CurrentTileBlocked, TileBlockedTerrain);
}

TEST_F(Paths, TurningPointsAreKeptAndAnUnreachableGoalWaitsHalfASecond) {
  Build({
      "############",
      "#..........#",
      "#..........#",
      "#.#######..#",
      "#.#.....#..#",
      "#.#.###.#..#",
      "#...#...#..#",
      "############",
  });
  GameInfo.GameClockMs = 100;
  Item unit = Unit(3, 4);
  UnitRoute route{};
  uint32_t goal = Centre(10, 6);
  // The way out leads down, round the lower left corner, up column 1 and across the top, so
  // several turns have to survive the thinning.
  ASSERT_EQ(PlanUnitPath(&unit, &route, &goal, 50000), 1);
  ASSERT_GE(route.WaypointCount, 3);
  EXPECT_EQ(route.Waypoints[0], Centre(3, 4));
  EXPECT_EQ(route.Waypoints[route.WaypointCount - 1], Centre(10, 6));
  EXPECT_EQ(route.Waypoints[route.WaypointCount], 0u);
  // Every leg between kept points is a straight run of open tiles.
  for (int i = 0; i + 1 < route.WaypointCount; ++i) {
    ChooseTileTest(nullptr);
    EXPECT_EQ(TileLineClear(route.Waypoints[i], route.Waypoints[i + 1]), 1) << i;
  }
  // Walled in: no path, the route is cleared and planning waits 500 ms.
  for (int c = 1; c <= 3; ++c) MapState.Layers.Move[Tile(c, 6)] = 15;
  unit = Unit(5, 6);
  goal = Centre(10, 2);
  ASSERT_EQ(PlanUnitPath(&unit, &route, &goal, 50000), 0);
  EXPECT_EQ(route.WaypointCount, 0);
  EXPECT_EQ(route.Waypoints[0], 0u);
  EXPECT_EQ(route.RouteReplanTime, 600u);
}

TEST_F(Paths, AGoalInsideABlockMovesToTheFirstOpenTileOfTheSpiral) {
  std::vector<std::string> rows = Field(12, 12);
  for (int r = 4; r <= 6; ++r)
    for (int c = 4; c <= 6; ++c) rows[r][c] = '#';
  Build(rows);
  // Spiral from (5,5): up, right, down 2, left 2, up 3: (4,3) is the first
  // open tile.
  Item unit = Unit(9, 9);
  UnitRoute route{};
  uint32_t goal = Centre(5, 5);
  ASSERT_EQ(PlanUnitPath(&unit, &route, &goal, 50000), 1);
  EXPECT_EQ(goal, Centre(4, 3));
  EXPECT_EQ(route.Waypoints[route.WaypointCount - 1], Centre(4, 3));
  // An open goal tile is kept; the goal point is set only when it had none.
  uint32_t point = Centre(2, 2) + 3;
  EXPECT_EQ(AdjustGoalTile(nullptr, Tile(2, 2), &point), Tile(2, 2));
  EXPECT_EQ(point, Centre(2, 2) + 3);
  // A point whose x is 0 counts as not set, even though its y is 77, and is replaced by the tile's
  // centre.
  point = PackPoint(0, 77);
  EXPECT_EQ(AdjustGoalTile(nullptr, Tile(2, 2), &point), Tile(2, 2));
  EXPECT_EQ(point, Centre(2, 2));
  point = 0;
  EXPECT_EQ(FindNearestOpenTile(Tile(5, 5), &point, nullptr), Tile(4, 3));
  EXPECT_EQ(point, Centre(4, 3));
}

TEST_F(Paths, TheSpiralStopsAtTheMapsEdgeAndReportsNothingOpen) {
  // A whole map blocked and without regions.
  ASSERT_EQ(MapCreateBlank(64, 64), 1);
  std::fill(MapState.Layers.Move, MapState.Layers.Move + 64 * 64, 15);
  uint32_t point = 12345;
  // The start is near the lower left corner, so the spiral runs over two edges early. With nothing
  // open it returns 0 and leaves the point as it was.
  EXPECT_EQ(FindNearestOpenTile(Tile(3, 60), &point, nullptr), 0);
  EXPECT_EQ(point, 12345u);
  EXPECT_EQ(AdjustGoalTile(nullptr, 0, &point), 0);
  EXPECT_EQ(FindNearestOpenTile(60000, &point, nullptr), 0);  // beyond the map
  // A tile with a region gives up after a turn that met no tile it may use.
  Build(
      {
          "#########",
          "#.......#",
          "#.......#",
          "#...#...#",
          "#.......#",
          "#.......#",
          "#########",
      },
      {
          ".........",
          ".2222222.",
          ".2222222.",
          ".2221222.",
          ".2222222.",
          ".2222222.",
          ".........",
      });
  // The blocked tile is alone in region 1. The first turn visits six tiles, all open but in region
  // 2, so the search ends there with 0 instead of taking one of them.
  EXPECT_EQ(FindNearestOpenTile(Tile(4, 3), &point, nullptr), 0);
}

// The spiral as it first stood, turn after turn to the map's end, for the
// comparison below.
uint16_t SpiralAsBefore(uint16_t tile) {
  MapLayers& l = MapState.Layers;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const int region = l.Regn[tile];
  int col = TileColumn(tile), row = TileRow(tile);
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  const int widest = 2 * std::max(w, h) + 2;
  // One turn goes up and right by run, then down and left by run + 1, which leaves the walk in
  // place for the next turn: 1, 1, 2, 2, then 3, 3, 4, 4. The bound lets the last turns pass the
  // edges of the map from whatever tile the walk began.
  for (int run = 1; run <= widest; run += 2) {
    bool met = false;
    for (int leg = 0; leg < 4; ++leg) {
      const int length = leg < 2 ? run : run + 1;
      for (int s = 0; s < length; ++s) {
        col += kDx[leg];
        row += kDy[leg];
        // Steps off the map still move the position, so the spiral keeps its shape and comes back
        // in further on. Column 0 and row 0 are left out as well.
        if (col <= 0 || col >= w || row <= 0 || row >= h) continue;
        const uint16_t c = static_cast<uint16_t>(row * w + col);
        // A tile of another region is passed over, while a tile without a region may be used from
        // anywhere.
        if (region != 0 && l.Regn[c] != 0 && l.Regn[c] != region) continue;
        met = true;
        if (!CurrentTileBlocked(c)) return c;
      }
    }
    // A whole turn without a usable tile ends the walk, but only for a start that has a region.
    // Without one the walk goes on to the bound.
    if (!met && region != 0) return 0;
  }
  return 0;
}

// Maps from nearly all blocked to half open, with regions, occupied tiles
// and an army's avoided areas: the open tile found from every blocked tile
// is the one the whole spiral finds, for ground units and for the rest.
TEST_F(Paths, OpenTileSearchesMatchTheWholeSpiral) {
  std::mt19937 rng(43);
  for (int round = 0; round < 12; ++round) {
    const int w = 20 + static_cast<int>(rng() % 45), h = 12 + static_cast<int>(rng() % 40);
    ASSERT_EQ(MapCreateBlank(w, h), 1);
    MapLayers& l = MapState.Layers;
    // The three densities make the search go far, a middling way, or stop almost at once. At one
    // in 4000 a map may well have no open tile, which tests the answer 0.
    const unsigned openOneIn = round % 3 == 0 ? 4000 : round % 3 == 1 ? 60 : 2;
    ASSERT_NE(l.SideAreas[1], nullptr);
    for (int t = 0; t < w * h; ++t) {
      l.Move[t] = static_cast<int8_t>(rng() % openOneIn == 0 ? rng() % 15 : 15);
      l.Occupancy[t] = static_cast<int8_t>(rng() % 5 == 0 ? 1 : 0);
      // Every fourth round has no regions, so the early stop of the spiral is out of play there.
      l.Regn[t] = static_cast<uint8_t>(round % 4 == 3 ? 0 : rng() % 3);
      l.SideAreas[1][t] = static_cast<uint8_t>(rng() % 7 == 0);
    }
    Item creature{};
    creature.Type = kItemTypeCreature;
    creature.Army = 1;
    int found = 0;
    for (Item* item : {static_cast<Item*>(nullptr), &creature}) {
      for (int t = 0; t < w * h; ++t) {
        const uint16_t tile = static_cast<uint16_t>(t);
        uint32_t point = 0;
        // This call has to come before the reference. The loop does not choose a tile test itself,
        // so SpiralAsBefore uses the one that the search for this item has just set.
        const uint16_t got = FindNearestOpenTile(tile, &point, item);
        if (!CurrentTileBlocked(tile)) continue;
        const uint16_t want = SpiralAsBefore(tile);
        ASSERT_EQ(got, want) << "round " << round << " tile " << t;
        uint32_t goal = PackPoint(1, 1);
        ASSERT_EQ(AdjustGoalTile(item, tile, &goal), want);
        found += want != 0;
      }
    }
    // Only the half-open maps are sure enough to contain a hit. The check keeps the comparison
    // from passing on zeros alone.
    if (round % 3 == 2) {
      EXPECT_GT(found, 0);
    }
  }
}

TEST_F(Paths, DifferentRegionsEndTheSearchOnEnteringTheGoalRegion) {
  std::vector<std::string> regions(12, std::string(30, '.'));
  for (int r = 1; r < 11; ++r)
    for (int c = 1; c < 29; ++c) regions[r][c] = c < 15 ? '1' : '2';
  Build(Field(30, 12), regions);
  std::vector<uint16_t> path = Path(Tile(3, 5), Tile(26, 5));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), Tile(3, 5));
  // Region 2 begins at column 15, so the path ends on its first tile there and not at the goal in
  // column 26.
  EXPECT_EQ(TileColumn(path.back()), 15);
  EXPECT_EQ(MapState.Layers.Regn[path.back()], 2);
  // A region that is neither the start's nor the goal's is never entered.
  for (int r = 1; r < 11; ++r) MapState.Layers.Regn[Tile(8, r)] = 3;
  int ok = 1;
  path = Path(Tile(3, 5), Tile(26, 5), 50000, &ok);
  EXPECT_EQ(ok, 0);
}

TEST_F(Paths, ABudgetRunsOutIntoAPartialPathOrAFailure) {
  Build(Field(60, 20));
  int ok = 0;
  std::vector<uint16_t> path = Path(Tile(5, 10), Tile(50, 10), 48, &ok);
  ASSERT_EQ(ok, 1);
  // Each expanded tile costs 8. After six the counter is 48, which is not yet over the budget, and
  // the seventh brings it to 56.
  EXPECT_EQ(LastTileSearchExpanded(), 7);  // the counter must exceed 48
  EXPECT_LT(path.size(), 10u);
  EXPECT_GT(TileColumn(path.back()), 5);
  // The full budget reaches the goal.
  path = Path(Tile(5, 10), Tile(50, 10), 50000, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(path.back(), Tile(50, 10));
  // From inside a cup that opens away from the goal every tile is farther.
  std::vector<std::string> rows = Field(60, 20);
  for (int r = 7; r <= 13; ++r) rows[r][11] = '#';
  for (int c = 6; c <= 11; ++c) rows[7][c] = rows[13][c] = '#';
  Build(rows);
  path = Path(Tile(10, 10), Tile(40, 10), 48, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(path.empty());
  path = Path(Tile(10, 10), Tile(40, 10), 0, &ok);  // no budget: the fixed limit
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(path.back(), Tile(40, 10));
}

TEST_F(Paths, NeighbourStepsNeverLeaveTheMap) {
  // Nothing blocked, not even the outer ring: a step east from the last
  // column must not land in the next row's first tile.
  ASSERT_EQ(MapCreateBlank(6, 5), 1);
  ChooseTileTest(nullptr);
  // With 6 columns, tile (5, 1) has index 11 and tile (0, 2) has index 12, so adding 1 to the
  // index would look like a step east. The true path crosses five columns and has 6 tiles.
  std::vector<uint16_t> path = Path(Tile(5, 1), Tile(0, 2));
  ASSERT_EQ(path.size(), 6u);
  for (size_t i = 1; i < path.size(); ++i) EXPECT_TRUE(Adjacent(path[i - 1], path[i])) << i;
  // And none reaches tile 0, the "none" of the search lists.
  path = Path(Tile(5, 1), Tile(1, 0));
  for (uint16_t t : path) EXPECT_NE(t, 0);
  int ok = 1;
  Path(Tile(2, 2), 0, 50000, &ok);
  EXPECT_EQ(ok, 0);
  // The map has 6 x 5 = 30 tiles, so 40 is no tile.
  Path(Tile(2, 2), 40, 50000, &ok);  // beyond the tile count
  EXPECT_EQ(ok, 0);
}

TEST_F(Paths, SearchStampsAreClearedWhenTheyWrap) {
  Build(Field(20, 12));
  // Starting from a reset state fixes how many searches come before the wrap.
  PathReset();
  ChooseTileTest(nullptr);
  const std::vector<uint16_t> first = Path(Tile(2, 2), Tile(17, 9));
  ASSERT_FALSE(first.empty());
  // 65534 searches later the counter comes back round to the stamps left
  // by the first one (searches cut short after a tile, to be quick).
  uint16_t scratch[4];
  int scratchCount = 0;
  // A budget of 1 is exceeded after one expanded tile, so a search leaves at most a two-tile path
  // and the scratch buffer of 4 is enough.
  for (int i = 0; i < 65534; ++i) FindTilePath(Tile(2, 2), Tile(17, 9), scratch, 4, &scratchCount, 1);
  // With the first search, 65535 have run by now, the highest number 16 bits can hold. Two more
  // must still give the same path, without taking marks from an earlier round for their own.
  EXPECT_EQ(Path(Tile(2, 2), Tile(17, 9)), first);
  EXPECT_EQ(Path(Tile(2, 2), Tile(17, 9)), first);

  Build(Field(12, 8), {
                          "............",
                          ".11122233...",
                          ".11122233...",
                          "............",
                          "............",
                          "............",
                          "............",
                          "............",
                      });
  int16_t regionPath[kMaxRegionPath];
  int count = 0;
  PathReset();
  ASSERT_EQ(FindRegionPath(1, 3, regionPath, &count), 1);
  // The region search gets the same treatment: one search, 65534 more, then two whose results are
  // checked.
  for (int i = 0; i < 65534; ++i) FindRegionPath(1, 3, regionPath, &count);
  ASSERT_EQ(FindRegionPath(1, 3, regionPath, &count), 1);
  ASSERT_EQ(FindRegionPath(1, 3, regionPath, &count), 1);
  EXPECT_EQ(count, 3);
}

TEST_F(Paths, WaypointsKeepToTheirTable) {
  // A staircase corridor, east and south-east in turn: every tile is a
  // turning point, far more than the route holds.
  const int w = 320, h = 170;
  std::vector<std::string> rows(h, std::string(w, '#'));
  int col = 2, row = 2;
  std::vector<std::pair<int, int>> tiles;
  while (col < w - 3 && row < h - 3) {
    rows[row][col] = '.';
    tiles.push_back({col, row});
    // The number of tiles so far decides the step: after an odd count straight east, after an even
    // one south-east. The walk runs (2,2), (3,2), (4,3), (5,3), (6,4) and so on.
    if (tiles.size() % 2) ++col;
    else {
      ++col;
      ++row;
    }
  }
  Build(rows);
  Item unit = Unit(2, 2);
  UnitRoute route{};
  uint32_t goal = Centre(tiles.back().first, tiles.back().second);
  ASSERT_GT(tiles.size(), 300u);
  ASSERT_EQ(PlanUnitPath(&unit, &route, &goal, 50000), 1);
  // The table keeps the first 255 turning points and a closing 0 in entry 255. The route then ends
  // short of the goal, at the 255th tile of the corridor.
  EXPECT_EQ(route.WaypointCount, 255);
  EXPECT_EQ(route.Waypoints[255], 0u);
  EXPECT_EQ(route.Waypoints[254], Centre(tiles[254].first, tiles[254].second));
}

TEST_F(Paths, RegionRoutesAreStoredAndRecomputedWhenRegionsChange) {
  Build(Field(14, 8), {
                          "..............",
                          ".111222333.4..",
                          ".111222333.4..",
                          "..............",
                          "..............",
                          "..............",
                          "..............",
                          "..............",
                      });
  const MapLayers& l = MapState.Layers;
  const int n = l.RegionCount;
  // Regions 1 to 4 and the number 0 for no region make five. The route tables are n x n and
  // indexed as from * n + to.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(RegionRouteNext(1, 3), 2);
  // Asking for 1 to 3 has also filled the way back and the part routes from the middle region, so
  // the single request above serves these checks too.
  EXPECT_EQ(l.RouteNext[3 * n + 1], 2);
  EXPECT_EQ(l.RouteNext[2 * n + 3], 3);
  EXPECT_EQ(l.RouteNext[2 * n + 1], 1);
  EXPECT_EQ(l.RouteGen[3 * n + 2], l.RouteGeneration);
  // A route through an inactive region is no longer found.
  DeactivateRegion(2);
  // A result of 0 means no route. It is stored like any other answer, with the current generation
  // beside it.
  EXPECT_EQ(RegionRouteNext(1, 3), 0);
  EXPECT_EQ(l.RouteGen[1 * n + 3], l.RouteGeneration);
  EXPECT_EQ(l.RouteNext[3 * n + 1], 0);
  ActivateRegion(2);
  // With region 2 active again the stored 0 must not be used any longer, or this would still find
  // nothing.
  EXPECT_EQ(RegionRouteNext(3, 1), 2);
  // Regions that are not linked: the empty route, stored both ways.
  int16_t path[kMaxRegionPath];
  // The 5 makes it visible that a failed search sets the count to 0.
  int count = 5;
  EXPECT_EQ(FindRegionPath(1, 4, path, &count), 0);
  EXPECT_EQ(count, 0);
  ComputeRegionRoute(1, 4);
  EXPECT_EQ(l.RouteNext[1 * n + 4], 0);
  EXPECT_EQ(l.RouteGen[4 * n + 1], l.RouteGeneration);
  ASSERT_EQ(FindRegionPath(1, 3, path, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(path[0], 1);
  EXPECT_EQ(path[1], 2);
  EXPECT_EQ(path[2], 3);
}

TEST_F(Paths, RegionPathsHoldAtMost254Regions) {
  const int w = 260;
  std::vector<std::string> regions(5, std::string(w, '.'));
  for (int c = 2; c < 257; ++c) regions[2][c] = 'x';
  Build(Field(w, 5));
  // The regions are written after the map was built, one tile each: column 2 is region 1 and
  // column 256 is region 255. The links therefore have to be built again before a search.
  for (int c = 2; c < 257; ++c) MapState.Layers.Regn[Tile(c, 2)] = static_cast<uint8_t>(c - 1);
  BuildRegionLinks();
  ASSERT_EQ(MapState.Layers.RegionCount, 256);
  int16_t path[kMaxRegionPath];
  int count = 0;
  // The regions form a single chain, so the path from 1 to 254 has exactly 254 entries and fills
  // the limit.
  EXPECT_EQ(FindRegionPath(1, 254, path, &count), 1);
  EXPECT_EQ(count, 254);
  EXPECT_EQ(path[253], 254);
  // One more region would need 255 entries. The search fails and does not return a shortened path.
  EXPECT_EQ(FindRegionPath(1, 255, path, &count), 0);
  ComputeRegionRoute(1, 255);
  EXPECT_EQ(RegionRouteNext(1, 255), 0);
  EXPECT_EQ(RegionRouteNext(1, 254), 2);
}

TEST_F(Paths, BlockedTestsByMovementClass) {
  Build({
      "##########",
      "#~~~~~~~~#",
      "#~~~~~~~~#",
      "#~~~~~~~~#",
      "#~~~~~~~~#",
      "#~~~~~~~~#",
      "#~~~~~~~~#",
      "#........#",
      "#........#",
      "#....#...#",
      "#........#",
      "#........#",
      "##########",
  });
  MapLayers& l = MapState.Layers;
  // 14 is the highest cost that still counts as open.
  l.Move[Tile(2, 10)] = 14;
  // A side area is marked for friendly sides, so each side is first made its own ally. Without
  // that the marks below would not reach even their own side.
  for (int i = 0; i < 4; ++i) GameInfo.Alliance[i][i] = 1;
  MarkSideArea(1, Centre(7, 10));
  MarkSideArea(0, Centre(4, 4));
  struct Case {
    const char* name;
    uint16_t tile;
    int side, ground, special, terrain;
  } cases[] = {
      {"open ground", Tile(2, 9), 4, 0, 1, 0},
      {"cost 14", Tile(2, 10), 4, 0, 1, 0},
      {"wall", Tile(5, 9), 4, 1, 1, 1},
      {"beside the wall", Tile(5, 8), 4, 1, 1, 0},
      {"open water", Tile(4, 4), 4, 1, 0, 1},
      {"open water, side area", Tile(4, 4), 0, 1, 1, 1},
      {"water at the shore", Tile(4, 6), 4, 1, 1, 1},
      {"side area, own side", Tile(8, 10), 1, 1, 1, 1},
      {"side area, other side", Tile(8, 10), 2, 0, 1, 0},
      {"beyond the map", 60000, 4, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The tests take the side from this global and not from an argument. Side 4 has no side areas,
    // since those exist for 0 to 3, so it shows the terrain rules alone.
    PathSide = c.side;
    // The tests may return any non-zero value for blocked, so both sides are reduced to true or
    // false.
    EXPECT_EQ(TileBlockedGround(c.tile) != 0, c.ground != 0) << c.name;
    EXPECT_EQ(TileBlockedSpecial(c.tile) != 0, c.special != 0) << c.name;
    EXPECT_EQ(TileBlockedTerrain(c.tile) != 0, c.terrain != 0) << c.name;
  }
  // The choice by item kind.
  Vehicle vehicleRecord{};
  // The item is taken from inside a whole Vehicle, so code that goes from the item to its vehicle
  // finds a complete record.
  Item& vehicle = vehicleRecord.unit.item;
  Item creature{}, trooper{};
  vehicle.Type = 3;
  vehicle.Army = 2;
  creature.Type = 9;
  trooper.Type = 2;
  ChooseTileTest(&vehicle);
  EXPECT_EQ(CurrentTileBlocked, TileBlockedGround);
  EXPECT_EQ(PathSide, 2);
  ChooseTileTest(&creature);
  EXPECT_EQ(CurrentTileBlocked, TileBlockedGround);
  ChooseTileTest(&trooper);
  EXPECT_EQ(CurrentTileBlocked, TileBlockedTerrain);
  ChooseTileTest(nullptr);
  EXPECT_EQ(PathSide, 4);
}

TEST_F(Paths, SideAreasMarkFiveByFiveTilesForEveryFriendlySide) {
  Build(Field(12, 10));
  for (int i = 0; i < 4; ++i) GameInfo.Alliance[i][i] = 1;
  GameInfo.Alliance[0][1] = GameInfo.Alliance[1][0] = 1;
  const MapLayers& l = MapState.Layers;
  // Two tiles each way from (1, 1) would be -1 to 3. Cut at the edge this leaves 0 to 3, so 16
  // tiles.
  MarkSideArea(1, Centre(1, 1));  // clamped at the corner: 4 x 4 tiles
  MarkSideArea(7, Centre(5, 5));  // no such side
  int marked[4] = {0, 0, 0, 0};
  for (int s = 0; s < 4; ++s)
    for (int t = 0; t < 120; ++t) marked[s] += l.SideAreas[s][t];
  // Sides 0 and 1 are allied both ways and get the same marks. Side 2 is allied with itself alone
  // and gets none.
  EXPECT_EQ(marked[0], 16);
  EXPECT_EQ(marked[1], 16);
  EXPECT_EQ(marked[2], 0);
  EXPECT_EQ(l.SideAreas[1][Tile(3, 3)], 1);
  EXPECT_EQ(l.SideAreas[1][Tile(4, 3)], 0);
  // Removing the mark has to reach the same sides as setting it, so the ally's copy is cleared
  // too.
  UnmarkSideArea(1, Centre(1, 1));
  for (int t = 0; t < 120; ++t) EXPECT_EQ(l.SideAreas[0][t] + l.SideAreas[1][t], 0);
}

TEST_F(Paths, RegionOfTileBorrowsANeighboursRegion) {
  Build({
            "########",
            "#......#",
            "#.###..#",
            "#.#.#..#",
            "#.###..#",
            "#......#",
            "########",
        },
        {
            "........",
            ".333333.",
            ".333333.",
            ".33.333.",
            ".333333.",
            ".333333.",
            "........",
        });
  // Only blocked neighbours have regions: none to borrow.
  EXPECT_EQ(RegionOfTile(Tile(3, 3)), 0);
  EXPECT_EQ(MapState.Layers.Regn[Tile(3, 3)], 0);
  // Opening one diagonal neighbour gives the tile something to borrow from. It is the sole
  // candidate, so the result does not depend on which neighbour is tried first.
  MapState.Layers.Move[Tile(4, 4)] = 0;
  GameRandSeed(5);
  EXPECT_EQ(RegionOfTile(Tile(3, 3)), 3);
  // The borrowed region is written back to the map, so the lookup changes the layer it reads.
  EXPECT_EQ(MapState.Layers.Regn[Tile(3, 3)], 3);
  EXPECT_EQ(RegionOfTile(60000), 0);
}

TEST_F(Paths, PlanStraightPathNeedsAClearLine) {
  std::vector<std::string> rows = Field(20, 12);
  rows[5][8] = '#';
  Build(rows);
  Item unit = Unit(3, 3);
  // The unit stands at x = 60, off its tile's centre at 56, to show that the first waypoint is its
  // real position.
  unit.X = 60;
  UnitRoute route{};
  route.WaypointCount = 9;
  uint32_t goal = Centre(12, 3);
  ASSERT_EQ(PlanStraightPath(&unit, &route, &goal), 1);
  EXPECT_EQ(route.Waypoints[0], PackPoint(60, 3 * 16 + 8));
  EXPECT_EQ(route.Waypoints[1], goal);
  EXPECT_EQ(route.Waypoints[2], 0u);
  // The route starts at index 1 because the unit already stands on waypoint 0. PlanUnitPath starts
  // at 0.
  EXPECT_EQ(route.WaypointIndex, 1);
  EXPECT_EQ(route.WaypointCount, 2);
  route.WaypointCount = 9;
  unit = Unit(3, 5);
  goal = Centre(12, 5);
  EXPECT_EQ(PlanStraightPath(&unit, &route, &goal), 0);
  // A blocked line leaves the old route alone, as the 9 shows, whereas a failed PlanUnitPath
  // clears it. A caller can thus try the straight line first and lose nothing.
  EXPECT_EQ(route.WaypointCount, 9);
}

// The plain open list, as a sorted linked list, to hold the
// faster one to the same order.
struct RefNode {
  int g = 0, h = 0, steps = 0, parent = 0, prev = -1, next = -1;
  int stamp = 0, flags = 0;
};

// Reference for FindTilePath: a best-first search over an open list kept sorted by cost so far
// plus estimate. It does not check for tile 0 as start or goal, so the caller has to.
int RefFindTilePath(uint16_t s, uint16_t g, std::vector<uint16_t>* path, int budget) {
  static std::vector<RefNode> nodes(kMaxMapTiles);
  static int stamp = 0;
  // The nodes stay from call to call. A node belongs to this search only if it carries the new
  // stamp, which saves clearing the whole table.
  ++stamp;
  const MapLayers& l = MapState.Layers;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  auto H = [&](int a, int b) { return 3 * OctDistance(a % w - b % w, a / w - b / w) / 2; };
  const int limit = budget > 0 && budget < kTileSearchLimit ? budget : kTileSearchLimit;
  nodes[s] = RefNode{0, H(s, g), 0, 0, -1, -1, stamp, 1};
  int head = s;
  const int startRegion = l.Regn[s], goalRegion = l.Regn[g];
  int spent = 0, end = -1;
  for (;;) {
    if (head < 0) return 0;
    const int t = head;
    head = nodes[t].next;
    if (head >= 0) nodes[head].prev = -1;
    nodes[t].flags = 2;
    // The budget is looked at before the goal. A goal taken when the budget is spent still
    // succeeds, because its estimate is 0 and cannot exceed the start's.
    if (spent > limit) {
      if (H(t, g) > H(s, g)) return 0;
      end = t;
      break;
    }
    if (t == g || (goalRegion && goalRegion != startRegion && l.Regn[t] == goalRegion)) {
      end = t;
      break;
    }
    // The charge is made per expanded tile, whether or not its neighbours turn out to be usable.
    spent += 8;
    for (int i = 0; i < 8; ++i) {
      const int c = t % w + kNeighbourDx[i], r = t / w + kNeighbourDy[i];
      if (c < 0 || r < 0 || c >= w || r >= h) continue;
      const int n = r * w + c;
      if (n == 0 || CurrentTileBlocked(static_cast<uint16_t>(n))) continue;
      if (l.Regn[n] && l.Regn[n] != startRegion && l.Regn[n] != goalRegion) continue;
      // A straight step costs 2 and a diagonal one 4, plus 3 and 1 for the two missing flags: a
      // diagonal step onto a tile with neither costs 4 + 3 + 1 = 8.
      int cost = nodes[t].g + ((kNeighbourDx[i] && kNeighbourDy[i]) ? 4 : 2);
      if (!(l.Trig[n] & 4)) cost += 3;
      if (!(l.Trig[n] & 8)) cost += 1;
      RefNode& e = nodes[n];
      if (e.stamp == stamp) {
        // A tile already taken is not opened again, even by a cheaper way, so the result need not
        // be the cheapest path. The faster search has to match this as well.
        if (e.flags == 2 || cost >= e.g) continue;
        e.parent = t;
        e.g = cost;
        e.steps = nodes[t].steps + 1;
        // The node is unlinked from its old place first, since its new cost moves it forward.
        // Inserting it without this would break the list.
        if (e.prev >= 0) nodes[e.prev].next = e.next;
        else head = e.next;
        if (e.next >= 0) nodes[e.next].prev = e.prev;
      } else {
        e = RefNode{cost, H(n, g), nodes[t].steps + 1, t, -1, -1, stamp, 1};
      }
      int prev = -1, at = head;
      // The strict comparison puts a node in front of others with the same sum, so among equals
      // the latest is taken first. Changing it to <= would give other paths of the same maps.
      while (at >= 0 && nodes[at].g + nodes[at].h < e.g + e.h) {
        prev = at;
        at = nodes[at].next;
      }
      e.prev = prev;
      e.next = at;
      if (prev >= 0) nodes[prev].next = n;
      else head = n;
      if (at >= 0) nodes[at].prev = n;
    }
  }
  path->assign(static_cast<size_t>(nodes[end].steps) + 1, 0);
  // The path is filled from the end backwards along the parents, and steps tells where each tile
  // goes. The start has step 0, so the list holds steps + 1 tiles.
  for (int i = nodes[end].steps, at = end; i >= 0; --i, at = nodes[at].parent) (*path)[i] = static_cast<uint16_t>(at);
  return 1;
}

TEST_F(Paths, TheTileSearchTakesNodesInTheOrderOfTheSortedOpenList) {
  std::mt19937 rng(1234);
  int found = 0;
  for (int map = 0; map < 12; ++map) {
    const int w = 24 + static_cast<int>(rng() % 40), h = 16 + static_cast<int>(rng() % 30);
    std::vector<uint8_t> move(static_cast<size_t>(w) * h), regn(move.size());
    for (auto& m : move) m = rng() % 100 < 28 ? 15 : static_cast<uint8_t>(rng() % 15);
    for (size_t t = 0; t < regn.size(); ++t) regn[t] = static_cast<uint8_t>(((t % w) / 9 + (t / w) / 7 * 3) % 5);
    // Regions are used on every second map. Their patches of 9 x 7 tiles take the numbers 0 to 4
    // in turn, so searches cross, avoid and end at region borders.
    BuildMap(w, h, move, {}, map % 2 ? regn : std::vector<uint8_t>{});
    Vehicle vehicleRecord{};
    Item& vehicle = vehicleRecord.unit.item;
    vehicle.Type = 3;
    vehicle.Army = 4;
    for (int q = 0; q < 40; ++q) {
      // Both searches read the chosen test, and Path leaves an existing choice alone, so it is set
      // once for the pair.
      ChooseTileTest(q % 2 ? &vehicle : nullptr);
      const uint16_t s = static_cast<uint16_t>(rng() % (w * h)), g = static_cast<uint16_t>(rng() % (w * h));
      // The budgets cover searches that are cut off early, cut off later, run with a large
      // allowance, or fall back to the fixed limit with 0.
      const int budget = std::vector<int>{48, 400, 50000, 0}[rng() % 4];
      std::vector<uint16_t> want;
      const int ok = s == 0 || g == 0 ? 0 : RefFindTilePath(s, g, &want, budget);
      int got = 0;
      const std::vector<uint16_t> path = Path(s, g, budget, &got);
      ASSERT_EQ(got, ok) << map << " " << q;
      if (ok) {
        ASSERT_EQ(path, want) << map << " " << q;
        ++found;
      }
    }
  }
  // Guards against a run in which nearly all searches fail and the paths are hardly ever compared.
  EXPECT_GT(found, 100);
}

}  // namespace
