// The world effects' pictures in shared.dat (folder 19), drawn in code:
// debris pieces in the army colour slots, muzzle flashes turning through 32
// directions, trail puffs, scorch marks, smoke puffs and flames.
#include <cmath>
#include <cstdint>
#include <vector>

#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "tools/mkdemo/demo.h"

namespace {

struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // A filled ellipse around (cx, cy).
  void Blob(double cx, double cy, double rx, double ry, uint8_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
};

void Add(testkit::Archive* shared, int number, int frame, const Picture& p, uint32_t kind, int hotX, int hotY) {
  testkit::ArchiveRecord r = testkit::RleRecord(testkit::PackImageId(19, number, frame), p.px, p.w, p.h, kind);
  r.hotX = static_cast<int16_t>(hotX);
  r.hotY = static_cast<int16_t>(hotY);
  shared->records.push_back(r);
}

uint8_t Fire(int k) { return testkit::StandardCube(5, k, 0); }  // red through yellow as k grows

}  // namespace

void AddDemoEffectFrames(testkit::Archive* shared) {
  // Debris: ten small chips, each tumbling through three frames.
  for (int v = 0; v < 10; ++v)
    for (int f = 0; f < 3; ++f) {
      Picture p(6, 6);
      const double a = f * 1.05 + v;
      p.Blob(3 + std::cos(a), 3 + std::sin(a), 1.5 + (v % 3) * 0.5, 1.2, static_cast<uint8_t>(3 + v % 6));
      Add(shared, 100 + v, f, p, testkit::kRleArmy, 3, 3);
    }
  // Muzzle flashes: a flare pointing along each of 32 directions.
  for (int row = 0; row < 4; ++row)
    for (int f = 0; f < 32; ++f) {
      Picture p(24, 24);
      const double a = f * 2 * 3.14159265358979 / 32;
      for (int r = 0; r < 6 + 2 * row; ++r)
        p.Blob(12 - r * std::sin(a), 12 - r * std::cos(a), 2.5 - r * 0.15, 2.5 - r * 0.15, Fire(5 - r / 3));
      Add(shared, 200 + row, f, p, testkit::kRleSmall, 12, 12);
    }
  // Trail puffs: grey, growing and paling with age.
  for (int row = 0; row < 8; ++row)
    for (int f = 0; f < 8; ++f) {
      Picture p(12, 12);
      p.Blob(6, 6, 1.5 + f * 0.5, 1.5 + f * 0.5, testkit::StandardGrey(8 + f * 2 + row % 2));
      Add(shared, 300 + row, f, p, testkit::kRleSmall, 6, 6);
    }
  // Scorch marks: dark splotches of six sizes.
  for (int f = 0; f < 6; ++f) {
    const int s = 12 + f * 6;
    Picture p(s, s);
    p.Blob(s / 2.0, s / 2.0, s / 2.0, s / 2.6, testkit::StandardGrey(1));
    p.Blob(s / 2.0, s / 2.0, s / 3.5, s / 4.0, testkit::StandardGrey(0));
    Add(shared, 400, f, p, testkit::kRleSmall, s / 2, s / 2);
  }
  // Smoke puffs: one picture per stage, larger each time.
  for (int f = 0; f < 4; ++f) {
    const int s = 10 + f * 6;
    Picture p(s, s);
    p.Blob(s / 2.0, s / 2.0, s / 2.0, s / 2.0, testkit::StandardGrey(20 - f * 3));
    Add(shared, 420, f, p, testkit::kRleSmall, s / 2, s / 2);
  }
  // Flames: six burning frames and two dying ones per variant.
  for (int v = 0; v < 3; ++v)
    for (int f = 0; f < 8; ++f) {
      Picture p(14, 20);
      const double tall = f < 6 ? 8 + ((f + v) % 3) * 1.5 : 5 - (f - 6) * 2;
      p.Blob(7, 19 - tall, 4 + v * 0.5, tall, Fire(1));
      p.Blob(7, 19 - tall * 0.6, 2.5, tall * 0.6, Fire(4));
      Add(shared, 450 + v, f, p, testkit::kRleSmall, 7, 19);
    }
}
