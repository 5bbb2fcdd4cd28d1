// The demo's movies in avi/: six short cinematics that the movies screen
// replays, and "grave", the movie of a lost mission. Each is a few seconds
// of a helicopter drawn frame by frame on the standard palette.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/movieclip.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

constexpr int kWidth = 320, kHeight = 200, kFrames = 36;

uint32_t PaletteColour(int index) {
  static const std::vector<testkit::Rgb> palette = testkit::StandardPalette();
  const testkit::Rgb c = palette[static_cast<size_t>(index) & 255];
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// A helicopter's body and rotor around (cx, cy), 40 pixels long.
bool OnCopter(int x, int y, int cx, int cy, int frame) {
  const int dx = x - cx, dy = y - cy;
  if (dx * dx + 4 * dy * dy < 14 * 14) return true;                         // body
  if (dy >= -2 && dy <= 1 && dx >= -30 && dx < -10) return true;            // tail boom
  const int blade = frame % 2 == 0 ? 22 : 14;
  return dy == -8 && dx > -blade && dx < blade;                             // rotor
}

// Cinematic n: the helicopter flies over the island with n landmarks below.
uint8_t CinePixel(int n, int frame, int x, int y) {
  const int cx = 20 + frame * 8, cy = 60 + (n * 7) % 30;
  if (OnCopter(x, y, cx, cy, frame)) return StandardGrey(4);
  if (y > 140) {
    for (int i = 0; i < n; ++i)
      if (x >= 30 + 45 * i && x < 50 + 45 * i && y < 170) return StandardCube(5, 2, 0);
    return StandardCube(1, 3, 0);
  }
  const int sx = x - 260, sy = y - 40;
  if (sx * sx + sy * sy < 18 * 18) return StandardCube(5, 5, 2);
  return StandardCube(1, 2 + y / 70, 5);
}

// The lost mission: the helicopter falls smoking onto a dark field.
uint8_t GravePixel(int frame, int x, int y) {
  const int cx = 120 + frame * 3, cy = 30 + frame * 4;
  if (y > 170) return StandardCube(1, 1, 0);
  if (OnCopter(x, y, cx, cy, frame)) return StandardGrey(2);
  const int trail = cx - 30 - x;
  if (trail > 0 && trail < 90 && y > cy - 10 - trail / 2 && y < cy + 4 - trail / 2) return StandardGrey(14);
  return y < 100 ? StandardCube(2, 0, 0) : StandardCube(2, 0, 1);
}

bool WriteMovie(const std::string& path, std::function<uint8_t(int, int, int)> pixel) {
  testkit::ClipLayout clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.frames = kFrames;
  clip.fps = 12;
  clip.soundLevel = 1500;
  clip.pixel = std::move(pixel);
  clip.colour = [](int, int i) { return PaletteColour(i); };
  return testkit::WriteMovieClip(path, clip);
}

}  // namespace

bool WriteDemoMovies(const std::string& root) {
  bool ok = true;
  for (int n = 1; n <= 6; ++n)
    ok = WriteMovie(root + "/avi/cine" + std::to_string(n) + ".smk",
                    [n](int frame, int x, int y) { return CinePixel(n, frame, x, y); }) && ok;
  ok = WriteMovie(root + "/avi/grave.smk", GravePixel) && ok;
  // The palette installed, screen cleared, before a movie starts: a ramp of
  // greys, black first.
  std::vector<testkit::Rgb> greys(256);
  for (int i = 0; i < 256; ++i) greys[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  ok = testkit::WriteFileBytes(root + "/avi/greyscale.bmp", testkit::WritePaletteBmp(greys)) && ok;
  return ok;
}
