/*
 * Checks map loading from mission folders on disk, and the height, tile, save and unload code on
 * maps made in memory. For a load, a test describes a map with Layout, puts it in a scratch data
 * root with Write, and calls Load; the results are then read from the globals MapState,
 * WorldItemIndex and GameInfo. Write has to come before Load, and both use the same fixed names.
 * Tests that need no files use the plain MapTest fixture, which resets the same globals around
 * each test.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "platform/files.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "platform/msgbox.h"
#include "shell/ExtnText.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "testkit/maps.h"
#include "testkit/objects.h"
#include "missions/nametable.h"
#include "testkit/texttables.h"

namespace {

// A data root with the text tables and one mission folder.
class MapLoad : public MapTest {
 protected:
  // The text tables must be on disk and the base path set from the current folder before
  // ExtnTextLoad can find them. The load tests compare error box texts, so a failed text load ends
  // the test here.
  void SetUp() override {
    MapTest::SetUp();
    ASSERT_TRUE(testkit::WriteTextTables(root.Path()));
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    ASSERT_TRUE(ExtnTextLoad());
  }
  // The scratch folder is a member of the fixture, so it outlives this call and is destroyed only
  // with the fixture.
  void TearDown() override {
    FreeExtnText();
    MapTest::TearDown();
  }

  // Puts one mission on disk, replacing what an earlier call wrote under the same names. An empty
  // tileset means a valid default picture of 64 tiles, not a missing file. A failed ASSERT in here
  // leaves only this helper; the calling test runs on and stops at its own check of Load.
  void Write(const testkit::MapLayout& layout, const std::vector<uint8_t>& tileset = {},
             const std::vector<uint8_t>& regions = {}) {
    ASSERT_TRUE(testkit::WriteMission(root.Path(), "data/m1", "isle", testkit::WriteMapFile(layout), "tiles",
                                      tileset.empty() ? testkit::WriteTileSetFile(testkit::MakeTileSetPicture(64))
                                                      : tileset,
                                      regions));
  }
  // The names must match those in Write, or the load looks for files that are not there.
  int Load() { return loadmap("isle", "tiles", "data/m1"); }

  // Gives a map whose tiles all have index 3, with no layers, objects or border; tests add what
  // they need before Write.
  static testkit::MapLayout Layout(uint32_t w, uint32_t h) {
    testkit::MapLayout layout;
    layout.width = w;
    layout.height = h;
    layout.tiles.assign(w * h, 3);
    return layout;
  }

  testkit::ScratchDataDir root;
};

TEST_F(MapLoad, LoadsTheLayersAndTheDefaultPlayArea) {
  testkit::MapLayout layout = Layout(20, 12);
  std::vector<uint8_t> trig(240, 0), npad(240, 0);
  // No map is loaded yet, so MapState has no width to count with; Tile(0, 0) is 0 at any width,
  // and the index is worked out by hand as 5 * 20 + 5 = 105.
  trig[Tile(0, 0) + 5 * 20 + 5] = kTrigWater;
  npad[7] = 9;
  layout.layers = {{"TRIG", trig}, {"NPAD", npad}};
  Write(layout);
  ASSERT_EQ(Load(), 1);
  const MapHeader& h = MapState.Header;
  EXPECT_EQ(h.Width, 20);
  EXPECT_EQ(h.Height, 12);
  EXPECT_EQ(h.PixelWidth, 320);
  EXPECT_EQ(h.PixelHeight, 192);
  EXPECT_EQ(MapState.Layers.TileCount, 240);
  EXPECT_STREQ(MapState.Folder, "data/m1");
  EXPECT_EQ(MapState.MapRect.right, 320);
  // Without a border the play area lies two tiles, 32 pixels, inside the map on each side.
  EXPECT_EQ(MapState.PlayArea.left, 32);
  EXPECT_EQ(MapState.PlayArea.bottom, 192 - 32);
  EXPECT_EQ(MapState.CameraCentre.x, 16);
  EXPECT_EQ(MapState.PrevCameraCentre.y, 16);
  EXPECT_EQ(MapState.Layers.Tiles[17], 3);
  EXPECT_EQ(MapState.Layers.Npad[7], 9);
  EXPECT_EQ(MapState.Layers.Hidn, nullptr);  // no "HIDN" chunk
  // Without a MOVE chunk only the outer ring and water are impassable.
  for (int t = 0; t < 240; ++t) {
    // Splits the index by the width of 20: tile 105 is column 5, row 5, the water tile set above,
    // well inside the ring.
    const int col = t % 20, row = t / 20;
    const bool ring = col == 0 || row == 0 || col == 19 || row == 11;
    EXPECT_EQ(MapState.Layers.Move[t] >= kMoveBlocked, ring || t == 105) << t;
  }
  // Flight elevations of 0 read as 1.
  EXPECT_EQ(MapState.Layers.FlightHeights[50], 1);
  // The current folder is the mission folder again.
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/data/m1");
  // The camera object was made, even without its picture.
  const Item* camera = ItemFromUid(GameInfo.CameraObjectUid);
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(NameTableAt(camera->NameIndex)->name, "camera");
  EXPECT_EQ(ObjectIdOf(camera), MakeObjId(19, 0, 0));
}

// Border values are in tiles of 16 pixels, so 3 and 17 give 48 and 272. Only the top has a
// minimum: 0 and 1 both become 32, while a left of 1 stays at 16. An all-zero border counts as
// none and gives the default area, and values past the map end at its edge.
TEST_F(MapLoad, BorderGivesThePlayAreaWithItsTopAtLeastTwoTiles) {
  struct Case {
    uint32_t l, t, r, b;
    Rect want;
  } cases[] = {
      {0, 0, 0, 0, {32, 32, 320 - 32, 192 - 32}},
      {3, 0, 17, 10, {48, 32, 272, 160}},
      {3, 1, 17, 10, {48, 32, 272, 160}},
      {3, 4, 17, 10, {48, 64, 272, 160}},
      {1, 2, 900, 0xFFFFFFFF, {16, 32, 320, 192}},  // kept to the map
  };
  for (const Case& c : cases) {
    testkit::MapLayout layout = Layout(20, 12);
    layout.border = true;
    layout.borderRect[0] = c.l;
    layout.borderRect[1] = c.t;
    layout.borderRect[2] = c.r;
    layout.borderRect[3] = c.b;
    Write(layout);
    // Each round loads over the map of the round before, with no unload between them.
    ASSERT_EQ(Load(), 1);
    const Rect& p = MapState.PlayArea;
    EXPECT_EQ(p.left, c.want.left) << c.t;
    EXPECT_EQ(p.top, c.want.top) << c.t;
    EXPECT_EQ(p.right, c.want.right) << c.t;
    EXPECT_EQ(p.bottom, c.want.bottom) << c.t;
  }
}

TEST_F(MapLoad, MakesThePlacedObjectsUnlessASaveIsResumed) {
  testkit::OpenObjectImages({{29, 4, 0, 16, 16, 0, 0}, {29, 5, 0, 16, 16, 0, 0}, {45, 12, 0, 16, 16, 8, 8}});
  ASSERT_EQ(testkit::ReadObjectDefinitions("barrel 4 0 0 0x1 10 4 0 0 0 0 0\nbarrel 5 0 0 0x1 10 4 0 0 0 0 0\n"), 1);
  testkit::MapLayout layout = Layout(20, 12);
  // A record's kind is 20 below the first part of the object id: kind 9 makes 29 and kind 25 makes
  // 45. The last two records have a kind or number out of range and must be passed over without
  // failing the load.
  layout.objects = {{9, 4, 100, 60}, {25, 12, 200, 100}, {9, 5, 40, 40}, {200, 1, 50, 50}, {3, 5000, 50, 50}};
  layout.entries = {testkit::StandardOlayEntry(0, 0, 0x28, 2, 3, "tower"),
                  testkit::StandardOlayEntry(1, 30, 0, 3, 0, ""),
                  testkit::StandardOlayEntry(2, 0, 0, 9, 0, "")};
  std::vector<uint8_t> elev(240, 2);
  layout.layers = {{"ELEV", elev}};
  Write(layout);
  // Has to be set before the load, which scales the ELEV bytes: 2 * 4 = 8 is the ground under the
  // tower, and its own elevation byte of 3 brings it to 11.
  ElevationFactor = 4;
  FreeObjectRegistries();
  // The weapon is made from this template, so it must be registered after the registries are
  // emptied and before the load.
  testkit::AddObjectTemplate(MakeObjId(45, 12, 0), 10, 8);
  ASSERT_EQ(Load(), 1);
  std::vector<Item*> made;  // in uid order: army 1's tower, then army 4's
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (ObjectIdOf(WorldItemIndex.entries[i].item) != CameraObjectId) made.push_back(WorldItemIndex.entries[i].item);
  ASSERT_EQ(made.size(), 3u);  // kinds and numbers beyond the object ids make nothing
  Item* tower = made[0];
  EXPECT_STREQ(NameTableAt(tower->NameIndex)->name, "tower");
  // The file gives owner 2 for this object, so owner numbers in the file are not army numbers.
  EXPECT_EQ(tower->Army, 1);
  EXPECT_EQ(tower->Flags, 1u | 4u | 0x810u);
  EXPECT_EQ(ObjectIdOf(tower), MakeObjId(29, 4, 0));
  EXPECT_EQ(PackPoint(tower->X, tower->Y), PackPoint(100, 60));
  EXPECT_EQ(tower->Altitude, 8 + 3);  // ground height plus the elevation byte
  // Weapons are made for army 4 with their count; an owner beyond the four
  // armies has none.
  Item* weapon = made[1]->Type == kItemTypeWeapon ? made[1] : made[2];
  // Both remaining items belong to army 4, so they are told apart by type and the test does not
  // rest on their order.
  Item* unowned = made[1]->Type == kItemTypeWeapon ? made[2] : made[1];
  EXPECT_EQ(weapon->Army, 4);
  EXPECT_EQ(WeaponCount(weapon), 30);
  EXPECT_EQ(PackPoint(weapon->X, weapon->Y), PackPoint(200 + 8, 100 + 8));  // plus its picture's hot spot
  EXPECT_EQ(unowned->Army, 4);
  EXPECT_EQ(ObjectIdOf(unowned), MakeObjId(29, 5, 0));

  UnloadMap();
  // In a resumed game the load fills the layers but makes no items, not even the camera. The count
  // of 0 also shows that the unload removed the items of the first load.
  GameInfo.ResumeFromSave = 1;
  GameInfo.CameraObjectUid = 0;
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(WorldItemIndex.count, 0);
  EXPECT_EQ(GameInfo.CameraObjectUid, 0u);
  EXPECT_EQ(MapState.Layers.TileCount, 240);
}

TEST_F(MapLoad, AMapThatFailsIsRefusedWhole) {
  // A good map first, then a broken one in its place.
  Write(Layout(20, 12));
  ASSERT_EQ(Load(), 1);
  testkit::MapLayout layout = Layout(20, 12);
  // ELEV has 7 bytes where the map has 240 tiles, which refuses the map. MOVE is well formed and
  // the object is valid, so the checks below show that nothing is kept from the good parts either.
  layout.layers = {{"MOVE", std::vector<uint8_t>(240, 0)}, {"ELEV", std::vector<uint8_t>(7, 0)}};
  layout.objects = {{9, 4, 100, 60}};
  Write(layout);
  UnloadMap();
  EXPECT_EQ(Load(), 0);
  EXPECT_FALSE(MapLoaded());
  EXPECT_EQ(MapState.Layers.Move, nullptr);
  EXPECT_EQ(MapState.Layers.Tiles, nullptr);
  EXPECT_EQ(MapState.TileSet.Image, nullptr);
  EXPECT_EQ(MapState.Header.Width, 0);
  EXPECT_EQ(WorldItemIndex.count, 0);
  // With no map loaded the lookup answers tile 0 and does not divide up a position by an empty
  // header.
  EXPECT_EQ(PosToTileIndex(PackPoint(40, 40)), 0);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/data/m1");
}

TEST_F(MapLoad, MissingOrBadFilesShowTheirErrorBox) {
  const std::vector<uint8_t> tiles = testkit::WriteTileSetFile(testkit::MakeTileSetPicture(4));
  struct Case {
    const char* name;
    bool folder;
    std::vector<uint8_t> tileset;
    std::string box;
  } cases[] = {
      {"no tileset", true, {}, "Cannot open the tileset file tiles.atl"},
      {"bad tileset", true, testkit::WriteForm("TILE", {}), "The tileset file tiles.atl is not a tileset"},
      {"no map", true, tiles, "Cannot open the map isle"},
      // A tileset in whatever folder was current is not taken instead.
      {"no map folder", false, tiles, "Cannot open the tileset file tiles.atl"},
  };
  for (const Case& c : cases) {
    // A new root for each case keeps files of one case from being found by the next.
    testkit::ScratchDataDir fresh;
    ASSERT_TRUE(testkit::WriteTextTables(fresh.Path()));
    if (c.folder) fresh.MakeDir("data/m1/map");
    // With no map folder the tileset goes into the root, which is the current folder, to show that
    // the load does not fall back on it.
    if (!c.tileset.empty()) fresh.Put(c.folder ? "data/m1/map/tiles.atl" : "tiles.atl", c.tileset);
    plat::SetCurrentDir(fresh.Path());
    InitBasePath();
    plat::MsgBoxReset();
    EXPECT_EQ(Load(), 0) << c.name;
    // In the first case the map is missing too, yet there is one box: the tileset is tried first
    // and its failure ends the load.
    ASSERT_EQ(plat::RecordedBoxes().size(), 1u) << c.name;
    EXPECT_EQ(plat::RecordedBoxes()[0].text, c.box);
    EXPECT_EQ(plat::RecordedBoxes()[0].caption, "ERROR");
    EXPECT_FALSE(MapLoaded());
    EXPECT_EQ(MapState.TileSet.Image, nullptr);
  }
}

TEST_F(MapLoad, ChecksumsOfFilesAndMaps) {
  root.Put("seven.bin", {1, 2, 3, 4, 5, 6, 7});
  plat::SetCurrentDir(root.Path());
  // The checksum joins whole little-endian words with XOR. Bytes 1 to 4 make 0x04030201; the three
  // left over do not count.
  EXPECT_EQ(FileChecksum("seven.bin"), 0x04030201u);
  EXPECT_EQ(FileChecksum("missing.bin"), 0u);
  // The size is 50000 whole words and three spare bytes, so a long file must drop its tail in the
  // same way.
  std::vector<uint8_t> big(200003);
  uint32_t want = 0;
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + 7);
  // The top byte is widened to unsigned before the shift, because shifting it as an int could
  // reach the sign bit.
  for (size_t i = 0; i + 4 <= big.size(); i += 4)
    want ^= big[i] | big[i + 1] << 8 | big[i + 2] << 16 | static_cast<uint32_t>(big[i + 3]) << 24;
  root.Put("big.bin", big);
  EXPECT_EQ(FileChecksum("big.bin"), want);

  testkit::MapLayout layout = Layout(4, 4);
  layout.checksum = true;
  layout.checksumValue = 0x1234;
  Write(layout);
  // ReadMapChecksum takes only the map's name and finds the folder through GameInfo, so this must
  // be set first.
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/m1");
  EXPECT_EQ(ReadMapChecksum("isle"), 0x1234u);
  // The map folder stays current for the tileset checksum that follows.
  EXPECT_EQ(std::filesystem::path(plat::CurrentDir()).filename(), "map");
  EXPECT_EQ(ReadMapChecksum("nothere"), 0u);
  // Without its mission folder no map of that name elsewhere is read.
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data/gone");
  EXPECT_EQ(ReadMapChecksum("isle"), 0u);
}

TEST_F(MapTest, HeightsScaleByTheFactorsAndVerticalRunsClimb) {
  ASSERT_EQ(MapCreateBlank(3, 8), 1);
  MapLayers& l = MapState.Layers;
  std::vector<uint8_t> elev(24, 0), flig(24, 1);
  // Column 0: a run of rows 2..4 between heights 20 (row 1) and 5 (row 5).
  elev[1 * 3] = 20;
  elev[5 * 3] = 5;
  for (int r = 2; r <= 4; ++r) l.Trig[r * 3] = kTrigVerticalRun;
  // Column 1: a run between equal heights climbs by one a tile.
  elev[1 * 3 + 1] = 7;
  elev[4 * 3 + 1] = 7;
  l.Trig[2 * 3 + 1] = l.Trig[3 * 3 + 1] = kTrigVerticalRun;
  // Column 2: a run from the top row and one to the bottom row.
  elev[0 * 3 + 2] = 9;
  l.Trig[0 * 3 + 2] = kTrigVerticalRun;
  l.Trig[7 * 3 + 2] = kTrigVerticalRun;
  elev[7 * 3 + 2] = 4;
  flig[0] = 255;
  flig[1] = 200;
  ElevationFactor = 1;
  FlightHeightFactor = -2;
  // The elevation and flight bytes are arguments, but the run codes are read from the Trig layer,
  // so they have to be in place before the call.
  BuildHeightMap(elev.data(), flig.data());
  EXPECT_EQ(l.Heights[2 * 3], 15);  // step (20 - 5) / 3 = 5
  EXPECT_EQ(l.Heights[3 * 3], 10);
  EXPECT_EQ(l.Heights[4 * 3], 5);
  EXPECT_EQ(l.Heights[2 * 3 + 1], 8);
  EXPECT_EQ(l.Heights[3 * 3 + 1], 9);
  // A run in the top row takes its own height as the top, one in the bottom
  // row its own height as the bottom.
  EXPECT_EQ(l.Heights[0 * 3 + 2], 0);  // 9 - (9 - 0)
  EXPECT_EQ(l.Heights[7 * 3 + 2], 4);  // 0 - (0 - 4)
  EXPECT_EQ(l.FlightHeights[0], 255);  // stays closed to flyers
  // A negative factor divides: 200 / 2 = 100. The call then sets the flight factor to 1, so it is
  // given again before each later build.
  EXPECT_EQ(l.FlightHeights[1], 100);
  EXPECT_EQ(FlightHeightFactor, 1);

  ElevationFactor = -4;
  FlightHeightFactor = 3;
  // Clears the runs so that the heights show the scaling alone: 20 / 4 = 5.
  std::fill(l.Trig, l.Trig + 24, 0);
  BuildHeightMap(elev.data(), flig.data());
  EXPECT_EQ(l.Heights[3], 5);
  // 200 * 3 is more than a byte holds, so flight heights need a wider type than the FLIG bytes
  // they come from.
  EXPECT_EQ(l.FlightHeights[1], 600);
  // A factor of 0 flattens the flight heights and then divides as 1.
  FlightHeightFactor = 0;
  BuildHeightMap(elev.data(), flig.data());
  EXPECT_EQ(l.FlightHeights[0], 0);
  EXPECT_EQ(FlightHeightFactor, 1);
}

TEST_F(MapTest, TileHelpersKeepToTheMap) {
  ASSERT_EQ(MapCreateBlank(10, 8), 1);
  struct Case {
    // The map is 160 by 128 pixels, so 159, 127 is the last point on it, in tile 79. Any point
    // outside gives 0, which is also the true answer for the first tile; a caller cannot tell the
    // two apart by the result.
    int x, y;
    uint16_t tile;
  } cases[] = {{0, 0, 0}, {15, 15, 0}, {16, 0, 1}, {159, 127, 79}, {160, 0, 0}, {0, 128, 0}, {-1, 5, 0}, {40, 40, 22}};
  for (const Case& c : cases) EXPECT_EQ(PosToTileIndex(PackPoint(c.x, c.y)), c.tile) << c.x << "," << c.y;
  int x, y;
  TileCentre(23, &x, &y);
  EXPECT_EQ(x, 3 * 16 + 8);
  EXPECT_EQ(y, 2 * 16 + 8);
  EXPECT_EQ(TileToPos(79), PackPoint(9 * 16 + 8, 7 * 16 + 8));
  // An index past the 80 tiles reads as height 0 and not as memory beyond the layer.
  EXPECT_EQ(GroundHeight(60000), 0);
}

TEST_F(MapTest, SavedRectanglesFarFromTheMapAreNotTaken) {
  ASSERT_EQ(MapCreateBlank(30, 20), 1);
  const Rect playArea = MapState.PlayArea;
  MapState.ViewRect = Rect{0, 0, 800, 600};
  SaveStream out;
  ASSERT_EQ(SaveMapSection(&out), 1);
  // ViewRect and PlayArea in the section: corrupt them in the bytes.
  auto putRect = [&](size_t offset, Rect r) { std::memcpy(out.data.data() + 4 + offset, &r, sizeof r); };
  // The first rectangle is far wider than the map and the second has its right edge left of its
  // left edge. The section still loads, and the current rectangles stay in place of these.
  putRect(offsetof(MapStateRecord, ViewRect), Rect{-2000000000, 0, 2000000000, 5});
  putRect(offsetof(MapStateRecord, PlayArea), Rect{50, 50, 10, 10});
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadMapSection(&in), 1);
  EXPECT_EQ(MapState.ViewRect.right, 800);
  EXPECT_EQ(MapState.PlayArea.right, playArea.right);
  EXPECT_EQ(MapState.PlayArea.bottom, playArea.bottom);
}

TEST_F(MapTest, SaveSectionRoundTripsAndChecksWhatItReads) {
  ASSERT_EQ(MapCreateBlank(30, 20), 1);
  MapState.CameraCentre = MapPoint{123, 45};
  MapState.Shake = ScreenShake{700, 1.5f, 45, -2.0f, -17, 2};
  MapState.ViewRect = Rect{1, 2, 3, 4};
  SaveStream out;
  ASSERT_EQ(SaveMapSection(&out), 1);
  // The section is a four-byte tag followed by the saved part of the map state, which is why the
  // offsets below start with 4.
  ASSERT_EQ(out.data.size(), 4 + kMapSavedBytes);
  EXPECT_EQ(out.data[0], 0x09);
  EXPECT_EQ(out.data[3], 0x06);

  // Cleared so that the values checked after the load can only have come from the stream.
  MapState.CameraCentre = MapPoint{0, 0};
  MapState.Shake = ScreenShake{};
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadMapSection(&in), 1);
  EXPECT_EQ(MapState.CameraCentre.x, 123);
  EXPECT_EQ(MapState.Shake.TimeLeft, 700);
  EXPECT_FLOAT_EQ(MapState.Shake.XOffset, 1.5f);
  EXPECT_EQ(MapState.ViewRect.bottom, 4);
  EXPECT_NE(MapState.Layers.Move, nullptr);  // layers are not part of it

  // Returns the result of the load, which is 1 for streams that are accepted with a part dropped.
  // The bytes are a copy, so a test can try many changes to one good section.
  auto reject = [](std::vector<uint8_t> bytes) {
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data(), bytes.size());
    return LoadMapSection(&s);
  };
  std::vector<uint8_t> wrongTag = out.data;
  wrongTag[0] = 0x08;
  EXPECT_EQ(reject(wrongTag), 0);
  EXPECT_EQ(reject(std::vector<uint8_t>(out.data.begin(), out.data.end() - 1)), 0);
  // A header that is not the loaded map's would send tile lookups astray.
  std::vector<uint8_t> otherSize = out.data;
  otherSize[4 + 64 + 12] = 200;  // width in tiles
  EXPECT_EQ(reject(otherSize), 0);
  EXPECT_EQ(MapState.Header.Width, 30);
  // A shake offset that is not a number is dropped.
  std::vector<uint8_t> nan = out.data;
  // The bit pattern of a quiet NaN. It goes into XOffset, four bytes into the shake, which starts
  // at byte 212 after the tag; the load succeeds but the whole shake is cleared.
  const uint32_t bits = 0x7FC00000;
  std::memcpy(&nan[4 + 212 + 4], &bits, 4);
  EXPECT_EQ(reject(nan), 1);
  EXPECT_EQ(MapState.Shake.TimeLeft, 0);
  // So is a shake beyond anything the shake table gives, which would
  // overflow the shake step.
  struct BadShake {
    size_t at;
    int32_t value;
  } bad[] = {{0, 1 << 30}, {0, -5}, {8, 1 << 30}, {16, -(1 << 30)}, {20, 100000}, {20, -1}};
  for (const BadShake& b : bad) {
    std::vector<uint8_t> bytes = out.data;
    std::memcpy(&bytes[4 + 212 + b.at], &b.value, 4);
    // A good shake is put back each time, so the zeros below must come from the load and not from
    // the round before.
    MapState.Shake = ScreenShake{700, 1.5f, 45, -2.0f, -17, 2};
    EXPECT_EQ(reject(bytes), 1);
    EXPECT_EQ(MapState.Shake.TimeLeft, 0) << b.at;
    EXPECT_EQ(MapState.Shake.Amplitude, 0) << b.at;
  }
}

TEST_F(MapTest, UnloadFreesEveryLayer) {
  BuildMap(12, 12, {}, {}, std::vector<uint8_t>(144, 1));
  // The null checks on the region tables below mean something only if the build really made
  // regions.
  ASSERT_GT(MapState.Layers.RegionCount, 0);
  UnloadMap();
  const MapLayers& l = MapState.Layers;
  EXPECT_EQ(l.Tiles, nullptr);
  EXPECT_EQ(l.Move, nullptr);
  EXPECT_EQ(l.Heights, nullptr);
  EXPECT_EQ(l.Occupancy, nullptr);
  EXPECT_EQ(l.SideAreas[3], nullptr);
  EXPECT_EQ(l.Regions, nullptr);
  EXPECT_EQ(l.RouteNext, nullptr);
  EXPECT_EQ(l.RegionCount, 0);
  EXPECT_EQ(l.TileCount, 0);
  EXPECT_FALSE(MapLoaded());
}

}  // namespace
