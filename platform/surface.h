#pragma once
// 8-bit drawing surfaces and hardware palettes, the layer under the game's
// display module. A surface is a block of palette indices whose row pitch
// may be larger than its width. The primary surface and its one back buffer
// form a flipping chain; the primary (with the palette attached to it) is
// what plat::Present shows.
#include <cstdint>

namespace plat {

// Result codes, numbered as the display API the game was written against
// numbered them, so error boxes read as its users expect.
enum : int32_t {
  kDisplayOk = 0,
  kErrSurfaceLost = static_cast<int32_t>(0x887601C2u),
  kErrSurfaceBusy = static_cast<int32_t>(0x887601CCu),
  kErrWasStillDrawing = static_cast<int32_t>(0x8876021Cu),
  kErrOutOfVideoMemory = static_cast<int32_t>(0x8876017Cu),
  kErrNoDisplayMode = static_cast<int32_t>(0x88760078u),
  kErrOutOfMemory = static_cast<int32_t>(0x8007000Eu),
  kErrInvalidParams = static_cast<int32_t>(0x80070057u),
};

struct SurfRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct Surface;
struct HwPalette;

// Largest side of any surface.
constexpr int kMaxSurfaceSide = 8192;

// Creates an offscreen surface. Video-memory requests fail with
// kErrOutOfVideoMemory when the video memory left is smaller than the
// surface. Contents start zeroed.
int32_t CreateSurface(int width, int height, bool systemMemory, Surface** out);
// Creates the primary surface with its attached back buffer; the back
// buffer goes with the primary when that is released.
int32_t CreatePrimaryChain(int width, int height, Surface** primary, Surface** backBuffer);
// Releases a surface (null is ignored; a back buffer is released only with
// its primary). A lock held on it ends.
void ReleaseSurface(Surface* surface);

int SurfaceWidth(const Surface* surface);
int SurfaceHeight(const Surface* surface);
int SurfacePitch(const Surface* surface);
bool SurfaceInSystemMemory(const Surface* surface);
bool IsSurfaceLost(const Surface* surface);
bool IsSurfaceLocked(const Surface* surface);
// Video memory still free for offscreen surfaces, in bytes.
int64_t FreeVideoMemory();

// Makes a lost surface usable again; its pixels are undefined afterwards.
// Restoring a primary restores its back buffer too.
int32_t RestoreSurface(Surface* surface);

// Source colour key: the index that a keyed blit from this surface leaves
// out; -1 for none.
void SetSurfaceKey(Surface* surface, int key);
int SurfaceKey(const Surface* surface);

// Lock gives the first pixel and the pitch. A surface is locked at most once;
// blits to or from a locked surface fail with kErrSurfaceBusy.
int32_t Lock(Surface* surface, uint8_t** bits, int32_t* pitch);
int32_t Unlock(Surface* surface);

// Fills the rectangle (null for the whole surface), clipped to the surface.
int32_t FillRect(Surface* surface, const SurfRect* rect, uint8_t colour);
// Copies srcRect of src to (x, y) of dst, clipped to both surfaces; with
// useSourceKey pixels equal to src's colour key are left out. src and dst
// may be the same surface, with overlapping rectangles.
int32_t BltFast(Surface* dst, int x, int y, Surface* src, const SurfRect& srcRect, bool useSourceKey);
// Shows the back buffer: the primary and its back buffer exchange pixels.
int32_t Flip(Surface* primary);

// Hardware palettes: 256 entries of four bytes (red, green, blue, flags).
HwPalette* CreateHwPalette(const uint8_t entries[1024]);
void ReleaseHwPalette(HwPalette* palette);
void SetHwPaletteEntries(HwPalette* palette, int first, int count, const uint8_t* entries);
void GetHwPaletteEntries(const HwPalette* palette, int first, int count, uint8_t* entries);
// Attaches a palette to a primary surface (null detaches).
void AttachPalette(Surface* primary, HwPalette* palette);
HwPalette* AttachedPalette(const Surface* primary);

// What the presenter reads: the primary of the live chain, its attached
// palette as 0x00RRGGBB values, and a counter that moves whenever the
// visible picture may have changed.
Surface* VisiblePrimary();
const uint8_t* SurfacePixels(const Surface* surface);
// Fills lut with the visible colours; false when no palette is attached
// (lut is then a grey ramp).
bool VisiblePaletteLut(uint32_t lut[256]);
uint64_t VisibleVersion();

// Test backend controls.
// Marks every live surface lost and fills it with noise from seed.
void TestLoseAllSurfaces(uint32_t seed);
void TestLoseSurface(Surface* surface, uint32_t seed);
// Sets the video memory available to offscreen surfaces.
void TestSetVideoMemory(int64_t bytes);
// The next count flips fail with code (before any other check).
void TestFailFlips(int count, int32_t code);
int LiveSurfaceCount();

void SurfacesReset();

}  // namespace plat
