// The pick-up pictures of the types the demo puts in play with a picture
// of their own (data/ani/<name>.ani): the nose gun, the chaff pod and the
// beacon every helicopter carries, and the two bags of Go stones. Each
// set rests on command 600 (two frames, a glint moving over it) and shows
// command 521 while it falls or hangs from a hook. The Go stones' set is
// centred on its position: the pass bowl is aimed at by its position, so
// the spot the pointer finds it at is the middle of its picture.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

constexpr int kSize = 20;  // every picture is 20 x 20, hot spot at its bottom middle or centre

struct Canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(kSize * kSize, 0);
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) px[static_cast<size_t>(y) * kSize + x] = c;
  }
  void Box(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Disc(double cx, double cy, double rx, double ry, uint8_t c) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
};

// The nose gun: a barrel on a grey mount, its muzzle in brass.
Canvas NoseGun() {
  Canvas p;
  p.Box(3, 12, 17, 18, StandardGrey(10));
  p.Box(8, 2, 12, 13, StandardGrey(5));
  p.Box(8, 2, 12, 4, StandardCube(4, 3, 0));
  p.Box(4, 13, 16, 14, StandardGrey(16));
  return p;
}

// Chaff: a canister with strips of foil spilling from its top.
Canvas Chaff() {
  Canvas p;
  p.Box(6, 8, 14, 19, StandardCube(1, 2, 1));
  p.Box(6, 8, 14, 9, StandardGrey(14));
  for (int i = 0; i < 5; ++i) p.Box(4 + i * 3, 2 + (i % 2) * 2, 5 + i * 3, 8, StandardGrey(24 - i * 2));
  return p;
}

// The beacon: a squat lamp on a base, its light in army slot 9.
Canvas BeaconLamp() {
  Canvas p;
  p.Box(4, 15, 16, 19, StandardGrey(8));
  p.Box(7, 9, 13, 15, StandardGrey(14));
  p.Disc(10, 7, 4, 4, 9);
  p.Set(9, 5, StandardGrey(29));
  return p;
}

// A cloth bag of Go stones, tied at the neck, a few stones showing.
Canvas StoneBag(bool black) {
  Canvas p;
  p.Disc(10, 13, 8, 6.5, StandardCube(3, 2, 1));
  p.Box(8, 4, 12, 8, StandardCube(2, 1, 0));
  p.Box(7, 3, 13, 5, StandardCube(4, 3, 1));
  const uint8_t stone = black ? StandardGrey(2) : StandardGrey(28);
  for (int i = 0; i < 3; ++i) p.Disc(5.5 + i * 4.5, 10, 2.2, 1.8, stone);
  return p;
}

// Frame 1 of the resting loop: the same picture with a glint on its
// brightest side.
Canvas Glint(Canvas p) {
  for (int i = 0; i < 3; ++i) p.Set(14 + i, 6 - i, StandardGrey(29));
  return p;
}

std::vector<uint8_t> GoodieSet(const std::array<uint32_t, 256>& colours, const Canvas& picture, bool centred) {
  testkit::AniFile f;
  f.colours = colours;
  const int hotY = centred ? kSize / 2 : kSize - 1;
  f.frames.push_back(testkit::AniFrameFromPixels(kSize, kSize, picture.px, kSize / 2, hotY, true));
  f.frames.push_back(testkit::AniFrameFromPixels(kSize, kSize, Glint(picture).px, kSize / 2, hotY, true));
  f.commands.push_back(testkit::AniSequence(600, 600, 2, 1, 500, 0, false));
  f.commands.push_back(testkit::AniSequence(521, 0, 1, 1, 100, 0, false));
  return testkit::WriteAni(f);
}

}  // namespace

bool WriteDemoGoodies(const std::string& root) {
  const std::array<uint32_t, 256> colours = testkit::ArchiveColours(testkit::StandardPalette());
  const struct {
    const char* name;
    Canvas picture;
    bool centred;
  } sets[] = {{"forwardgun", NoseGun(), false},
              {"ecm", Chaff(), false},
              {"beacon", BeaconLamp(), false},
              {"gostoneblk", StoneBag(true), true},
              {"gostone", StoneBag(false), true}};
  bool ok = true;
  for (const auto& s : sets)
    ok = testkit::WriteFileBytes(root + "/data/ani/" + s.name + ".ani", GoodieSet(colours, s.picture, s.centred)) && ok;
  return ok;
}
