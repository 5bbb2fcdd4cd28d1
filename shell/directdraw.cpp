/*
 * Owns the screen's surfaces, its 256-colour palette and the lookup tables derived from that
 * palette. InitDirectDraw builds the primary chain and the map buffer; SetGamePalette then
 * installs a palette and recomputes shade tables and named colours, which hold nothing useful
 * before. Drawing goes to DrawSurface, with direct pixel access between LockSurface and
 * UnlockSurface, and FlipScreen shows the result. One lock exists at a time, and its state is
 * shared through globals, so functions that switch or release surfaces end a lock that would be
 * left behind. ShutdownDirectDraw undoes the setup, and DirectDrawReset also restores the start
 * values.
 */
#include "shell/directdraw.h"

#include <cstdio>
#include <cstring>

#include "platform/messages.h"
#include "platform/window.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/winmain.h"
#include "world/map.h"
#include "world/mapview.h"

int ScreenWidth = 800;
int ScreenHeight = 600;
Rect ScreenRect = {0, 0, 800, 600};
Rect FullScreenRect = {0, 0, 800, 600};
// Leaves out a strip 16 pixels wide at the right edge: 800 - 784.
Rect ScreenRectNoScrollbar = {0, 0, 784, 600};
Rect ClipRect = {0, 0, 800, 600};

namespace {
GamePalette gGamePalette;
// Set before the surfaces are created, so ShutdownDirectDraw also does its releases after a start
// that failed halfway.
bool gDirectDraw = false;
// Set by the first SetGamePalette; until then pictures and archives keep
// their own colours.
bool gPaletteInstalled = false;
}  // namespace

GamePalette* CurrentPalette = &gGamePalette;
// A copy of the palette last given to SetGamePalette, including its ddPalette handle. The copy
// doesn't own that handle.
GamePalette InstalledPalette;

plat::Surface* PrimarySurface = nullptr;
plat::Surface* BackBuffer = nullptr;
plat::Surface* MapBufferSurface = nullptr;
// An alias of the surface being drawn to; it owns nothing.
plat::Surface* DrawSurface = nullptr;

int SurfaceLocked = 0;
// The locked fields are meaningful while SurfaceLocked is 1. Rows lie LockedPitch bytes apart,
// which need not equal LockedWidth.
uint8_t* LockedBits = nullptr;
int32_t LockedPitch = 0;
int32_t LockedWidth = 0;
int32_t LockedHeight = 0;
int FlipEnabled = 0;

// These tables map a palette index to a palette index, so they fit one palette and are rebuilt by
// each successful SetGamePalette.
uint8_t IdentityRemap[256];
uint8_t ShadeTable[256];
uint8_t DoubleShadeTable[256];
uint8_t ContrastTable[256];
uint8_t YellowRemap[256];
uint8_t DarkenTables[4][256];
const uint8_t* CurrentShadeTable = ShadeTable;

uint8_t ColorBlack, ColorWhite, ColorSilver, ColorGreen, ColorOrange, ColorBlue, ColorLime, ColorGrey, ColorDarkGreen,
    ColorDarkRed, ColorYellow, ColorPink, ColorLeafGreen, ColorForestGreen, ColorSand, ColorSkyBlue, ColorMidGrey,
    ColorRadarWhite;

namespace {

// The surface the platform lock is held on (DrawSurface in every correct
// use).
plat::Surface* gLockedSurface = nullptr;

// The colour searches for the tables and the named colours begin here, so their results are
// indices from 9 up. ColorBlack too is picked from that range, although entry 0 is forced to
// black.
constexpr int kSearchFirst = 9;

struct StandardColour {
  uint8_t* index;
  uint8_t red, green, blue;
};

const StandardColour kStandardColours[] = {
    {&ColorBlack, 0, 0, 0},          {&ColorWhite, 255, 255, 255},     {&ColorSilver, 192, 192, 192},
    {&ColorGreen, 0, 255, 0},        {&ColorOrange, 218, 78, 0},       {&ColorBlue, 0, 0, 255},
    {&ColorLime, 172, 232, 0},       {&ColorGrey, 136, 136, 136},      {&ColorDarkGreen, 0, 132, 0},
    {&ColorDarkRed, 172, 0, 0},      {&ColorYellow, 255, 255, 0},      {&ColorPink, 255, 190, 190},
    {&ColorLeafGreen, 105, 169, 82}, {&ColorForestGreen, 50, 113, 38}, {&ColorSand, 239, 217, 160},
    {&ColorSkyBlue, 146, 184, 223},  {&ColorMidGrey, 171, 171, 171},  {&ColorRadarWhite, 255, 255, 255},
};

// Truncates: 0.7 of 255 gives 178.
int Scaled(double factor, uint8_t component) { return static_cast<int>(factor * component); }

uint8_t NearestScaled(const GamePalette* p, const PaletteEntry& e, double factor) {
  return NearestPaletteIndex(p, Scaled(factor, e.red), Scaled(factor, e.green), Scaled(factor, e.blue), kSearchFirst);
}

// Forgets the lock without ending it on the platform; UnlockSurface calls plat::Unlock first.
void ClearLockState() {
  SurfaceLocked = 0;
  LockedBits = nullptr;
  LockedPitch = 0;
  LockedWidth = 0;
  LockedHeight = 0;
  gLockedSurface = nullptr;
}

// Fills the remap tables from the palette's entries. Each result is the nearest colour the palette
// has, so a shade is approximate and several indices may share one.
void BuildColourTables(const GamePalette* p) {
  const uint8_t yellowOdd = NearestPaletteIndex(p, 214, 239, 41, kSearchFirst);
  const uint8_t yellowEven = NearestPaletteIndex(p, 255, 255, 0, kSearchFirst);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = p->entries[i];
    IdentityRemap[i] = static_cast<uint8_t>(i);
    // Both tables may want the same 70% colour; search for it once.
    int dim = -1;
    // A dim of -1 means not searched yet; found indices are 0 to 255.
    auto dimmed = [&] { return dim >= 0 ? dim : (dim = NearestScaled(p, e, 0.7)); };
    // Colours with no component above 48 stay as they are, so repeated shading settles on dark
    // colours.
    if (e.red <= 48 && e.green <= 48 && e.blue <= 48) ShadeTable[i] = static_cast<uint8_t>(i);
    else ShadeTable[i] = static_cast<uint8_t>(dimmed());
    // Contrast moves away from the source: one component above 160 darkens the colour, otherwise
    // each component is raised by 128 and capped. 100 becomes 228, and 160 becomes 255.
    if (e.red > 160 || e.green > 160 || e.blue > 160) {
      ContrastTable[i] = static_cast<uint8_t>(dimmed());
    } else {
      auto lift = [](int c) { return c + 128 > 255 ? 255 : c + 128; };
      ContrastTable[i] = NearestPaletteIndex(p, lift(e.red), lift(e.green), lift(e.blue), kSearchFirst);
    }
    // Alternates two yellows by the parity of the index, not by the colour's brightness.
    YellowRemap[i] = (i & 1) ? yellowOdd : yellowEven;
    static const double kDarken[4] = {0.4, 0.5, 0.6, 0.85};
    for (int t = 0; t < 4; ++t) DarkenTables[t][i] = NearestScaled(p, e, kDarken[t]);
  }
  // Needs its own loop, because ShadeTable[i] may name a later index whose shade isn't computed
  // during the first one. A component of 200 goes to about 140 and then 98.
  for (int i = 0; i < 256; ++i) DoubleShadeTable[i] = ShadeTable[ShadeTable[i]];
}

}  // namespace

// Returns 0 or a platform error code. The primary chain must come first, since
// CreateOffscreenSurface refuses to work without PrimarySurface. On failure the surfaces made so
// far stay until ShutdownDirectDraw.
int32_t InitDirectDraw() {
  if (!plat::WindowExists()) return plat::kErrOutOfMemory;
  gDirectDraw = true;
  if (int32_t hr = plat::CreatePrimaryChain(ScreenWidth, ScreenHeight, &PrimarySurface, &BackBuffer);
      hr != plat::kDisplayOk)
    return hr;
  MapBufferSurface = CreateOffscreenSurface(ScreenWidth, ScreenHeight, kSurfaceSystemMemory, -1);
  if (!MapBufferSurface) return plat::kErrOutOfMemory;
  plat::SurfRect screen{ScreenRect.left, ScreenRect.top, ScreenRect.right, ScreenRect.bottom};
  plat::FillRect(PrimarySurface, &screen, 0);
  plat::FillRect(BackBuffer, nullptr, 0);
  ClipRect = Rect{0, 0, ScreenWidth, ScreenHeight};
  ClearLockState();
  DrawSurface = BackBuffer;
  // The picture must reach the screen from the first frame on; still
  // pictures clear this for a while.
  FlipEnabled = 1;
  return 0;
}

// Can be called repeatedly: without a running display it just clears the lock state. Afterwards
// CurrentPalette is null, and DirectDrawReset is what points it at the built-in palette again.
void ShutdownDirectDraw() {
  if (gDirectDraw) {
    // The lock must end while its surface still exists.
    UnlockSurface();
    plat::ReleaseSurface(MapBufferSurface);
    MapBufferSurface = nullptr;
    if (CurrentPalette) {
      plat::ReleaseHwPalette(CurrentPalette->ddPalette);
      CurrentPalette->ddPalette = nullptr;
      // The copy holds the same handle when CurrentPalette was the one installed, so it is cleared
      // and not released a second time.
      if (InstalledPalette.ddPalette) InstalledPalette.ddPalette = nullptr;
    }
    CurrentPalette = nullptr;
    // Must precede the remap call, so that InstalledGamePalette() already returns null while the
    // archives are handled.
    gPaletteInstalled = false;
    RemapDataFilePalettes();
    plat::ReleaseSurface(PrimarySurface);
    PrimarySurface = nullptr;
    // Created together with the primary surface as one chain, so it gets no release of its own.
    BackBuffer = nullptr;
    DrawSurface = nullptr;
    gDirectDraw = false;
  }
  ClearLockState();
}

bool DirectDrawExists() { return gDirectDraw; }

const GamePalette* InstalledGamePalette() { return gPaletteInstalled ? &InstalledPalette : nullptr; }

void RestoreLostSurfaces() {
  for (plat::Surface* s : {PrimarySurface, MapBufferSurface, TileSetCacheSurface()})
    if (s && plat::IsSurfaceLost(s)) plat::RestoreSurface(s);
  plat::Surface* tiles = TileSetImageSurface();
  // In DirectDraw, restoring a lost surface brings back its memory but not its pixels, so the tile
  // image is also refilled, and only if the restore worked.
  if (tiles && plat::IsSurfaceLost(tiles) && plat::RestoreSurface(tiles) == plat::kDisplayOk) RestoreTileSet();
}

void FlipToGDISurface() {}

plat::Surface* SetDrawSurface(plat::Surface* surface) {
  // A lock on the old target would be left dangling: end it.
  if (SurfaceLocked && gLockedSurface != surface) UnlockSurface();
  DrawSurface = surface;
  return surface;
}

// Retries while the previous flip is still in progress. A lost surface is restored and this frame
// is given up.
void FlipScreen() {
  if (!FlipEnabled || !PrimarySurface) return;
  for (;;) {
    int32_t hr = plat::Flip(PrimarySurface);
    if (hr == plat::kDisplayOk) return;
    if (hr == plat::kErrSurfaceLost) {
      plat::RestoreSurface(PrimarySurface);
      return;
    }
    plat::AppMsg msg;
    // Handles one message per attempt so the window keeps responding during the wait. When
    // DispatchMsg reports false, a quit message is posted, so the end of the program isn't lost
    // inside this loop.
    if (plat::PeekAppMessage(&msg) && !DispatchMsg(msg)) {
      plat::PostQuitMessage(0);
      return;
    }
    if (hr != plat::kErrWasStillDrawing) return;
  }
}

int FillSurface(plat::Surface* surface, uint8_t index) {
  if (!surface) return 0;
  plat::SurfRect screen{ScreenRect.left, ScreenRect.top, ScreenRect.right, ScreenRect.bottom};
  // Filling the primary surface is limited to ScreenRect; other surfaces are filled whole.
  int32_t hr = plat::FillRect(surface, surface == PrimarySurface ? &screen : nullptr, index);
  return hr == plat::kDisplayOk ? 1 : 0;
}

void ClearScreen() {
  FillSurface(PrimarySurface, 0);
  FillSurface(BackBuffer, 0);
}

// Fills the palette without installing it; SetGamePalette does that. If the file can't be read,
// the palette is left untouched.
int LoadPaletteFile(const char* path, GamePalette* palette) {
  if (!path || !palette) return 0;
  BitmapInfo info;
  if (!ReadBitmapPalette(path, &info)) return 0;
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& q = info.colours[i];
    palette->entries[i] = PaletteEntry{q.red, q.green, q.blue, 0};
    uint32_t rgb = uint32_t{q.red} << 16 | uint32_t{q.green} << 8 | q.blue;
    // colorRefs keep red in the lowest byte: red 0x12, green 0x34, blue 0x56 is 0x123456 before
    // the swap and 0x563412 after it.
    palette->colorRefs[i] = SwapRedBlue(rgb);
  }
  return 1;
}

// The index itself is the colour: three bits red, three green, two blue, each stretched to 0..255.
// Index 83 has the parts 2, 4 and 3, giving red 72, green 145 and blue 255.
void BuildRgb332Palette(GamePalette* palette) {
  if (!palette) return;
  for (int i = 0; i < 256; ++i) {
    uint8_t r = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
    uint8_t g = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    uint8_t b = static_cast<uint8_t>((i & 3) * 85);
    palette->entries[i] = PaletteEntry{r, g, b, 0};
    palette->colorRefs[i] = uint32_t{b} << 16 | uint32_t{g} << 8 | r;
  }
}

// Installs the palette and brings everything derived from it up to date. It changes the caller's
// palette (entry 0 and ddPalette) but doesn't redirect CurrentPalette.
int SetGamePalette(GamePalette* palette) {
  if (!palette) return 0;
  if (palette->ddPalette) {
    plat::ReleaseHwPalette(palette->ddPalette);
    palette->ddPalette = nullptr;
  }
  // Done before the hardware palette is created and the copy is taken, so all of them agree that
  // index 0 is black.
  palette->entries[0] = PaletteEntry{0, 0, 0, palette->entries[0].flags};
  palette->colorRefs[0] = 0;
  if (gDirectDraw) {
    // Passes the entries as raw bytes, so PaletteEntry must keep its layout of red, green, blue
    // and flags.
    palette->ddPalette = plat::CreateHwPalette(reinterpret_cast<const uint8_t*>(palette->entries));
    plat::AttachPalette(PrimarySurface, palette->ddPalette);
  }
  // Copied after the hardware palette exists, so the copy carries the new handle.
  InstalledPalette = *palette;
  BuildColourTables(palette);
  for (const StandardColour& c : kStandardColours)
    *c.index = NearestPaletteIndex(palette, c.red, c.green, c.blue, kSearchFirst);
  gPaletteInstalled = true;
  // The archives remap their colours to the new palette.
  RemapDataFilePalettes();
  return 1;
}

// Changes the hardware colours alone; the stored entries and the shade tables keep their values,
// so the installed colours can be put back later. The range is inclusive and clamped to 0..255.
void SetPaletteRange(const PaletteEntry* colours, int first, int last) {
  if (!CurrentPalette || !CurrentPalette->ddPalette || !colours) return;
  if (first < 0) first = 0;
  if (last > 255) last = 255;
  if (first > last) return;
  // colours is indexed by palette position, not from the start of the range: 10 to 19 sends ten
  // entries beginning at colours[10].
  plat::SetHwPaletteEntries(CurrentPalette->ddPalette, first, last - first + 1,
                            reinterpret_cast<const uint8_t*>(colours + first));
}

int32_t ColourDistance(const PaletteEntry& a, const PaletteEntry& b) {
  int dr = a.red - b.red;
  int dg = a.green - b.green;
  int db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

// Smallest squared distance wins, and on a tie the lower index, since the comparison is strict. A
// start beyond 255 gives 0.
uint8_t NearestPaletteIndex(const GamePalette* palette, int red, int green, int blue, int first) {
  if (!palette) return 0;
  // Above the largest distance between two byte colours, 3 * 255 * 255 = 195075 against 196605, so
  // for components in 0..255 the first entry examined already replaces it.
  int32_t best = 0x2FFFD;
  int bestIndex = 0;
  for (int i = first < 0 ? 0 : first; i < 256; ++i) {
    const PaletteEntry& e = palette->entries[i];
    int dr = e.red - red;
    int dg = e.green - green;
    int db = e.blue - blue;
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return static_cast<uint8_t>(bestIndex);
}

// Takes red from the lowest byte, the same order as colorRefs.
uint8_t NearestPaletteIndexRGB(const GamePalette* palette, uint32_t colour, int first) {
  return NearestPaletteIndex(palette, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, first);
}

uint32_t SwapRedBlue(uint32_t value) { return (value & 0xFF) << 16 | (value & 0xFF00) | ((value >> 16) & 0xFF); }

// Returns a surface the caller gives back through ReleaseOffscreenSurface, or null after an error
// box. A request for video memory falls back to system memory.
plat::Surface* CreateOffscreenSurface(int width, int height, uint32_t flags, int32_t colourKey) {
  if (!PrimarySurface) {
    DDErrorBox(plat::kErrInvalidParams, "GetSurfaceDesc()");
    return nullptr;
  }
  bool system = (flags & kSurfaceSystemMemory) != 0;
  plat::Surface* surface = nullptr;
  int32_t hr = plat::CreateSurface(width, height, system, &surface);
  if (hr != plat::kDisplayOk && !system) {
    DebugPrint("Failed to put surface into video memory!\n");
    hr = plat::CreateSurface(width, height, true, &surface);
  }
  if (hr != plat::kDisplayOk) {
    DDErrorBox(hr, "CreateSurface()");
    return nullptr;
  }
  // A negative key means none; index 0 is a valid key.
  if (colourKey >= 0) plat::SetSurfaceKey(surface, colourKey);
  return surface;
}

void SetSurfaceColourKey(plat::Surface* surface, int index) { plat::SetSurfaceKey(surface, index); }

// Ignores null and the two surfaces of the screen chain. Lock and aliases are dropped before the
// release, so no global keeps pointing at the freed surface.
void ReleaseOffscreenSurface(plat::Surface* surface) {
  if (!surface || surface == PrimarySurface || surface == BackBuffer) return;
  if (surface == gLockedSurface) UnlockSurface();
  if (surface == DrawSurface) DrawSurface = BackBuffer;
  if (surface == MapBufferSurface) MapBufferSurface = nullptr;
  plat::ReleaseSurface(surface);
}

int LockSurface(plat::Surface* surface) {
  if (SurfaceLocked) {
    // Locks aren't counted: locking the same surface again succeeds, but the first UnlockSurface
    // ends it for both callers.
    if (surface == gLockedSurface) return 1;
    DebugPrint("another surface already locked!\n");
    return 0;
  }
  if (!surface) return 0;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t hr = plat::Lock(surface, &bits, &pitch);
  if (hr != plat::kDisplayOk) {
    if (hr == plat::kErrSurfaceLost && PrimarySurface) plat::RestoreSurface(PrimarySurface);
    return 0;
  }
  // A successful lock also makes the surface the drawing target, and it stays so after the unlock.
  DrawSurface = surface;
  gLockedSurface = surface;
  SurfaceLocked = 1;
  LockedBits = bits;
  LockedPitch = pitch;
  LockedWidth = plat::SurfaceWidth(surface);
  LockedHeight = plat::SurfaceHeight(surface);
  return 1;
}

int UnlockSurface() {
  if (SurfaceLocked && gLockedSurface) plat::Unlock(gLockedSurface);
  ClearLockState();
  return 1;
}

// Copies 8-bit bitmap rows to dest, top row first, through remap if given. Returns the bytes
// spanned in dest, destPitch times the rows, or 0 for unusable arguments; INT32_MIN is refused
// because it can't be negated.
int32_t CopyBitmapBits(uint8_t* dest, int32_t destPitch, const uint8_t* bits, int32_t width, int32_t height,
                       const uint8_t* remap, int32_t* firstPixelOut) {
  if (!dest || !bits || width <= 0 || height == 0 || height == INT32_MIN) return 0;
  int32_t rows = height < 0 ? -height : height;
  // Bitmap rows are padded to multiples of four bytes: a width of 10 takes 12.
  size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  for (int32_t y = 0; y < rows; ++y) {
    // A positive height means the rows are stored bottom first: with height 3, y = 0 reads row 2,
    // while with -3 it reads row 0.
    const uint8_t* from = bits + stride * static_cast<size_t>(height > 0 ? rows - 1 - y : y);
    uint8_t* to = dest + static_cast<size_t>(y) * destPitch;
    if (remap) {
      for (int32_t x = 0; x < width; ++x) to[x] = remap[from[x]];
    } else {
      std::memcpy(to, from, static_cast<size_t>(width));
    }
  }
  // Reports the top left pixel as written, after any remapping. Without a current palette the
  // caller's value stays unchanged.
  if (CurrentPalette && firstPixelOut) *firstPixelOut = dest[0];
  return destPitch * rows;
}

void DirectDrawReset() {
  // Must come first: it releases the hardware palette through the handle that the next lines
  // overwrite.
  ShutdownDirectDraw();
  gGamePalette = GamePalette{};
  CurrentPalette = &gGamePalette;
  InstalledPalette = GamePalette{};
  gPaletteInstalled = false;
  ScreenWidth = 800;
  ScreenHeight = 600;
  ScreenRect = Rect{0, 0, 800, 600};
  FullScreenRect = Rect{0, 0, 800, 600};
  ScreenRectNoScrollbar = Rect{0, 0, 784, 600};
  ClipRect = Rect{0, 0, 800, 600};
  FlipEnabled = 0;
  CurrentShadeTable = ShadeTable;
  std::memset(IdentityRemap, 0, sizeof IdentityRemap);
  std::memset(ShadeTable, 0, sizeof ShadeTable);
  std::memset(DoubleShadeTable, 0, sizeof DoubleShadeTable);
  std::memset(ContrastTable, 0, sizeof ContrastTable);
  std::memset(YellowRemap, 0, sizeof YellowRemap);
  std::memset(DarkenTables, 0, sizeof DarkenTables);
  for (const StandardColour& c : kStandardColours) *c.index = 0;
}
