#pragma once
// Stand-in for the map and path-finding modules until they exist: the map
// size, the point-to-tile lookup and the current blocked-tile test, nothing
// more. The map loader and the path planner take these over.
#include <cstdint>

#include "shell/maths.h"

// Tile index of a packed map pixel point; 0 outside the map.
uint16_t PosToTileIndex(uint32_t point);

// The blocked-tile test chosen by the current path planning call (non-zero
// for a blocked tile). Null means nothing is blocked.
extern int (*CurrentTileBlocked)(uint16_t tile);

// Map size in tiles; set by tests until the map loader sets it.
void SetMapSeamSize(int widthTiles, int heightTiles);

// Map pixels under the whole screen; its top-left corner is the world
// origin of screen positions. Set by tests until the camera sets it.
extern Rect MapScreenRect;

// No map and no blocked-tile test.
void ResetMapSeam();
