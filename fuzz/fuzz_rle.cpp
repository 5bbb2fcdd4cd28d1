// Run-length images from data: whatever passes validation must draw and
// hit-test inside its surface, at any position and clip.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/window.h"
#include "shell/directdraw.h"
#include "shell/display.h"

namespace {

// Opens a small test window once, then reads a layout, a position and a clip from the front of
// each input and treats the rest as the image. An image that validates is drawn by the routines
// for its layout, first directly and then through a plan built from it, all under one surface
// lock.
bool Setup() {
  plat::Init(plat::Backend::Test);
  plat::CreateGameWindow("fuzz", 64, 48);
  ScreenWidth = 64;
  ScreenHeight = 48;
  ScreenRect = Rect{0, 0, 64, 48};
  return InitDirectDraw() == 0;
}

// With fewer than two bytes left it yields 0 and leaves an odd byte for the image; 0xFE 0xFF reads
// as -2.
int16_t Take16(const uint8_t*& data, size_t& size) {
  if (size < 2) return 0;
  int16_t v = static_cast<int16_t>(data[0] | data[1] << 8);
  data += 2;
  size -= 2;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready || size < 1) return 0;
  RleLayout layout = static_cast<RleLayout>(data[0] % 3);
  ++data;
  --size;
  // Declarators are evaluated left to right, which fixes the byte order; as arguments of one call,
  // these reads could run in any order.
  int16_t x = Take16(data, size), y = Take16(data, size);
  int16_t cl = Take16(data, size), fr = Take16(data, size), cr = Take16(data, size), er = Take16(data, size);
  // An exact-size copy, so any read past the image is caught.
  std::vector<uint8_t> image(data, data + size);
  if (!RleValidate(image.data(), image.size(), layout)) return 0;
  if (!LockSurface(BackBuffer)) return 0;
  const uint8_t* img = image.data();
  int w = RleWidth(img), h = RleHeight(img);
  switch (layout) {
    case RleLayout::PixelRuns16:
      RleBlit(x, y, img, cl, fr, cr, er);
      RleBlitRemap(x, y, img, 0, 0, w, h, IdentityRemap);
      // The + 1 avoids dividing by zero on an empty width. A negative x stays negative: -25 with
      // width 10 probes columns -3 to 4.
      for (int i = 0; i < 8; ++i) RleHitTest(x % (w + 1) + i, y % (h + 1), img);
      break;
    case RleLayout::PixelRuns32:
      RleBlitLarge(x, y, img, cl, fr, cr, er);
      for (int i = 0; i < 8; ++i) RleHitTestLarge(x % (w + 1) + i, y % (h + 1), img);
      break;
    case RleLayout::MaskRuns:
      RleBlitShade(x, y, img, cl, fr, cr, er);
      RleBlitSolid(x, y, img, 0, 0, w, h, 5);
      break;
  }
  // The plans made from the image draw inside the surface too.
  if (layout == RleLayout::MaskRuns) {
    RleShadePlan* plan = BuildRleShadePlan(img);
    RleShadePlanBlit(x, y, plan, cl, fr, cr, er);
    FreeRleShadePlan(plan);
  } else {
    RlePlan* plan = BuildRlePlan(img, layout == RleLayout::PixelRuns32);
    RlePlanBlit(x, y, plan, cl, fr, cr, er);
    RlePlanBlitRemap(x, y, plan, cl, fr, cr, er, IdentityRemap);
    FreeRlePlan(plan);
  }
  UnlockSurface();
  return 0;
}
