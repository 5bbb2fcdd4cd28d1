// The demo's vehicles: jeep, tank, convoy truck and boat bodies and their
// turrets in data/ani, each drawn from above in 16 directions in the army
// colour slots, with a darker nose so the heading shows.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

constexpr int kDirs = 16;
constexpr double kPi = 3.14159265358979;

struct Shape {
  const char* file;
  int length, width;  // along and across the heading
  uint8_t body, nose;  // colours: army slots 1..9 are remapped
};

// One direction of a rectangle turned to the facing (0 north, 64 west).
testkit::AniFrame Turned(const Shape& s, int direction) {
  const double angle = direction * 2 * kPi / kDirs;
  const double fx = -std::sin(angle), fy = -std::cos(angle);
  const int side = static_cast<int>(std::ceil(std::hypot(s.length, s.width))) | 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0);
  const int half = side / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double px = x - half, py = y - half;
      const double along = px * fx + py * fy, across = px * -fy + py * fx;
      if (std::abs(along) > s.length / 2.0 || std::abs(across) > s.width / 2.0) continue;
      const bool nose = along > s.length / 2.0 - s.length / 5.0;
      const bool rim = std::abs(along) > s.length / 2.0 - 1.5 || std::abs(across) > s.width / 2.0 - 1.5;
      pixels[static_cast<size_t>(y) * side + x] = nose || rim ? s.nose : s.body;
    }
  return testkit::AniFrameFromPixels(side, side, pixels, half, half, false);
}

testkit::AniFile Set(const Shape& s) {
  testkit::AniFile f;
  for (int i = 0; i < 256; ++i) f.colours[i] = static_cast<uint32_t>(i) * 0x010101u;
  for (int d = 0; d < kDirs; ++d) f.frames.push_back(Turned(s, d));
  // Every action shows the hull; dying holds it (the wreck takes over).
  for (int id : {81, 80, 82, 83, 4, 5, 530, 531, 534, 535, 541})
    f.commands.push_back(testkit::AniSequence(id, id, 1, kDirs, 200, 0, true));
  for (int id : {85, 543}) f.commands.push_back(testkit::AniSequence(id, 0, 1, kDirs, 600, 0, true));
  return f;
}

}  // namespace

bool WriteDemoVehicles(const std::string& root) {
  const Shape shapes[] = {
      {"jeep", 30, 18, 3, 1},         {"jeepturret", 16, 4, 7, 7},  {"tank", 40, 28, 4, 1},
      {"tankturret", 24, 6, 8, 8},    {"truck", 46, 20, 5, 2},      {"boat", 48, 20, 6, 1},
  };
  bool ok = true;
  for (const Shape& s : shapes)
    ok = testkit::WriteFileBytes(root + "/data/ani/" + s.file + ".ani", testkit::WriteAni(Set(s))) && ok;
  return ok;
}
