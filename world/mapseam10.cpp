/*
 * Holds a flat map's per-tile heights and bits in one record, gMap, and answers lookups by tile
 * index. MapSeam10Setup sizes the layers together with the lookup of world/mapseam.h, and the
 * setters then change single tiles. Readers give 0 for a tile outside the layers, and the tile
 * setters ignore it.
 */
#include "world/mapseam10.h"

#include <cstddef>
#include <vector>

#include "world/mapseam.h"

namespace {
struct Layers {
  int32_t widthTiles = 0, heightTiles = 0;
  std::vector<int16_t> ground, flight;
  std::vector<uint8_t> trig;
  int32_t factor = 1;
  Rect playArea = {0, 0, 0, 0};
};
Layers gMap;

// The ground layer's length stands for all three, since Setup gives them the same count. Before
// Setup they are empty, so no tile is in the map.
bool InMap(uint16_t tile) { return tile < gMap.ground.size(); }
}  // namespace

int32_t MapPixelWidth() { return gMap.widthTiles * 16; }
int32_t MapPixelHeight() { return gMap.heightTiles * 16; }
int16_t MapTileGroundHeight(uint16_t tile) { return InMap(tile) ? gMap.ground[tile] : 0; }
int16_t MapTileFlightHeight(uint16_t tile) { return InMap(tile) ? gMap.flight[tile] : 0; }
uint8_t MapTileTrig(uint16_t tile) { return InMap(tile) ? gMap.trig[tile] : 0; }
int32_t MapFlightHeightFactor() { return gMap.factor; }
const Rect& MapPlayArea() { return gMap.playArea; }

void StampItemFootprint(Item*) {}
void RemoveItemFootprint(Item*) {}

void MapSeam10Setup(int widthTiles, int heightTiles) {
  // Must precede SetMapSeamSize, because the reset also clears the size kept there. A refused size
  // thus leaves an empty map.
  MapSeam10Reset();
  SetMapSeamSize(widthTiles, heightTiles);
  if (widthTiles <= 0 || heightTiles <= 0 || widthTiles > 2048 || heightTiles > 2048 ||
      widthTiles * heightTiles > 65536)
    return;
  gMap.widthTiles = widthTiles;
  gMap.heightTiles = heightTiles;
  const size_t n = static_cast<size_t>(widthTiles) * static_cast<size_t>(heightTiles);
  gMap.ground.assign(n, 0);
  gMap.flight.assign(n, 1);
  gMap.trig.assign(n, 0);
  gMap.playArea = {0, 0, widthTiles * 16, heightTiles * 16};
}

void MapSeam10SetGroundHeight(uint16_t tile, int16_t height) {
  if (InMap(tile)) gMap.ground[tile] = height;
}
void MapSeam10SetFlightHeight(uint16_t tile, int16_t height) {
  if (InMap(tile)) gMap.flight[tile] = height;
}
void MapSeam10SetTrig(uint16_t tile, uint8_t bits) {
  if (InMap(tile)) gMap.trig[tile] = bits;
}
void MapSeam10SetFlightHeightFactor(int32_t factor) { gMap.factor = factor; }
void MapSeam10SetPlayArea(const Rect& area) { gMap.playArea = area; }

void MapSeam10Reset() {
  gMap = Layers{};
  ResetMapSeam();
}
