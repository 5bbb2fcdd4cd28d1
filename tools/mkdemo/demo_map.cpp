// The demo mission's map: a small island with two hills, a beach, a road
// across it and a rocky outcrop, in shallow and deep water; its tileset is
// drawn in code and its regions split the island into four quarters.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

constexpr int kWidth = 64;   // tiles
constexpr int kHeight = 48;
constexpr int kRoadRow = 24;

// Tile numbers of the demo tileset.
enum Tile : uint16_t {
  kDeepWater = 0,
  kShallowWater = 1,
  kSand = 2,
  kGrass = 3,
  kHill1 = 4,  // four shades of rising ground
  kRoad = 8,
  kRock = 9,
  kTileCount = 10,
};

// A small deterministic speckle so the tiles do not look flat.
bool Speckle(int x, int y, int salt, int oneIn) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(salt) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (h >> 16) % static_cast<uint32_t>(oneIn) == 0;
}

testkit::BmpImage DrawTileSet() {
  testkit::BmpImage image;
  image.width = 512;
  image.height = 16;
  image.pixels.assign(512 * 16, 0);
  image.colours = testkit::StandardPalette();
  auto put = [&](int tile, int x, int y, uint8_t c) { image.pixels[y * 512 + tile * 16 + x] = c; };
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Water with wave crests, deeper further out.
      put(kDeepWater, x, y, (y % 8 == 0 && (x + y) % 6 < 3) ? StandardCube(1, 2, 5) : StandardCube(0, 1, 4));
      put(kShallowWater, x, y, (y % 6 == 2 && (x + 2 * y) % 5 < 2) ? StandardCube(2, 4, 5) : StandardCube(1, 3, 4));
      put(kSand, x, y, Speckle(x, y, 1, 7) ? StandardCube(4, 3, 1) : StandardCube(5, 4, 2));
      put(kGrass, x, y, Speckle(x, y, 2, 5) ? StandardCube(1, 4, 0) : StandardCube(1, 3, 0));
      for (int level = 0; level < 4; ++level)
        put(kHill1 + level, x, y, Speckle(x, y, 3 + level, 6) ? StandardCube(2 + level / 2, 2, 0) : StandardCube(1 + level, 3, level / 2));
      // The road runs east-west: tarmac with a dashed centre line.
      const bool verge = y < 2 || y > 13;
      put(kRoad, x, y, verge ? StandardCube(1, 3, 0) : (y == 7 || y == 8) && x % 8 < 4 ? StandardGrey(28) : StandardGrey(9));
      put(kRock, x, y, Speckle(x, y, 9, 3) ? StandardGrey(6) : StandardGrey(14));
    }
  }
  return image;
}

// Distance from the island's centre, scaled so the shore is at 1.
double IslandRadius(int col, int row) {
  const double dx = (col - kWidth / 2 + 0.5) / 26.0, dy = (row - kHeight / 2 + 0.5) / 18.0;
  // A wobbly shore.
  const double wobble = 1.0 + 0.08 * std::sin(col * 0.7) + 0.06 * std::cos(row * 0.9);
  return std::sqrt(dx * dx + dy * dy) * wobble;
}

// Height of the two hills at a tile, 0..8.
int HillHeight(int col, int row) {
  auto hill = [&](int cx, int cy, double radius, int top) {
    const double d = std::hypot(col - cx, (row - cy) * 1.3) / radius;
    return d >= 1.0 ? 0 : static_cast<int>(top * (1.0 - d) + 0.999);
  };
  const int a = hill(20, 15, 9.0, 8), b = hill(43, 32, 7.0, 6);
  return a > b ? a : b;
}

}  // namespace

namespace {

constexpr uint8_t kOutpostPad = 10;

// The troopers on the island: a green squad by the road for the player's
// helicopter to carry, and two tan squads guarding the north of the island,
// one by the outcrop and one in the north-east, out of reach of the pad.
testkit::ScenBlock Squads() {
  auto unit = [](uint32_t kind, int x, int y, uint8_t facing, const char* name = "") {
    testkit::ScenUnit u;
    u.kind = kind;
    u.x = static_cast<int16_t>(x);
    u.y = static_cast<int16_t>(y);
    u.facing = facing;
    u.name = name;
    return u;
  };
  testkit::ScenBlock block;
  block.armies[0] = {unit(0, 400, 420, 192, "greensquad1"), unit(0, 424, 436, 192), unit(4, 448, 420, 192)};
  // Every tan trooper is named, so the script can send the squads on patrol.
  block.armies[1] = {unit(0, 470, 170, 128, "tansquad1"),  unit(0, 500, 160, 128, "tansquad1b"),
                     unit(1, 560, 170, 128, "tansquad1c"), unit(2, 585, 185, 128, "tansquad1d"),
                     unit(0, 820, 250, 64, "tansquad2"),   unit(0, 840, 270, 64, "tansquad2b"),
                     unit(3, 830, 230, 64, "tansquad2c")};
  return block;
}

// The third mission on the island: the sergeant's squad lands on the road
// (the carried-over units gather round the hero's start) and the tan guards
// hold the outpost by the rocks.
testkit::ScenBlock OutpostSquads() {
  auto unit = [](uint32_t kind, int x, int y, uint8_t facing, const char* name = "") {
    testkit::ScenUnit u;
    u.kind = kind;
    u.x = static_cast<int16_t>(x);
    u.y = static_cast<int16_t>(y);
    u.facing = facing;
    u.name = name;
    return u;
  };
  testkit::ScenBlock block;
  block.armies[0] = {unit(0x8005, 420, 420, 192, "sarge")};
  block.armies[1] = {unit(0, 560, 250, 128, "guard1"), unit(2, 600, 260, 128, "guard2")};
  return block;
}

}  // namespace

bool WriteDemoMap(const std::string& root) {
  const size_t n = size_t{kWidth} * kHeight;
  testkit::MapLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.tiles.resize(n);
  std::vector<uint8_t> elev(n, 0), move(n, 0), flig(n, 2), trig(n, 0), regn(n, 0), ownr(n, 0), npad(n, 0);
  for (int row = 0; row < kHeight; ++row) {
    for (int col = 0; col < kWidth; ++col) {
      const size_t t = static_cast<size_t>(row) * kWidth + col;
      const double r = IslandRadius(col, row);
      uint16_t tile;
      if (r > 1.15) {
        tile = kDeepWater;
        trig[t] = 1;
      } else if (r > 1.0) {
        tile = kShallowWater;
        trig[t] = 1;
      } else if (r > 0.88) {
        tile = kSand;
      } else {
        const int h = HillHeight(col, row);
        elev[t] = static_cast<uint8_t>(h * 4);
        tile = h == 0 ? uint16_t{kGrass} : static_cast<uint16_t>(kHill1 + (h - 1) / 2);
        if (h >= 2) move[t] = static_cast<uint8_t>(h);  // slopes are slower going
        flig[t] = static_cast<uint8_t>(2 + h * 3);
      }
      // The road crosses the island from beach to beach.
      if (row == kRoadRow && r <= 0.95 && trig[t] == 0) {
        tile = kRoad;
        move[t] = 0;
      }
      // A rocky outcrop that ground units go round.
      if (col >= 30 && col <= 33 && row >= 12 && row <= 14) {
        tile = kRock;
        move[t] = 15;
        flig[t] = 30;
      }
      // Trigger pad 10: the ground round the outcrop, the outpost the
      // player's squad is to reach.
      if (col >= 28 && col <= 35 && row >= 10 && row <= 16 && move[t] != 15) npad[t] = kOutpostPad;
      layout.tiles[t] = tile;
      // Four quarters of the island, split by the road and the middle.
      if (trig[t] == 0) regn[t] = static_cast<uint8_t>(1 + (col >= kWidth / 2 ? 1 : 0) + (row > kRoadRow ? 2 : 0));
    }
  }
  layout.layers = {{"ELEV", elev}, {"MOVE", move}, {"FLIG", flig}, {"TRIG", trig}, {"REGN", regn}, {"OWNR", ownr}, {"NPAD", npad}};
  layout.border = true;
  layout.borderRect[0] = 3;
  layout.borderRect[1] = 3;
  layout.borderRect[2] = kWidth - 3;
  layout.borderRect[3] = kHeight - 3;
  layout.scenarios = {Squads()};
  AddDemoObjects(&layout);
  const std::vector<uint8_t> map = testkit::WriteMapFile(layout);
  const std::vector<uint8_t> tileset = testkit::WriteTileSetFile(DrawTileSet());
  // The region file gives the same regions as the map's layer, as the map
  // editor writes both.
  bool ok = testkit::WriteMission(root, "data/island", "island", map, "island", tileset, regn);
  layout.scenarios = {OutpostSquads()};
  const std::vector<uint8_t> outpost = testkit::WriteMapFile(layout);
  return testkit::WriteMission(root, "data/island", "outpost", outpost, "island", tileset, regn) && ok;
}
