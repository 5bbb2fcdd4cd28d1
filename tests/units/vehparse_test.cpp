/*
 * Checks how vehicle data is loaded and used. Footprints, the cells a vehicle covers at each
 * facing, are built from its animation images, loaded per vehicle type and stamped onto the map as
 * movement cost. A mission's list of tiles with a fixed heading is read from vehicle.fix and also
 * marked in the map's layers, so a map has to exist before that load. Images and files are made by
 * the test kit, with sizes chosen at the edges of the rules, and a refused file must leave no
 * partial result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testkit/maps.h"
#include "shell/anim.h"
#include "testkit/ani.h"
#include "testkit/vehiclefix.h"
#include "tests/units/units_fixture.h"
#include "tests/world/world_fixture.h"
#include "units/VehParse.h"

namespace {

// An animation set whose command 81 shows, per direction, one frame of the
// given size (solid) with its hotspot at the frame's centre.
std::vector<uint8_t> BodyAni(const std::vector<std::pair<int, int>>& sizes, int command = 81) {
  testkit::AniFile file;
  for (auto [w, h] : sizes)
    file.frames.push_back(
        testkit::AniFrameFromPixels(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 20), w / 2, h / 2, false));
  // Each size is one direction of the command, so two sizes split the 256 facings into 0..127 and
  // 128..255.
  file.commands.push_back(
      testkit::AniSequence(command, 0, 1, static_cast<int>(sizes.size()), 100, 0, true));
  return testkit::WriteAni(file);
}

class Footprint : public ::testing::Test {
 protected:
  void TearDown() override {
    AnimFree(&anim_);
    FreeAnimFrames();
  }
  void Load(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), "body.ani", &anim_, nullptr, 10, 0), 1);
  }
  Anim anim_{};
  FootprintRecord records_[256];
  Rect rect_;
};

TEST_F(Footprint, CellsOfAnImageAroundItsHotspot) {
  Load(BodyAni({{100, 80}, {10, 30}}));
  ASSERT_EQ(AnimBuildFootprint(&anim_, 81, records_, &rect_), 1);
  const FootprintRecord& big = records_[0];
  // Samples are taken every 16 pixels from 16 on while they lie inside the image: 96 is below the
  // width of 100, but 80 is not below the height of 80, so the rows stop at 64.
  ASSERT_EQ(big.count, 24);  // 6 columns (16..96) by 4 rows (16..64)
  // A cell lies 8 before its sample, measured from the hotspot at (50, 40): 16 - 8 - 50 = -42 and
  // 16 - 8 - 40 = -32. Cells run row by row, so index 6 opens the second row.
  EXPECT_EQ(big.cells[0][0], -42);
  EXPECT_EQ(big.cells[0][1], -32);
  EXPECT_EQ(big.cells[1][0], -26);
  EXPECT_EQ(big.cells[6][1], -16);
  EXPECT_EQ(big.cells[23][0], 38);
  EXPECT_EQ(big.cells[23][1], 16);
  EXPECT_EQ(records_[127].count, 24);
  // Facings 128..255 show the narrow image: one cell at the position.
  EXPECT_EQ(records_[128].count, 1);
  // A width of 10 never reaches the first sample at 16, so sampling finds no cell and a single one
  // at offset 0 is used.
  EXPECT_EQ(records_[255].cells[0][0], 0);
  EXPECT_EQ(rect_.left, -42);
  EXPECT_EQ(rect_.top, -32);
  EXPECT_EQ(rect_.right, 94);  // the last opaque sample, from the image's corner
  EXPECT_EQ(rect_.bottom, 62);
}

TEST_F(Footprint, MissingCommandUsesTheFirstAndOversizedImagesAreRefused) {
  // Only command 12 exists; samples at 16 and 32 each way give 2 * 2 cells.
  Load(BodyAni({{40, 40}}, 12));
  ASSERT_EQ(AnimBuildFootprint(&anim_, 81, records_, &rect_), 1);
  EXPECT_EQ(records_[0].count, 4);
  AnimFree(&anim_);
  // One pixel past 128 and 96 adds a column and a row: 48 cells, where 128 by 96 would give 7 * 5.
  Load(BodyAni({{129, 97}}));  // 8 x 6 cells
  EXPECT_EQ(AnimBuildFootprint(&anim_, 81, records_, &rect_), 0);
}

class VehicleFiles : public DefsTest {
 protected:
  void SetUp() override {
    DefsTest::SetUp();
    MapReset();
    // 64 by 64 tiles give the indexes 0 to 4095, so 64 * 64 is the first one beyond the map.
    MapCreateBlank(64, 64);
  }
  void TearDown() override {
    MapReset();
    FreeAnimFrames();
    DefsTest::TearDown();
  }
};

TEST_F(VehicleFiles, FixedHeadingCells) {
  root.Put("island/vehicle.fix", testkit::WriteVehicleFix({{500, 64}, {7, 128}}));
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "island");
  LoadVehicleFix();
  ASSERT_EQ(VehicleFix.count, 2);
  EXPECT_EQ(VehicleFixHeading(500), 64);
  EXPECT_EQ(VehicleFixHeading(7), 128);
  // -1 stands for no fixed heading, since 0 is a heading of its own.
  EXPECT_EQ(VehicleFixHeading(8), -1);
  EXPECT_TRUE(MapState.Layers.Marks[500] & kMarkFixedHeading);
  EXPECT_FALSE(MapState.Layers.Marks[501] & kMarkFixedHeading);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  // No file: no fixed cells and no message.
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "elsewhere");
  root.MakeDir("elsewhere");
  // The count falls from 2 to 0, so a load also drops the entries of the mission before.
  LoadVehicleFix();
  EXPECT_EQ(VehicleFix.count, 0);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
}

TEST_F(VehicleFiles, BadFixFilesAreRefusedWithAMessage) {
  using testkit::WriteVehicleFix;
  const std::vector<std::vector<uint8_t>> files = {
      {1, 0},
      WriteVehicleFix(std::vector<testkit::FixedCell>(501, {1, 0})),
      WriteVehicleFix({{5, 0}}, 2),            // one entry short
      WriteVehicleFix({{5, 0}, {64 * 64, 0}}),  // the second names a tile beyond the map
      WriteVehicleFix({}, 0xFFFFFFFF),
  };
  for (const auto& bytes : files) {
    // Emptied for each file, so that the one box counted below is this file's own.
    plat::MsgBoxReset();
    EXPECT_EQ(LoadVehicleFixBytes(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(VehicleFix.count, 0);
    EXPECT_EQ(plat::RecordedBoxes().size(), 1u);
  }
  // Tile 5 is a good entry in two of the refused files and still carries no mark: a file is not
  // applied in part.
  EXPECT_EQ(MapState.Layers.Marks[5], 0);
  // 500 entries are the most allowed, one fewer than the refused 501, and repeats of one tile are
  // accepted.
  const std::vector<uint8_t> most = WriteVehicleFix(std::vector<testkit::FixedCell>(500, {9, 0}));
  EXPECT_EQ(LoadVehicleFixBytes(most.data(), most.size()), 1);
}

TEST_F(VehicleFiles, TypeLoadBuildsFootprintsAndRefusesOversizedOnes) {
  root.Put("data/ani/halftrack.ani", BodyAni({{48, 32}}));
  // 200 by 200 samples to 12 * 12 = 144 cells, far more than the refused 48 above.
  root.Put("data/ani/tank.ani", BodyAni({{200, 200}}));
  ASSERT_NE(VehicleTypeLoad(2), 0);
  EXPECT_NE(VehicleBodyAnim(2), nullptr);
  // A turret is optional, while a type without a body file fails to load.
  EXPECT_EQ(VehicleTurretAnim(2), nullptr);  // no turret file
  EXPECT_EQ(VehicleFootprint(2, 40)->count, 2);
  EXPECT_EQ(VehicleTypeLoad(0), 0);  // no jeep file
  plat::MsgBoxReset();
  EXPECT_EQ(VehicleTypeLoad(1), 0);
  // The body file itself exists, so refusing its footprint has to take the animation back out as
  // well.
  EXPECT_EQ(VehicleBodyAnim(1), nullptr);
  EXPECT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(VehicleTypeLoad(17), 0);
}

class StampTest : public WorldTest {};

TEST_F(StampTest, FootprintsAddAndTakeAwayBlockingCost) {
  FootprintRecord r{};
  r.count = 3;
  // From the item at (24, 100) these land on (16, 92), (32, 92) and (-16, 100). The last is column
  // -1 of row 6, which as a plain index would be column 63 of row 5, the tile at (1008, 84).
  const int16_t cells[3][2] = {{-8, -8}, {8, -8}, {-40, 0}};
  std::memcpy(r.cells, cells, sizeof cells);
  Item* v = Make(kItemTypeVehicle, 24, 100);
  MarkFootprint(v, &r);
  EXPECT_EQ(MapState.Layers.Move[PosToTileIndex(PackPoint(16, 92))], 15);
  EXPECT_EQ(MapState.Layers.Move[PosToTileIndex(PackPoint(32, 92))], 15);
  // The cell left of the map is skipped rather than wrapped onto the row above.
  EXPECT_EQ(MapState.Layers.Move[PosToTileIndex(PackPoint(1008, 84))], 0);
  ClearFootprint(v, &r);
  // Clearing has to skip the same cell that marking skipped, or some tile would not return to 0.
  for (int t = 0; t < kTiles * kTiles; ++t) ASSERT_EQ(MapState.Layers.Move[t], 0) << t;
}

}  // namespace
