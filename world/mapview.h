#pragma once
// The picture behind the items: the camera that follows its target, the
// background cache of the tiles around the view, screen shake, the covers
// of hidden map areas and the palette cycle of missions that ask for it.
#include <cstdint>

#include "shell/maths.h"

struct TileSetPicture;
namespace plat {
struct Surface;
}

// The tileset picture as a surface: 16 x 16 tiles, 32 to a row.
struct TileSetImage {
  plat::Surface* Surface;
  int32_t Width;
  int32_t Height;
};

// The rectangle of the screen in which the map is shown; its right edge
// moves left when the dashboard is built.
extern Rect MapViewRect;

constexpr int kCameraSpeed = 1000;  // map pixels a second
constexpr uint32_t kPaletteCycleMs = 160;
constexpr int kMaxCyclePalettes = 32;
// Shakes farther than this from the screen centre are not felt; nearer than
// the full-strength distance they keep their whole strength.
constexpr int kShakeReach = 832;
constexpr int kShakeFullStrength = 320;

struct ShakeRow {
  int32_t duration;
  int32_t xSpeed;
  int32_t ySpeed;
  int32_t amplitude;
};
extern const ShakeRow kShakeTable[11];  // by strength 1..10

// Makes the tileset surface from a decoded picture and, when the display
// exists, the background cache surface sized for the screen; false when
// either cannot be made.
bool InstallTileSet(const TileSetPicture& picture);
// Copies the picture's pixels into the existing tileset surface.
int ReloadTileSetPixels(const TileSetPicture& picture);
void ReleaseTileSet();
// True when the tileset picture holds tile t whole; other tile numbers are
// drawn in colour 0.
bool TileSetHasTile(int tile);
plat::Surface* TileSetCacheSurface();
plat::Surface* TileSetImageSurface();

// Subtracts the screen rect's corner from a packed map point.
void WorldToScreen(uint32_t* point);
void CameraFollow();
void AddScreenShake(uint32_t point, int strength);
void UpdateScreenShake();
// Draws the tiles of a tile rectangle into the background cache.
void DrawTileRect(const Rect& tiles);
void ScrollTileBackground();
// Copies map pixels [left, right) x [top, bottom) of the cache into the map
// buffer at their screen position; what lies off the map is colour 0.
void BlitBackgroundRect(int left, int top, int right, int bottom);
void DrawMapFrame();
void DrawHiddenCover();
void SetHiddenGroup(int group);
void ClearHiddenGroup(int group);
// True when the mission asks for the palette cycle.
bool PaletteCycling();
void LoadCyclePalettes();
void CyclePalette();

int CyclePaletteCount();
int CyclePaletteIndex();
void MapPaletteReset();
