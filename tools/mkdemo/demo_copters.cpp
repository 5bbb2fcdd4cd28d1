// The demo's helicopters seen from above: for each copter type a body set
// (hover, the banking and travel commands, two crashes), its shadow, a
// second part (the rotor) and its shadow; the two forward guns, the lights
// and the winch rope. Drawn in code in the army colour slots, 8 directions.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

constexpr int kDirs = 8;
constexpr double kPi = 3.14159265358979;

// A frame of size n x n with pixels set by fn(x, y) relative to the centre
// in a frame turned to direction d (0 north, counter-clockwise).
template <typename Fn>
testkit::AniFrame Turned(int n, int d, Fn fn, std::vector<std::pair<int, int>> attach = {}, bool rim = false) {
  std::vector<uint8_t> p(static_cast<size_t>(n) * n, 0);
  const double a = d * 2 * kPi / kDirs;
  const int c = n / 2;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Back into the unturned frame: nose toward -y.
      const double dx = x - c, dy = y - c;
      const double ux = dx * std::cos(a) - dy * std::sin(a);
      const double uy = dx * std::sin(a) + dy * std::cos(a);
      p[static_cast<size_t>(y) * n + x] = fn(static_cast<int>(std::lround(ux)), static_cast<int>(std::lround(uy)));
    }
  if (rim) {
    // The outline in the army's darkest colour, so the helicopter stands out
    // from ground of its own colour.
    const std::vector<uint8_t> body = p;
    auto clear = [&](int x, int y) { return x < 0 || y < 0 || x >= n || y >= n || !body[static_cast<size_t>(y) * n + x]; };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (body[static_cast<size_t>(y) * n + x] && (clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
          p[static_cast<size_t>(y) * n + x] = 1;
  }
  testkit::AniFrame f = testkit::AniFrameFromPixels(n, n, p, c, c, false);
  if (!attach.empty()) {
    f.attachList = true;
    for (auto [ax, ay] : attach) {
      const double tx = ax * std::cos(a) + ay * std::sin(a), ty = -ax * std::sin(a) + ay * std::cos(a);
      f.attachPoints.emplace_back(static_cast<int>(std::lround(tx)), static_cast<int>(std::lround(ty)));
    }
  }
  return f;
}

// The hull: a long body (army slot 4, darker tail slot 2) with a glass nose
// (9), outlined in slot 1.
uint8_t Hull(int x, int y, int size) {
  const int len = size, wid = size / 3;
  if (y < -len || y > len) return 0;
  if (y < -len / 2) return std::abs(x) * 4 <= wid ? 9 : 0;
  if (y <= len / 3) return x * x * 9 <= wid * wid * (9 - (y * 9 / len) * (y * 9 / len) / 9) ? 4 : 0;
  return std::abs(x) <= 1 ? 2 : 0;  // the tail boom
}

uint8_t Rotor(int x, int y, int size) {
  return (std::abs(x) <= 1 && std::abs(y) <= size) || (std::abs(y) <= 1 && std::abs(x) <= size) ? 7 : 0;
}

testkit::AniFile Set(const std::array<uint32_t, 256>& colours, int n, int size, bool rotor) {
  testkit::AniFile f;
  f.colours = colours;
  // Attach points: 0 the forward gun, 1..9 mounts and lights round the hull.
  const std::vector<std::pair<int, int>> points = {{0, -size},        {-size / 3, -2}, {size / 3, -2},
                                                   {size / 3, 2},     {-size / 3, 2},  {-2, size / 2},
                                                   {2, size / 2},     {0, size},       {-size / 2, 0},
                                                   {size / 2, 0}};
  for (int d = 0; d < kDirs; ++d)
    f.frames.push_back(Turned(n, d, [&](int x, int y) { return rotor ? Rotor(x, y, size) : Hull(x, y, size); }, points, !rotor));
  // A crash frame per direction: the hull broken in two.
  for (int d = 0; d < kDirs; ++d)
    f.frames.push_back(Turned(n, d, [&](int x, int y) { return std::abs(y) < 3 ? 0 : Hull(x, y, size); }, points, true));
  for (int id = 300; id <= 308; ++id) f.commands.push_back(testkit::AniSequence(id, id, 1, kDirs, 100, 0, true));
  f.commands.push_back(testkit::AniSequence(309, 0, 1, kDirs, 600, kDirs, true));
  f.commands.push_back(testkit::AniSequence(313, 0, 1, kDirs, 900, kDirs, true));
  return f;
}

bool WriteSet(const std::string& root, const std::string& name, const testkit::AniFile& file) {
  return testkit::WriteFileBytes(root + "/data/ani/" + name + ".ani", testkit::WriteAni(file));
}

}  // namespace

bool WriteDemoCopters(const std::string& root) {
  const std::array<uint32_t, 256> colours = testkit::ArchiveColours(testkit::StandardPalette());
  struct Type {
    const char* body;
    const char* gun;
    int size;
  } types[] = {{"scout", "scoutgun", 14}, {"utility", "utilitygun", 17}, {"attack", "attackgun", 16},
               {"bigbertha", "berthagun", 22}};
  bool ok = true;
  for (const Type& t : types) {
    const int n = t.size * 2 + 8;
    const testkit::AniFile body = Set(colours, n, t.size, false);
    const testkit::AniFile rotor = Set(colours, n, t.size, true);
    // The shadows on the ground below are the parts' outlines, drawn only
    // as a darkening of the ground.
    ok = WriteSet(root, t.body, body) && WriteSet(root, std::string(t.body) + "_sha", testkit::AniShadowOf(body)) &&
         WriteSet(root, t.gun, rotor) && WriteSet(root, std::string(t.gun) + "_sha", testkit::AniShadowOf(rotor)) && ok;
  }
  // The forward guns (idle 316, firing 315), the lights (610) and the rope (500).
  for (const char* gun : {"attackfwdgun", "scoutfwdgun"}) {
    testkit::AniFile f;
    f.colours = colours;
    f.frames.push_back(testkit::AniBlock(3, 6, 2));
    f.frames.push_back(testkit::AniBlock(3, 8, 9));
    f.commands.push_back(testkit::AniSequence(316, 316, 1, 1, 100, 0, false));
    f.commands.push_back(testkit::AniSequence(315, 316, 1, 1, 100, 1, false));
    ok = WriteSet(root, gun, f) && ok;
  }
  testkit::AniFile lights;
  lights.colours = colours;
  lights.frames.push_back(testkit::AniBlock(2, 2, 9));
  lights.frames.push_back(testkit::AniBlock(2, 2, 1));
  lights.commands.push_back(testkit::AniSequence(610, 610, 2, 1, 250, 0, false));
  ok = WriteSet(root, "copterblink", lights) && ok;
  testkit::AniFile rope;
  rope.colours = colours;
  for (int i = 0; i < 6; ++i) rope.frames.push_back(testkit::AniBlock(2, 4 + 8 * i, 3));
  rope.commands.push_back(testkit::AniSequence(500, 500, 6, 1, 80, 0, false));
  ok = WriteSet(root, "winch", rope) && WriteSet(root, "winch_sha", testkit::AniShadowOf(rope)) && ok;
  return ok;
}
