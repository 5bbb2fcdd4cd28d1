#pragma once
// The tile map of the current mission: its size, the per-tile layers, the
// height layers, the play area and the camera fields, loaded from the
// mission's tileset (.atl) and map (.amm) files.
//
// Tiles are 16 x 16 pixels; a map has at most 65536 tiles, so every tile
// index fits 16 bits. Every layer is one array of the tile count, row by row
// from the top-left tile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/maths.h"

struct SaveStream;
struct RegionEntry;
struct TileSetImage;
namespace plat {
struct Surface;
}

constexpr int kTileSize = 16;
constexpr int kMaxMapTiles = 65536;
// Widest and tallest map: its pixels must fit a signed 16-bit point.
constexpr int kMaxMapSideTiles = 2048;
// MOVE values from this one up are impassable to ground units.
constexpr int kMoveBlocked = 15;

struct MapPoint {
  int16_t x;
  int16_t y;
};

struct MapHeader {
  int32_t PixelWidth;
  int32_t PixelHeight;
  int32_t PixelWidthLog2;
  int32_t Width;  // in tiles
  int32_t Height;
  int32_t WidthLog2;
};

struct ScreenShake {
  int32_t TimeLeft;  // ms
  float XOffset;
  int32_t XSpeed;
  float YOffset;
  int32_t YSpeed;
  int32_t Amplitude;
};

// TRIG layer bits.
enum : uint8_t {
  kTrigWater = 0x01,
  kTrigNoBlockInRing = 0x04,  // no impassable tile in the 20-tile ring
  kTrigFewOccupied = 0x08,    // fewer than 2 ring tiles with an occupancy above 0
  kTrigVerticalRun = 0x10,    // part of a vertical run of heights
};

// The tileset image and the background cache of the tiles around the view.
struct TileSetCache {
  TileSetImage* Image;
  plat::Surface* Cache;
  int32_t ImageWidthLog2;
  int32_t CacheWidth;  // in tiles
  int32_t CacheHeight;
  Rect CacheRect;  // the map tiles the cache holds, in tiles
};

struct MapLayers {
  uint16_t* Tiles;
  int16_t* Heights;
  int8_t* Move;
  int16_t* FlightHeights;
  uint8_t* Bpad;
  uint8_t* Npad;
  uint8_t* Regn;
  uint8_t* Hidn;
  uint8_t* Trig;
  uint8_t* Marks;
  uint8_t* Ownr;
  uint8_t* SideAreas[4];
  int8_t* Occupancy;
  int32_t TileCount;
  int16_t RegionCount;
  RegionEntry* Regions;
  uint8_t HiddenGroups[256];
  // next[a * count + b] and gen[a * count + b] of the region routes.
  uint8_t* RouteNext;
  uint8_t* RouteGen;
  uint8_t RouteGeneration;
};

// The first 236 bytes are the map section of saved games, written as they
// lie in memory, so this part is a file layout.
struct MapStateRecord {
  char Folder[64];
  MapHeader Header;
  Rect MapRect;
  Rect PlayArea;
  MapPoint CameraTarget;
  MapPoint CameraCentre;
  MapPoint PrevCameraCentre;
  Rect ScreenRect;
  Rect PrevScreenRect;
  Rect ViewRect;
  Rect PrevViewRect;
  Rect VisibleRect;
  ScreenShake Shake;
  // Not saved.
  TileSetCache TileSet;
  MapLayers Layers;
};
static_assert(offsetof(MapStateRecord, Header) == 64 && offsetof(MapStateRecord, MapRect) == 88);
static_assert(offsetof(MapStateRecord, PlayArea) == 104 && offsetof(MapStateRecord, CameraTarget) == 120);
static_assert(offsetof(MapStateRecord, ScreenRect) == 132 && offsetof(MapStateRecord, VisibleRect) == 196);
static_assert(offsetof(MapStateRecord, Shake) == 212 && offsetof(MapStateRecord, TileSet) >= 236);
constexpr size_t kMapSavedBytes = 236;
constexpr uint32_t kMapSectionTag = 0x06660009;

extern MapStateRecord MapState;

// Scales of the map's heights, from the game definition file; 1 by default.
extern int32_t ElevationFactor;
extern int32_t FlightHeightFactor;

// Loads the tileset "<tileset>.atl" and the map "<map>.amm" from the
// mission folder's "/map" subfolder and builds every layer. A map that fails
// to load is refused whole: nothing of it stays loaded. 1 or 0.
int loadmap(const char* mapName, const char* tilesetName, const char* missionFolder);
// The part of loadmap after the map file is read: parses the bytes, builds
// the layers and makes the placed objects. 1, or 0 with nothing of the map
// built (a tileset already loaded is kept).
int LoadMapBytes(const uint8_t* data, size_t size);
// Loads the tileset image of the current folder and sizes the background
// cache; 1 or 0.
int loadtileset(const char* fileName);
// Reloads the tileset pixels into its surface after the display lost its
// surfaces; 1 or 0.
int RestoreTileSet();
// Releases everything the map load built (layers, regions, routes, tileset,
// cache, the items and registries it made) and clears the map state.
void UnloadMap();

void BuildHeightMap(const uint8_t* elev, const uint8_t* flig);
void MarkMapEdgesBlocked();

// The "CSUM" checksum of "<map>.amm" in the current mission folder's "/map"
// subfolder; 0 when absent or missing.
uint32_t ReadMapChecksum(const char* mapName);
// Exclusive-or of every whole little-endian 32-bit word of the file; 0 when
// it cannot be opened.
uint32_t FileChecksum(const char* path);
uint32_t ChecksumBytes(const uint8_t* data, size_t size);

int SaveMapSection(SaveStream* stream);
int LoadMapSection(SaveStream* stream);

// Tile helpers.
int MapLoaded();
// Tile index of a packed point; 0 outside the map.
uint16_t PosToTileIndex(uint32_t point);
void TileCentre(uint16_t tile, int* x, int* y);
uint32_t TileToPos(uint16_t tile);
inline int TileColumn(uint16_t tile) { return MapState.Header.Width ? tile % MapState.Header.Width : 0; }
inline int TileRow(uint16_t tile) { return MapState.Header.Width ? tile / MapState.Header.Width : 0; }
// True when tile (column, row) lies on the map.
inline bool TileInMap(int column, int row) {
  return column >= 0 && row >= 0 && column < MapState.Header.Width && row < MapState.Header.Height;
}
// Ground height of a tile; 0 for a tile beyond the map or with no map.
int GroundHeight(uint16_t tile);
// The layers as the item code reads them; tiles beyond the map read 0.
int32_t MapPixelWidth();
int32_t MapPixelHeight();
int16_t MapTileGroundHeight(uint16_t tile);
int16_t MapTileFlightHeight(uint16_t tile);
uint8_t MapTileTrig(uint16_t tile);
int32_t MapFlightHeightFactor();
const Rect& MapPlayArea();

// Steps of loadmap after the layers are in place: play area, edge ring,
// occupancy counts. Exposed so a map built in memory ends up as a loaded one.
void FinishMapLayers();
