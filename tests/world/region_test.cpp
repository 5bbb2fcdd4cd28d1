/*
 * Draws small maps as rows of characters, one per tile, and checks the region table, the links
 * between regions and the stored routes that come out of them. Build turns the same rows into
 * movement, trigger and region layers, so a digit sets a tile's region and '#' blocks it. The
 * tests then read the global MapState directly, through R or through the region calls, so a map
 * has to be built before R is used. One test starts from a blank map instead and loads the region
 * layer from scratch files.
 */
#include "testkit/maps.h"
#include <string>
#include <vector>

#include "map_fixture.h"
#include "testkit/datadir.h"

namespace {

class Regions : public MapTest {
 protected:
  // The first row's length is taken as the width of the whole map, so the list can't be empty and
  // the other rows should match it.
  void Build(const std::vector<std::string>& rows) {
    BuildMap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), MoveFromRows(rows), TrigFromRows(rows),
             RegnFromRows(rows));
  }
  // RegionAt gives null for an id outside the table, so r must be below RegionCount; the test with
  // bad ids calls RegionAt itself.
  static const RegionEntry& R(int r) { return *RegionAt(r); }
};

TEST_F(Regions, RegionsTouchingAlongAnEdgeGetALinkPerTilePairEachWay) {
  Build({
      "##########",
      "#........#",
      "#.111122.#",
      "#.111122.#",
      "#.111122.#",
      "#.111122.#",
      "#........#",
      "##########",
  });
  // The count is the highest id plus one: ids 0, 1 and 2 make 3.
  ASSERT_EQ(MapState.Layers.RegionCount, 3);
  EXPECT_TRUE(R(1).Active);
  EXPECT_EQ(R(1).Id, 1);
  EXPECT_EQ(R(1).RepresentativeTile, Tile(2, 2));
  EXPECT_EQ(R(2).RepresentativeTile, Tile(6, 2));
  EXPECT_FALSE(R(0).Active);
  // Region 1 also borders region 0 on its other sides, yet just the four pairs in rows 2 to 5
  // count, so links to region 0 are not kept.
  ASSERT_EQ(R(1).LinkCount, 4u);
  ASSERT_EQ(R(2).LinkCount, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(R(1).Links[i].ToRegion, 2);
    EXPECT_EQ(R(1).Links[i].FromTile, Tile(5, 2 + i));
    EXPECT_EQ(R(1).Links[i].ToTile, Tile(6, 2 + i));
    EXPECT_EQ(R(2).Links[i].FromTile, Tile(6, 2 + i));
  }
  // The middle link is the second of four.
  EXPECT_EQ(RegionLinkSlot(1, 2), 1);
  EXPECT_EQ(RegionLinkSlot(2, 1), 1);
  EXPECT_EQ(RegionLinkSlot(1, 1), -1);
  // With four links the point makes no difference: (0, 0) is closest to the link in row 2, yet the
  // middle one at index 1 comes back.
  EXPECT_EQ(RegionLinkNearest(1, 2, PackPoint(0, 0)), 1);
  // The route matrices are made, empty, at generation 1.
  EXPECT_EQ(MapState.Layers.RouteGeneration, 1);
  // Routes are indexed by from * RegionCount + to, so this is the entry from 1 to 2.
  EXPECT_EQ(MapState.Layers.RouteNext[1 * 3 + 2], 0);
}

TEST_F(Regions, NearestLinkSkipsTheFirstTwoAndLastThreeOfSevenOrMore) {
  Build({
      "##########",
      "#........#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.3..444.#",
      "#........#",
      "##########",
  });
  ASSERT_EQ(R(1).LinkCount, 8u);  // 7 to region 2, 1 to region 3
  // The centre of tile (5, row) at 16 points a tile, just right of the line where regions 1 and 2
  // meet.
  auto nearTo = [](int row) { return PackPoint(5 * 16 + 8, row * 16 + 8); };
  // Candidates are the 3rd and 4th links to region 2 (rows 4 and 5).
  EXPECT_EQ(R(1).Links[RegionLinkNearest(1, 2, nearTo(8))].FromTile, Tile(4, 5));
  // The seven links fill rows 2 to 8. Row 2 itself is skipped, so a point there gets row 4, the
  // nearer of the two candidates.
  EXPECT_EQ(R(1).Links[RegionLinkNearest(1, 2, nearTo(2))].FromTile, Tile(4, 4));
  // Equally near: the later candidate wins.
  EXPECT_EQ(R(1).Links[RegionLinkNearest(1, 2, PackPoint(5 * 16 + 8, 5 * 16))].FromTile, Tile(4, 5));
  // Too far from every candidate.
  EXPECT_EQ(RegionLinkNearest(1, 2, PackPoint(30000, 30000)), -1);
  // One link: that one.
  EXPECT_EQ(R(1).Links[RegionLinkNearest(1, 3, nearTo(8))].ToTile, Tile(2, 9));
  // Region 4 meets region 1 just at a corner, (5, 9) against (4, 8), and a diagonal makes no link.
  EXPECT_EQ(RegionLinkNearest(1, 4, nearTo(8)), -1);

  Build({
      "##########",
      "#........#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#.111222.#",
      "#........#",
      "##########",
  });
  // Six links: the third, wherever the point is.
  EXPECT_EQ(R(1).Links[RegionLinkNearest(1, 2, nearTo(7))].FromTile, Tile(4, 4));
}

TEST_F(Regions, NoLinkIntoAnImpassableTileOrAcrossTheBorder) {
  Build({
      "##########",
      "#.....2..#",
      "#.11#2...#",
      "#.11#2...#",
      "#.11.2...#",
      "#........#",
      "##########",
  });
  // Only row 4 joins the regions; row 1's region-2 tile lies in the border
  // and links nothing.
  ASSERT_EQ(R(1).LinkCount, 0u);  // (3,4) -> (4,4) is region 0
  EXPECT_EQ(R(2).LinkCount, 0u);
  Build({
      "##########",
      "#........#",
      "#.112#...#",
      "#.1122...#",
      "#........#",
      "##########",
  });
  // (3,2) -> (4,2) joins; (4,2) -> (5,2) is blocked; rows count once each.
  EXPECT_EQ(R(1).LinkCount, 2u);
  // Both sides keep their own links: (4,2) -> (3,2) and (4,3) -> (3,3) mirror region 1's two.
  EXPECT_EQ(R(2).LinkCount, 2u);
}

TEST_F(Regions, ActivationChangesTheGenerationOnlyWhenItChangesSomething) {
  Build({
      "########",
      "#......#",
      "#.1122.#",
      "#.1122.#",
      "#......#",
      "########",
  });
  // A reference, so the checks below read the value as the calls leave it.
  uint8_t& gen = MapState.Layers.RouteGeneration;
  // Region 1 is active from the build on, so this changes nothing and the generation stays at 1.
  ActivateRegion(1);
  EXPECT_EQ(gen, 1);
  DeactivateRegion(1);
  EXPECT_EQ(gen, 2);
  EXPECT_FALSE(R(1).Active);
  DeactivateRegion(1);
  EXPECT_EQ(gen, 2);
  ActivateRegion(1);
  EXPECT_EQ(gen, 3);
  // Ids outside the table change nothing.
  for (int bad : {-1, 3, 255, 1000, -40000}) {
    ActivateRegion(bad);
    DeactivateRegion(bad);
    EXPECT_EQ(RegionLinkSlot(bad, 1), -1);
    EXPECT_EQ(RegionLinkSlot(1, bad), -1);
    EXPECT_EQ(RegionLinkNearest(bad, 1, 0), -1);
    EXPECT_EQ(RegionAt(bad), nullptr);
  }
  EXPECT_EQ(gen, 3);
}

TEST_F(Regions, TheRouteGenerationWrapForgetsEveryStoredRoute) {
  Build({
      "##########",
      "#........#",
      "#.112233.#",
      "#.112233.#",
      "#........#",
      "##########",
  });
  // Regions 1 and 3 share no edge, so the first hop is 2. The entry is stamped with the current
  // generation, which is what marks a stored route as current.
  ComputeRegionRoute(1, 3);
  const MapLayers& l = MapState.Layers;
  const int count = l.RegionCount;
  ASSERT_EQ(l.RouteNext[1 * count + 3], 2);
  ASSERT_EQ(l.RouteGen[1 * count + 3], l.RouteGeneration);
  // 256 changes bring the byte round to where the route was stored.
  for (int i = 0; i < 128; ++i) {
    // Each pass makes two changes, so 128 passes turn the 8-bit counter right round. If the wrap
    // did not clear the stamps, the old one would match again and a stale route would pass for a
    // fresh one.
    DeactivateRegion(2);
    ActivateRegion(2);
  }
  EXPECT_NE(l.RouteGen[1 * count + 3], l.RouteGeneration);
  EXPECT_NE(l.RouteGeneration, 0);
}

TEST_F(Regions, ALongBorderKeepsMoreThan255Links) {
  const int w = 262;
  std::vector<std::string> rows(10, std::string(w, '.'));
  for (int c = 0; c < w; ++c) rows[0][c] = rows[9][c] = '#';
  for (int r = 0; r < 10; ++r) rows[r][0] = rows[r][w - 1] = '#';
  // Columns 2 to 259 are 258 columns, and the regions meet between rows 4 and 5 along all of them,
  // so the link count does not fit in a byte.
  for (int c = 2; c <= w - 3; ++c) {
    for (int r = 2; r <= 4; ++r) rows[r][c] = '1';
    for (int r = 5; r <= 7; ++r) rows[r][c] = '2';
  }
  Build(rows);
  EXPECT_EQ(R(1).LinkCount, 258u);
  EXPECT_EQ(R(2).LinkCount, 258u);
  // The middle index is (258 - 1) / 2 = 128, the same rule that gives 1 for four links.
  EXPECT_EQ(RegionLinkSlot(1, 2), 128);
  EXPECT_EQ(R(1).Links[257].FromTile, Tile(w - 3, 4));
}

TEST_F(Regions, RegionFileReplacesTheMapsRegionLayer) {
  testkit::ScratchDataDir root;
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  ASSERT_EQ(MapCreateBlank(4, 3), 1);
  std::snprintf(MapState.Folder, sizeof MapState.Folder, "data/m1");
  root.MakeDir("data/m1");
  // A 4 by 3 map has 12 tiles; the 9s show which of them a file has left alone.
  std::fill(MapState.Layers.Regn, MapState.Layers.Regn + 12, 9);
  EXPECT_EQ(ReadRegionFile("isle"), 0);  // missing: the layer stays
  EXPECT_EQ(MapState.Layers.Regn[11], 9);
  root.Put("data/m1/isle.rgn", {1, 2, 3, 4, 5});
  EXPECT_EQ(ReadRegionFile("isle"), 1);  // short: only its length
  EXPECT_EQ(MapState.Layers.Regn[4], 5);
  EXPECT_EQ(MapState.Layers.Regn[5], 9);
  root.Put("data/m1/isle.rgn", std::vector<uint8_t>(5000, 7));
  EXPECT_EQ(ReadRegionFile("isle"), 1);
  EXPECT_EQ(MapState.Layers.Regn[11], 7);
  // A mission folder that is missing reads no region file from elsewhere.
  root.Put("isle.rgn", std::vector<uint8_t>(12, 3));
  // From here the bare name would find the file in the root, so the layer keeping its 7s shows
  // that the folder is required.
  plat::SetCurrentDir(root.Path());
  std::snprintf(MapState.Folder, sizeof MapState.Folder, "data/gone");
  EXPECT_EQ(ReadRegionFile("isle"), 0);
  EXPECT_EQ(MapState.Layers.Regn[11], 7);
}

TEST_F(Regions, ARegionSeenOnlyAcrossTheBorderStaysInactiveButInTheTable) {
  Build({
      "########",
      "#......#",
      "#9111..#",
      "#.11...#",
      "#......#",
      "########",
  });
  // (2,2) links to (1,2), region 9 of the border.
  ASSERT_EQ(MapState.Layers.RegionCount, 10);
  // The link from (2,2) is kept and stretches the table to id 9, hence 10 entries, but a tile in
  // the border does not make its region active.
  EXPECT_FALSE(R(9).Active);
  EXPECT_EQ(R(1).LinkCount, 1u);
  ComputeRegionRoute(1, 9);
  // 0 means no route, both for the inactive region 9 and for id 200, which is past the table.
  EXPECT_EQ(RegionRouteNext(1, 9), 0);
  EXPECT_EQ(RegionRouteNext(1, 200), 0);
}

}  // namespace
