// The demo's animated sprites: animation sets in data/ani and the frames
// of a turning beacon added to shared.dat, all drawn in code in the army
// colour slots so that each army shows them in its own colours.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

// A beacon seen from above: a ring in army slot 3 with a bar in slot 8
// turned to one of 8 steps and a lit tip in slot 9.
std::vector<uint8_t> Beacon(int step) {
  const int n = 17, c = 8;
  std::vector<uint8_t> p(static_cast<size_t>(n) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int d2 = (x - c) * (x - c) + (y - c) * (y - c);
      if (d2 <= 64 && d2 >= 42) p[static_cast<size_t>(y) * n + x] = 3;
    }
  const double a = step * 3.14159265358979 / 4;
  for (int r = -6; r <= 6; ++r) {
    int x = c + static_cast<int>(std::lround(r * std::cos(a))), y = c - static_cast<int>(std::lround(r * std::sin(a)));
    p[static_cast<size_t>(y) * n + x] = r >= 5 ? 9 : 8;
  }
  return p;
}

// A flat ball of fire: a bright core in yellow, an orange ring and a dark
// rim, radius r.
std::vector<uint8_t> Fireball(int r, int seed) {
  const int n = 2 * r + 1;
  std::vector<uint8_t> p(static_cast<size_t>(n) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d2 = (x - r) * (x - r) + (y - r) * (y - r);
      const int ragged = ((x * 7 + y * 13 + seed) % 5) - 2;
      if (d2 > r * r + ragged * r) continue;
      p[static_cast<size_t>(y) * n + x] = d2 < r * r / 4 ? 251 : d2 < r * r * 2 / 3 ? 249 : 242;
    }
  return p;
}

// A ragged puff of smoke of radius r: a pale middle in shade, a darker rim.
std::vector<uint8_t> SmokePuff(int r, uint8_t shade, uint8_t rim) {
  const int n = 2 * r + 1;
  std::vector<uint8_t> p(static_cast<size_t>(n) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d2 = (x - r) * (x - r) + (y - r) * (y - r);
      if (d2 > r * r || ((x + y + r) % 4 == 0 && d2 > r * r / 2)) continue;
      p[static_cast<size_t>(y) * n + x] = d2 < r * r / 2 ? shade : rim;
    }
  return p;
}

testkit::AniCommand Once(int id, int first, int frames, int time) {
  return testkit::AniSequence(id, 0, frames, 1, time, first, false);
}

// Shots, blasts and pick-ups: every image command the weapon code starts.
bool WriteDemoCombatSprites(const std::string& root, const std::array<uint32_t, 256>& colours) {
  testkit::AniFile missile;
  missile.colours = colours;
  missile.frames.push_back(testkit::AniBlock(2, 2, 251));        // bullet
  missile.frames.push_back(testkit::AniBlock(3, 3, 249));        // tracer
  missile.frames.push_back(testkit::AniBlock(4, 4, 3, true));    // shell, army colour
  missile.frames.push_back(testkit::AniBlock(6, 3, 242, true));  // rocket or bomb
  for (int id : {450}) missile.commands.push_back(Once(id, 0, 1, 100));
  for (int id : {451, 648, 94, 95, 96, 97, 98}) missile.commands.push_back(Once(id, 1, 1, 100));
  for (int id : {90, 91, 532, 630, 631}) missile.commands.push_back(Once(id, 2, 1, 100));
  for (int id : {620, 622, 623, 624, 625, 626, 627, 628, 629, 632, 634, 637, 638, 640, 642, 647})
    missile.commands.push_back(Once(id, 3, 1, 100));
  bool ok = testkit::WriteFileBytes(root + "/data/ani/missile.ani", testkit::WriteAni(missile));

  testkit::AniFile blasts;
  blasts.colours = colours;
  // Frames 0..5 a small blast, 6..11 a large one.
  for (int i = 0; i < 6; ++i) {
    const int r = 2 + 2 * i;
    blasts.frames.push_back(testkit::AniFrameFromPixels(2 * r + 1, 2 * r + 1, Fireball(r, i), r, r, false));
  }
  for (int i = 0; i < 6; ++i) {
    const int r = 6 + 5 * i;
    blasts.frames.push_back(testkit::AniFrameFromPixels(2 * r + 1, 2 * r + 1, Fireball(r, i), r, r, false));
  }
  // Frames 12..15 a light trail puff thinning out, 16..19 a dark one.
  for (int dark = 0; dark < 2; ++dark)
    for (int i = 0; i < 4; ++i) {
      const int r = 2 + i;
      const uint8_t shade = testkit::StandardGrey(dark ? 12 - i : 24 - i), rim = testkit::StandardGrey(dark ? 8 : 18);
      blasts.frames.push_back(testkit::AniFrameFromPixels(2 * r + 1, 2 * r + 1, SmokePuff(r, shade, rim), r, r, false));
    }
  // 132 and 146: the light and dark smoke a damaged helicopter trails.
  for (int id : {121, 132}) blasts.commands.push_back(Once(id, 12, 4, 70));
  blasts.commands.push_back(Once(146, 16, 4, 70));
  // 137: the puff of a stone landing in the board's pass bowl.
  for (int id : {123, 124, 125, 135, 137, 144, 147, 150, 533, 701, 703, 706, 710, 712, 713})
    blasts.commands.push_back(Once(id, 0, 6, 50));
  for (int id : {120, 128, 129, 130, 131, 138, 139, 140, 143, 148, 149, 189, 704, 711, 714, 715, 716})
    blasts.commands.push_back(Once(id, 6, 6, 80));
  ok = testkit::WriteFileBytes(root + "/data/ani/explosions.ani", testkit::WriteAni(blasts)) && ok;

  testkit::AniFile box;
  box.colours = colours;
  box.frames.push_back(testkit::AniBlock(12, 10, 3, true));
  box.frames.push_back(testkit::AniBlock(12, 10, 8, true));
  box.commands.push_back(testkit::AniSequence(600, 600, 2, 1, 400, 0, false));
  box.commands.push_back(Once(521, 0, 1, 100));
  ok = testkit::WriteFileBytes(root + "/data/ani/powerup.ani", testkit::WriteAni(box)) && ok;
  testkit::AniFile shadow;
  shadow.colours = colours;
  shadow.frames.push_back(testkit::AniBlock(12, 4, 1));
  shadow.commands.push_back(Once(601, 0, 1, 100));
  ok = testkit::WriteFileBytes(root + "/data/ani/weapon_sha.ani", testkit::WriteAni(testkit::AniShadowOf(shadow))) && ok;
  return ok;
}

}  // namespace

bool WriteDemoSprites(const std::string& root) {
  const std::array<uint32_t, 256> colours = testkit::ArchiveColours(testkit::StandardPalette());
  // The walking figure set, and a second set whose burst borrows the
  // first set's walk for its command 4.
  testkit::AniFile figure = testkit::DemoAni(208);
  figure.colours = colours;
  bool ok = testkit::WriteFileBytes(root + "/data/ani/figure.ani", testkit::WriteAni(figure));
  testkit::AniFile burst;
  burst.colours = colours;
  for (int i = 0; i < 6; ++i) burst.frames.push_back(testkit::AniBlock(6 + 6 * i, 6 + 6 * i, static_cast<uint8_t>(1 + i), true));
  burst.commands.push_back(testkit::AniSequence(1, 0, 6, 1, 60, 0, false));
  testkit::AniCommand walk;
  walk.id = 4;
  walk.next = 4;
  walk.kind = 2;
  burst.commands.push_back(walk);
  ok = testkit::WriteFileBytes(root + "/data/ani/burst.ani", testkit::WriteAni(burst)) && ok;
  return WriteDemoCombatSprites(root, colours) && ok;
}

void AddDemoBeaconFrames(testkit::Archive* shared) {
  // The beacon's 8 frames as images 19/1/0..7.
  for (int step = 0; step < 8; ++step) {
    std::vector<uint8_t> pixels = Beacon(step);
    testkit::ArchiveRecord r =
        testkit::RleRecord(testkit::PackImageId(19, 1, step), pixels, 17, 17, testkit::kRleArmy);
    std::vector<uint8_t> covered(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) covered[i] = pixels[i] != 0;
    r.shadow = testkit::EncodeRleMask(covered, 17, 17);
    r.hotX = r.hotY = 8;
    shared->records.push_back(r);
  }
}
