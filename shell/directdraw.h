#pragma once
// The display: full-screen 8-bit picture with one back buffer, the map
// buffer, offscreen surfaces, the single lock through which all software
// drawing goes, the flip, and the game palette with every colour table that
// drawing derives from it. Main thread only.
#include <cstdint>

#include "platform/surface.h"
#include "shell/maths.h"

struct PaletteEntry {
  uint8_t red, green, blue, flags;
};
static_assert(sizeof(PaletteEntry) == 4);

struct GamePalette {
  PaletteEntry entries[256];
  uint32_t colorRefs[256];  // 0x00BBGGRR, the same colours as entries
  plat::HwPalette* ddPalette;
};

// Points at the one game palette record from start-up until
// ShutdownDirectDraw.
extern GamePalette* CurrentPalette;
// A copy of the record taken by every SetGamePalette.
extern GamePalette InstalledPalette;
// InstalledPalette once a palette was installed, else null (also after
// ShutdownDirectDraw): what the archives remap their colours to.
const GamePalette* InstalledGamePalette();

extern int ScreenWidth;
extern int ScreenHeight;
extern Rect ScreenRect;
extern Rect FullScreenRect;
extern Rect ScreenRectNoScrollbar;
// The drawing clip rectangle {0, 0, ScreenWidth, ScreenHeight}, right and
// bottom exclusive; set by InitDirectDraw.
extern Rect ClipRect;

extern plat::Surface* PrimarySurface;
extern plat::Surface* BackBuffer;
extern plat::Surface* MapBufferSurface;
// The target of every drawing primitive.
extern plat::Surface* DrawSurface;

// The lock: at most one surface, always DrawSurface.
extern int SurfaceLocked;
extern uint8_t* LockedBits;
extern int32_t LockedPitch;
// Size of the locked surface, so drawing never leaves it.
extern int32_t LockedWidth;
extern int32_t LockedHeight;

// While 0, FlipScreen does nothing.
extern int FlipEnabled;

// Colour tables rebuilt by every SetGamePalette.
extern uint8_t IdentityRemap[256];
extern uint8_t ShadeTable[256];
extern uint8_t DoubleShadeTable[256];
extern uint8_t ContrastTable[256];
extern uint8_t YellowRemap[256];
extern uint8_t DarkenTables[4][256];  // x0.4, x0.5, x0.6, x0.85
// The table the shade and remap primitives draw through.
extern const uint8_t* CurrentShadeTable;

// Standard colour indices (never 0..8), found anew by every SetGamePalette.
extern uint8_t ColorBlack, ColorWhite, ColorSilver, ColorGreen, ColorOrange, ColorBlue, ColorLime, ColorGrey,
    ColorDarkGreen, ColorDarkRed, ColorYellow, ColorPink, ColorLeafGreen, ColorForestGreen, ColorSand, ColorSkyBlue,
    ColorMidGrey, ColorRadarWhite;
// The game's own notices and the chat received, on the HUD console: bright
// on its dark ground, whatever a mission's palette holds at the low indices.
inline uint8_t HudNoticeColour() { return ColorGreen; }

// CreateOffscreenSurface flag: system memory.
constexpr uint32_t kSurfaceSystemMemory = 0x40;

// 0 on success, else the display error code (for DDErrorBox).
int32_t InitDirectDraw();
void ShutdownDirectDraw();
bool DirectDrawExists();
void RestoreLostSurfaces();
// Hands the screen back to the desktop for a system dialog; nothing to do
// here, where the picture always lives in a window.
void FlipToGDISurface();

plat::Surface* SetDrawSurface(plat::Surface* surface);
void FlipScreen();
int FillSurface(plat::Surface* surface, uint8_t index);
void ClearScreen();

int LoadPaletteFile(const char* path, GamePalette* palette);
void BuildRgb332Palette(GamePalette* palette);
int SetGamePalette(GamePalette* palette);
// Sets hardware entries first..last from colours[first..last]; the game's
// palette records are not touched (palette cycling).
void SetPaletteRange(const PaletteEntry* colours, int first, int last);

int32_t ColourDistance(const PaletteEntry& a, const PaletteEntry& b);
uint8_t NearestPaletteIndexRGB(const GamePalette* palette, uint32_t colour, int first);
uint8_t NearestPaletteIndex(const GamePalette* palette, int red, int green, int blue, int first);
uint32_t SwapRedBlue(uint32_t value);

plat::Surface* CreateOffscreenSurface(int width, int height, uint32_t flags, int32_t colourKey);
void SetSurfaceColourKey(plat::Surface* surface, int index);
// Releases an offscreen surface, ending a lock held on it and leaving no
// dangling drawing target.
void ReleaseOffscreenSurface(plat::Surface* surface);

int LockSurface(plat::Surface* surface);
int UnlockSurface();

// Copies the rows of an 8-bit device-independent bitmap (rows padded to 4
// bytes; bottom-up for a positive height) into locked surface memory,
// through remap when given. Returns destPitch x |height|.
int32_t CopyBitmapBits(uint8_t* dest, int32_t destPitch, const uint8_t* bits, int32_t width, int32_t height,
                       const uint8_t* remap, int32_t* firstPixelOut);

// Shuts the display down and puts its palettes, rectangles and colour tables
// back to their start (program end).
void DirectDrawReset();
