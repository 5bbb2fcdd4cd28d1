#pragma once
// Stand-in for the map layers that the item position code reads (ground and
// flight heights, the TRIG bits, the play area, the map's pixel size) and for
// the footprints of the occupancy layer. The map loader and the occupancy
// work take these over; the tile lookup itself is PosToTileIndex of
// world/mapseam.h.
#include <cstdint>

#include "shell/maths.h"

struct Item;

// TRIG bits.
enum : uint8_t { kTrigWater = 0x1, kTrigVerticalRun = 0x10 };

int32_t MapPixelWidth();
int32_t MapPixelHeight();
// Per-tile layers; tiles outside the map read 0.
int16_t MapTileGroundHeight(uint16_t tile);
int16_t MapTileFlightHeight(uint16_t tile);
uint8_t MapTileTrig(uint16_t tile);
int32_t MapFlightHeightFactor();
const Rect& MapPlayArea();

// The item's movement cost in the MOVE layer.
void StampItemFootprint(Item* item);
void RemoveItemFootprint(Item* item);

// Seam only: a flat map of that many tiles (also sets the tile lookup of
// world/mapseam.h), play area the whole map, factor 1; and setters.
void MapSeam10Setup(int widthTiles, int heightTiles);
void MapSeam10SetGroundHeight(uint16_t tile, int16_t height);
void MapSeam10SetFlightHeight(uint16_t tile, int16_t height);
void MapSeam10SetTrig(uint16_t tile, uint8_t bits);
void MapSeam10SetFlightHeightFactor(int32_t factor);
void MapSeam10SetPlayArea(const Rect& area);
void MapSeam10Reset();
