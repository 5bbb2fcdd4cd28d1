// The demo's image archives and palette, drawn in code from simple shapes.
#include <algorithm>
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

// Paints the title and shared images pixel by pixel on palette-index canvases, then encodes them
// as archive records and writes two archives and a palette bitmap under the root. Index 0 stands
// for empty: painting it again cuts holes, and shadows and masks are derived from whatever is not
// 0. Later shapes overwrite earlier ones, so the order of drawing calls decides the picture. Both
// archives and the bitmap take their colours from one palette.
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int width, int height, uint8_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  void Put(int x, int y, uint8_t c) {
    // Pixels off the canvas are dropped, so shapes may overhang the edges without writing outside
    // px.
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // The right and bottom edges are exclusive: x0 = 4, x1 = 7 fills columns 4, 5 and 6, and equal
  // edges draw nothing.
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  // The outline lies inside the same exclusive bounds as Rect, so framing a filled rectangle with
  // its own coordinates recolours its outermost pixels.
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    Rect(x0, y0, x1, y0 + 1, c);
    Rect(x0, y1 - 1, x1, y1, c);
    Rect(x0, y0, x0 + 1, y1, c);
    Rect(x1 - 1, y0, x1, y1, c);
  }
  void Ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
    for (int y = cy - ry; y <= cy + ry; ++y)
      for (int x = cx - rx; x <= cx + rx; ++x) {
        // Dividing in floating point keeps the fractions that integer division would cut to 0.
        // Both radii should be above zero.
        double dx = static_cast<double>(x - cx) / rx, dy = static_cast<double>(y - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Put(x, y, c);
      }
  }
  std::vector<uint8_t> Covered() const {
    std::vector<uint8_t> c(px.size());
    for (size_t i = 0; i < px.size(); ++i) c[i] = px[i] != 0;
    return c;
  }
};

// A helicopter seen from the side, nose to the right.
void DrawCopter(Canvas& c, int x, int y, int scale, uint8_t body, uint8_t glass, uint8_t rotor) {
  c.Ellipse(x, y, 9 * scale, 5 * scale, body);
  c.Ellipse(x + 5 * scale, y - scale, 3 * scale, 2 * scale, glass);
  c.Rect(x - 22 * scale, y - scale, x - 6 * scale, y + scale, body);
  c.Rect(x - 24 * scale, y - 4 * scale, x - 21 * scale, y + scale, body);
  // The mast widens with scale: 3 pixels at scale 2, 5 at scale 6.
  c.Rect(x - 1, y - 7 * scale, x + 1 + scale / 2, y - 5 * scale, body);
  c.Rect(x - 16 * scale, y - 8 * scale, x + 16 * scale, y - 7 * scale, rotor);
  // At scale 1, scale / 2 is 0 and the skid would be an empty rectangle; max keeps it one row
  // thick.
  c.Rect(x - 7 * scale, y + 6 * scale, x + 8 * scale, y + 6 * scale + std::max(1, scale / 2), rotor);
}

Canvas MenuBackground() {
  Canvas c(800, 600, 0);
  // Integer division makes three flat sky bands of 140 rows: the first cube argument steps 0, 1, 2
  // and the second 2, 3, 4.
  for (int y = 0; y < 420; ++y) c.Rect(0, y, 800, y + 1, StandardCube(y * 3 / 420, 2 + y * 3 / 420, 5));
  for (int y = 420; y < 600; ++y) c.Rect(0, y, 800, y + 1, StandardCube(0, 3 - (y - 420) * 2 / 180, 0));
  c.Ellipse(660, 110, 48, 48, StandardCube(5, 5, 1));
  // The remainder scatters the heights without random numbers, so each run draws the same picture:
  // the first centres lie at y 440, 477 and 454.
  for (int i = 0; i < 12; ++i) c.Ellipse(60 + i * 70, 440 + (i * 37) % 60, 26, 14, StandardCube(0, 2, 0));
  DrawCopter(c, 250, 200, 6, StandardGrey(6), StandardCube(2, 4, 5), StandardGrey(2));
  c.Rect(250, 300, 550, 520, StandardGrey(4));
  c.Frame(250, 300, 550, 520, StandardGrey(20));
  c.Frame(252, 302, 548, 518, StandardGrey(12));
  return c;
}

Canvas TitleBadge() {
  Canvas c(120, 40, 0);
  c.Rect(4, 4, 116, 36, StandardCube(1, 1, 3));
  c.Frame(4, 4, 116, 36, StandardCube(5, 5, 1));
  // At scale 2 the helicopter covers rows 6 to 34, which just fits between the frame's rows 4 and
  // 35.
  DrawCopter(c, 60, 22, 2, StandardCube(5, 5, 5), StandardCube(2, 4, 5), StandardCube(5, 5, 1));
  return c;
}

// A mouse pointer: an arrow with its tip at the hotspot (0, 0).
Canvas PointerArrow() {
  Canvas c(16, 20, 0);
  // Row y reaches x = y * 2 / 3, so row 9 is seven pixels wide; the end pixels and all of row 15
  // form the dark outline.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x <= y * 2 / 3; ++x) c.Put(x, y, (x == 0 || x == y * 2 / 3 || y == 15) ? StandardGrey(1) : StandardGrey(29));
  c.Rect(4, 14, 7, 20, StandardGrey(29));
  c.Frame(3, 14, 8, 20, StandardGrey(1));
  return c;
}

// The pointer shapes of play, each a list of frames with its hotspot in the
// middle: over the dashboard a blue arrow; a target in range a red sight
// that pulses; out of range a grey sight with an open ring; over something
// the weapon cannot take a yellow ring that blinks.
struct PointerShape {
  int type;
  int frames;
};
// The type also becomes the middle part of the image id, and frames are numbered from 0.
constexpr PointerShape kPointerShapes[] = {{1, 1}, {2, 4}, {3, 1}, {4, 2}};

Canvas PointerFrame(int type, int frame) {
  if (type == 1) {
    Canvas c = PointerArrow();
    // Only pixels of the fill grey change, so the outline and the empty background survive.
    for (uint8_t& p : c.px)
      if (p == StandardGrey(29)) p = StandardCube(2, 4, 5);
    return c;
  }
  Canvas c(21, 21, 0);
  if (type == 2) {
    // Frames 0 to 3 shrink the radius from 10 to 7, which makes the pulse.
    const int r = 10 - frame;
    c.Ellipse(10, 10, r, r, StandardCube(5, 0, 0));
    // Painting 0 hollows the disc into a ring. The bars must follow, or this would erase their
    // inner ends.
    c.Ellipse(10, 10, r - 2, r - 2, 0);
    c.Rect(9, 0, 12, 7, StandardCube(5, 0, 0));
    c.Rect(9, 14, 12, 21, StandardCube(5, 0, 0));
    c.Rect(0, 9, 7, 12, StandardCube(5, 0, 0));
    c.Rect(14, 9, 21, 12, StandardCube(5, 0, 0));
  } else if (type == 3) {
    c.Ellipse(10, 10, 10, 10, StandardGrey(16));
    c.Ellipse(10, 10, 8, 8, 0);
    // These two empty bands cut the ring open on four sides; the thin cross comes after them
    // because they would wipe it out.
    c.Rect(0, 8, 21, 13, 0);
    c.Rect(8, 0, 13, 21, 0);
    c.Rect(10, 4, 11, 17, StandardGrey(16));
    c.Rect(4, 10, 17, 11, StandardGrey(16));
  } else {
    const uint8_t ring = frame == 0 ? StandardCube(5, 5, 0) : StandardCube(3, 3, 0);
    c.Ellipse(10, 10, 9, 9, ring);
    c.Ellipse(10, 10, 6, 6, 0);
    // Two pixels per row thicken the diagonal stroke, drawn after the hollowing so that it stays
    // visible.
    for (int i = 3; i < 18; ++i) c.Put(i, i, ring), c.Put(i + 1, i, ring);
  }
  return c;
}

// A small crate with a collision mask and a shadow.
Canvas Crate() {
  Canvas c(24, 24, 0);
  c.Rect(2, 2, 22, 22, StandardCube(3, 2, 0));
  c.Frame(2, 2, 22, 22, StandardCube(1, 1, 0));
  // 23 - i mirrors the column in the 24-pixel width, and stopping at 20 keeps both diagonals
  // inside the frame.
  for (int i = 3; i < 21; ++i) c.Put(i, i, StandardCube(1, 1, 0)), c.Put(23 - i, i, StandardCube(1, 1, 0));
  return c;
}

// The canvas must be the one the record was encoded from, so that shadow and mask match its
// outline.
testkit::ArchiveRecord WithShadowAndMask(testkit::ArchiveRecord r, const Canvas& c) {
  r.shadow = testkit::EncodeRleMask(c.Covered(), c.w, c.h);
  r.mask = testkit::PackMaskBits(c.Covered(), c.w, c.h);
  return r;
}

}  // namespace

// A failed write does not stop the later ones; the result is true only if all three files were
// written.
bool WriteDemoDataFiles(const std::string& root) {
  std::vector<testkit::Rgb> palette = testkit::StandardPalette();

  testkit::Archive title;
  title.fileId = testkit::kTitleDatId;
  title.colours = testkit::ArchiveColours(palette);
  Canvas menu = MenuBackground();
  title.records.push_back(testkit::RawRecord(testkit::PackImageId(1, 0, 0), menu.px, menu.w, menu.h));
  Canvas badge = TitleBadge();
  title.records.push_back(
      testkit::RleRecord(testkit::PackImageId(1, 1, 0), badge.px, badge.w, badge.h, testkit::kRleSmall));
  bool ok = testkit::WriteFileBytes(root + "/title.dat", testkit::WriteArchive(title));

  testkit::Archive shared;
  shared.fileId = testkit::kSharedDatId;
  shared.colours = testkit::ArchiveColours(palette);
  Canvas arrow = PointerArrow();
  testkit::ArchiveRecord pointer =
      testkit::RleRecord(testkit::PackImageId(0, 0, 0), arrow.px, arrow.w, arrow.h, testkit::kRleSmall);
  // The arrow gets a shadow but no mask, unlike the crate.
  pointer.shadow = testkit::EncodeRleMask(arrow.Covered(), arrow.w, arrow.h);
  shared.records.push_back(pointer);
  for (const PointerShape& shape : kPointerShapes)
    for (int frame = 0; frame < shape.frames; ++frame) {
      Canvas picture = PointerFrame(shape.type, frame);
      testkit::ArchiveRecord r = testkit::RleRecord(testkit::PackImageId(0, shape.type, frame), picture.px, picture.w,
                                                    picture.h, testkit::kRleSmall);
      // Pixel 10 is the centre of the 21 x 21 shapes; type 1 is skipped because an arrow points
      // with its tip.
      if (shape.type != 1) r.hotX = r.hotY = 10;
      shared.records.push_back(r);
    }
  Canvas crate = Crate();
  testkit::ArchiveRecord box = WithShadowAndMask(
      testkit::RleRecord(testkit::PackImageId(19, 0, 0), crate.px, crate.w, crate.h, testkit::kRleSmall), crate);
  box.hotX = box.hotY = 12;
  shared.records.push_back(box);
  // These calls append to the same record list, so they must come before WriteArchive. The effect
  // frames share folder 19 with the crate but number from 100 up, clear of its 0.
  AddDemoBeaconFrames(&shared);
  AddDemoEffectFrames(&shared);
  AddDemoDashboardFrames(&shared);
  AddDemoScoreBoxFrames(&shared);
  // The write stands left of && so that it still runs when title.dat has failed.
  ok = testkit::WriteFileBytes(root + "/shared.dat", testkit::WriteArchive(shared)) && ok;

  ok = testkit::WriteFileBytes(root + "/bitmaps/01_000_00_screen.bmp", testkit::WritePaletteBmp(palette)) && ok;
  return ok;
}
