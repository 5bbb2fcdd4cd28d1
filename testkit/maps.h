#pragma once
// Writers for map (.amm), tileset (.atl) and region (.rgn) files, built
// byte by byte from their layouts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/bitmaps.h"

namespace testkit {

struct Chunk {
  std::string id;  // four characters
  std::vector<uint8_t> data;
  int64_t sizeField = -1;  // >= 0: write this size instead of the data's
};

// "FORM", the size of what follows, the kind, then the chunks.
std::vector<uint8_t> WriteForm(const std::string& kind, const std::vector<Chunk>& chunks,
                               int64_t formSizeField = -1);

Chunk MhdrChunk(uint32_t width, uint32_t height);
// The tile layer with its 20-byte head (w and h as given).
Chunk TlayChunk(uint32_t width, uint32_t height, const std::vector<uint16_t>& tiles);
// One byte per tile: "ELEV", "MOVE", "FLIG", "TRIG", "HIDN", "REGN", "BPAD",
// "NPAD" or "OWNR".
Chunk LayerChunk(const std::string& id, const std::vector<uint8_t>& bytes);
Chunk BrdrChunk(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
Chunk CsumChunk(uint32_t checksum);

// One placed object of an "OLAY" chunk and its value entry.
struct OlayRecord {
  int32_t kind = 0;  // object category minus 20
  int32_t number = 0;
  int32_t x = 0;
  int32_t y = 0;
};
struct OlayTag {
  std::string id;
  uint32_t size = 4;
};
// An entry's values in tag order: a number, or for "SCRI" the script name
// (written as its length and its bytes; lengthField >= 0 overrides the
// length written).
struct OlayValue {
  uint32_t number = 0;
  std::string script;
  int64_t lengthField = -1;
};
using OlayEntry = std::vector<OlayValue>;
Chunk OlayChunk(const std::vector<OlayRecord>& records, const std::vector<OlayTag>& tags,
                const std::vector<OlayEntry>& entries);
// The usual table: INDX, NUMB, TRIG, OWNR, ELEV, SCRI; an entry for it.
std::vector<OlayTag> StandardOlayTags();
OlayEntry StandardOlayEntry(int32_t index, uint8_t count, uint8_t trig, uint8_t owner, uint8_t elev,
                            const std::string& script);

// A "SCEN" chunk: scenario blocks, each with the troopers of the four
// armies (green, tan, blue, grey).
struct ScenUnit {
  uint32_t kind = 0;  // 0..5 the weapon, 0x8005 the army's hero
  int16_t x = 0;
  int16_t y = 0;
  uint8_t facing = 0;
  uint8_t hold = 0;
  std::string name;
};
struct ScenBlock {
  std::string name = "Scenario1";
  std::vector<ScenUnit> armies[4];
};
Chunk ScenChunk(const std::vector<ScenBlock>& blocks);

// A whole map: the size and whatever layers are given (empty ones are not
// written), in the order a map editor writes them.
struct MapLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> tiles;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> layers;
  bool border = false;
  uint32_t borderRect[4] = {0, 0, 0, 0};
  std::vector<OlayRecord> objects;
  std::vector<OlayEntry> entries;  // with StandardOlayTags
  bool checksum = false;
  uint32_t checksumValue = 0;
  std::vector<ScenBlock> scenarios;
};
std::vector<uint8_t> WriteMapFile(const MapLayout& layout);

// A tileset file: "FORM", "TILE" and a "DIB " chunk holding the picture.
std::vector<uint8_t> WriteTileSetFile(const BmpImage& picture);
// A tileset picture of the given number of 16 x 16 tiles (32 to a row),
// tile t filled with colour (t % 250) + 6 and a frame of colour t % 7.
BmpImage MakeTileSetPicture(int tiles);

// Terrain for the path-finding tests and measurements: MOVE bytes of a
// width x height map.
std::vector<uint8_t> OpenFieldMove(int width, int height);
// Corridors one tile wide between walls, with a gap at alternate ends of
// each wall so that the way through winds across the whole map.
std::vector<uint8_t> MazeMove(int width, int height);

// Writes "<folder>/map/<map>.amm", "<folder>/map/<tileset>.atl" and, when
// regions are given, "<folder>/<map>.rgn" under root.
bool WriteMission(const std::string& root, const std::string& folder, const std::string& mapName,
                  const std::vector<uint8_t>& map, const std::string& tilesetName,
                  const std::vector<uint8_t>& tileset, const std::vector<uint8_t>& regions = {});

// Seed inputs of the map fuzz targets ("map" or "region"); names of seeds
// the readers must refuse begin with "bad-". A "map" input is a mode byte (0
// map file, 1 tileset file) and the file; a "region" input is two size
// bytes, the region bytes of the map and a MOVE bit per tile.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MapFuzzSeeds(const std::string& target);

}  // namespace testkit

// The map state, the height factors, the route search and the map view back
// to their start, between tests.
void MapReset();

// Unloads the map in place and makes an empty one of the given size in
// tiles (every layer zeroed, no tileset, no edge ring, no objects) for
// tests that build their terrain in memory; 1, or 0 with no map.
int MapCreateBlank(int widthTiles, int heightTiles);
