// The second demo mission, "grove": a meadow with a pond and the puck rink,
// where insects roam, balloons drift, an air mine hangs north-east of the pond and a
// log waits for the winch. It writes its map (on the island's tileset), its
// script and the animation sets of the creatures and small flyers.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "tools/mkdemo/demo.h"

namespace {

constexpr int kWidth = 280;  // tiles: the rink reaches x 4280, y 1900
constexpr int kHeight = 128;

// Tile numbers of the island's tileset.
enum Tile : uint16_t { kDeepWater = 0, kShallowWater = 1, kSand = 2, kGrass = 3, kRoad = 8 };

bool InPond(int col, int row) {
  const int dx = col - 40, dy = row - 40;
  return dx * dx * 4 + dy * dy * 9 < 900;
}

// The rink's four corners, in tiles.
bool OnRinkLine(int col, int row) {
  const int x = col * 16 + 8, y = row * 16 + 8;
  const int c[5][2] = {{0, 0}, {2824, 1135}, {3780, 1900}, {3300, 730}, {4280, 1500}};
  const int lines[4][2] = {{2, 1}, {3, 4}, {1, 3}, {4, 2}};
  for (const auto& l : lines) {
    const int ax = c[l[0]][0], ay = c[l[0]][1], bx = c[l[1]][0], by = c[l[1]][1];
    const int minX = ax < bx ? ax : bx, maxX = ax < bx ? bx : ax;
    const int minY = ay < by ? ay : by, maxY = ay < by ? by : ay;
    if (x < minX - 8 || x > maxX + 8 || y < minY - 8 || y > maxY + 8) continue;
    const long long cross = static_cast<long long>(bx - ax) * (y - ay) - static_cast<long long>(by - ay) * (x - ax);
    const long long len = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    if (cross * cross < len * 100) return true;
  }
  return false;
}

// The player's squad in the grove: the sergeant (the army's hero) and two
// scouts west of the pond, by the transport helicopter that takes them on
// to the next mission.
testkit::ScenBlock GroveSquad() {
  auto unit = [](uint32_t kind, int x, int y, const char* name) {
    testkit::ScenUnit u;
    u.kind = kind;
    u.x = static_cast<int16_t>(x);
    u.y = static_cast<int16_t>(y);
    u.facing = 64;
    u.name = name;
    return u;
  };
  testkit::ScenBlock block;
  // On the grass west of the pond's shallows (the pond reaches x 400 at
  // their row), not in the water. Riflemen both: a bazooka's blast goes
  // through the roach's shell, and the squad would clear the grove alone.
  block.armies[0] = {unit(0x8005, 350, 700, "sarge"), unit(0, 380, 700, "grovescout1"),
                     unit(0, 350, 730, "grovescout2")};
  return block;
}

std::vector<uint8_t> GroveMap(std::vector<uint8_t>* regions) {
  const size_t n = size_t{kWidth} * kHeight;
  testkit::MapLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.tiles.assign(n, kGrass);
  std::vector<uint8_t> elev(n, 0), move(n, 0), flig(n, 2), trig(n, 0), ownr(n, 0), npad(n, 0);
  regions->assign(n, 1);
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      const size_t t = static_cast<size_t>(row) * kWidth + col;
      if (col < 3 || row < 3 || col >= kWidth - 3 || row >= kHeight - 3) {
        layout.tiles[t] = kDeepWater;
        trig[t] = 1;
        (*regions)[t] = 0;
      } else if (InPond(col, row)) {
        layout.tiles[t] = kShallowWater;
        trig[t] = 1;
        (*regions)[t] = 0;
      } else if (OnRinkLine(col, row)) {
        layout.tiles[t] = kRoad;
      } else if ((col + row) % 37 == 0) {
        layout.tiles[t] = kSand;
      }
      // Trigger pad 12: the clearing east of the pond, where the squad
      // regroups.
      if (col >= 58 && col <= 64 && row >= 44 && row <= 50 && trig[t] == 0) npad[t] = 12;
    }
  layout.layers = {{"ELEV", elev}, {"MOVE", move}, {"FLIG", flig}, {"TRIG", trig}, {"REGN", *regions},
                   {"OWNR", ownr}, {"NPAD", npad}};
  layout.scenarios = {GroveSquad()};
  // The squad's signal mast (a radar tower of the green army, owner 1) by
  // the landing place, and a few trees round the meadow.
  struct Placed {
    int category, subtype, x, y, owner;
    const char* name;
  };
  const Placed placed[] = {{42, 1, 340, 600, 1, "mast"}, {22, 1, 300, 900, 0, ""}, {22, 2, 620, 420, 0, ""},
                           {22, 1, 1500, 1100, 0, ""}};
  for (const Placed& p : placed) {
    const int32_t index = static_cast<int32_t>(layout.objects.size());
    layout.objects.push_back({p.category - 20, p.subtype, p.x, p.y});
    layout.entries.push_back(testkit::StandardOlayEntry(index, 0, 0, static_cast<uint8_t>(p.owner), 0, p.name));
  }
  layout.border = true;
  layout.borderRect[0] = 3;
  layout.borderRect[1] = 3;
  layout.borderRect[2] = kWidth - 3;
  layout.borderRect[3] = kHeight - 3;
  return testkit::WriteMapFile(layout);
}

// A set of one block per listed command, drawn in the army colour slots.
testkit::AniFile BlockSet(const std::array<uint32_t, 256>& colours, int w, int h, uint8_t colour,
                          const std::vector<int>& commands) {
  testkit::AniFile f;
  f.colours = colours;
  f.frames.push_back(testkit::AniBlock(w, h, colour, true));
  f.frames.push_back(testkit::AniBlock(w - 4 > 4 ? w - 4 : w, h, colour, true));
  for (int id : commands) f.commands.push_back(testkit::AniSequence(id, id, 2, 1, 150, 0, false));
  return f;
}

// An insect seen from above: a head, a thorax and an abdomen along its
// heading, six legs, antennae and, for fliers, a pair of wings. Colours
// lie outside the army slots, so an insect keeps its own colours.
struct InsectLook {
  const char* file;
  double length, width;  // of the abdomen; head and thorax follow from it
  uint8_t body, dark, legs;
  double legReach;  // how far the legs stand out, 0: none (the slug)
  double antennae;
  bool wings, bigHindLegs;
};

constexpr int kInsectDirs = 16;
constexpr double kPi = 3.14159265358979;

// Frame for direction d (0 north, 4 west), legs in step `phase` (0, 1);
// dead: on its back, darker, legs drawn in.
testkit::AniFrame InsectFrame(const InsectLook& k, int d, int phase, bool dead, bool shadow) {
  const double angle = d * 2 * kPi / kInsectDirs;
  const double fx = -std::sin(angle), fy = -std::cos(angle);
  const double total = k.length * 1.7 + k.antennae + 4;
  const int side = static_cast<int>(std::ceil(total)) | 1;
  const int half = side / 2;
  std::vector<uint8_t> px(static_cast<size_t>(side) * side, 0);
  // Local frame: a along the heading (centre of the picture 0), c across.
  auto put = [&](double a, double c, uint8_t colour) {
    const double x = half + a * fx - c * fy, y = half + a * fy + c * fx;
    const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
    if (ix < 0 || iy < 0 || ix >= side || iy >= side) return;
    px[static_cast<size_t>(iy) * side + ix] = colour;
  };
  auto line = [&](double a0, double c0, double a1, double c1, uint8_t colour) {
    const int steps = static_cast<int>(std::ceil(std::hypot(a1 - a0, c1 - c0) * 2)) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      put(a0 + (a1 - a0) * t, c0 + (c1 - c0) * t, colour);
    }
  };
  auto oval = [&](double a0, double ra, double rc, uint8_t fill, uint8_t rim) {
    for (double a = -ra; a <= ra; a += 0.5)
      for (double c = -rc; c <= rc; c += 0.5) {
        const double r = (a * a) / (ra * ra) + (c * c) / (rc * rc);
        if (r <= 1.0) put(a0 + a, c, r > 0.7 ? rim : fill);
      }
  };
  const double L = k.length, W = k.width;
  const uint8_t body = dead ? k.dark : k.body;
  const double abdomen = -L * 0.25, thorax = L * 0.35, head = L * 0.62;
  // Legs first, under the body: three pairs from the thorax.
  if (k.legReach > 0) {
    const double reach = dead ? k.legReach * 0.4 : k.legReach;
    const double step = phase ? 3.0 : -3.0;
    for (int pair = 0; pair < 3; ++pair) {
      const double root = thorax + (1 - pair) * W * 0.22;
      const double swing = pair == 1 ? -step : step;
      double tipA = root + (1 - pair) * W * 0.45 + swing;
      double out = W * 0.5 + reach;
      if (k.bigHindLegs && pair == 2) {
        tipA = root - L * 0.7;
        out = W * 0.5 + reach * 0.6;
      }
      for (int sideSign : {-1, 1}) {
        const double s = sideSign;
        const double kneeA = (root + tipA) / 2 + (pair == 2 ? -2 : 2), kneeC = s * (W * 0.5 + reach * 0.6);
        line(root, s * W * 0.2, kneeA, kneeC, k.legs);
        line(kneeA, kneeC, tipA, s * out, k.legs);
      }
    }
  }
  if (k.wings && !dead && !shadow) {
    for (int s : {-1, 1})
      for (double a = -L * 0.55; a <= L * 0.05; a += 0.5)
        for (double c = 0; c <= W * 0.9; c += 0.5) {
          const double ea = (a + L * 0.25) / (L * 0.3), ec = (c - W * 0.45) / (W * 0.45);
          if (ea * ea + ec * ec <= 1.0) put(thorax + a, s * (c + W * 0.15), testkit::StandardGrey(22));
        }
  }
  oval(abdomen, L * 0.5, W * 0.5, body, k.dark);
  oval(thorax, L * 0.2, W * 0.36, body, k.dark);
  oval(head, L * 0.13, W * 0.27, k.dark, k.dark);
  // Segment lines across the abdomen.
  for (int seg = 1; seg <= 3; ++seg) {
    const double a = abdomen - L * 0.4 + seg * L * 0.2;
    const double r = 1.0 - ((a - abdomen) * (a - abdomen)) / (L * L * 0.25);
    if (r > 0) line(a, -W * 0.5 * std::sqrt(r), a, W * 0.5 * std::sqrt(r), k.dark);
  }
  if (k.antennae > 0 && !dead)
    for (int s : {-1, 1}) line(head + L * 0.1, s * W * 0.1, head + L * 0.1 + k.antennae, s * k.antennae * 0.6, k.legs);
  return testkit::AniFrameFromPixels(side, side, px, half, half, true);
}

// Commands 400..403 show the living insect with its legs stepping, the
// death commands 404..411 the dead one; anything else a set lists (an air
// mine's 412) the living one.
// The shadow set (`shadow`) draws the same outlines in one dark colour.
std::vector<uint8_t> InsectSet(const std::array<uint32_t, 256>& colours, InsectLook k, bool shadow) {
  if (shadow) k.body = k.dark = k.legs = testkit::StandardCube(0, 1, 0);
  testkit::AniFile f;
  f.colours = colours;
  for (int d = 0; d < kInsectDirs; ++d) {
    f.frames.push_back(InsectFrame(k, d, 0, false, shadow));
    f.frames.push_back(InsectFrame(k, d, 1, false, shadow));
  }
  const int deadFirst = static_cast<int>(f.frames.size());
  for (int d = 0; d < kInsectDirs; ++d) {
    const testkit::AniFrame dead = InsectFrame(k, d, 0, true, shadow);
    f.frames.push_back(dead);
    f.frames.push_back(dead);
  }
  for (int id = 400; id <= 411; ++id)
    f.commands.push_back(testkit::AniSequence(id, id, 2, kInsectDirs, 150, id >= 404 ? deadFirst : 0, true));
  return testkit::WriteAni(f);
}

bool WriteSprites(const std::string& root) {
  const std::array<uint32_t, 256> colours = testkit::ArchiveColours(testkit::StandardPalette());
  const std::string dir = root + "/data/ani/";
  using testkit::StandardCube;
  // clang-format off
  const InsectLook insects[] = {
      // file       length width body                  dark                  legs                  reach antennae wings hind
      {"roach",       30, 16, StandardCube(3, 1, 0), StandardCube(1, 0, 0), StandardCube(2, 1, 0),  7, 14, false, false},
      {"mroach",      34, 18, StandardCube(3, 2, 0), StandardCube(2, 0, 0), StandardCube(2, 1, 0),  8, 16, false, false},
      {"slug",        34, 12, StandardCube(3, 3, 1), StandardCube(2, 2, 0), StandardCube(2, 2, 0),  0,  5, false, false},
      {"mfly",        14, 10, StandardCube(0, 1, 1), StandardCube(0, 0, 1), StandardCube(0, 0, 0),  3,  0, true,  false},
      {"mosquito",    12,  6, StandardCube(2, 2, 2), StandardCube(1, 1, 1), StandardCube(1, 1, 1),  5,  4, true,  false},
      {"mwasp",       18, 10, StandardCube(5, 4, 0), StandardCube(1, 1, 0), StandardCube(1, 1, 0),  4,  5, true,  false},
      {"mflea",       16, 11, StandardCube(3, 0, 0), StandardCube(1, 0, 0), StandardCube(2, 0, 0),  5,  3, false, true},
      {"mfireant",    28, 12, StandardCube(5, 1, 0), StandardCube(2, 0, 0), StandardCube(3, 0, 0),  7,  9, false, false},
  };
  // clang-format on
  bool ok = true;
  for (const InsectLook& k : insects) {
    ok = testkit::WriteFileBytes(dir + k.file + ".ani", InsectSet(colours, k, false)) && ok;
    ok = testkit::WriteFileBytes(dir + k.file + "_sha.ani", InsectSet(colours, k, true)) && ok;
  }
  struct Set {
    const char* name;
    int w, h;
    uint8_t colour;
    std::vector<int> commands;
  };
  const std::vector<Set> sets = {
      {"balloon", 40, 48, 3, {510, 512}}, {"airmine", 24, 24, 9, {412}},
      {"puck", 10, 10, 8, {412}},         {"log", 48, 16, 4, {520, 521}},
  };
  for (const Set& s : sets) {
    const testkit::AniFile body = BlockSet(colours, s.w, s.h, s.colour, s.commands);
    ok = testkit::WriteFileBytes(dir + s.name + ".ani", testkit::WriteAni(body)) && ok;
    ok = testkit::WriteFileBytes(dir + s.name + "_sha.ani", testkit::WriteAni(testkit::AniShadowOf(body))) && ok;
  }
  return ok;
}

const char kScript[] =
    "// Grove: insects in the meadow, a tan balloon drifting over it with a\n"
    "// log hanging below, a mine north-east of the pond, well away from the\n"
    "// start: its blast downs a helicopter close by.\n"
    "LIST bugs { roach1 fly1 flea1 }\n"
    "\n"
    "IF startup1 THEN showmessage \"Clear the grove of giant insects.\",\n"
    "  setmissioninfo \"grove\",\n"
    "  showpda \"HQ: insects are loose in the grove. Press D before take-off: only troopers aboard fly on, and once up you cannot land. Kill the insects; avoid the mine.\",\n"
    "  createcopter scout \"captain\" ( 420 , 790 ) green,\n"
    "  createinsect roach \"roach1\" ( 900 , 1000 ) grey,\n"
    "  createinsect mutantfly \"fly1\" ( 1100 , 900 ) grey,\n"
    "  createinsect mutantflea \"flea1\" ( 1300 , 1200 ) grey,\n"
    "  createballoon scout \"balloon1\" ( 1600 , 700 ) tan,\n"
    "  createwinchable log \"log1\" ( 1600 , 700 ),\n"
    "  carry balloon1 log1,\n"
    "  setforce balloon1 omni ( 1200 , 800 ) 0 flat 0 30 900 air 0 0 0,\n"
    "  createunit \"mine1\" airmine ( 1150 , 420 ) grey,\n"
    "  createunit \"puck1\" puck ( 3550 , 1300 ) green\n"
    "\n"
    "// The insects feed in the meadow for 45 s, then come for the squad by\n"
    "// the landing site: a new player has the time to take off and meet\n"
    "// them, and the squad, which alone cannot beat them, holds out past\n"
    "// the first minute.\n"
    "IF startup1 THEN triggerdelay 45000 swarm\n"
    "IF swarm THEN order roach1 goto ( 440 , 720 ) inmode attack,\n"
    "  order fly1 goto ( 440 , 720 ) inmode attack,\n"
    "  order flea1 goto ( 440 , 720 ) inmode attack\n"
    "\n"
    "// The signal mast needs two seconds to warm up, then tells the squad.\n"
    "OBJECT mast STATE warmup FRAME 0 0 triggerdelay 2000 mastup\n"
    "IF mastup THEN showmessage \"The signal mast is up: the insects are in the meadow.\"\n"
    "\n"
    "// The clearing east of the pond (pad 12 of the map).\n"
    "PAD clearing 12 green trooper\n"
    "IF padon clearing THEN showmessage \"A scout has reached the clearing.\"\n"
    "\n"
    "IF killed bugs THEN showmessage \"One more insect down.\"\n"
    "\n"
    "// The mission is lost with the helicopter, or with the whole squad; it\n"
    "// ends a second after the failure box has been read and closed.\n"
    "IF killed captain THEN showmessage \"Your helicopter is down: mission failed.\",\n"
    "  showfailure \"Your helicopter was shot down over the grove. The squad cannot hold out alone.\",\n"
    "  triggerdelay 1000 greywins\n"
    "IF allof killed sarge killed grovescout1 killed grovescout2 THEN\n"
    "  showmessage \"The squad is lost: mission failed.\",\n"
    "  showfailure \"The insects have overrun the squad.\",\n"
    "  triggerdelay 1000 greywins\n"
    "\n"
    "IF allof killed roach1 killed fly1 killed flea1 THEN\n"
    "  showmessage \"The grove is clear: mission accomplished.\",\n"
    "  trigger greenwins\n";

}  // namespace

bool WriteDemoMission2(const std::string& root) {
  std::vector<uint8_t> regions;
  const std::vector<uint8_t> map = GroveMap(&regions);
  bool ok = testkit::WriteFileBytes(root + "/data/island/map/grove.amm", map);
  ok = testkit::WriteFileBytes(root + "/data/island/grove.rgn", regions) && ok;
  ok = testkit::WriteFileText(root + "/data/island/grove1.txt", kScript) && ok;
  return WriteSprites(root) && ok;
}
