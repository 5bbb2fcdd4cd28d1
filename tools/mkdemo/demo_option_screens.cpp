// The pictures of the controls, sound, movies, text-columns,
// display-info, in-game and message-box screens, and of the radio buttons,
// sliders and scroll arrows they are made of, drawn in code on the
// standard palette.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

using testkit::StandardCube;
using testkit::StandardGrey;

// Index 0 (black) at the top-left is the key colour of transparent pictures.
constexpr uint8_t kKey = 0;

struct Picture {
  testkit::BmpImage image;
  Picture(int w, int h, uint8_t fill) {
    image.width = w;
    image.height = h;
    image.colours = testkit::StandardPalette();
    image.pixels.assign(static_cast<size_t>(w) * h, fill);
  }
  void Put(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
      image.pixels[static_cast<size_t>(y) * image.width + x] = c;
  }
  void Fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
  void Frame(int x, int y, int w, int h, uint8_t c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
  void Disc(int cx, int cy, double r, uint8_t c) {
    for (int j = 0; j < image.height; ++j)
      for (int i = 0; i < image.width; ++i)
        if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r) Put(i, j, c);
  }
  void Line(int x0, int y0, int x1, int y1, int thick, uint8_t c) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    for (int s = 0; s <= steps; ++s) {
      const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
      Fill(x - thick / 2, y - thick / 2, thick, thick, c);
    }
  }
  std::vector<uint8_t> Bytes() const { return testkit::WriteBmp(image); }
};

// A full-display backdrop: a dark plate with a lit edge and rivets.
Picture Backdrop(uint8_t plate, uint8_t edge, bool scanLines) {
  Picture p(800, 600, plate);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (scanLines && y % 4 == 0) p.Put(x, y, StandardGrey(2));
      if ((x + y) % 97 == 0 && !scanLines) p.Put(x, y, StandardGrey(5));
    }
  for (int k = 0; k < 4; ++k) p.Frame(8 + k, 8 + k, 784 - 2 * k, 584 - 2 * k, k < 2 ? edge : StandardGrey(3));
  for (int x : {20, 780})
    for (int y : {20, 580}) p.Disc(x, y, 4, StandardGrey(18));
  return p;
}

// A cinematic's still: sky, ground and N bars.
Picture Still(int n) {
  Picture p(260, 142, StandardCube(1, 2, 5));
  p.Fill(0, 90, 260, 52, StandardCube(1, 3, 0));
  p.Disc(40 + 30 * n, 40, 14, StandardCube(5, 5, 2));
  for (int i = 0; i < n; ++i) p.Fill(20 + 16 * i, 110, 10, 22, StandardCube(5, 2, 0));
  p.Frame(0, 0, 260, 142, StandardGrey(25));
  return p;
}

Picture Denied(uint8_t c) {
  Picture p(210, 120, kKey);
  for (int k = 0; k < 4; ++k) {
    p.Line(60, 15, 150, 105, 8, c);
    p.Line(150, 15, 60, 105, 8, c);
  }
  p.Frame(2, 2, 206, 116, c);
  return p;
}

// A speaker, with a cross (muted) or sound waves, in the channel's colour.
Picture Icon(uint8_t c, bool muted) {
  Picture p(22, 14, kKey);
  p.Fill(2, 4, 4, 6, c);
  p.Line(6, 4, 10, 0, 2, c);
  p.Line(6, 9, 10, 13, 2, c);
  p.Fill(9, 1, 2, 12, c);
  if (muted) {
    p.Line(13, 3, 20, 10, 2, StandardCube(5, 0, 0));
    p.Line(20, 3, 13, 10, 2, StandardCube(5, 0, 0));
  } else {
    p.Fill(14, 5, 2, 4, c);
    p.Fill(18, 2, 2, 10, c);
  }
  return p;
}

// The message box's OK plate with a tick, plain, lit and pressed.
Picture OkPlate(uint8_t plate, uint8_t tick, int shift) {
  Picture p(81, 32, plate);
  p.Frame(0, 0, 81, 32, StandardGrey(20));
  p.Line(28 + shift, 16 + shift, 37 + shift, 24 + shift, 3, tick);
  p.Line(37 + shift, 24 + shift, 54 + shift, 7 + shift, 3, tick);
  return p;
}

Picture Arrow(int w, int h, int dir, uint8_t body, uint8_t point) {
  Picture p(w, h, body);
  p.Frame(0, 0, w, h, StandardGrey(16));
  const int cx = w / 2, cy = h / 2;
  for (int k = 0; k < 6; ++k) {
    switch (dir) {
      case 0: p.Fill(cx - k, cy - 3 + k, 2 * k + 1, 1, point); break;  // up
      case 1: p.Fill(cx - k, cy + 3 - k, 2 * k + 1, 1, point); break;  // down
      case 2: p.Fill(cx - 3 + k, cy - k, 1, 2 * k + 1, point); break;  // left
      default: p.Fill(cx + 3 - k, cy - k, 1, 2 * k + 1, point); break;  // right
    }
  }
  return p;
}

bool Put(const std::string& root, const std::string& name, const Picture& p) {
  return testkit::WriteFileBytes(root + "/screens/" + name, p.Bytes());
}

// The scripted message box's plates, 440 x 190: a framed panel with a dark
// well for the typed text (40, 65; 240 x 52), the OK plate's place at the
// right (329, 56) and the lamp's socket below the well (35, 149). The
// failure plate is red, the headquarters' plate green, each with a sign in
// the corner.
Picture MessagePlate(uint8_t body, uint8_t edge, bool failure) {
  Picture p(440, 190, body);
  for (int k = 0; k < 3; ++k) p.Frame(k, k, 440 - 2 * k, 190 - 2 * k, k == 1 ? edge : StandardGrey(4));
  p.Fill(32, 58, 256, 66, StandardGrey(1));
  p.Frame(32, 58, 256, 66, edge);
  p.Frame(325, 52, 89, 40, edge);
  p.Disc(43, 157, 11, StandardGrey(3));
  p.Fill(60, 150, 228, 14, StandardGrey(3));
  if (failure) {
    p.Line(372, 120, 402, 170, 4, StandardCube(5, 0, 0));
    p.Line(402, 120, 372, 170, 4, StandardCube(5, 0, 0));
  } else {
    p.Fill(385, 120, 4, 50, StandardGrey(22));
    p.Line(389, 122, 410, 130, 6, StandardCube(0, 5, 0));
  }
  // No title bar: the box has no title, its typed text says it all.
  return p;
}

}  // namespace

bool WriteDemoOptionScreens(const std::string& root) {
  bool ok = true;
  const uint8_t green = StandardCube(0, 5, 0), red = StandardCube(5, 0, 0), yellow = StandardCube(5, 5, 0);
  Picture monitor = Backdrop(StandardGrey(1), StandardCube(0, 3, 0), true);
  // The credits' footer line (60, 578; 644 x 13) is black: it sits on a lit
  // plate across the monitor's foot.
  monitor.Fill(52, 574, 660, 21, StandardGrey(22));
  monitor.Frame(52, 574, 660, 21, StandardGrey(12));
  ok = Put(root, "monitor.bmp", monitor) && ok;
  ok = Put(root, "monitors.bmp", monitor) && ok;
  // Plain, as the slots move on a smaller display; each slot's picture
  // brings its own frame.
  const Picture movies = Backdrop(StandardCube(0, 0, 1), StandardCube(1, 2, 4), false);
  ok = Put(root, "viewMoviesBkgrnd.bmp", movies) && ok;
  for (int n = 1; n <= 6; ++n) ok = Put(root, "cine" + std::to_string(n) + ".bmp", Still(n)) && ok;
  ok = Put(root, "deniedWhite.bmp", Denied(StandardGrey(29))) && ok;
  ok = Put(root, "deniedRed.bmp", Denied(red)) && ok;
  const char* kinds[3] = {"Audio", "Music", "Voice"};
  const uint8_t kindColours[3] = {StandardCube(5, 4, 0), StandardCube(2, 4, 5), StandardCube(4, 5, 2)};
  for (int i = 0; i < 3; ++i) {
    ok = Put(root, std::string("icon") + kinds[i] + "X.bmp", Icon(kindColours[i], true)) && ok;
    ok = Put(root, std::string("icon") + kinds[i] + ".bmp", Icon(kindColours[i], false)) && ok;
  }
  ok = Put(root, "03_007_00_ok.bmp", OkPlate(StandardGrey(8), StandardCube(0, 4, 0), 0)) && ok;
  ok = Put(root, "03_007_01_ok.bmp", OkPlate(StandardGrey(11), green, 0)) && ok;
  ok = Put(root, "03_007_02_ok.bmp", OkPlate(StandardGrey(5), yellow, 1)) && ok;
  Picture lampOff(17, 16, kKey), lampOn(17, 16, kKey);
  lampOff.Disc(8, 8, 6.5, StandardCube(2, 0, 0));
  lampOn.Disc(8, 8, 6.5, red);
  lampOn.Disc(6, 6, 2, StandardCube(5, 4, 4));
  ok = Put(root, "02_016_00_failure.bmp", MessagePlate(StandardCube(2, 0, 0), StandardCube(5, 1, 0), true)) && ok;
  ok = Put(root, "02_017_00_hq.bmp", MessagePlate(StandardCube(0, 1, 1), StandardCube(0, 4, 1), false)) && ok;
  ok = Put(root, "03_029_00_red.bmp", lampOff) && ok;
  ok = Put(root, "03_029_01_red.bmp", lampOn) && ok;

  // Radio buttons: a frame, and the dot drawn over it.
  Picture frame(14, 14, kKey), redDot(14, 14, kKey), yellowDot(14, 14, kKey);
  frame.Frame(0, 0, 14, 14, StandardGrey(22));
  frame.Frame(1, 1, 12, 12, StandardGrey(10));
  redDot.Disc(7, 7, 3.5, red);
  yellowDot.Disc(7, 7, 3.5, yellow);
  ok = Put(root, "radioFrame.bmp", frame) && ok;
  ok = Put(root, "radioFrameREDDOT.bmp", redDot) && ok;
  ok = Put(root, "radioFrameYLWDOT.bmp", yellowDot) && ok;

  // Sliders and scroll arrows in their three looks.
  Picture track(386, 19, kKey);
  track.Frame(21, 8, 344, 3, StandardGrey(14));
  ok = Put(root, "hScroll_frame.bmp", track) && ok;
  Picture thumb(24, 17, StandardCube(1, 4, 2));
  thumb.Frame(0, 0, 24, 17, StandardGrey(26));
  thumb.Fill(11, 3, 2, 11, StandardGrey(4));
  ok = Put(root, "hScroll_thumb.bmp", thumb) && ok;
  const struct {
    const char* base;
    int w, h, dir;
  } arrows[] = {{"hScroll_arrowL_", 21, 24, 2},
                {"hScroll_arrowR_", 21, 24, 3},
                {"scrollArrow_arrowUp", 24, 19, 0},
                {"scrollArrow_arrowDwn", 24, 19, 1}};
  const struct {
    const char* look;
    uint8_t body, point;
  } looks[] = {{"INIT", StandardGrey(6), StandardGrey(24)},
               {"ROLL", StandardGrey(9), green},
               {"DOWN", StandardGrey(3), yellow}};
  for (const auto& a : arrows)
    for (const auto& l : looks)
      ok = Put(root, std::string(a.base) + l.look + ".bmp", Arrow(a.w, a.h, a.dir, l.body, l.point)) && ok;

  // The island's mission panel picture (the island and the outpost), named
  // after its loading picture: a chart of the island (a fifth of a tile a
  // pixel, its shore drawn as the map's), the road and the two radar towers
  // (red). Drawn centred, it keeps clear of the panel on the right.
  Picture info(320, 240, StandardCube(0, 1, 3));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const double col = x / 5.0, row = y / 5.0;
      const double dx = (col - 32 + 0.5) / 26.0, dy = (row - 24 + 0.5) / 18.0;
      const double r = std::sqrt(dx * dx + dy * dy) * (1.0 + 0.08 * std::sin(col * 0.7) + 0.06 * std::cos(row * 0.9));
      if (r < 0.95 && y / 5 == 24) info.Put(x, y, StandardGrey(9));
      else if (r < 1.0) info.Put(x, y, StandardCube(1, 3, 0));
      else if (r < 1.12) info.Put(x, y, StandardCube(5, 4, 2));
    }
  auto mark = [&](int wx, int wy, uint8_t c) {
    const int x = wx * 5 / 16, y = wy * 5 / 16;
    info.Line(x - 5, y - 5, x + 5, y + 5, 3, c);
    info.Line(x + 5, y - 5, x - 5, y + 5, 3, c);
  };
  mark(260, 200, red);
  mark(820, 300, red);
  info.Frame(0, 0, 320, 240, StandardCube(1, 4, 2));
  ok = testkit::WriteFileBytes(root + "/bitmaps/info_island.bmp", info.Bytes()) && ok;
  return ok;
}
