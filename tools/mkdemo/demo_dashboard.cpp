// The dashboard's pictures (radar, gauges' surroundings, console buttons,
// item slots, the button bar, the weapon icons and the talking heads), drawn
// in code, and the island's radio messages with their voices.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/wav.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

// A small indexed-colour canvas, stored row by row, on which each picture is drawn before Record
// or Shade turns it into an archive record. Index 0 means nothing drawn: a new canvas is all
// zeros, and Covered counts every other value as part of the shape.
struct Pic {
  int w, h;
  std::vector<uint8_t> px;
  Pic(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  // Points off the canvas are dropped, so the shape methods below can run past an edge without
  // checking for it themselves.
  void Put(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // The right and bottom bounds are exclusive: Fill(0, 0, 16, 16) covers a 16 x 16 canvas exactly,
  // and equal bounds draw nothing.
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  // One pixel thick and wholly inside the same exclusive bounds as Fill, so nested frames step in
  // by one on each side.
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    Fill(x0, y0, x1, y0 + 1, c);
    Fill(x0, y1 - 1, x1, y1, c);
    Fill(x0, y0, x0 + 1, y1, c);
    Fill(x1 - 1, y0, x1, y1, c);
  }
  // Compares squared distances, with the radius itself included. Fractional radii fill out the
  // corners: 1.5 gives a 3 x 3 block, while 1 would give a plus sign.
  void Disc(int cx, int cy, double r, uint8_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
  }
  // Both radii are inclusive. Bands that meet at a half, such as 59.5, share no pixel, because a
  // squared distance here is a whole number and 59.5 squared is not.
  void Ring(int cx, int cy, double r0, double r1, uint8_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        if (d >= r0 && d <= r1) Put(x, y, c);
      }
  }
  std::vector<uint8_t> Covered() const {
    std::vector<uint8_t> c(px.size());
    for (size_t i = 0; i < px.size(); ++i) c[i] = px[i] != 0;
    return c;
  }
};

// The hot spot is given in the picture's own pixels; left at 0, 0 it is the top left corner.
testkit::ArchiveRecord Record(int folder, int number, int frame, const Pic& p, int hotX = 0, int hotY = 0) {
  testkit::ArchiveRecord r =
      testkit::RleRecord(testkit::PackImageId(folder, number, frame), p.px, p.w, p.h, testkit::kRleSmall);
  r.hotX = hotX;
  r.hotY = hotY;
  return r;
}

// A picture drawn only as a shade: nothing of its own, a shadow where the
// shape covers.
testkit::ArchiveRecord Shade(int folder, int number, int frame, const Pic& shape, int hotX = 0, int hotY = 0) {
  // The record needs a picture of the same size as its shadow mask, so an all-zero one is encoded.
  // Only the shape's coverage is used, which is why callers fill shapes with an arbitrary non-zero
  // index.
  const Pic empty(shape.w, shape.h);
  testkit::ArchiveRecord r = Record(folder, number, frame, empty, hotX, hotY);
  r.shadow = testkit::EncodeRleMask(shape.Covered(), shape.w, shape.h);
  return r;
}

const uint8_t kEdge = StandardCube(1, 3, 1);
const uint8_t kDark = StandardCube(0, 1, 0);

// The radar: a bezel round the disc with ticks at the quarters.
Pic RadarOverlay() {
  Pic p(121, 121);
  p.Ring(60, 60, 57, 59.5, kEdge);
  p.Ring(60, 60, 59.5, 60.5, kDark);
  // The ticks start at the bezel's inner edge (row 3 is 57 from the centre at 60) and run inward
  // to row 7, with the same on the other three sides.
  for (int i = 0; i < 5; ++i) {
    p.Put(60, 3 + i, kEdge), p.Put(60, 117 - i, kEdge);
    p.Put(3 + i, 60, kEdge), p.Put(117 - i, 60, kEdge);
  }
  return p;
}

// The console's fold and team-chat buttons: an arrow or two heads, lighter
// with the pointer over them, sunk while pressed.
Pic ConsoleButton(int number, int state) {
  // State 0 is at rest, 1 has the pointer over it and 2 is pressed. Pressing moves only the mark,
  // by one pixel right and down; the face stays where it is.
  Pic p(16, 16);
  const uint8_t face = state == 1 ? StandardCube(2, 4, 2) : StandardCube(1, 3, 1);
  const int sink = state == 2 ? 1 : 0;
  p.Fill(0, 0, 16, 16, kDark);
  p.Fill(1, 1, 15, 15, face);
  const uint8_t mark = StandardCube(5, 5, 4);
  if (number == 2 || number == 3) {
    for (int i = 0; i < 5; ++i) {
      const int y = number == 2 ? 5 + i : 10 - i;  // down to unfold, up to fold
      // Each row is two pixels narrower than the one before: 8, 6, 4, then 2 wide. Number 2 lays
      // them from row 5 downward, number 3 from row 10 upward, which turns the arrow round.
      p.Fill(8 - (4 - i) + sink, y + sink, 8 + (4 - i) + sink, y + 1 + sink, mark);
    }
  } else {
    const uint8_t c = number == 4 ? StandardCube(5, 5, 0) : StandardGrey(14);
    p.Disc(5 + sink, 6 + sink, 2, c);
    p.Disc(10 + sink, 6 + sink, 2, c);
    p.Fill(3 + sink, 10 + sink, 13 + sink, 13 + sink, c);
  }
  return p;
}

// The button bar: the beacon, a crate going down, the winch's hook.
Pic BarButton(int number, int down) {
  Pic p(36, 36);
  const uint8_t face = down ? StandardCube(1, 2, 1) : StandardCube(1, 3, 1);
  p.Fill(0, 0, 36, 36, kDark);
  p.Fill(1, 1, 35, 35, face);
  p.Frame(2, 2, 34, 34, down ? kDark : StandardCube(3, 5, 3));
  const int o = down ? 1 : 0;
  const uint8_t mark = StandardCube(5, 5, 4);
  if (number == 110) {
    p.Ring(18 + o, 18 + o, 9, 10.5, StandardCube(5, 3, 0));
    p.Ring(18 + o, 18 + o, 4, 5.5, StandardCube(5, 3, 0));
    p.Disc(18 + o, 18 + o, 1.5, mark);
  } else if (number == 111) {
    p.Fill(10 + o, 7 + o, 26 + o, 19 + o, StandardCube(3, 2, 0));
    p.Frame(10 + o, 7 + o, 26 + o, 19 + o, StandardCube(1, 1, 0));
    for (int i = 0; i < 6; ++i) p.Fill(18 - (5 - i) + o, 21 + i + o, 18 + (5 - i) + o, 22 + i + o, mark);
  } else {
    p.Fill(17 + o, 4 + o, 19 + o, 20 + o, StandardGrey(20));
    p.Ring(18 + o, 24 + o, 4, 5.5, mark);
    // Painting the face colour over the ring's upper left quarter opens it into a hook, so this
    // has to come after the ring.
    p.Fill(13 + o, 19 + o, 18 + o, 25 + o, face);
  }
  return p;
}

// The weapon icons: a symbol per icon number in a colour of its family.
Pic WeaponIcon(int icon, int selected) {
  Pic p(34, 22);
  // The remainders keep each channel within the cube's range of 0 to 5. Icon 7, for example, is a
  // rocket (7 % 6 = 1) in StandardCube(4, 5, 2). A selected icon gives up its family colour for
  // one shared bright one.
  const uint8_t c = selected ? StandardCube(5, 5, 3) : StandardCube(3 + icon % 3, 3 + (icon / 3) % 3, 1 + icon % 2);
  switch (icon % 6) {
    case 0: p.Fill(4, 9, 30, 13, c), p.Fill(26, 7, 30, 15, c); break;      // a gun
    case 1: p.Fill(6, 9, 24, 13, c), p.Fill(24, 8, 30, 14, c), p.Fill(4, 6, 8, 16, c); break;  // a rocket
    case 2: p.Disc(17, 11, 7, c); break;                                      // a bomb
    case 3: p.Ring(17, 11, 5, 8, c), p.Disc(17, 11, 2, c); break;            // a mine
    case 4: p.Fill(8, 4, 26, 18, c), p.Frame(8, 4, 26, 18, kDark); break;    // a pack
    default: p.Fill(15, 3, 19, 19, c), p.Fill(9, 9, 25, 13, c); break;       // a medkit
  }
  p.Put(2, 2, c);
  return p;
}

// Same size as the weapon icons, so it fits the same item wells. The number picks only the
// uniform's colour; the figure is the same for all three.
Pic TrooperIcon(int number) {
  Pic p(34, 22);
  const uint8_t body = number == 129 ? StandardCube(5, 4, 0) : number == 130 ? StandardGrey(26) : StandardCube(1, 3, 1);
  p.Disc(17, 5, 3, StandardCube(5, 4, 3));
  p.Fill(13, 9, 22, 17, body);
  p.Fill(13, 17, 16, 22, body), p.Fill(19, 17, 22, 22, body);
  return p;
}

// The talking heads: five faces told apart by skin, hair and collar.
struct Face {
  uint8_t skin, hair, collar;
};
// The row index fixes the speaker's record numbers: row s is stored from 210 + 10 * s, so
// reordering the rows swaps the faces behind those numbers.
const Face kFaces[5] = {
    {StandardCube(5, 4, 3), StandardCube(2, 1, 0), StandardCube(1, 3, 1)},  // Brask
    {StandardCube(4, 3, 2), StandardCube(1, 1, 1), StandardCube(1, 2, 4)},  // Tovin
    {StandardCube(5, 4, 4), StandardCube(5, 3, 0), StandardCube(3, 1, 1)},  // Vessik
    {StandardCube(3, 2, 1), StandardGrey(22), StandardCube(2, 2, 2)},       // Morvane
    {StandardCube(5, 4, 3), StandardGrey(6), StandardCube(1, 1, 3)},        // Captain
};
// Every layer of a head uses this size and the same hot spot, so mouth, eyes and headset land on
// the face without offsets. The coordinates in the drawing functions are fixed for 80 and do not
// scale with it.
constexpr int kHeadSide = 80;

Pic Head(int s) {
  const Face& f = kFaces[s];
  Pic p(kHeadSide, kHeadSide);
  p.Fill(14, 64, 66, 80, f.collar);
  p.Disc(40, 38, 24, f.skin);
  // The hair is a cap cut from a circle two pixels wider than the face, stopped at row 26 to leave
  // the forehead free. It is drawn after the skin so that it covers the top of the head.
  for (int y = 10; y < 26; ++y)
    for (int x = 14; x < 66; ++x)
      if ((x - 40) * (x - 40) + (y - 38) * (y - 38) <= 26 * 26) p.Put(x, y, f.hair);
  p.Disc(31, 36, 3, StandardGrey(28)), p.Disc(49, 36, 3, StandardGrey(28));
  p.Disc(31, 36, 1.5, StandardGrey(1)), p.Disc(49, 36, 1.5, StandardGrey(1));
  p.Fill(32, 51, 48, 53, StandardCube(3, 1, 1));
  return p;
}

// An overlay for Head with frames 0 to 3, from nearly shut to wide open.
Pic Mouth(int s, int frame) {
  Pic p(kHeadSide, kHeadSide);
  const int open = 1 + frame * 2;
  // Skin first hides the closed mouth drawn by Head. Without it the old lips would show beside the
  // narrow opening of frame 0.
  p.Fill(32, 51, 48, 53, kFaces[s].skin);
  for (int y = 52 - open; y <= 52 + open; ++y)
    for (int x = 32; x < 48; ++x)
      if ((x - 40) * (x - 40) * open * open + (y - 52) * (y - 52) * 64 <= 64 * open * open) p.Put(x, y, StandardCube(2, 0, 0));
  return p;
}

// The skin discs are half a pixel larger in radius than the eye whites in Head, so they hide them
// fully before the lid lines go on top.
Pic ClosedEyes(int s) {
  Pic p(kHeadSide, kHeadSide);
  p.Disc(31, 36, 3.5, kFaces[s].skin), p.Disc(49, 36, 3.5, kFaces[s].skin);
  p.Fill(28, 36, 35, 37, StandardGrey(4)), p.Fill(46, 36, 53, 37, StandardGrey(4));
  return p;
}

// A headset, and the same with its light on.
Pic Headset(int frame) {
  Pic p(kHeadSide, kHeadSide);
  p.Ring(40, 38, 25, 27, StandardGrey(6));
  p.Fill(12, 34, 17, 46, StandardGrey(8)), p.Fill(63, 34, 68, 46, StandardGrey(8));
  p.Fill(17, 44, 26, 46, StandardGrey(8));
  p.Disc(27, 45, 2, frame ? StandardCube(5, 0, 0) : StandardGrey(10));
  return p;
}

// The head comes up line by line behind a bright scan line.
Pic Appear(int s, int frame) {
  Pic head = Head(s);
  Pic p(kHeadSide, kHeadSide);
  // The divisor is the number of frames, and must match the loop that stores them. Frame 0 shows
  // 80 / 13 = 6 rows, frame 5 shows 36, and frame 12 all 80, which leaves no row for the scan
  // line.
  const int rows = kHeadSide * (frame + 1) / 13;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < kHeadSide; ++x) p.Put(x, y, head.px[static_cast<size_t>(y) * kHeadSide + x]);
  if (rows < kHeadSide) p.Fill(8, rows, 72, rows + 1, StandardCube(3, 5, 3));
  return p;
}

// The inner well spans 14 to 95. With hot spots of 55 here and 40 on the head, a head placed at
// the same point covers 15 to 94, one pixel inside the well.
Pic HeadPanel() {
  Pic p(110, 110);
  p.Fill(0, 0, 110, 110, kDark);
  p.Fill(2, 2, 108, 108, StandardCube(0, 1, 1));
  p.Frame(2, 2, 108, 108, kEdge);
  p.Frame(13, 13, 97, 97, kEdge);
  p.Fill(14, 14, 96, 96, StandardCube(0, 0, 1));
  return p;
}

// A spoken line: a low buzz in syllables, loud enough at their peaks for
// the mouth's widest shape.
std::vector<int16_t> Speech(uint32_t rate, int syllables, double pitch, uint32_t seed) {
  std::vector<int16_t> out;
  const uint32_t syllable = rate / 6;
  for (int s = 0; s < syllables; ++s) {
    // Loudness varies by syllable in a repeatable pattern between 0.45 and 1. With seed 1 the
    // first syllable gives 7 % 10 = 7, about 0.88, and the second 20 % 10 = 0, so 0.45.
    const double loud = 0.45 + 0.55 * ((seed * 7 + static_cast<uint32_t>(s) * 13) % 10) / 9.0;
    for (uint32_t i = 0; i < syllable; ++i) {
      // The envelope starts at zero and falls back almost to it, which hides the jump where the
      // next syllable restarts the wave.
      const double env = std::sin(M_PI * i / syllable);
      const double t = static_cast<double>(i) / rate;
      const double v = 0.7 * std::sin(2 * M_PI * pitch * t) + 0.3 * std::sin(2 * M_PI * pitch * 3 * t);
      // The two partials add up to at most 1, so the peak stays within 31000 and fits 16 bits.
      out.push_back(static_cast<int16_t>(std::lround(31000 * loud * env * v)));
    }
  }
  return out;
}

}  // namespace

void AddDemoDashboardFrames(testkit::Archive* shared) {
  auto& r = shared->records;
  r.push_back(Record(10, 100, 0, RadarOverlay(), 60, 60));
  // Radius 56 fills the radar just inside the bezel, whose inner edge is at 57; both hot spots are
  // the centres, so the two line up.
  Pic disc(113, 113);
  disc.Disc(56, 56, 56, 1);
  r.push_back(Shade(10, 101, 0, disc, 56, 56));
  Pic spare(9, 9);
  spare.Ring(4, 4, 3, 4, kEdge);
  r.push_back(Record(10, 102, 0, spare, 4, 4));
  for (int number = 2; number <= 5; ++number)
    for (int state = 0; state < 3; ++state) r.push_back(Record(10, number, state, ConsoleButton(number, state)));
  Pic buttonShadow(36, 36);
  buttonShadow.Fill(0, 0, 36, 36, 1);
  r.push_back(Shade(10, 109, 0, buttonShadow));
  Pic nearShadow(38, 38);
  nearShadow.Fill(0, 0, 38, 38, 1);
  r.push_back(Shade(10, 109, 1, nearShadow));
  for (int number = 110; number <= 112; ++number)
    for (int down = 0; down < 2; ++down) r.push_back(Record(10, number, down, BarButton(number, down)));
  // The item slots: frames, wells and the level bars under them.
  Pic slot(40, 28), slotSelected(40, 28), well(34, 22), wellLit(34, 22);
  slot.Frame(0, 0, 40, 28, kEdge), slot.Frame(1, 1, 39, 27, kDark);
  slotSelected.Frame(0, 0, 40, 28, StandardCube(3, 5, 3)), slotSelected.Frame(1, 1, 39, 27, StandardCube(2, 4, 2));
  well.Fill(0, 0, 34, 22, 1);
  wellLit.Fill(0, 0, 34, 22, StandardCube(0, 2, 0));
  Pic bar(40, 10), barSelected(40, 10), barWell(34, 4), barWellLit(34, 4);
  bar.Frame(0, 0, 40, 10, kEdge);
  barSelected.Frame(0, 0, 40, 10, StandardCube(3, 5, 3));
  barWell.Fill(0, 0, 34, 4, 1);
  barWellLit.Fill(0, 0, 34, 4, StandardCube(0, 1, 0));
  r.push_back(Record(10, 120, 0, slot));
  r.push_back(Record(10, 121, 0, slotSelected));
  // The plain wells only darken what lies behind them, while the lit ones are stored as pictures
  // with a colour of their own.
  r.push_back(Shade(10, 122, 0, well));
  r.push_back(Record(10, 123, 0, wellLit));
  r.push_back(Record(10, 124, 0, bar));
  r.push_back(Record(10, 125, 0, barSelected));
  r.push_back(Shade(10, 126, 0, barWell));
  r.push_back(Record(10, 127, 0, barWellLit));
  for (int icon = 0; icon <= 24; ++icon)
    for (int selected = 0; selected < 2; ++selected) r.push_back(Record(13, icon, selected, WeaponIcon(icon, selected)));
  for (int number = 128; number <= 130; ++number) r.push_back(Record(13, number, 0, TrooperIcon(number)));
  // The talking heads' panel, its shadow and the five speakers.
  r.push_back(Record(10, 200, 0, HeadPanel(), 55, 55));
  Pic panelShadow(110, 110);
  panelShadow.Fill(0, 0, 110, 110, 1);
  // The hot spot is 4 less than the panel's 55, so at the same position the shadow falls 4 pixels
  // to the right and down.
  r.push_back(Shade(10, 201, 0, panelShadow, 51, 51));
  const int c = kHeadSide / 2;
  for (int s = 0; s < 5; ++s) {
    // Each speaker has a block of ten numbers, of which five are used: head, mouths, closed eyes,
    // headset and appearance. The last speaker's block starts at 250.
    const int base = 210 + 10 * s;
    r.push_back(Record(10, base, 0, Head(s), c, c));
    for (int f = 0; f < 4; ++f) r.push_back(Record(10, base + 1, f, Mouth(s, f), c, c));
    r.push_back(Record(10, base + 2, 0, ClosedEyes(s), c, c));
    for (int f = 0; f < 2; ++f) r.push_back(Record(10, base + 3, f, Headset(f), c, c));
    for (int f = 0; f < 13; ++f) r.push_back(Record(10, base + 4, f, Appear(s, f), c, c));
  }
}

bool WriteDemoTalkingHeads(const std::string& root) {
  static const struct {
    const char* speaker;
    const char* voice;
    // Each syllable lasts a sixth of a second, so 14 make a line of about 2.3 seconds.
    int syllables;
    double pitch;
    const char* caption;
  } kLines[] = {
      {"Captain", "brief1.wav", 14, 110, "Pilot, the tan army watches this island from two radar towers. Bring them down."},
      {"Brask", "brief2.wav", 10, 150, "My squad waits by the road. Lift us wherever you need us."},
      {"Captain", "brief3.wav", 8, 110, "Both towers are down. Good flying, pilot."},
  };
  std::string com;
  bool ok = true;
  uint32_t seed = 1;
  for (const auto& line : kLines) {
    com += std::string(line.speaker) + "|" + line.voice + "|" + line.caption + "\n";
    // After one failed write the remaining voices are skipped, and the seed no longer advances
    // because the call is not evaluated. The text for COM.txt is still gathered for every line.
    ok = ok && testkit::WriteWav(root + "/audio/voice/" + line.voice, 1, 22050, 16,
                                 Speech(22050, line.syllables, line.pitch, seed++));
  }
  // The write stands before ok so that the message list is written even when a voice failed; the
  // result still reports the failure.
  return testkit::WriteFileText(root + "/data/island/COM.txt", com) && ok;
}
