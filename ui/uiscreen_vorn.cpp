#include "ui/uiscreen_vorn.h"

#include "shell/directdraw.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"

UIScreen* CurrentScreen = nullptr;

void DestroyCurrentScreen() {
  if (CurrentScreen) CurrentScreen->Destroy(1);
  CurrentScreen = nullptr;
}

void RefreshScreen() {
  if (CurrentScreen) return;
  ShowPointer(0);
  DrawGameFrame();
  UnlockSurface();
  if (BackBuffer && PrimarySurface)
    plat::BltFast(PrimarySurface, ScreenRect.left, ScreenRect.top, BackBuffer,
                  plat::SurfRect{0, 0, ScreenWidth, ScreenHeight}, false);
  ShowPointer(1);
}
