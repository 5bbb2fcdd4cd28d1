#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/gameframe.h"
#include "testkit/bitmaps.h"
#include "testkit/datadir.h"
#include "testkit/maps.h"
#include "world/mapfile.h"
#include "world/mapview.h"

namespace {

// A 640 x 480 display and a map with a tileset of numbered tiles.
class MapView : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    DirectDrawReset();
    InitTrigTables();
    ASSERT_TRUE(plat::CreateGameWindow("map view test", 640, 480));
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenRect = Rect{0, 0, 640, 480};
    ASSERT_EQ(InitDirectDraw(), 0);
    MapViewRect = Rect{0, 0, 640, 480};
    FramesPerSecond = 30;
    // The tileset's own colours, so its pictures keep their pixels.
    const std::vector<testkit::Rgb> colours = testkit::StandardPalette();
    for (int i = 0; i < 256; ++i) {
      CurrentPalette->entries[i] = PaletteEntry{colours[i].r, colours[i].g, colours[i].b, 0};
      CurrentPalette->colorRefs[i] = colours[i].r | colours[i].g << 8 | colours[i].b << 16;
    }
    SetGamePalette(CurrentPalette);
  }
  void TearDown() override {
    MapTest::TearDown();
    DirectDrawReset();
    plat::Shutdown();
  }

  // A w x h map whose tile at (c, r) is (c * 7 + r * 3) % tiles.
  void MakeMap(int w, int h, int tiles = 64) {
    ASSERT_EQ(MapCreateBlank(w, h), 1);
    for (int t = 0; t < w * h; ++t)
      MapState.Layers.Tiles[t] = static_cast<uint16_t>(((t % w) * 7 + (t / w) * 3) % tiles);
    FinishMapLayers();
    auto file = testkit::WriteTileSetFile(testkit::MakeTileSetPicture(tiles));
    TileSetPicture picture;
    ASSERT_TRUE(ParseTileSetFile(file.data(), file.size(), &picture, nullptr));
    ASSERT_TRUE(InstallTileSet(picture));
    MapState.TileSet.CacheRect = Rect{1, 1, MapState.TileSet.CacheWidth + 1, MapState.TileSet.CacheHeight + 1};
  }

  static std::vector<uint8_t> Pixels(plat::Surface* s, const Rect& r) {
    std::vector<uint8_t> out;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(bits[y * pitch + x]);
    plat::Unlock(s);
    return out;
  }
  static uint8_t Pixel(plat::Surface* s, int x, int y) { return Pixels(s, Rect{x, y, x + 1, y + 1})[0]; }
  // The tileset's own pixel (x, y) of tile t.
  static uint8_t TilePixel(int t, int x, int y) {
    return Pixel(TileSetImageSurface(), (t & 31) * 16 + x, (t >> 5) * 16 + y);
  }
  // Points the camera at a centre at once.
  static void LookAt(int x, int y) {
    MapState.CameraTarget = MapPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    GameInfo.CameraJumpAll = 1;
    CameraFollow();
  }
  // The cache region that holds map tiles, in cache pixels.
  static Rect CachedRegion() {
    const Rect& c = MapState.TileSet.CacheRect;
    const int right = std::min(c.right, MapState.Header.Width), bottom = std::min(c.bottom, MapState.Header.Height);
    return Rect{0, 0, (right - c.left) * 16, (bottom - c.top) * 16};
  }
};

TEST_F(MapView, TheCameraMovesAtItsSpeedSnapsAndStaysInThePlayArea) {
  MakeMap(200, 150);
  GameInfo.FrameSeconds = 0.05f;  // limit 50 pixels
  MapState.CameraCentre = MapPoint{1000, 1000};
  MapState.CameraTarget = MapPoint{1300, 1400};
  CameraFollow();
  // dist = 400 + 300 - 150 = 550: each axis scaled by 50 / 550, toward 0.
  EXPECT_EQ(MapState.CameraCentre.x, 1000 + 300 * 50 / 550);
  EXPECT_EQ(MapState.CameraCentre.y, 1000 + 400 * 50 / 550);
  GameInfo.CameraJumpAll = 1;
  CameraFollow();
  EXPECT_EQ(MapState.CameraCentre.x, 1300);
  EXPECT_EQ(MapState.CameraCentre.y, 1400);
  EXPECT_EQ(GameInfo.CameraJumpAll, 0);
  EXPECT_EQ(MapState.ViewRect.left, 1300 - 320);
  EXPECT_EQ(MapState.ViewRect.bottom, 1400 - 240 + 480);
  EXPECT_EQ(MapState.ScreenRect.right, MapState.ScreenRect.left + 640);
  // A target beyond the play area is pulled in.
  MapState.CameraTarget = MapPoint{5, 30000};
  GameInfo.CameraJumpAll = 1;
  CameraFollow();
  EXPECT_EQ(MapState.CameraCentre.x, 32 + 320);
  EXPECT_EQ(MapState.CameraCentre.y, 150 * 16 - 32 - 240 - 1);
  // No frame time yet: 60 pixels.
  GameInfo.FrameSeconds = 0;
  MapState.CameraTarget = MapPoint{1000, MapState.CameraCentre.y};
  const int before = MapState.CameraCentre.x;
  CameraFollow();
  EXPECT_EQ(MapState.CameraCentre.x, before + 60);
  // A followed item; a jump goes there at once.
  Item unit{};
  unit.Type = 2;
  unit.X = 2000;
  unit.Y = 900;
  GameInfo.CameraFocusItem = &unit;
  GameInfo.CameraJump = 1;
  CameraFollow();
  EXPECT_EQ(MapState.CameraCentre.x, 2000);
  EXPECT_EQ(GameInfo.CameraJump, 0);
  // A map view narrowed by the dashboard keeps the screen rect screen-sized.
  MapViewRect.right = 500;
  CameraFollow();
  EXPECT_EQ(MapState.ViewRect.right - MapState.ViewRect.left, 500);
  EXPECT_EQ(MapState.ScreenRect.right - MapState.ScreenRect.left, 640);
  EXPECT_EQ(MapState.VisibleRect.left, MapState.ScreenRect.left);
  GameInfo.CameraFocusItem = nullptr;
}

// Without a helicopter the player leads his unit on foot and the view keeps
// to it; a unit the camera only looked at once stays where it was.
TEST_F(MapView, TheViewKeepsToTheUnitLedOnFoot) {
  MakeMap(200, 150);
  GameInfo.FrameSeconds = 0.05f;  // 50 pixels a frame
  Item unit{};
  unit.Type = kItemTypeTrooper;
  unit.X = 600;
  unit.Y = 500;
  for (const bool led : {false, true}) {
    LookAt(400, 300);
    GameInfo.CameraFollowState = 0;
    GameInfo.CameraFocusItem = &unit;
    GameInfo.ControlledUnit = led ? &unit : nullptr;
    for (int frame = 0; frame < 10; ++frame) CameraFollow();
    EXPECT_EQ(MapState.CameraCentre.x, led ? 600 : 400) << "led " << led;
    EXPECT_EQ(MapState.CameraCentre.y, led ? 500 : 300) << "led " << led;
  }
  GameInfo.CameraFocusItem = nullptr;
  GameInfo.ControlledUnit = nullptr;
}

TEST_F(MapView, ShakesByStrengthAndDistance) {
  MakeMap(200, 150);
  LookAt(1600, 1200);
  const uint32_t centre = PackPoint(1600, 1200);
  // Strength 3 at 576 pixels: 3 x 0.5 -> row 1.
  AddScreenShake(PackPoint(1600 + 576, 1200), 3);
  EXPECT_EQ(MapState.Shake.TimeLeft, 250);
  EXPECT_EQ(MapState.Shake.XSpeed, 25);
  EXPECT_EQ(MapState.Shake.Amplitude, 2);
  // Too far, or too weak, nothing.
  AddScreenShake(PackPoint(1600 + 832, 1200), 10);
  AddScreenShake(centre, 0);
  EXPECT_EQ(MapState.Shake.TimeLeft, 250);
  // A stronger one takes over; a weaker one never shortens or weakens it.
  AddScreenShake(centre, 99);
  EXPECT_EQ(MapState.Shake.TimeLeft, 2500);
  EXPECT_EQ(MapState.Shake.YSpeed, 115);
  EXPECT_EQ(MapState.Shake.XSpeed, 43);
  AddScreenShake(centre, 5);
  EXPECT_EQ(MapState.Shake.TimeLeft, 2500);
  EXPECT_EQ(MapState.Shake.XSpeed, 65);  // a larger x speed is taken
  EXPECT_EQ(MapState.Shake.YSpeed, 115);
  EXPECT_EQ(MapState.Shake.Amplitude, 5);

  // It moves the rectangles by whole pixels and bounces at the amplitude.
  GameInfo.FrameStepMs = 100;
  GameInfo.FrameSeconds = 0.1f;
  const Rect view = MapState.ViewRect;
  UpdateScreenShake();
  EXPECT_EQ(MapState.Shake.TimeLeft, 2400);
  EXPECT_FLOAT_EQ(MapState.Shake.XOffset, 5.0f);  // 6.5 bounced at 5
  EXPECT_EQ(MapState.Shake.XSpeed, -65);
  EXPECT_EQ(MapState.ViewRect.left, view.left + 5);
  EXPECT_EQ(MapState.ScreenRect.top, view.top + 5);
  // Below 15 frames a second it stops at once.
  FramesPerSecond = 14;
  UpdateScreenShake();
  EXPECT_EQ(MapState.Shake.TimeLeft, 0);
  EXPECT_EQ(MapState.Shake.Amplitude, 0);
}

TEST_F(MapView, TheCacheScrollsByWholeTilesAndMatchesAFullRedraw) {
  MakeMap(160, 120);
  LookAt(1000, 800);
  MapRedrawAll = 1;
  ScrollTileBackground();
  MapRedrawAll = 0;
  const Rect before = MapState.TileSet.CacheRect;
  // 16 pixels: still inside the two spare columns.
  LookAt(1016, 800);
  ScrollTileBackground();
  EXPECT_EQ(MapState.TileSet.CacheRect.left, before.left);
  // 32 pixels more: shifted by the screen's tile.
  LookAt(1048, 800);
  ScrollTileBackground();
  EXPECT_EQ(MapState.TileSet.CacheRect.left, MapState.ScreenRect.left >> 4);
  const std::vector<uint8_t> scrolled = Pixels(TileSetCacheSurface(), CachedRegion());
  // Tiles differ, so a tile drawn in the wrong place shows.
  EXPECT_NE(Pixel(TileSetCacheSurface(), 5, 5), Pixel(TileSetCacheSurface(), 16 + 5, 5));
  MapRedrawAll = 1;
  ScrollTileBackground();
  MapRedrawAll = 0;
  EXPECT_EQ(Pixels(TileSetCacheSurface(), CachedRegion()), scrolled);

  // Random walks, the map's edges included: the scrolled cache is always
  // what a full redraw draws.
  std::mt19937 rng(3);
  for (int step = 0; step < 120; ++step) {
    const int jump = step % 10 == 0 ? 3000 : 90;
    LookAt(MapState.CameraCentre.x + static_cast<int>(rng() % (2 * jump)) - jump,
           MapState.CameraCentre.y + static_cast<int>(rng() % (2 * jump)) - jump);
    ScrollTileBackground();
    if (step % 4) continue;
    const std::vector<uint8_t> now = Pixels(TileSetCacheSurface(), CachedRegion());
    MapRedrawAll = 1;
    ScrollTileBackground();
    MapRedrawAll = 0;
    ASSERT_EQ(Pixels(TileSetCacheSurface(), CachedRegion()), now) << step;
  }
}

// Each cached tile is its picture from the tile set; a tile the set lacks
// is left black.
TEST_F(MapView, TheCacheHoldsEachTilesPicture) {
  MakeMap(160, 120);
  for (int t = 0; t < 160 * 120; t += 37) MapState.Layers.Tiles[t] = 60000;
  LookAt(1000, 800);
  MapRedrawAll = 1;
  ScrollTileBackground();
  MapRedrawAll = 0;
  const Rect c = MapState.TileSet.CacheRect;
  int missing = 0;
  for (int row = c.top; row < c.bottom; ++row) {
    for (int col = c.left; col < c.right; ++col) {
      const int t = MapState.Layers.Tiles[row * 160 + col];
      const int x = (col - c.left) * 16, y = (row - c.top) * 16;
      std::vector<uint8_t> expected(256, 0);
      if (TileSetHasTile(t)) expected = Pixels(TileSetImageSurface(), Rect{(t & 31) * 16, (t >> 5) * 16, (t & 31) * 16 + 16, (t >> 5) * 16 + 16});
      else ++missing;
      ASSERT_EQ(Pixels(TileSetCacheSurface(), Rect{x, y, x + 16, y + 16}), expected) << col << "," << row;
    }
  }
  EXPECT_GT(missing, 0);
}

TEST_F(MapView, ATinyMapScrollsWithoutLeavingIt) {
  // Smaller than the screen: the camera cannot stay inside the play area
  // and the cache holds the whole map.
  MakeMap(20, 10);
  for (int x : {-500, 0, 160, 900}) {
    LookAt(x, 80);
    ScrollTileBackground();
    const Rect& c = MapState.TileSet.CacheRect;
    EXPECT_GE(c.left, 0);
    EXPECT_LE(c.right, 20);
    const std::vector<uint8_t> now = Pixels(TileSetCacheSurface(), CachedRegion());
    MapRedrawAll = 1;
    ScrollTileBackground();
    MapRedrawAll = 0;
    EXPECT_EQ(Pixels(TileSetCacheSurface(), CachedRegion()), now) << x;
  }
}

TEST_F(MapView, TheFrameShowsTheTilesUnderTheViewAndBlackBeyondTheMap) {
  MakeMap(60, 40, 70);
  MapState.Layers.Tiles[12 * 60 + 20] = 5000;  // no such tile in the tileset
  LookAt(20 * 16 + 100, 12 * 16 + 50);
  MapRedrawAll = 1;
  DrawMapFrame();
  EXPECT_EQ(MapRedrawAll, 0);
  EXPECT_EQ(MapState.PrevViewRect.left, MapState.ViewRect.left);
  const Rect& s = MapState.ScreenRect;
  auto screenOf = [&](int col, int row, int x, int y) { return Pixel(BackBuffer, col * 16 + x - s.left, row * 16 + y - s.top); };
  for (int col = 18; col <= 24; ++col) {
    const int t = MapState.Layers.Tiles[12 * 60 + col];
    if (t >= 70) {
      EXPECT_EQ(screenOf(col, 12, 5, 5), 0) << col;
      continue;
    }
    EXPECT_EQ(screenOf(col, 12, 5, 5), TilePixel(t, 5, 5)) << col;
    EXPECT_EQ(screenOf(col, 12, 0, 0), TilePixel(t, 0, 0)) << col;
  }
  // Off the map the background is colour 0.
  MapState.PlayArea = Rect{-2000, -2000, 4000, 4000};
  LookAt(0, 0);
  DrawMapFrame();
  EXPECT_EQ(Pixel(BackBuffer, 10, 10), 0);
  EXPECT_EQ(Pixel(BackBuffer, 320 + 5, 240 + 5), TilePixel(MapState.Layers.Tiles[0], 5, 5));
}

TEST_F(MapView, HiddenGroupsAreCoveredInBlack) {
  MakeMap(60, 40);
  MapState.Layers.Hidn = static_cast<uint8_t*>(std::calloc(60 * 40, 1));
  MapState.Layers.Hidn[10 * 60 + 12] = 7;
  LookAt(12 * 16, 10 * 16);
  MapRedrawAll = 1;
  DrawMapFrame();
  SetDrawSurface(BackBuffer);
  const Rect& s = MapState.ScreenRect;
  const int x = 12 * 16 - s.left + 3, y = 10 * 16 - s.top + 3;
  const uint8_t shown = Pixel(BackBuffer, x, y);
  ASSERT_NE(shown, ColorBlack);
  DrawHiddenCover();
  EXPECT_EQ(Pixel(BackBuffer, x, y), shown);
  SetHiddenGroup(7);
  DrawHiddenCover();
  EXPECT_EQ(Pixel(BackBuffer, x, y), ColorBlack);
  EXPECT_NE(Pixel(BackBuffer, x + 16, y), ColorBlack);  // the next tile has no group
  ClearHiddenGroup(7);
  EXPECT_EQ(MapState.Layers.HiddenGroups[7], 0);
  SetHiddenGroup(300);  // no such group
  SetHiddenGroup(-1);
}

TEST_F(MapView, PaletteCyclingStepsEvery160MsThroughWhatWasLoaded) {
  testkit::ScratchDataDir root;
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/m1");
  for (int i = 0; i < 3; ++i) {
    std::vector<testkit::Rgb> colours = testkit::StandardPalette();
    colours[1] = testkit::Rgb{static_cast<uint8_t>(100 + i), 0, 0};
    root.Put("data/m1/palette" + std::to_string(i) + ".bmp", testkit::WritePaletteBmp(colours));
  }
  BuildRgb332Palette(CurrentPalette);
  SetGamePalette(CurrentPalette);
  auto shownRed = [] {
    uint8_t e[4];
    plat::GetHwPaletteEntries(CurrentPalette->ddPalette, 1, 1, e);
    return e[0];
  };
  const uint8_t start = shownRed();
  // Off: nothing loads, nothing changes.
  LoadCyclePalettes();
  EXPECT_EQ(CyclePaletteCount(), 0);
  GameInfo.GameClockMs = 1000;
  CyclePalette();
  EXPECT_EQ(shownRed(), start);

  GameInfo.MissionPaletteValue = 1;
  LoadCyclePalettes();
  ASSERT_EQ(CyclePaletteCount(), 3);
  EXPECT_EQ(CyclePaletteIndex(), 1);
  std::vector<int> seen;
  for (uint32_t t = 1000; t <= 1000 + 161 * 4; t += 161) {
    GameInfo.GameClockMs = t;
    CyclePalette();
    seen.push_back(shownRed() - 100);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 2, 0}));
  // Not before 160 ms have passed.
  GameInfo.GameClockMs += 160;
  CyclePalette();
  EXPECT_EQ(shownRed(), 100);

  // A later level with fewer palettes: the index never runs past them.
  root.Put("data/m1/palette1.bmp", {});
  LoadCyclePalettes();
  ASSERT_EQ(CyclePaletteCount(), 1);
  for (int i = 0; i < 3; ++i) {
    GameInfo.GameClockMs += 200;
    CyclePalette();
    EXPECT_EQ(CyclePaletteIndex(), 0);
    EXPECT_EQ(shownRed(), 100);
  }
  // A folder without palettes: nothing to cycle.
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data");
  root.MakeDir("data");
  LoadCyclePalettes();
  EXPECT_EQ(CyclePaletteCount(), 0);
  // A missing mission folder reads no palettes from the current folder.
  plat::SetCurrentDir(root.Path() + "/data/m1");
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/gone");
  LoadCyclePalettes();
  EXPECT_EQ(CyclePaletteCount(), 0);
  GameInfo.GameClockMs += 200;
  CyclePalette();
  EXPECT_EQ(shownRed(), 100);
}

TEST_F(MapView, ALostTilesetSurfaceIsReloadedFromItsFile) {
  testkit::ScratchDataDir root;
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  testkit::MapLayout layout;
  layout.width = 30;
  layout.height = 20;
  layout.tiles.assign(600, 9);
  ASSERT_TRUE(testkit::WriteMission(root.Path(), "data/m1", "isle", testkit::WriteMapFile(layout), "tiles",
                                    testkit::WriteTileSetFile(testkit::MakeTileSetPicture(40))));
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/m1");
  std::snprintf(GameInfo.TilesetName, sizeof GameInfo.TilesetName, "tiles");
  ASSERT_EQ(loadmap("isle", "tiles", "data/m1"), 1);
  const Rect all{0, 0, 512, 32};
  const std::vector<uint8_t> good = Pixels(TileSetImageSurface(), all);
  plat::TestLoseAllSurfaces(77);
  RestoreLostSurfaces();
  EXPECT_EQ(Pixels(TileSetImageSurface(), all), good);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/data/m1");
  // Without its mission folder, a tileset of that name elsewhere is not
  // taken.
  testkit::BmpImage other = testkit::MakeTileSetPicture(40);
  for (uint8_t& px : other.pixels) px = 3;
  root.Put("tiles.atl", testkit::WriteTileSetFile(other));
  plat::SetCurrentDir(root.Path());
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/gone");
  EXPECT_EQ(RestoreTileSet(), 0);
  EXPECT_EQ(Pixels(TileSetImageSurface(), all), good);
}

}  // namespace
