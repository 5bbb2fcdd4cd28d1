// The Go mission, "board": a 9 x 9 board drawn on a meadow, 81 black stone
// squares at its points and a pass bowl beside it, a bag of black stones for
// the helicopter and the goplayer, a rifleman throwing the white stones. The
// player fires a black stone at a point; the goplayer answers each move; two
// passes in a row end the game, and the mission ends with the count.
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

constexpr int kWidth = 64;  // tiles
constexpr int kHeight = 64;

// Tile numbers of the island's tileset.
enum Tile : uint16_t { kDeepWater = 0, kSand = 2, kGrass = 3, kRoad = 8 };

// The board's lines are three tiles apart, on tile centres.
constexpr int kBoardCol = 20, kBoardRow = 15, kStep = 3;
int PointX(int column) { return (kBoardCol + column * kStep) * 16 + 8; }
int PointY(int row) { return (kBoardRow + row * kStep) * 16 + 8; }

constexpr int kBlackStone = 108;
constexpr int kPassX = 800, kPassY = 440;
// The helicopter starts east of the board with the bag beside it: the view
// round it then holds the whole board below the message bar.
constexpr int kBagX = 900, kBagY = 400;

// Stone weapon pictures are 16 x 16; map records give their top-left
// corner, and the game takes a power-up's position at its picture's middle.
// So a square lies on its point of the board, which is where the pointer
// finds it.
constexpr int kHotX = 8, kHotY = 8;

std::vector<uint8_t> BoardMap(std::vector<uint8_t>* regions) {
  const size_t n = size_t{kWidth} * kHeight;
  testkit::MapLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.tiles.assign(n, kGrass);
  std::vector<uint8_t> elev(n, 0), move(n, 0), flig(n, 2), trig(n, 0), ownr(n, 0);
  regions->assign(n, 1);
  const int last = kStep * 8;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      const size_t t = static_cast<size_t>(row) * kWidth + col;
      const int bc = col - kBoardCol, br = row - kBoardRow;
      if (col < 3 || row < 3 || col >= kWidth - 3 || row >= kHeight - 3) {
        layout.tiles[t] = kDeepWater;
        trig[t] = 1;
        (*regions)[t] = 0;
      } else if (bc >= 0 && bc <= last && br >= 0 && br <= last && (bc % kStep == 0 || br % kStep == 0)) {
        layout.tiles[t] = kRoad;
      } else if (bc >= -2 && bc <= last + 2 && br >= -2 && br <= last + 2) {
        layout.tiles[t] = kSand;
      }
    }
  layout.layers = {{"ELEV", elev}, {"MOVE", move}, {"FLIG", flig}, {"TRIG", trig}, {"REGN", *regions},
                   {"OWNR", ownr}};
  layout.border = true;
  layout.borderRect[0] = 3;
  layout.borderRect[1] = 3;
  layout.borderRect[2] = kWidth - 3;
  layout.borderRect[3] = kHeight - 3;
  // The squares in board order (row by row), then the pass bowl, which
  // closes the registration and starts the game. Count -2 marks a square.
  auto place = [&](int type, int x, int y, int8_t count, const std::string& name) {
    const int32_t index = static_cast<int32_t>(layout.objects.size());
    layout.objects.push_back({25, type, x - kHotX, y - kHotY});
    layout.entries.push_back(testkit::StandardOlayEntry(index, static_cast<uint8_t>(count), 0, 0, 0, name));
  };
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 9; ++col) place(kBlackStone, PointX(col), PointY(row), -2, "");
  place(kBlackStone, kPassX, kPassY, -2, "passblack");
  // The helicopter's stones: enough for a whole game.
  place(kBlackStone, kBagX, kBagY, 99, "blackstones");
  return testkit::WriteMapFile(layout);
}

const char kScript[] =
    "// Board: a game of Go against the goplayer. Black (the helicopter) plays\n"
    "// first; every black move or pass asks the goplayer for its answer.\n"
    "IF startup1 THEN createcopter scout \"captain\" ( 900 , 480 ) green,\n"
    "  createunit \"goplayer\" rifleman ( 440 , 680 ) green whitegostone,\n"
    "  showmessage \"Pick up the bag of black stones, then fire them at the points of the board.\",\n"
    "  setmissioninfo \"board\",\n"
    "  triggerdelay 8000 passhelp\n"
    "// The bar shows one line: the second hint waits until the first is read.\n"
    "IF passhelp THEN showmessage \"Fire at the bowl east of the board to pass. Two passes end the game.\"\n"
    "\n"
    "IF blackmoves THEN makegomove\n"
    "IF blackpasses THEN showmessage \"You pass.\", makegomove\n"
    "IF whitepasses THEN showmessage \"White passes.\"\n"
    "\n"
    "\n"
    "// The game's end: the board shows the final position with the count for\n"
    "// three seconds, then the result for six before the mission ends. Only a\n"
    "// win takes the board: a win of the goplayer or a tie fails the mission.\n"
    "IF humanwins THEN triggerdelay 3000 boardwon\n"
    "IF boardwon THEN showmessage \"You win the game: mission accomplished.\", triggerdelay 6000 greenwins\n"
    "IF computerwins THEN triggerdelay 3000 boardlost\n"
    "IF boardlost THEN showmessage \"White wins the game: mission failed.\", triggerdelay 6000 tanwins\n"
    "IF tiegame THEN triggerdelay 3000 boardtied\n"
    "IF boardtied THEN showmessage \"The game is a tie, and only a win takes the board: mission failed.\",\n"
    "  triggerdelay 6000 tanwins\n";

struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  void Disc(double cx, double cy, double rx, double ry, uint8_t c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) px[static_cast<size_t>(y) * w + x] = c;
      }
  }
};

void Add(testkit::Archive* archive, int category, int subtype, const Picture& p, int hotX, int hotY) {
  testkit::ArchiveRecord r =
      testkit::RleRecord(testkit::PackImageId(category, subtype, 0), p.px, p.w, p.h, testkit::kRleSmall);
  r.hotX = hotX;
  r.hotY = hotY;
  archive->records.push_back(r);
}

// A wooden bowl holding stones of the colour.
Picture Bowl(bool black) {
  Picture p(16, 16);
  p.Disc(8, 11, 8, 5, StandardCube(3, 2, 1));
  const uint8_t stone = black ? StandardGrey(2) : StandardGrey(28);
  for (int i = 0; i < 3; ++i) p.Disc(4 + i * 4, 8, 2.5, 2, stone);
  return p;
}

// A stone on the board, shaded; drawn from its top-left corner, which the
// adapter sets 23 left of and 17 above the point.
Picture BoardStone(bool black) {
  Picture p(46, 34);
  p.Disc(23, 18, 13, 10, black ? StandardGrey(1) : StandardGrey(22));
  p.Disc(19, 14, 4, 3, black ? StandardGrey(8) : StandardGrey(30));
  return p;
}

}  // namespace

void AddDemoGoObjects(testkit::Archive* objects) {
  Add(objects, 45, 108, Bowl(true), kHotX, kHotY);
  Add(objects, 45, 109, Bowl(false), kHotX, kHotY);
  Add(objects, 43, 512, BoardStone(true), 0, 0);
  Add(objects, 43, 513, BoardStone(false), 0, 0);
}

// The stones on the board: shown only, never hit or in the way.
const char kDemoGoObjectDefinitions[] =
    "miscellaneous 512 0 0 0x2400001 1 6 0 0 0 0 0\n"
    "miscellaneous 513 0 0 0x2400001 1 6 0 0 0 0 0\n";

bool WriteDemoGoMission(const std::string& root) {
  std::vector<uint8_t> regions;
  const std::vector<uint8_t> map = BoardMap(&regions);
  bool ok = testkit::WriteFileBytes(root + "/data/island/map/board.amm", map);
  ok = testkit::WriteFileBytes(root + "/data/island/board.rgn", regions) && ok;
  return testkit::WriteFileText(root + "/data/island/board1.txt", kScript) && ok;
}
