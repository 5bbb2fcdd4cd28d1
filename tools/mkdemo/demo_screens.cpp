// The menu screens' pictures: the splash picture behind the front end, the
// cockpit frame around the in-game screens and the list's scroll thumb.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height, uint8_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  std::vector<uint8_t> Bmp() const {
    testkit::BmpImage image;
    image.width = w;
    image.height = h;
    image.pixels = px;
    image.colours = testkit::StandardPalette();
    return testkit::WriteBmp(image);
  }
};

// Dusk over the island: the sky darkens upwards, the sea below, a title band
// across the top and a darker panel where the lists and buttons stand.
Picture Splash() {
  Picture p(800, 600, 0);
  for (int y = 0; y < 600; ++y) {
    const uint8_t c = y < 420 ? StandardCube(y * 3 / 420, 1 + y * 3 / 420, 3 + y * 2 / 420) : StandardCube(0, 1, 2);
    p.Rect(0, y, 800, y + 1, c);
  }
  p.Rect(0, 40, 800, 120, StandardCube(1, 1, 2));
  p.Rect(0, 118, 800, 120, StandardCube(5, 4, 0));
  for (int i = 0; i < 9; ++i) p.Rect(300 + i * 24, 62, 316 + i * 24, 98, StandardCube(5, 4 - i % 2, 0));
  // The panel holds every front-end screen drawn on it, the delete
  // confirmation's labels at 150 among them.
  p.Rect(160, 140, 640, 500, StandardGrey(3));
  p.Rect(162, 142, 638, 498, StandardGrey(5));
  return p;
}

// A bezel around the edges; the middle is the transparent colour (that of
// the top-left pixel), so the frozen game shows through.
Picture Cockpit() {
  Picture p(800, 600, 0);
  p.Rect(0, 0, 800, 36, StandardGrey(6));
  p.Rect(0, 564, 800, 600, StandardGrey(6));
  p.Rect(0, 0, 24, 600, StandardGrey(6));
  p.Rect(776, 0, 800, 600, StandardGrey(6));
  p.Rect(24, 34, 776, 36, StandardGrey(14));
  p.Rect(24, 564, 776, 566, StandardGrey(14));
  for (int x = 60; x < 760; x += 120) p.Rect(x, 12, x + 40, 22, StandardCube(0, 3, 0));
  p.Rect(0, 0, 1, 1, 0);
  return p;
}

Picture ScrollThumb() {
  Picture p(23, 38, StandardGrey(16));
  p.Rect(0, 0, 23, 2, StandardGrey(26));
  p.Rect(0, 36, 23, 38, StandardGrey(4));
  p.Rect(6, 14, 17, 16, StandardGrey(8));
  p.Rect(6, 22, 17, 24, StandardGrey(8));
  return p;
}

}  // namespace

bool WriteDemoScreens(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(root) / "screens", ec);
  if (ec) return false;
  bool ok = testkit::WriteFileBytes(root + "/screens/splash.bmp", Splash().Bmp());
  ok = testkit::WriteFileBytes(root + "/screens/cockpit.bmp", Cockpit().Bmp()) && ok;
  ok = testkit::WriteFileBytes(root + "/screens/scrollThumb.bmp", ScrollThumb().Bmp()) && ok;
  // The multiplayer map and set-up rooms share the cockpit's palette.
  for (const char* name : {"mpmapscreen.bmp", "mpSetupScreen.bmp", "mpsetupscreen.bmp"})
    ok = testkit::WriteFileBytes(root + "/screens/" + name, Cockpit().Bmp()) && ok;
  return ok;
}
