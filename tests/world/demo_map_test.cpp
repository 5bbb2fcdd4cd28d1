// The demo mission's map as mkdemo writes it loads and can be travelled:
// the test entry that stands in for the level load until it exists.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "map_fixture.h"
#include "units/vehicle.h"
#include "missions/nametable.h"
#include "missions/scenario.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/defparse.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/sprite.h"
#include "testkit/bitmaps.h"
#include "world/itemkind.h"
#include "world/mapview.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"
#include "world/wobject.h"

namespace {

class DemoMap : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    root = testkit::MakeTempDir("demomap");
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
    plat::SetCurrentDir(root);
    InitBasePath();
  }
  void TearDown() override {
    MapTest::TearDown();
    DirectDrawReset();
    std::filesystem::remove_all(root);
  }
  // Loads the island as the level load will: map, then regions.
  void LoadIsland() {
    ASSERT_EQ(loadmap("island", "island", "data/island"), 1);
    ASSERT_EQ(ReadRegionFile("island"), 1);
    BuildRegionLinks();
  }
  std::string root;
};

TEST_F(DemoMap, TheIslandLoadsWithItsHillsWaterRoadAndRegions) {
  LoadIsland();
  const MapLayers& l = MapState.Layers;
  EXPECT_EQ(MapState.Header.Width, 64);
  EXPECT_EQ(MapState.Header.Height, 48);
  EXPECT_EQ(MapState.PlayArea.left, 48);
  // Water round the island, a hill on it, the road across it.
  EXPECT_TRUE(l.Trig[Tile(1, 1)] & kTrigWater);
  EXPECT_GE(l.Move[Tile(1, 1)], kMoveBlocked);
  EXPECT_GT(GroundHeight(Tile(20, 15)), 20);
  EXPECT_EQ(l.Tiles[Tile(32, 24)], 8);
  // Four regions, each linked to its neighbours.
  EXPECT_EQ(l.RegionCount, 5);
  for (int r = 1; r <= 4; ++r) {
    ASSERT_NE(RegionAt(r), nullptr);
    EXPECT_TRUE(RegionAt(r)->Active) << r;
    EXPECT_GT(RegionAt(r)->LinkCount, 0u) << r;
  }
  // Diagonally across the island the way leads through a neighbouring quarter.
  const int next = RegionRouteNext(1, 4);
  EXPECT_TRUE(next == 2 || next == 3 || next == 4) << next;
  // A vehicle drives along the road from one end of the island to the other.
  Vehicle jeepRecord{};
  Item& jeep = jeepRecord.unit.item;
  jeep.Type = kItemTypeVehicle;
  jeep.Army = 0;
  jeep.X = 12 * 16 + 8;
  jeep.Y = 24 * 16 + 8;
  jeep.Tile = Tile(12, 24);
  UnitRoute route{};
  uint32_t goal = TileToPos(Tile(52, 24));
  ASSERT_EQ(PlanUnitPath(&jeep, &route, &goal, 50000), 1);
  EXPECT_GE(route.WaypointCount, 2);
  // A goal out at sea moves to the nearest dry tile.
  uint32_t wet = 0;
  const uint16_t landed = FindNearestOpenTile(Tile(1, 24), &wet, nullptr);
  ASSERT_NE(landed, 0);
  EXPECT_FALSE(l.Trig[landed] & kTrigWater);
  EXPECT_EQ(wet, TileToPos(landed));
}

TEST_F(DemoMap, TheIslandsObjectsStandOnIt) {
  // As the level load does: the mission's objects.dat and Object.aai, then
  // the map.
  ASSERT_EQ(OpenDataFile("data/island"), 1);
  ASSERT_EQ(ChangeToDataDir("data/island"), 1);
  ASSERT_EQ(DefParseInfoFile("Object.aai"), 1);
  SortObjectDefs();
  CountObjectLinks();
  LoadIsland();
  std::vector<std::string> names;
  int trees = 0;
  Item* bridge = nullptr;
  Item* car = nullptr;
  std::vector<Item*> radars;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (const NameTableEntry* e = NameTableAt(item->NameIndex)) names.push_back(e->name);
    if (WorldObjectCategory(item) == 42) radars.push_back(item);
    if (WorldObjectCategory(item) == kCategoryTrees) ++trees;
    if (WorldObjectCategory(item) == kCategoryBridge) bridge = item;
    if (WorldObjectCategory(item) == kCategoryMiscellaneous) car = item;
  }
  for (const char* name : {"tower", "tower-1", "tower-2", "bridge", "bluecar", "radar1", "radar2"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // The mission's targets: the tan army's radars, which can be shot down.
  ASSERT_EQ(radars.size(), 2u);
  for (Item* radar : radars) {
    EXPECT_EQ(radar->Army, 1);
    EXPECT_GT(radar->Health, 0);
  }
  EXPECT_NE(ItemFromUid(GameInfo.CameraObjectUid), nullptr);
  EXPECT_EQ(trees, 5);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->Altitude, GroundHeight(bridge->Tile) + 8);
  // The huts block the ground they stand on.
  int blocked = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (WorldObjectCategory(WorldItemIndex.entries[i].item) == kCategoryBuilding)
      blocked += MapState.Layers.Move[WorldItemIndex.entries[i].item->Tile] >= kMoveBlocked;
  EXPECT_GE(blocked, 2);
  // The cars' tables hold the rows the mission gives.
  ASSERT_GT(PathMoverTable(kPathMoverBlue).size(), 100u);
  EXPECT_EQ(PathMoverTable(kPathMoverBlue)[0].x, 1253);
  ASSERT_EQ(PathMoverTable(kPathMoverRed).size(), 3u);
  EXPECT_EQ(PathMoverTable(kPathMoverRed)[1].x, 1293);
  ASSERT_NE(car, nullptr);
  GameInfo.FrameStepMs = 100;
  for (uint32_t t = 100; t <= 2000; t += 100) {
    GameInfo.GameClockMs = t;
    ItemsUpdateAll();
  }
  EXPECT_GE(PathMovers[kPathMoverBlue].row, 0);
  EXPECT_EQ(car->X, PathMoverTable(kPathMoverBlue)[PathMovers[kPathMoverBlue].row].x);
  EXPECT_LT(car->X, MapState.Header.PixelWidth);  // on the island's road by now
  EXPECT_EQ(car->Y, 396);
}

// Every unit the maps' scenarios place stands on dry ground: one placed in
// the shallows would stand in water it cannot leave.
TEST_F(DemoMap, TheScenariosPlaceEveryUnitOnDryGround) {
  for (const char* map : {"island", "grove", "outpost", "crossing", "atoll"}) {
    ASSERT_EQ(loadmap(map, "island", "data/island"), 1) << map;
    const ScenarioBlock* block = ScenarioBlockAt(0);
    ASSERT_NE(block, nullptr) << map;
    int units = 0;
    for (const ScenarioArmyList& army : block->armies)
      for (const ScenarioUnit& unit : army.units) {
        ++units;
        const uint16_t tile = PosToTileIndex(PackPoint(unit.x, unit.y));
        EXPECT_FALSE(MapState.Layers.Trig[tile] & kTrigWater) << map << " " << unit.name;
      }
    EXPECT_GT(units, 0) << map;
    FreeScenario();
  }
}

// The units the campaign's scripts make at the start stand on dry ground
// too: the helicopter, the troopers and the vehicles, but for a boat and an
// air mine.
TEST_F(DemoMap, TheScriptsMakeTheirUnitsOnDryGround) {
  const std::regex made(R"(create(copter|unit|vehicle)\s+(\w+\s+)?\"(\w+)\"\s+(?:(\w+)\s*)?\(\s*(\d+)\s*,\s*(\d+)\s*\))");
  for (const char* map : {"island", "grove", "outpost", "board"}) {
    ASSERT_EQ(loadmap(map, "island", "data/island"), 1) << map;
    std::ifstream in(root + "/data/island/" + map + "1.txt");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int units = 0;
    for (auto m = std::sregex_iterator(script.begin(), script.end(), made); m != std::sregex_iterator(); ++m) {
      if ((*m)[4] == "boat" || (*m)[4] == "airmine") continue;  // at home on water, or in the air
      ++units;
      const uint32_t point = PackPoint(std::stoi((*m)[5]), std::stoi((*m)[6]));
      EXPECT_FALSE(MapState.Layers.Trig[PosToTileIndex(point)] & kTrigWater) << map << " " << (*m)[3];
    }
    EXPECT_GT(units, 0) << map;
    FreeScenario();
  }
}

TEST_F(DemoMap, EveryEffectHasItsPictures) {
  GamePalette palette{};
  ASSERT_EQ(LoadPaletteFile("bitmaps/01_000_00_screen.bmp", &palette), 1);
  *CurrentPalette = palette;
  SetGamePalette(CurrentPalette);
  ASSERT_EQ(OpenDataFile("shared"), 1);
  LoadIsland();
  FramesPerSecond = 30;
  MapState.ScreenRect = Rect{0, 0, 800, 600};
  EffectsInit();
  EffectsLoadSprites();
  const uint32_t land = TileToPos(Tile(32, 24));
  const int ground = GroundHeight(Tile(32, 24));
  SpawnFlame(land, 2, ground);
  SpawnDebris(land, nullptr, 9, 8, ground, 3);
  EXPECT_NE(SmallEffects.entries[1].element->image, nullptr);
  EXPECT_NE(SmallEffects.entries[2].element->image, nullptr);
  SpawnSmokePuff(land, 10);
  SpawnMuzzleFlash(PointX(land), PointY(land), 10, 200, 3, ground, nullptr, 0);
  EXPECT_NE(LargeEffects.entries[1].element->image, nullptr);
  EXPECT_NE(LargeEffects.entries[2].element->image, nullptr);
  AddScorchMark(PointX(land), PointY(land), 5);
  const Sprite* mark = ScorchMarks.entries[1].element->image;
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->hotX, (mark->size.right - mark->size.left) / 2);
  DisplayElement trail;
  DisplayElementInit(&trail, nullptr, PointX(land), PointY(land));
  EffectFrameByAge(&trail, 100);
  EXPECT_NE(trail.image, nullptr);
  DispUnlinkElement(&trail, &MapDisplayGrid);
  EffectsShutdown();
  EffectsFreeSprites();
  FramesPerSecond = 1;
}

TEST_F(DemoMap, TheIslandIsDrawn) {
  InitTrigTables();
  ASSERT_TRUE(plat::CreateGameWindow("demo map", 640, 480));
  ScreenWidth = 640;
  ScreenHeight = 480;
  ScreenRect = Rect{0, 0, 640, 480};
  ASSERT_EQ(InitDirectDraw(), 0);
  const std::vector<testkit::Rgb> colours = testkit::StandardPalette();
  for (int i = 0; i < 256; ++i) CurrentPalette->entries[i] = PaletteEntry{colours[i].r, colours[i].g, colours[i].b, 0};
  SetGamePalette(CurrentPalette);
  MapViewRect = Rect{0, 0, 640, 480};
  LoadIsland();
  MapState.CameraTarget = MapPoint{32 * 16, 24 * 16};
  GameInfo.CameraJumpAll = 1;
  CameraFollow();
  MapRedrawAll = 1;
  DrawMapFrame();
  // The road's centre line and the grass beside it reach the back buffer.
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
  const int y = 24 * 16 + 7 - MapState.ScreenRect.top, x = 32 * 16 + 1 - MapState.ScreenRect.left;
  const uint8_t line = bits[y * pitch + x], verge = bits[(y - 7) * pitch + x];
  plat::Unlock(BackBuffer);
  EXPECT_NE(line, 0);
  EXPECT_NE(verge, 0);
  EXPECT_NE(line, verge);
  plat::Shutdown();
}

}  // namespace
