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

  return ok;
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
