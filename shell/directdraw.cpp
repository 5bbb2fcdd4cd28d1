#include "shell/directdraw.h"

int ScreenWidth = 800;
int ScreenHeight = 600;
Rect ScreenRect = {0, 0, 800, 600};
Rect FullScreenRect = {0, 0, 800, 600};
Rect ScreenRectNoScrollbar = {0, 0, 784, 600};
Rect ClipRect = {0, 0, 800, 600};

namespace {
bool gExists = false;
}

int32_t InitDirectDraw() {
  gExists = true;
  return 0;
}
void ShutdownDirectDraw() { gExists = false; }
bool DirectDrawExists() { return gExists; }
void RestoreLostSurfaces() {}
void FlipToGDISurface() {}
void FlipScreen() {}
void ClearScreen() {}
void InstallDefaultPalette() {}
bool LoadAndInstallPalette(const char*) { return true; }
void SelectPrimarySurface() {}
void SelectBackBuffer() {}
