#pragma once
// The picture behind the items: the camera that follows its target, the
// background cache of the tiles around the view, screen shake, the covers
// of hidden map areas and the palette cycle of missions that ask for it.
#include <cstdint>

#include "shell/maths.h"

struct TileSetPicture;

// The tileset picture: 16 x 16 tiles, 32 to a row, top row first.
struct TileSetImage {
  int32_t Width;
  int32_t Height;
  uint8_t* Pixels;  // tracked block of Width x Height
};

// The rectangle of the screen in which the map is shown; its right edge
// moves left when the dashboard is built.
extern Rect MapViewRect;

// Camera speed in map pixels a second and the palette cycle step.
constexpr int kCameraSpeed = 1000;
constexpr uint32_t kPaletteCycleMs = 160;
constexpr int kMaxCyclePalettes = 32;

struct ShakeRow {
  int32_t duration;
  int32_t xSpeed;
  int32_t ySpeed;
  int32_t amplitude;
};
extern const ShakeRow kShakeTable[11];  // by strength 1..10

// Installs a decoded tileset picture as the map's tileset and sizes the
// background cache for the screen; false when memory or the display fails.
bool InstallTileSet(const TileSetPicture& picture);
void ReloadTileSetPixels(const TileSetPicture& picture);
void ReleaseTileSet();
// Full tiles the tileset picture holds; tile numbers from here up draw as
// colour 0.
int TileSetTileCount();

void WorldToScreen(uint32_t* point);
void CameraFollow();
void AddScreenShake(uint32_t point, int strength);
void UpdateScreenShake();
void DrawTileRect(const Rect& tiles);
void ScrollTileBackground();
void BlitBackgroundRect(int left, int top, int right, int bottom);
void DrawMapFrame();
void DrawHiddenCover();
void SetHiddenGroup(int group);
void ClearHiddenGroup(int group);
void LoadCyclePalettes();
void CyclePalette();

// The palette cycle's state: slots loaded, the current index.
int CyclePaletteCount();
int CyclePaletteIndex();
void MapViewReset();
