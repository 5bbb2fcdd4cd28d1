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
  // Only over a running mission: while it loads or waits for its start key
  // there is no game frame to draw yet, and the next frame redraws anyway.
  if (CurrentScreen || GameInfo.ModeFirstFrame || GameInfo.MenuState != 44 || GameInfo.PauseFlags) return;
  ShowPointer(0);
  DrawGameFrame();
  UnlockSurface();
  // A flip has already put the frame in front; without one it is copied.
  if (!FlipEnabled && BackBuffer && PrimarySurface)
    plat::BltFast(PrimarySurface, ScreenRect.left, ScreenRect.top, BackBuffer,
                  plat::SurfRect{0, 0, ScreenWidth, ScreenHeight}, false);
  ShowPointer(1);
}
void DashCreate() {}
void DashMessage(const char* text, int colour) {
  if (!text) return;
  auto& shown = DashMessagesShown();
  if (shown.size() >= 256) shown.erase(shown.begin());  // bounded in long runs
  shown.push_back({text, colour});
}
std::vector<DashMessageRecord>& DashMessagesShown() {
  static std::vector<DashMessageRecord> shown;
  return shown;
}
