// The demo campaign: the island mission, the grove (its data in
// demo_mission2.cpp) and the outpost on the island, which the grove's squad
// is carried over to; all with the mission folder's
// palette, object file and loading pictures.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

// One "map" line per mission: map, title, folder, tileset, carry-over, win
// movie, loading picture, music, briefing, briefing voice, strategic map,
// palette cycling, three failure movies, progress.
constexpr const char* kCampaign =
    "# The demo campaign.\n"
    "map island island_patrol island island false none load_island.bmp none none none none false none none none 1\n"
    "map grove grove_infestation island island false none load_grove.bmp none none none none false none none none 2\n"
    "map outpost outpost_assault island island true none load_island.bmp none none none none false none none none 3\n"
    "map board go_board island island false none load_board.bmp none none none none false none none none 4\n";

// The missions' palette: the standard one, with the colour ramps that the
// army colour tables are built from where the game looks for them (ten
// entries each, dark to light, from 176: neutral, blue, grey, green, tan).
// The standard colours they replace are near some ramp entry (sand is one
// of tan's), so pictures that used them still find a close match.
std::vector<testkit::Rgb> MissionPalette() {
  std::vector<testkit::Rgb> p = testkit::StandardPalette();
  static constexpr testkit::Rgb kRamps[5][10] = {
      // Neutral: fire, red to white.
      {{128, 0, 0}, {192, 0, 0}, {255, 0, 0}, {255, 64, 0}, {255, 112, 0}, {255, 160, 0}, {255, 208, 0},
       {255, 255, 0}, {255, 255, 128}, {255, 255, 255}},
      {{0, 0, 64}, {0, 16, 96}, {0, 32, 128}, {16, 48, 160}, {32, 64, 192}, {48, 96, 224}, {80, 128, 255},
       {112, 160, 255}, {160, 192, 255}, {208, 224, 255}},
      {{40, 40, 40}, {64, 64, 64}, {88, 88, 88}, {112, 112, 112}, {136, 136, 136}, {160, 160, 160},
       {184, 184, 184}, {208, 208, 208}, {232, 232, 232}, {255, 255, 255}},
      {{0, 40, 0}, {0, 64, 0}, {16, 88, 16}, {24, 112, 24}, {32, 136, 32}, {48, 160, 40}, {64, 184, 56},
       {96, 208, 80}, {136, 232, 112}, {184, 255, 160}},
      {{72, 56, 24}, {96, 76, 36}, {120, 96, 48}, {144, 116, 60}, {168, 136, 72}, {192, 156, 84}, {216, 176, 96},
       {255, 204, 102}, {240, 216, 150}, {255, 236, 200}},
  };
  for (int ramp = 0; ramp < 5; ++ramp)
    for (int i = 0; i < 10; ++i) p[static_cast<size_t>(176 + 10 * ramp + i)] = kRamps[ramp][i];
  return p;
}

// A loading picture: sea, the island's outline and a title band.
testkit::BmpImage LoadingPicture(int width, int height, uint8_t band) {
  testkit::BmpImage image;
  image.width = width;
  image.height = height;
  image.colours = testkit::StandardPalette();
  image.pixels.assign(static_cast<size_t>(width) * height, StandardCube(0, 1, 4));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width * 0.36), dy = (y - height / 2.0) / (height * 0.3);
      const double r = std::sqrt(dx * dx + dy * dy) * (1.0 + 0.07 * std::sin(x * 0.05));
      uint8_t c = image.pixels[static_cast<size_t>(y) * width + x];
      if (r < 1.0) c = StandardCube(1, 3, 0);
      else if (r < 1.08) c = StandardCube(5, 4, 2);
      if (y >= 20 && y < 44) c = band;
      image.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  return image;
}

// The mission's own object images: a landing pad and a fuel drum.
std::vector<uint8_t> MissionObjects() {
  testkit::Archive archive;
  archive.fileId = testkit::kObjectsDatId;
  archive.colours = testkit::ArchiveColours(testkit::StandardPalette());
  std::vector<uint8_t> pad(32 * 32, StandardGrey(10));
  for (int i = 0; i < 32; ++i) {
    pad[static_cast<size_t>(i) * 32 + i] = StandardCube(5, 5, 0);
    pad[static_cast<size_t>(i) * 32 + 31 - i] = StandardCube(5, 5, 0);
  }
  archive.records.push_back(testkit::RleRecord(testkit::PackImageId(60, 1, 0), pad, 32, 32, testkit::kRleSmall));
  std::vector<uint8_t> drum(12 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 1; x < 11; ++x) drum[static_cast<size_t>(y) * 12 + x] = y % 5 == 0 ? StandardGrey(4) : StandardCube(4, 0, 0);
  archive.records.push_back(testkit::RleRecord(testkit::PackImageId(60, 2, 0), drum, 12, 16, testkit::kRleSmall));
  return testkit::WriteArchive(archive);
}

}  // namespace

bool WriteDemoMission(const std::string& root) {
  const std::string mission = root + "/data/island";
  bool ok = testkit::WriteFileText(root + "/campaign.txt", kCampaign);
  ok = testkit::WriteFileBytes(mission + "/palette.bmp", testkit::WritePaletteBmp(MissionPalette())) && ok;
  ok = testkit::WriteFileBytes(mission + "/objects/objects.dat", MissionObjects()) && ok;
  ok = testkit::WriteFileBytes(root + "/bitmaps/load_island.bmp",
                               testkit::WriteBmp(LoadingPicture(480, 300, StandardCube(0, 2, 0)))) && ok;
  // The grove and the board are not on the island map: their loading
  // pictures have names of their own, so F1 does not show them the
  // island's chart (they have none).
  for (const char* name : {"load_grove.bmp", "load_board.bmp"})
    ok = testkit::WriteFileBytes(root + "/bitmaps/" + name,
                                 testkit::WriteBmp(LoadingPicture(480, 300, StandardCube(0, 2, 0)))) && ok;
  ok = testkit::WriteFileBytes(root + "/bitmaps/load_default.bmp",
                               testkit::WriteBmp(LoadingPicture(320, 200, StandardGrey(6)))) && ok;
  ok = testkit::WriteFileBytes(root + "/bitmaps/mapwait.bmp",
                               testkit::WriteBmp(LoadingPicture(200, 80, StandardCube(3, 0, 0)))) && ok;
  return ok;
}
