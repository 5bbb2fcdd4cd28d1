// The troopers' animation sets: a small soldier drawn in the army colour
// slots, in eight directions and three steps, with a command for every
// action a trooper plays; a dying soldier topples and stays lying. The
// alien and special types get a tint of their own so they tell apart.
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"
#include "units/actions.h"
#include "units/trooper.h"

namespace {

constexpr int kW = 12, kH = 18, kDirs = 8, kSteps = 3;

// Directions of the frames: 0 north, 2 west, 4 south, 6 east.
constexpr int kDx[kDirs] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kDy[kDirs] = {-1, -1, 0, 1, 1, 1, 0, -1};

std::vector<uint8_t> Soldier(int direction, int step, uint8_t tint) {
  std::vector<uint8_t> p(static_cast<size_t>(kW) * kH, 0);
  auto put = [&](int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < kW && y < kH) p[static_cast<size_t>(y) * kW + x] = c;
  };
  // Legs that swing with the step, a body in the army's colour, a head.
  const int swing = step == 1 ? 1 : step == 2 ? -1 : 0;
  for (int y = 13; y < 18; ++y) {
    put(4 + swing, y, 2);
    put(7 - swing, y, 2);
  }
  for (int y = 6; y < 13; ++y)
    for (int x = 3; x < 9; ++x) put(x, y, static_cast<uint8_t>(x == 3 || x == 8 ? 3 : 6));
  for (int y = 1; y < 6; ++y)
    for (int x = 4; x < 8; ++x) put(x, y, tint);
  // The gun points where the soldier faces.
  for (int s = 1; s < 6; ++s) put(6 + kDx[direction] * s, 9 + kDy[direction] * s, 1);
  return p;
}

// The soldier toppling about his feet, a quarter of the way over per
// picture until he lies flat; he falls back from where he faced.
constexpr int kFallW = 38, kFallH = 24, kFallFeetX = 19, kFallFeetY = 17;

std::vector<uint8_t> Fallen(int direction, int step, uint8_t tint) {
  const std::vector<uint8_t> upright = Soldier(direction, 0, tint);
  const double angle = (step + 1) * (3.14159265358979 / 2) / kSteps;
  const double c = std::cos(angle), s = std::sin(angle) * (direction >= 1 && direction <= 3 ? 1 : -1);
  std::vector<uint8_t> p(static_cast<size_t>(kFallW) * kFallH, 0);
  for (int y = 0; y < kFallH; ++y)
    for (int x = 0; x < kFallW; ++x) {
      // Where this point lay before the fall, about the feet.
      const double dx = x - kFallFeetX, dy = y - kFallFeetY;
      const int ux = static_cast<int>(std::lround(dx * c + dy * s)) + kW / 2;
      const int uy = static_cast<int>(std::lround(-dx * s + dy * c)) + kH - 1;
      if (ux >= 0 && uy >= 0 && ux < kW && uy < kH) p[static_cast<size_t>(y) * kFallW + x] = upright[uy * kW + ux];
    }
  return p;
}

// The aiming commands lead into the held aim, which is where a trooper
// fires from; the rest loop on themselves.
int NextCommand(int id) {
  switch (id) {
    case 40: return 44;  // raise the gun standing, then hold the aim
    case 42: return 45;  // the same kneeling
    default: return id;
  }
}

}  // namespace

bool WriteDemoTroopers(const std::string& root) {
  const std::array<uint32_t, 256> colours = testkit::ArchiveColours(testkit::StandardPalette());
  // Every command an action can ask for, the dying ones holding their last
  // frame.
  std::set<int> commands, deaths;
  for (int action = 0; action < kActionCount; ++action)
    for (int hero = 0; hero < 2; ++hero)
      if (const int id = ActionCommand(action, hero); id > 0) {
        commands.insert(id);
        if (action >= 32 && action <= 36) deaths.insert(id);
      }
  std::set<std::string> written;
  bool ok = true;
  for (int type = 0; type < kTrooperTypes; ++type) {
    const std::string file = TrooperAnimFile(type);
    if (!written.insert(file).second) continue;
    testkit::AniFile set;
    set.colours = colours;
    const uint8_t tint = static_cast<uint8_t>(TrooperTypeIsAlien(type) ? 40 + type : 20 + type % 8);
    for (int d = 0; d < kDirs; ++d)
      for (int step = 0; step < kSteps; ++step)
        set.frames.push_back(testkit::AniFrameFromPixels(kW, kH, Soldier(d, step, tint), kW / 2, kH - 2, true));
    const int fallen = static_cast<int>(set.frames.size());
    for (int d = 0; d < kDirs; ++d)
      for (int step = 0; step < kSteps; ++step)
        set.frames.push_back(
            testkit::AniFrameFromPixels(kFallW, kFallH, Fallen(d, step, tint), kFallFeetX, kFallFeetY - 1, true));
    for (int id : commands) {
      const bool death = deaths.count(id) != 0;
      testkit::AniCommand c =
          testkit::AniSequence(id, death ? 0 : NextCommand(id), kSteps, kDirs, 130, death ? fallen : 0, true);
      c.eventFrame = 1;
      set.commands.push_back(c);
    }
    ok = testkit::WriteFileBytes(root + "/data/ani/" + file, testkit::WriteAni(set)) && ok;
  }
  return ok;
}
