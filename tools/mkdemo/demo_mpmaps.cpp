// The demo's multiplayer games: the list of maps and rules (mpmaps.txt),
// two maps for two to four players on the island's tileset, each with its
// preview and description, the rule's script, and the score box's panel and
// icons.
#include <cstdint>
#include <cstdlib>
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

// "map" lines as in campaign.txt (no carry-over, no movies), then one
// "rulemap" line per map: rule, description file, map title, script. Each
// map has its own description, so each pairing names its own file.
constexpr const char* kMpMaps =
    "# The demo's multiplayer maps and the rules played on them.\n"
    "map crossing the_crossing island island false none load_island.bmp none none none none false none none none\n"
    "map atoll the_atoll island island false none load_island.bmp none none none none false none none none\n"
    "rulemap hold_the_hill hill_crossing the_crossing hill\n"
    "rulemap hold_the_hill hill_atoll the_atoll hill\n";

struct MpMapText {
  const char* file;  // in strings/
  const char* text;
};
constexpr MpMapText kDescriptions[] = {
    {"hill_crossing.txt",
     "Hold the Hill at the Crossing.\n\n"
     "A river cuts the meadow in two; the ford in the middle is the hill. Every two seconds each army with a "
     "trooper on the ford scores a point. The first army to reach the goal wins; when the time limit runs out "
     "the highest score wins.\n\n"
     "Two to four players, one army in each corner.\n"},
    {"hill_atoll.txt",
     "Hold the Hill on the Atoll.\n\n"
     "A ring of sand round a lagoon, and an islet in the middle reached by four causeways: the islet is the hill. "
     "Every two seconds each army with a trooper on the islet scores a point. The first army to reach the goal "
     "wins; when the time limit runs out the highest score wins.\n\n"
     "Two to four players, one army at each end of the ring.\n"},
};

// The rule's script, played on both maps: pad 20 of the map is the hill.
// Scores live in greenscore .. greyscore, which the score box shows; the
// goal and the time limit (minutes) come from the set-up as gamescorelimit
// and gametimelimit, 0 meaning none. Ending the game with any side's win
// shows the results, which rank the players by their scores.
constexpr const char* kHillScript =
    "// Hold the hill: a point every two seconds for each army on the hill.\n"
    "PAD hillgreen 20 green trooper > 0\n"
    "PAD hilltan 20 tan trooper > 0\n"
    "PAD hillblue 20 blue trooper > 0\n"
    "PAD hillgrey 20 grey trooper > 0\n"
    "VARIABLE ticks 0\n"
    "VARIABLE ticklimit 0\n"
    "\n"
    "IF startup1 THEN showmessage \"Hold the hill in the middle of the map.\",\n"
    "  setvar ticklimit gametimelimit, mulvar ticklimit 30,\n"
    "  triggerdelay 2000 hilltick\n"
    "\n"
    "IF hilltick TESTVAR getpadstatus hillgreen = 1 THEN addvar greenscore 1\n"
    "IF hilltick TESTVAR getpadstatus hilltan = 1 THEN addvar tanscore 1\n"
    "IF hilltick TESTVAR getpadstatus hillblue = 1 THEN addvar bluescore 1\n"
    "IF hilltick TESTVAR getpadstatus hillgrey = 1 THEN addvar greyscore 1\n"
    "IF hilltick THEN addvar ticks 1, triggerdelay 2000 hilltick\n"
    "\n"
    "// The goal.\n"
    "IF hilltick TESTVAR gamescorelimit > 0 and greenscore >= gamescorelimit THEN trigger greenwins\n"
    "IF hilltick TESTVAR gamescorelimit > 0 and tanscore >= gamescorelimit THEN trigger tanwins\n"
    "IF hilltick TESTVAR gamescorelimit > 0 and bluescore >= gamescorelimit THEN trigger bluewins\n"
    "IF hilltick TESTVAR gamescorelimit > 0 and greyscore >= gamescorelimit THEN trigger greywins\n"
    "\n"
    "// The time limit: the results rank the scores as they stand.\n"
    "IF hilltick TESTVAR ticklimit > 0 and ticks >= ticklimit THEN\n"
    "  showmessage \"Time is up.\", trigger greenwins\n";

constexpr int kSide = 96;  // tiles, both maps
constexpr int kHillPad = 20;

// Tile numbers of the island's tileset.
enum Tile : uint16_t { kDeepWater = 0, kShallowWater = 1, kSand = 2, kGrass = 3, kRoad = 8 };

// Each army's start: green north-west, tan north-east, blue south-west, grey
// south-east; a hero and three troopers with rifle, bazooka and grenades.
testkit::ScenBlock FourArmies(int inset) {
  testkit::ScenBlock block;
  static const char* const kColours[4] = {"green", "tan", "blue", "grey"};
  const int far = kSide * 16 - inset;
  for (int a = 0; a < 4; ++a) {
    const int x = a % 2 ? far : inset, y = a / 2 ? far : inset;
    const int dx = a % 2 ? -30 : 30, dy = a / 2 ? -30 : 30;
    // Facing the middle of the map.
    const uint8_t facing = static_cast<uint8_t>(a == 0 ? 160 : a == 1 ? 224 : a == 2 ? 96 : 32);
    auto unit = [&](uint32_t kind, int ux, int uy, const std::string& name) {
      testkit::ScenUnit u;
      u.kind = kind;
      u.x = static_cast<int16_t>(ux);
      u.y = static_cast<int16_t>(uy);
      u.facing = facing;
      u.name = name;
      return u;
    };
    const std::string c = kColours[a];
    // The squad stands behind its hero, so that his first steps towards the
    // hill are not blocked by his own men.
    block.armies[a] = {unit(0x8005, x, y, c + "hero"), unit(0, x - dx, y, c + "rifle"),
                       unit(1, x, y - dy, c + "bazooka"), unit(2, x - dx, y - dy, c + "grenadier")};
  }
  return block;
}

struct MpMap {
  std::vector<uint16_t> tiles;
  std::vector<uint8_t> regions, trig, pads;
};

// Water can be neither walked nor driven; the hill is pad 20.
void Finish(MpMap* m) {
  const size_t n = size_t{kSide} * kSide;
  m->regions.assign(n, 1);
  m->trig.assign(n, 0);
  m->pads.assign(n, 0);
  for (size_t t = 0; t < n; ++t)
    if (m->tiles[t] == kDeepWater || m->tiles[t] == kShallowWater) m->trig[t] = 1, m->regions[t] = 0;
}

bool Edge(int col, int row) { return col < 3 || row < 3 || col >= kSide - 3 || row >= kSide - 3; }

// The crossing: a river from north to south with a ford in the middle.
MpMap Crossing() {
  MpMap m;
  m.tiles.assign(size_t{kSide} * kSide, kGrass);
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) {
      uint16_t& tile = m.tiles[static_cast<size_t>(row) * kSide + col];
      const int bend = (row / 12) % 2 ? 1 : 0;
      const int river = col - (kSide / 2 - 3 + bend);
      const bool ford = row >= kSide / 2 - 5 && row < kSide / 2 + 5;
      if (Edge(col, row)) tile = kDeepWater;
      else if (river >= 0 && river < 6) tile = ford ? kSand : (river == 0 || river == 5 ? kShallowWater : kDeepWater);
      else if (ford && std::abs(col - kSide / 2) < 12) tile = kRoad;
      else if ((col * 7 + row * 3) % 41 == 0) tile = kSand;
    }
  Finish(&m);
  for (int row = kSide / 2 - 4; row < kSide / 2 + 4; ++row)
    for (int col = kSide / 2 - 4; col < kSide / 2 + 4; ++col) m.pads[static_cast<size_t>(row) * kSide + col] = kHillPad;
  return m;
}

// The atoll: a ring of land round a lagoon, an islet in the middle and four
// causeways to it.
MpMap Atoll() {
  MpMap m;
  m.tiles.assign(size_t{kSide} * kSide, kDeepWater);
  const int c = kSide / 2;
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) {
      uint16_t& tile = m.tiles[static_cast<size_t>(row) * kSide + col];
      const int dx = col - c, dy = row - c, d2 = dx * dx + dy * dy;
      const bool causeway = (std::abs(dx) < 2 || std::abs(dy) < 2) && d2 < 38 * 38;
      if (Edge(col, row)) tile = kDeepWater;
      else if (d2 < 7 * 7) tile = kGrass;
      else if (d2 < 8 * 8) tile = kSand;
      else if (causeway) tile = kRoad;
      else if (d2 < 30 * 30) tile = d2 < 28 * 28 ? kDeepWater : kShallowWater;
      else if (d2 < 31 * 31) tile = kSand;
      else if (d2 < 44 * 44 || (std::abs(dx) > 30 && std::abs(dy) > 30 && std::abs(dx) < 45 && std::abs(dy) < 45))
        tile = kGrass;
      else if (d2 < 46 * 46) tile = kSand;
    }
  Finish(&m);
  for (int row = c - 6; row < c + 6; ++row)
    for (int col = c - 6; col < c + 6; ++col) {
      const int dx = col - c, dy = row - c;
      if (dx * dx + dy * dy < 6 * 6) m.pads[static_cast<size_t>(row) * kSide + col] = kHillPad;
    }
  return m;
}

std::vector<uint8_t> MapFile(const MpMap& m, int inset, uint32_t checksum) {
  const size_t n = size_t{kSide} * kSide;
  testkit::MapLayout layout;
  layout.width = layout.height = kSide;
  layout.tiles = m.tiles;
  std::vector<uint8_t> elev(n, 0), move(n, 0), flig(n, 2), ownr(n, 0);
  layout.layers = {{"ELEV", elev}, {"MOVE", move}, {"FLIG", flig}, {"TRIG", m.trig},
                   {"REGN", m.regions}, {"OWNR", ownr}, {"NPAD", m.pads}};
  layout.border = true;
  layout.borderRect[0] = layout.borderRect[1] = 3;
  layout.borderRect[2] = layout.borderRect[3] = kSide - 3;
  layout.checksum = true;
  layout.checksumValue = checksum;
  layout.scenarios = {FourArmies(inset)};
  return testkit::WriteMapFile(layout);
}

// The set-up screens' preview, 128 x 128: the whole map with the hill
// checkered and the four starts marked.
testkit::BmpImage Preview(const MpMap& m, int inset) {
  testkit::BmpImage image;
  image.width = image.height = 128;
  image.colours = testkit::StandardPalette();
  image.pixels.assign(size_t{128} * 128, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const size_t t = static_cast<size_t>(y * kSide / 128) * kSide + x * kSide / 128;
      uint8_t c = StandardCube(1, 3, 0);
      switch (m.tiles[t]) {
        case kDeepWater: c = StandardCube(0, 1, 4); break;
        case kShallowWater: c = StandardCube(0, 3, 5); break;
        case kSand: c = StandardCube(5, 4, 2); break;
        case kRoad: c = StandardGrey(14); break;
        default: break;
      }
      if (m.pads[t] == kHillPad && (x + y) % 2) c = StandardCube(5, 5, 0);
      image.pixels[static_cast<size_t>(y) * 128 + x] = c;
    }
  // The four starts in the army colours.
  const uint8_t colours[4] = {StandardCube(0, 5, 0), StandardCube(4, 3, 1), StandardCube(0, 0, 5), StandardGrey(18)};
  const int at = inset * 128 / (kSide * 16), far = 127 - at;
  for (int a = 0; a < 4; ++a) {
    const int cx = a % 2 ? far : at, cy = a / 2 ? far : at;
    for (int y = cy - 3; y <= cy + 3; ++y)
      for (int x = cx - 3; x <= cx + 3; ++x)
        if (x >= 0 && y >= 0 && x < 128 && y < 128) image.pixels[static_cast<size_t>(y) * 128 + x] = colours[a];
  }
  return image;
}

// --- The score box: a panel per player at the right edge of the display.

struct Pic {
  int w, h;
  std::vector<uint8_t> px;
  Pic(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    Fill(x0, y0, x1, y0 + 1, c);
    Fill(x0, y1 - 1, x1, y1, c);
    Fill(x0, y0, x0 + 1, y1, c);
    Fill(x1 - 1, y0, x1, y1, c);
  }
};

// 80 x 36: the score field on the left (its text centred at x 20), the
// link lamp's well at x 40, the computer mark's well at x 55, the name
// strip below (y 7 to 27), room for the symbols under it.
constexpr int kPanelW = 80, kPanelH = 36;
Pic ScorePanel() {
  Pic p(kPanelW, kPanelH);
  p.Fill(0, 0, kPanelW, kPanelH, StandardGrey(3));
  p.Frame(0, 0, kPanelW, kPanelH, StandardCube(1, 3, 1));
  // The top-left pixel's colour is the one left out: round the corners.
  for (int cx : {0, kPanelW - 1})
    for (int cy : {0, kPanelH - 1}) p.Fill(cx, cy, cx + 1, cy + 1, 0);
  p.Fill(2, 7, 78, 27, StandardCube(0, 1, 0));
  p.Frame(39, 2, 44, 12, StandardGrey(8));
  p.Frame(54, 2, 67, 13, StandardGrey(8));
  return p;
}

testkit::BmpImage AsBmp(const Pic& p) {
  testkit::BmpImage image;
  image.width = p.w;
  image.height = p.h;
  image.colours = testkit::StandardPalette();
  image.pixels = p.px;
  return image;
}

testkit::ArchiveRecord Record(int number, int frame, const Pic& p) {
  return testkit::RleRecord(testkit::PackImageId(19, number, frame), p.px, p.w, p.h, testkit::kRleSmall);
}

// The waiting overlay (905): an hourglass beside the score the panel shows,
// never over it: on the left with shared teams (frame 0), whose score
// stands on the right; on the right otherwise, in the computer mark's well,
// which a waiting player (a person) leaves empty.
Pic Waiting(bool teams) {
  Pic p(kPanelW, 8);
  const int x0 = teams ? 8 : 50;
  const uint8_t sand = StandardCube(5, 4, 0);
  for (int y = 0; y < 8; ++y) {
    const int half = y < 4 ? 4 - y : y - 3;
    p.Fill(x0 + 12 - half * 2, y, x0 + 12 + half * 2, y + 1, y == 0 || y == 7 ? StandardGrey(20) : sand);
  }
  return p;
}

// The computer-held army's mark (906): a small screen on a stand.
Pic Computer() {
  Pic p(12, 10);
  p.Fill(0, 0, 12, 7, StandardGrey(16));
  p.Fill(1, 1, 11, 6, StandardCube(0, 2, 4));
  p.Fill(5, 7, 7, 9, StandardGrey(12));
  p.Fill(3, 9, 9, 10, StandardGrey(12));
  return p;
}

// The scripts' score symbols: five coloured flags (910), four stars (912),
// a skull (911) and a crown (913), 12 x 12.
Pic Flag(uint8_t colour) {
  Pic p(12, 12);
  p.Fill(1, 0, 2, 12, StandardGrey(18));
  p.Fill(2, 1, 11, 7, colour);
  return p;
}
Pic Star(uint8_t colour) {
  Pic p(12, 12);
  p.Fill(5, 0, 7, 12, colour);
  p.Fill(0, 5, 12, 7, colour);
  p.Fill(3, 3, 9, 9, colour);
  return p;
}
Pic Skull() {
  Pic p(12, 12);
  p.Fill(2, 1, 10, 8, StandardGrey(28));
  p.Fill(3, 3, 5, 5, 1);
  p.Fill(7, 3, 9, 5, 1);
  p.Fill(4, 8, 8, 11, StandardGrey(28));
  return p;
}
Pic Crown() {
  Pic p(12, 12);
  const uint8_t gold = StandardCube(5, 4, 0);
  p.Fill(1, 6, 11, 11, gold);
  for (int x : {1, 5, 9}) p.Fill(x, 2, x + 2, 6, gold);
  return p;
}

}  // namespace

void AddDemoScoreBoxFrames(testkit::Archive* shared) {
  auto& r = shared->records;
  r.push_back(Record(905, 0, Waiting(true)));
  r.push_back(Record(905, 1, Waiting(false)));
  r.push_back(Record(906, 0, Computer()));
  const uint8_t flags[5] = {StandardCube(0, 5, 0), StandardCube(4, 3, 1), StandardCube(0, 0, 5), StandardGrey(18),
                            StandardCube(5, 0, 0)};
  for (int f = 0; f < 5; ++f) r.push_back(Record(910, f, Flag(flags[f])));
  const uint8_t stars[4] = {StandardCube(5, 5, 0), StandardGrey(22), StandardCube(4, 2, 0), StandardCube(0, 4, 5)};
  for (int f = 0; f < 4; ++f) r.push_back(Record(912, f, Star(stars[f])));
  r.push_back(Record(911, 0, Skull()));
  r.push_back(Record(913, 0, Crown()));
}

bool WriteDemoMpMaps(const std::string& root) {
  constexpr int kInset = 240;  // each army's start, in pixels from its corner
  bool ok = testkit::WriteFileText(root + "/mpmaps.txt", kMpMaps);
  for (const MpMapText& d : kDescriptions) ok = testkit::WriteFileText(root + "/strings/" + d.file, d.text) && ok;
  ok = testkit::WriteFileText(root + "/data/island/hill.txt", kHillScript) && ok;
  struct Made {
    const char* name;
    MpMap map;
    uint32_t checksum;
  };
  const Made maps[] = {{"crossing", Crossing(), 0x43524F53u}, {"atoll", Atoll(), 0x41544F4Cu}};
  for (const Made& m : maps) {
    ok = testkit::WriteFileBytes(root + "/data/island/map/" + m.name + ".amm", MapFile(m.map, kInset, m.checksum)) && ok;
    ok = testkit::WriteFileBytes(root + "/data/island/" + m.name + ".rgn", m.map.regions) && ok;
    ok = testkit::WriteFileBytes(root + "/bitmaps/" + m.name + ".bmp", testkit::WriteBmp(Preview(m.map, kInset))) && ok;
  }
  ok = testkit::WriteFileBytes(root + "/scorebox.bmp", testkit::WriteBmp(AsBmp(ScorePanel()))) && ok;
  return ok;
}
