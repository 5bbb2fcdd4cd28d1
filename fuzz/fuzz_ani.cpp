// Animation files on arbitrary bytes: a file is refused or loads into
// sequences whose every frame can be shown, stepped and drawn without a
// read outside what was loaded.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/window.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "world/map.h"

namespace {

// Prepares the test backend, a 64 by 48 screen, the palette and the display grid that drawing
// depends on; false means no input can be run.
bool Setup() {
  plat::Init(plat::Backend::Test);
  plat::CreateGameWindow("fuzz", 64, 48);
  ScreenWidth = 64;
  ScreenHeight = 48;
  ScreenRect = Rect{0, 0, 64, 48};
  if (InitDirectDraw() != 0) return false;
  GamePalette palette{};
  BuildRgb332Palette(&palette);
  *CurrentPalette = palette;
  SetGamePalette(CurrentPalette);
  DisplayGridInit(&MapDisplayGrid, 512, 512);
  MapState.MapRect = MapState.ViewRect = MapState.PrevViewRect = MapState.ScreenRect = Rect{0, 0, 64, 48};
  return true;
}

// Every frame of the table drawn whole, image and shadow, at a place that
// cuts it.
void DrawAllFrames() {
  if (!LockSurface(BackBuffer)) return;
  for (int i = 0; i < AnimFrameCount(); ++i) {
    Sprite* s = AnimFrameSprite(i);
    uint8_t remap[256];
    for (int c = 0; c < 256; ++c) remap[c] = static_cast<uint8_t>(255 - c);
    s->remap = remap;
    // The offsets run from -3 to 3 across and -2 to 2 down, so some frames start left of or above
    // the surface and need clipping.
    BlitSprite(s, -3 + i % 7, -2 + i % 5, s->size, 1);
    SpriteHitTest(s, PackPoint(i % 9, i % 4));
    // remap is local to this pass of the loop, so the sprite must not keep pointing at it.
    s->remap = nullptr;
  }
  UnlockSurface();
}

void PlayAll(Anim* anim) {
  DisplayElement e;
  DisplayElementInit(&e, nullptr, 20, 20);
  e.anim = anim;
  DisplayElementShow(&e);
  for (int c = 0; c < anim->commandCount && c < 8; ++c) {
    // Takes the facings 0, 71, 142 and 213.
    for (int facing = 0; facing < 256; facing += 71) {
      e.facing = static_cast<uint8_t>(facing);
      DisplayElementShow(&e);
      AnimSetCommand(&e, anim->commands[c].id, 1, 100 + facing);
      for (int step = 0; step < 12; ++step) {
        GameInfo.GameClockMs += 37;
        AnimStep(&e, 50 + step * 20);
        AnimIsFinished(&e);
        AnimFrameSpriteFor(&e, facing * 3);
      }
      AnimShowLastFrame(&e);
      if (LockSurface(BackBuffer)) {
        DisplayElementDraw(&e, Rect{0, 0, 64, 48});
        UnlockSurface();
      }
      DispClearDirty();
    }
  }
  // The element lives on this function's stack, so it has to leave the grid before returning.
  DispUnlinkElement(&e, &MapDisplayGrid);
  DispClearDirty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Setup runs once per process, and later inputs reuse its result.
  static bool ready = Setup();
  if (!ready) return 0;
  Anim a{};
  if (AnimLoadBytes(data, size, "fuzz.ani", &a, nullptr, 10, (size & 1) ? 0x10 : 0x08)) {
    Anim b{};
    AnimLoadBytes(data, size, "borrow.ani", &b, &a, 0, 0x08);
    DrawAllFrames();
    PlayAll(&a);
    PlayAll(&b);
    // b was loaded with a passed in, so it is freed first.
    AnimFree(&b);
    AnimFree(&a);
  }
  // Also reached when the load was refused, so no frames carry over to the next input.
  FreeAnimFrames();
  return 0;
}
