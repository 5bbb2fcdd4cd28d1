#pragma once
#include <cstdint>

#include "shell/maths.h"

// Display set-up and the palette. (Seam: the display work replaces these.)
extern int ScreenWidth;
extern int ScreenHeight;
extern Rect ScreenRect;
extern Rect FullScreenRect;
extern Rect ScreenRectNoScrollbar;
// The drawing clip rectangle, right and bottom exclusive.
extern Rect ClipRect;

// 0 on success, else a display error code for DDErrorBox.
int32_t InitDirectDraw();
void ShutdownDirectDraw();
bool DirectDrawExists();
void RestoreLostSurfaces();
void FlipToGDISurface();
void FlipScreen();
void ClearScreen();
// Builds the default 3-3-2 palette and installs it.
void InstallDefaultPalette();
// Loads the palette of a bitmap file of the current folder and installs it.
bool LoadAndInstallPalette(const char* bitmapName);
void SelectPrimarySurface();
void SelectBackBuffer();
