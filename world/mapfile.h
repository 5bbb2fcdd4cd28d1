#pragma once
// Readers of the map (.amm) and tileset (.atl) files: bytes in, records out.
// Both are chunked files ("FORM", size, kind, then chunks of id, u32 size
// and data). Every size, count and index is checked against the bytes and
// against the map's header; the first mismatch refuses the whole file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One placed object of the map's "OLAY" chunks, with the attributes its
// value entry gave (all 0 when it had none).
struct MapObjectRecord {
  int32_t Kind;    // object category minus 20
  int32_t Number;  // the object's subtype
  int32_t X;       // map pixels (the low 16 bits, signed)
  int32_t Y;
  uint8_t Flags;   // "TRIG"
  uint8_t Zero;
  int8_t Elevation;
  uint8_t Owner;   // 0 none, 1..4 army 0..3
  int8_t Move;     // "MOVE", kept, not used
  int8_t Count;    // "NUMB"
  std::string ScriptName;  // empty: none
};

// The longest script name an object entry may give (the reader's buffer).
constexpr size_t kMapScriptNameBuffer = 160;
// The most tags an "OLAY" value table may declare.
constexpr uint32_t kMapMaxValueTags = 8;

// The layers and records of a map file. A layer vector is empty when its
// chunk was absent, else it holds exactly the tile count.
struct MapFileContents {
  uint32_t Width = 0;  // in tiles
  uint32_t Height = 0;
  std::vector<uint16_t> Tiles;
  std::vector<uint8_t> Elev, Move, Flig, Trig, Hidn, Regn, Bpad, Npad, Ownr;
  bool HaveBorder = false;
  uint32_t Border[4] = {0, 0, 0, 0};  // left, top, right, bottom in tiles
  std::vector<std::vector<uint8_t>> Scenarios;  // "SCEN" chunk data, in file order
  std::vector<MapObjectRecord> Objects;
  bool HaveChecksum = false;  // "CSUM" as the first chunk
  uint32_t Checksum = 0;
};

// Parses a whole map file. On failure returns false with a short reason in
// error (when given) and leaves out in an unspecified state.
bool ParseMapFile(const uint8_t* data, size_t size, MapFileContents* out, std::string* error);

// The checksum of a map file's "CSUM" chunk when it is the first chunk; 0
// otherwise (also for a malformed file).
uint32_t ParseMapChecksum(const uint8_t* data, size_t size);

// The tileset's picture, decoded from its "DIB " chunk (a whole 8-bit BMP):
// rows top row first, width x height bytes, and the picture's colours.
struct TileSetPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;
  uint8_t Colours[256][4] = {};  // blue, green, red, reserved as stored
  uint32_t ColourCount = 0;
};

// Parses a tileset file: "FORM", "TILE" and one "DIB " chunk whose picture
// is 8-bit and whose width is a power of two (2 or more).
bool ParseTileSetFile(const uint8_t* data, size_t size, TileSetPicture* out, std::string* error);
// Decodes a BMP held in memory (8 bits a pixel, uncompressed).
bool DecodeTileSetBitmap(const uint8_t* data, size_t size, TileSetPicture* out, std::string* error);
