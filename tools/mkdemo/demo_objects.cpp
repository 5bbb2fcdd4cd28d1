// The island's placed objects: huts, a tower of three pieces, trees, a
// bridge over the road, a car that follows a path table, the power-ups
// (a supply crate and a medpack) and the enemy's two radar towers, the
// mission's targets. Their pictures
// (the mission's objects.dat, drawn in code), their definitions (the
// mission's Object.aai; the Go stones' in the common aai/Object.aai) and
// the path movers' tables (pathmovers.txt).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  void Box(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Blob(double cx, double cy, double rx, double ry, uint8_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
  std::vector<uint8_t> Covered() const {
    std::vector<uint8_t> c(px.size());
    for (size_t i = 0; i < px.size(); ++i) c[i] = px[i] != 0;
    return c;
  }
};

// A picture with its hot spot at the middle of its bottom edge, and a
// collision mask of its pixels.
void Add(testkit::Archive* archive, int category, int subtype, int variant, const Picture& p) {
  testkit::ArchiveRecord r = testkit::RleRecord(testkit::PackImageId(category, subtype, variant), p.px, p.w, p.h,
                                                testkit::kRleSmall);
  r.hotX = p.w / 2;
  r.hotY = p.h - 1;
  r.mask = testkit::PackMaskBits(p.Covered(), p.w, p.h);
  archive->records.push_back(r);
}

// A hut: walls and a pitched roof; ruined, the roof is gone and the walls
// are blackened.
Picture Hut(bool ruined) {
  Picture p(48, 44);
  const uint8_t wall = ruined ? StandardGrey(6) : StandardCube(4, 3, 2);
  p.Box(4, 20, 44, 44, wall);
  p.Box(20, 30, 28, 44, StandardCube(1, 1, 0));  // the door
  if (!ruined)
    for (int y = 0; y < 20; ++y) p.Box(24 - y - 4, y, 24 + y + 4, y + 1, StandardCube(4, 1, 0));
  else
    for (int x = 6; x < 42; x += 7) p.Box(x, 16 + (x % 3) * 2, x + 4, 20, StandardGrey(3));
  return p;
}

// A piece of the watch tower: its legs, its cabin, its roof.
Picture TowerPiece(int piece) {
  Picture p(32, 24);
  const uint8_t wood = StandardCube(3, 2, 1);
  if (piece == 0) {
    p.Box(4, 0, 8, 24, wood);
    p.Box(24, 0, 28, 24, wood);
    p.Box(4, 10, 28, 13, wood);
  } else if (piece == 1) {
    p.Box(2, 4, 30, 24, StandardCube(4, 3, 1));
    p.Box(8, 8, 24, 14, StandardGrey(4));  // the lookout's window
  } else {
    for (int y = 0; y < 16; ++y) p.Box(16 - y - 2, y + 8, 16 + y + 2, y + 9, StandardCube(2, 1, 0));
  }
  return p;
}

Picture Tree(int kind) {
  Picture p(28, 44);
  p.Box(12, 28, 16, 44, StandardCube(2, 1, 0));
  const uint8_t leaves = kind == 1 ? StandardCube(0, 3, 0) : StandardCube(1, 4, 1);
  if (kind == 1) {
    p.Blob(14, 16, 13, 15, leaves);
  } else {
    for (int y = 0; y < 32; ++y) p.Box(14 - y / 2 - 1, y, 14 + y / 2 + 1, y + 1, leaves);
  }
  return p;
}

Picture Bridge() {
  Picture p(96, 40);
  for (int x = 0; x < 96; x += 6) p.Box(x, 4, x + 5, 36, StandardCube(3, 2, 1));
  p.Box(0, 2, 96, 5, StandardCube(2, 1, 0));
  p.Box(0, 35, 96, 38, StandardCube(2, 1, 0));
  return p;
}

// The car, facing along the road; frames 1 and 2 turn its wheels.
// Power-ups: a planked supply crate, whose picture every weapon without one
// of its own borrows, and a white first-aid box with a red cross.
Picture Crate() {
  Picture p(24, 24);
  p.Box(2, 2, 22, 22, StandardCube(1, 1, 0));
  p.Box(3, 3, 21, 21, StandardCube(3, 2, 0));
  for (int i = 3; i < 21; ++i) {
    p.Set(i, i, StandardCube(1, 1, 0));
    p.Set(23 - i, i, StandardCube(1, 1, 0));
  }
  return p;
}

Picture Medpack() {
  Picture p(24, 24);
  p.Box(3, 5, 21, 21, StandardGrey(10));
  p.Box(4, 6, 20, 20, StandardGrey(26));
  p.Box(10, 8, 14, 18, StandardCube(5, 0, 0));
  p.Box(7, 11, 17, 15, StandardCube(5, 0, 0));
  return p;
}

// A rack of four rockets, the helicopter's rocket power-up.
Picture Rockets() {
  Picture p(24, 24);
  p.Box(2, 16, 22, 22, StandardGrey(8));
  for (int x = 4; x < 20; x += 5) {
    p.Box(x, 4, x + 3, 17, StandardGrey(24));
    p.Box(x, 2, x + 3, 5, StandardCube(5, 0, 0));
  }
  return p;
}

// A radar tower (variant 0) and its wreck (1). A standing radar turns
// through the variants after 1, which its wreck would do as well, standing
// up again as a whole tower: the demo's towers have no turning frames, and
// their scripts keep to variant 0.
Picture Radar(int variant) {
  Picture p(32, 44);
  if (variant == 1) {
    p.Box(6, 34, 26, 44, StandardGrey(4));
    p.Box(10, 28, 22, 34, StandardGrey(2));
    return p;
  }
  p.Box(8, 36, 24, 44, StandardGrey(8));
  p.Box(14, 14, 18, 36, StandardGrey(14));
  for (int t = -12; t <= 12; ++t) p.Box(16 + t - 1, 11, 16 + t + 1, 14, StandardCube(0, 4, 1));
  return p;
}

Picture Car(int frame) {
  Picture p(30, 18);
  p.Box(2, 4, 28, 14, StandardCube(0, 1, 5));
  p.Box(8, 0, 22, 6, StandardCube(1, 2, 5));
  for (int wheel : {6, 22}) p.Blob(wheel + (frame == 2 ? 1 : 0), 15, 3, 3, StandardGrey(2));
  return p;
}

// Definition lines: subtype variant links flags hit-points height movement
// depth float armour value11 [footprint value13 explosion sound].
const char* const kDefinitions =
    "# The island's objects.\n"
    "building 1 0 0 0x901 120 40 15 0 0 2 0\n"
    "building 1 1 0 0x901 60 20 15 0 0 2 0\n"
    "building 10 0 0 0x801 150 24 15 0 0 3 0\n"
    "building 11 0 0 0x801 150 24 0 0 0 3 0\n"
    "building 12 0 0 0x801 150 16 0 0 0 3 0\n"
    "pillbox 5 0 0 0x801 150 60 15 0 0 3 0\n"
    "link pillbox 5 building 10 0 0\n"
    "link pillbox 5 building 11 0 -22\n"
    "link pillbox 5 building 12 0 -44\n"
    "trees 1 0 0 0x1001 40 48 15 0 0 0 0\n"
    "trees 2 0 0 0x1001 40 48 15 0 0 0 0\n"
    "bridge 1 0 0 0x2401 300 4 0 0 0 5 0\n"
    "extra bridge 1 8\n"
    "miscellaneous 7 0 0 0x801 50 14 0 0 0 1 0\n"
    "miscellaneous 7 1 0 0x801 50 14 0 0 0 1 0\n"
    "miscellaneous 7 2 0 0x801 50 14 0 0 0 1 0\n"
    "radar 1 0 0 0x801 60 44 15 0 0 2 0\n"
    "radar 1 1 0 0x801 60 10 15 0 0 2 0\n";

// The first rows of the two cars' standard paths (beyond the island), then the blue car's drive along the island's
// road and back: mover x y frame altitude delay.
std::string PathMovers() {
  std::string text =
      "# Path movers: mover x y frame altitude delay-ms, one row a line, in order.\n"
      "bluecar 1253 2669 1 0 30\n"
      "bluecar 1261 2676 1 0 30\n"
      "bluecar 1269 2682 1 0 30\n"
      "redcar 1285 2640 1 0 30\n"
      "redcar 1293 2647 1 0 30\n";
  int frame = 1;
  auto row = [&](int x, int y) {
    text += "bluecar " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(frame) + " 0 30\n";
    frame = 3 - frame;
  };
  for (int x = 120; x <= 900; x += 6) row(x, 396);
  for (int x = 900; x >= 120; x -= 6) row(x, 388);
  return text;
}

struct Placed {
  int category, subtype, x, y;
  const char* name;
};
// Map pixels of the pictures' top-left corners (the hot spot is added on
// loading).
const Placed kPlaced[] = {
    {37, 1, 180, 420, ""},      {37, 1, 240, 450, ""},   {38, 5, 400, 500, "tower"}, {22, 1, 560, 250, ""},
    {22, 2, 600, 280, ""},      {22, 1, 300, 300, ""},   {22, 2, 150, 330, ""},      {22, 1, 700, 500, ""},
    {27, 1, 740, 370, "bridge"}, {43, 7, 470, 380, "bluecar"},
    // A supply crate west of where the helicopter starts, for the winch.
    {45, 4, 488, 344, "crate"},
    // Rockets north-east of the start: picked up, they fill a second slot.
    {45, 77, 680, 300, "rockets"},
};

}  // namespace

void AddDemoObjects(testkit::MapLayout* layout) {
  for (const Placed& p : kPlaced) {
    const int32_t index = static_cast<int32_t>(layout->objects.size());
    layout->objects.push_back({p.category - 20, p.subtype, p.x, p.y});
    layout->entries.push_back(testkit::StandardOlayEntry(index, 0, 0, 0, 0, p.name));
  }
  // The tan army's radar towers (owner 2: army 1), north-west and east.
  const Placed radars[] = {{42, 1, 260, 200, "radar1"}, {42, 1, 820, 300, "radar2"}};
  for (const Placed& p : radars) {
    const int32_t index = static_cast<int32_t>(layout->objects.size());
    layout->objects.push_back({p.category - 20, p.subtype, p.x, p.y});
    layout->entries.push_back(testkit::StandardOlayEntry(index, 0, 0, 2, 0, p.name));
  }
}

bool WriteDemoObjects(const std::string& root) {
  testkit::Archive objects;
  objects.fileId = testkit::kObjectsDatId;
  objects.colours = testkit::ArchiveColours(testkit::StandardPalette());
  Add(&objects, 37, 1, 0, Hut(false));
  Add(&objects, 37, 1, 1, Hut(true));
  for (int piece = 0; piece < 3; ++piece) Add(&objects, 37, 10 + piece, 0, TowerPiece(piece));
  Add(&objects, 22, 1, 0, Tree(1));
  Add(&objects, 22, 2, 0, Tree(2));
  Add(&objects, 27, 1, 0, Bridge());
  for (int frame = 0; frame < 3; ++frame) Add(&objects, 43, 7, frame, Car(frame));
  for (int variant = 0; variant <= 1; ++variant) Add(&objects, 42, 1, variant, Radar(variant));
  Add(&objects, 45, 4, 0, Crate());
  Add(&objects, 45, 23, 0, Medpack());
  Add(&objects, 45, 77, 0, Rockets());
  AddDemoGoObjects(&objects);
  const std::string mission = root + "/data/island";
  bool ok = testkit::WriteFileBytes(mission + "/objects/objects.dat", testkit::WriteArchive(objects));
  const std::string defs = kDefinitions, paths = PathMovers();
  ok = testkit::WriteFileBytes(mission + "/Object.aai", std::vector<uint8_t>(defs.begin(), defs.end())) && ok;
  // The common objects every mission folder adds to: the Go board's stones.
  const std::string common = std::string("# Objects of every mission.\n") + kDemoGoObjectDefinitions;
  ok = testkit::WriteFileText(root + "/aai/Object.aai", common) && ok;
  ok = testkit::WriteFileBytes(mission + "/pathmovers.txt", std::vector<uint8_t>(paths.begin(), paths.end())) && ok;
  return ok;
}
