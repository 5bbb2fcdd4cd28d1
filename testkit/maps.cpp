/*
 * Writes map, tileset and region inputs as bytes and sets up a blank map in memory. The chunk
 * functions each build one block, WriteForm strings blocks together under a FORM header, and
 * WriteMapFile chooses the blocks from a layout. MapFuzzSeeds uses these writers for whole, odd
 * and cut files. MapCreateBlank skips files and fills the global MapState directly, and MapReset
 * unloads that map and puts the related settings back.
 */
#include "testkit/maps.h"

#include <type_traits>

#include "testkit/bytes.h"
#include "testkit/resets.h"
#include "shell/disp.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/path.h"

namespace testkit {

// Chunks are written back to back with no padding after odd lengths. A size field of 0 or more,
// for the form or for a chunk, is written as given even if it is false, while a negative one asks
// for the real size.
std::vector<uint8_t> WriteForm(const std::string& kind, const std::vector<Chunk>& chunks, int64_t formSizeField) {
  Bytes b;
  b.Text("FORM");
  b.U32(0);
  b.Field(kind, 4);
  for (const Chunk& c : chunks) {
    b.Field(c.id, 4);
    b.U32(c.sizeField >= 0 ? static_cast<uint32_t>(c.sizeField) : static_cast<uint32_t>(c.data.size()));
    b.Raw(c.data.data(), c.data.size());
  }
  // The total is known only now, so the zero written at offset 4 is replaced. It leaves out the
  // first 8 bytes: a form holding only an MHDR chunk is 32 bytes long and states 24.
  b.PutU32At(4, formSizeField >= 0 ? static_cast<uint32_t>(formSizeField) : static_cast<uint32_t>(b.Size() - 8));
  return b.data;
}

Chunk MhdrChunk(uint32_t width, uint32_t height) {
  Bytes b;
  b.U32(width);
  b.U32(height);
  b.U32(0);
  return Chunk{"MHDR", b.data};
}

// The number of tiles is not compared with width times height, so a caller can write a layer that
// is too short or too long for its header.
Chunk TlayChunk(uint32_t width, uint32_t height, const std::vector<uint16_t>& tiles) {
  Bytes b;
  b.U32(0);
  b.U32(width);
  b.U32(height);
  b.U32(0);
  b.U32(0);
  for (uint16_t t : tiles) b.U16(t);
  return Chunk{"TLAY", b.data};
}

Chunk LayerChunk(const std::string& id, const std::vector<uint8_t>& bytes) { return Chunk{id, bytes}; }

Chunk BrdrChunk(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  Bytes b;
  b.U32(left);
  b.U32(top);
  b.U32(right);
  b.U32(bottom);
  return Chunk{"BRDR", b.data};
}

// The checksum is stored as given and is not computed from the map.
Chunk CsumChunk(uint32_t checksum) {
  Bytes b;
  b.U32(checksum);
  return Chunk{"CSUM", b.data};
}

Chunk OlayChunk(const std::vector<OlayRecord>& records, const std::vector<OlayTag>& tags,
                const std::vector<OlayEntry>& entries) {
  Bytes b;
  b.U32(static_cast<uint32_t>(records.size()));
  for (const OlayRecord& r : records) {
    b.I32(r.kind);
    b.I32(r.number);
    b.I32(r.x);
    b.I32(r.y);
  }
  b.U32(0);
  b.U32(0);
  b.U32(static_cast<uint32_t>(tags.size()));
  for (const OlayTag& t : tags) {
    b.Field(t.id, 4);
    b.U32(t.size);
  }
  b.U32(static_cast<uint32_t>(entries.size()));
  for (const OlayEntry& e : entries) {
    // Values are matched to tags by position. An entry with fewer values than there are tags ends
    // early, and surplus values are dropped.
    for (size_t i = 0; i < tags.size() && i < e.size(); ++i) {
      const OlayValue& v = e[i];
      // A script is written as its length and its text, so the size declared in its tag plays no
      // part here.
      if (tags[i].id == "SCRI") {
        b.U32(v.lengthField >= 0 ? static_cast<uint32_t>(v.lengthField) : static_cast<uint32_t>(v.script.size()));
        b.Text(v.script);
        continue;
      }
      // Writes the low byte first, as many bytes as the tag declares. The test on k avoids
      // shifting a 32-bit number by 32 or more: the value 9 under a 3-byte tag gives 9, 0, 0, and
      // bytes past the fourth are 0.
      for (uint32_t k = 0; k < tags[i].size; ++k) b.U8(k < 4 ? v.number >> (8 * k) : 0);
    }
  }
  return Chunk{"OLAY", b.data};
}

std::vector<OlayTag> StandardOlayTags() {
  return {{"INDX", 4}, {"NUMB", 1}, {"TRIG", 1}, {"OWNR", 1}, {"ELEV", 1}, {"SCRI", 4}};
}

// The slots must follow the order of StandardOlayTags. One entry takes 12 bytes plus its script,
// so the script "tower" makes 17.
OlayEntry StandardOlayEntry(int32_t index, uint8_t count, uint8_t trig, uint8_t owner, uint8_t elev,
                            const std::string& script) {
  OlayEntry e(6);
  e[0].number = static_cast<uint32_t>(index);
  e[1].number = count;
  e[2].number = trig;
  e[3].number = owner;
  e[4].number = elev;
  e[5].script = script;
  return e;
}

// Empty or switched-off parts of the layout leave their chunk out entirely. The entries travel
// inside the object chunk, so they are lost when there are no objects.
std::vector<uint8_t> WriteMapFile(const MapLayout& layout) {
  std::vector<Chunk> chunks;
  if (layout.checksum) chunks.push_back(CsumChunk(layout.checksumValue));
  chunks.push_back(MhdrChunk(layout.width, layout.height));
  if (!layout.tiles.empty()) chunks.push_back(TlayChunk(layout.width, layout.height, layout.tiles));
  for (const auto& [id, bytes] : layout.layers) chunks.push_back(LayerChunk(id, bytes));
  if (layout.border)
    chunks.push_back(BrdrChunk(layout.borderRect[0], layout.borderRect[1], layout.borderRect[2], layout.borderRect[3]));
  if (!layout.objects.empty()) chunks.push_back(OlayChunk(layout.objects, StandardOlayTags(), layout.entries));
  if (!layout.scenarios.empty()) chunks.push_back(ScenChunk(layout.scenarios));
  return WriteForm("MAP ", chunks);
}

Chunk ScenChunk(const std::vector<ScenBlock>& blocks) {
  std::vector<uint8_t> d;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(static_cast<uint32_t>(blocks.size()));
  for (const ScenBlock& b : blocks) {
    std::string name = b.name;
    // The name field has a fixed width of 16: shorter names are filled with zeros, longer ones are
    // cut, and a name of 16 characters has no terminator.
    name.resize(16, '\0');
    d.insert(d.end(), name.begin(), name.end());
    for (const std::vector<ScenUnit>& army : b.armies) {
      u32(0);  // the three lists no reader keeps
      u32(0);
      u32(0);
      u32(0);
      u32(static_cast<uint32_t>(army.size()));
      for (const ScenUnit& u : army) {
        u32(u.kind);
        // Four 16-bit words, with a zero after each coordinate.
        for (int v : {int{u.x}, 0, int{u.y}, 0}) {
          d.push_back(static_cast<uint8_t>(v));
          d.push_back(static_cast<uint8_t>(v >> 8));
        }
        d.push_back(u.facing);
        d.push_back(u.hold);
        d.push_back(1);
        // The length counts the terminating zero, so "ab" is stored as 3, while an empty name is
        // stored as 0 with no bytes behind it. It has to fit in a byte, which limits a name to 254
        // characters.
        d.push_back(static_cast<uint8_t>(u.name.empty() ? 0 : u.name.size() + 1));
        if (!u.name.empty()) {
          d.insert(d.end(), u.name.begin(), u.name.end());
          d.push_back(0);
        }
      }
    }
  }
  return Chunk{"SCEN", d};
}

std::vector<uint8_t> WriteTileSetFile(const BmpImage& picture) {
  return WriteForm("TILE", {Chunk{"PALT", std::vector<uint8_t>(16, 0)}, Chunk{"DIB ", WriteBmp(picture)}});
}

BmpImage MakeTileSetPicture(int tiles) {
  BmpImage image;
  image.width = 512;
  // Rounds up to whole rows of 32 tiles: 8 tiles need 1 row, 33 need 2 and 480 need 15. The line
  // below keeps at least one row, so 0 tiles still give a picture 16 pixels high.
  const int rows = (tiles + 31) / 32;
  image.height = (rows > 0 ? rows : 1) * 16;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int t = 0; t < tiles; ++t) {
    // Tile 33 lands in column 1 of row 1, at pixel 16, 16.
    const int x0 = (t & 31) * 16, y0 = (t >> 5) * 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
        // Edge pixels take colours 0 to 6 and inner ones 6 to 255, so both fit a byte for any tile
        // number. Tile 33 gets an edge of 5 and an inside of 39.
        image.pixels[static_cast<size_t>(y0 + y) * image.width + x0 + x] =
            static_cast<uint8_t>(frame ? t % 7 : t % 250 + 6);
      }
  }
  image.colours = StandardPalette();
  return image;
}

std::vector<uint8_t> OpenFieldMove(int width, int height) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * height, 0);
}

std::vector<uint8_t> MazeMove(int width, int height) {
  std::vector<uint8_t> move(static_cast<size_t>(width) * height, 0);
  // Vertical walls every fourth column, open at the top or the bottom in
  // turn, so the way through winds over the whole map.
  int wall = 0;
  // A width of 20 gives walls at columns 5, 9 and 13. Maps up to 9 wide get none.
  for (int col = 5; col < width - 4; col += 4, ++wall) {
    for (int row = 0; row < height; ++row) {
      // The gap is six rows high, so in a map of six rows or fewer it covers the whole wall and
      // nothing is blocked.
      const bool gap = wall % 2 == 0 ? row >= height - 6 : row < 6;
      if (!gap) move[static_cast<size_t>(row) * width + col] = 15;
    }
  }
  return move;
}

// Stops at the first write that fails and leaves the files already written in place. Empty regions
// mean that no region file is wanted, which counts as success.
bool WriteMission(const std::string& root, const std::string& folder, const std::string& mapName,
                  const std::vector<uint8_t>& map, const std::string& tilesetName,
                  const std::vector<uint8_t>& tileset, const std::vector<uint8_t>& regions) {
  const std::string base = root + "/" + folder;
  if (!WriteFileBytes(base + "/map/" + mapName + ".amm", map)) return false;
  if (!WriteFileBytes(base + "/map/" + tilesetName + ".atl", tileset)) return false;
  if (!regions.empty() && !WriteFileBytes(base + "/" + mapName + ".rgn", regions)) return false;
  return true;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MapFuzzSeeds(const std::string& target) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  // The file is taken by value, so putting the mode byte in front leaves the caller's copy as it
  // was. Mode 0 marks a map and mode 1 a tileset.
  auto withMode = [](uint8_t mode, std::vector<uint8_t> file) {
    file.insert(file.begin(), mode);
    return file;
  };
  if (target == "map") {
    MapLayout layout;
    layout.width = 12;
    layout.height = 10;
    const size_t n = 120;
    layout.tiles.resize(n);
    for (size_t i = 0; i < n; ++i) layout.tiles[i] = static_cast<uint16_t>(i % 40);
    std::vector<uint8_t> move(n, 0), trig(n, 0), elev(n), regn(n);
    for (size_t i = 0; i < n; ++i) {
      elev[i] = static_cast<uint8_t>(i % 9);
      // Splits the 12 x 10 map into four regions: cell 67 is column 7 of row 5, so it gets 1 + 1 +
      // 2 = 4.
      regn[i] = static_cast<uint8_t>(1 + (i % 12) / 6 + (i / 12) / 5 * 2);
      if (i % 17 == 0) move[i] = 15;
    }
    // Cells 50 and 62 lie one above the other, column 2 of rows 4 and 5.
    trig[50] = 0x10;
    trig[62] = 0x10;
    trig[30] = 1;
    layout.layers = {{"ELEV", elev}, {"MOVE", move}, {"TRIG", trig}, {"REGN", regn},
                   {"FLIG", std::vector<uint8_t>(n, 3)}, {"HIDN", std::vector<uint8_t>(n, 0)}};
    layout.border = true;
    layout.borderRect[0] = 1;
    layout.borderRect[1] = 1;
    layout.borderRect[2] = 11;
    layout.borderRect[3] = 9;
    layout.objects = {{9, 4, 40, 40}, {25, 12, 100, 60}};
    layout.entries = {StandardOlayEntry(0, 1, 0x28, 2, 3, "tower"), StandardOlayEntry(1, 30, 0, 0, 0, "")};
    layout.checksum = true;
    layout.checksumValue = 0x12345678;
    const std::vector<uint8_t> map = WriteMapFile(layout);
    seeds.push_back({"island.amm", withMode(0, map)});
    MapLayout bare;
    bare.width = 5;
    bare.height = 4;
    seeds.push_back({"bare.amm", withMode(0, WriteMapFile(bare))});
    // The scenario chunk is 12 bytes of 7, so its leading block count reads 0x07070707 with only 8
    // bytes behind it. The object tags differ from the standard set in names and widths.
    seeds.push_back({"scenario-and-extras.amm",
                     withMode(0, WriteForm("MAP ", {MhdrChunk(6, 6), Chunk{"SCEN", std::vector<uint8_t>(12, 7)},
                                                    Chunk{"PALT", std::vector<uint8_t>(8, 1)},
                                                    OlayChunk({{1, 2, 3, 4}}, {{"INDX", 2}, {"ELOW", 1}, {"XTRA", 3}},
                                                              {{OlayValue{0, "", -1}, OlayValue{0x35, "", -1},
                                                                OlayValue{9, "", -1}}})}))});
    std::vector<uint8_t> cut = map;
    // The cut falls in the last object entry, leaving 3 of its 12 bytes, while the size fields
    // still state the full lengths.
    cut.resize(cut.size() - 9);
    seeds.push_back({"bad-truncated.amm", withMode(0, cut)});
    seeds.push_back({"tiles.atl", withMode(1, WriteTileSetFile(MakeTileSetPicture(8)))});
    BmpImage narrow = MakeTileSetPicture(1);
    narrow.width = 24;
    // The pixels are replaced along with the width, so the picture agrees with itself but is one
    // and a half tiles wide.
    narrow.pixels.assign(24 * 16, 2);
    seeds.push_back({"bad-narrow.atl", withMode(1, WriteTileSetFile(narrow))});
    // Sizes real missions have: a 128 x 128 map with every layer and a full
    // tileset picture.
    MapLayout field;
    field.width = 128;
    field.height = 128;
    const size_t cells = 128 * 128;
    field.tiles.resize(cells);
    std::vector<uint8_t> height(cells), cost(cells), regions(cells);
    for (size_t i = 0; i < cells; ++i) {
      // Tile numbers stay below 480, the number of tiles in the large tileset seed further down.
      field.tiles[i] = static_cast<uint16_t>((i * 7 + i / 128) % 480);
      height[i] = static_cast<uint8_t>((i % 128 + i / 128) % 24);
      cost[i] = static_cast<uint8_t>(i % 29 == 0 ? 15 : i % 4);
      // Blocks of 16 x 16 cells, eight to a row, give regions 1 to 64.
      regions[i] = static_cast<uint8_t>(1 + (i % 128) / 16 + (i / 128) / 16 * 8);
    }
    field.layers = {{"ELEV", height}, {"MOVE", cost}, {"REGN", regions},
                    {"FLIG", std::vector<uint8_t>(cells, 5)}, {"TRIG", std::vector<uint8_t>(cells, 0)}};
    field.objects = {{9, 4, 400, 400}, {25, 12, 1000, 600}, {30, 2, 1800, 1900}};
    field.entries = {StandardOlayEntry(0, 1, 0x28, 2, 3, "depot"), StandardOlayEntry(1, 30, 0, 0, 0, "")};
    seeds.push_back({"field-128.amm", withMode(0, WriteMapFile(field))});
    seeds.push_back({"tiles-480.atl", withMode(1, WriteTileSetFile(MakeTileSetPicture(480)))});
  } else if (target == "region") {
    auto regionInput = [](int w, int h, auto regionOf, auto blockedOf) {
      // Both sides are stored less 4, so a byte covers 4 to 259 and the 200 x 160 seed stores 196
      // and 156. One region byte per cell follows, then one blocked flag per cell.
      std::vector<uint8_t> in = {static_cast<uint8_t>(w - 4), static_cast<uint8_t>(h - 4)};
      for (int t = 0; t < w * h; ++t) in.push_back(static_cast<uint8_t>(regionOf(t % w, t / w)));
      for (int t = 0; t < w * h; ++t) in.push_back(blockedOf(t % w, t / w) ? 1 : 0);
      return in;
    };
    seeds.push_back({"blocks.rgn", regionInput(
                                       24, 20, [](int c, int r) { return 1 + c / 6 + (r / 5) * 4; },
                                       [](int c, int r) { return (c * 7 + r * 3) % 11 == 0; })});
    // Columns 2 to 37 each form a region of their own, 1 to 36, so each touches only the one
    // before and the one after. The outer two columns on either side are region 0.
    seeds.push_back({"chain.rgn", regionInput(
                                      40, 6, [](int c, int) { return c < 2 || c > 37 ? 0 : c - 1; },
                                      [](int, int) { return false; })});
    // Two region numbers alternate over 4 x 4 squares, and the blocked first row and column of
    // each square leave separate 3 x 3 patches sharing a number.
    seeds.push_back({"islands.rgn", regionInput(
                                        16, 16, [](int c, int r) { return (c / 4 + r / 4) % 2 ? 200 : 3; },
                                        [](int c, int r) { return c % 4 == 0 || r % 4 == 0; })});
    seeds.push_back({"wide.rgn", regionInput(
                                     200, 160, [](int c, int r) { return 1 + c / 20 + (r / 20) * 10; },
                                     [](int c, int r) { return (c * 5 + r * 11) % 23 == 0; })});
    // Declares 24 x 24 cells, which would need 1152 bytes, and supplies 3.
    std::vector<uint8_t> shortInput = {20, 20, 1, 2, 3};
    seeds.push_back({"short.rgn", shortInput});
  }
  return seeds;
}

}  // namespace testkit

// Gives 1 on success and 0 on failure. The old map is unloaded before the size is checked, so a
// refused size leaves no map loaded.
int MapCreateBlank(int widthTiles, int heightTiles) {
  UnloadMap();
  if (widthTiles <= 0 || heightTiles <= 0 || widthTiles > kMaxMapSideTiles || heightTiles > kMaxMapSideTiles ||
      widthTiles * heightTiles > kMaxMapTiles)
    return 0;
  MapHeader& h = MapState.Header;
  h.Width = widthTiles;
  h.Height = heightTiles;
  h.PixelWidth = h.Width * kTileSize;
  h.PixelHeight = h.Height * kTileSize;
  h.PixelWidthLog2 = Log2OfPower(h.PixelWidth);
  h.WidthLog2 = Log2OfPower(h.Width);
  MapState.MapRect = Rect{0, 0, h.PixelWidth, h.PixelHeight};
  MapState.PlayArea = Rect{32, 32, h.PixelWidth - 32, h.PixelHeight - 32};
  MapState.CameraCentre = MapPoint{16, 16};
  MapState.PrevCameraCentre = MapPoint{16, 16};
  TileSetCache& ts = MapState.TileSet;
  // The rectangle is as large as the cache but starts at 1, 1. It reads the cache's width and
  // height from MapState, so these must be set beforehand.
  ts.CacheRect = Rect{1, 1, ts.CacheWidth + 1, ts.CacheHeight + 1};
  MapLayers& l = MapState.Layers;
  l.TileCount = h.Width * h.Height;
  WorldGridInit(&MapWorldGrid, h.PixelWidth, h.PixelHeight);
  DisplayGridInit(&MapDisplayGrid, h.PixelWidth, h.PixelHeight);
  InitNeighbourOffsets(h.Width);
  // Every layer a map file may leave out, zeroed, as the loader's are; the
  // map module frees them all with the map.
  const size_t n = static_cast<size_t>(l.TileCount);
  // The pointer is stored in the map before it is tested, so UnloadMap can find the layers made so
  // far if a later one fails. The element size comes from the pointer's type, giving wider layers
  // their full space.
  auto layer = [n](auto*& p) {
    p = static_cast<std::remove_reference_t<decltype(p)>>(TrackedCalloc(n, sizeof *p));
    return p != nullptr;
  };
  // The chain stops at the first failed allocation, and the side areas are then not tried either.
  bool made = layer(l.Tiles) && layer(l.Move) && layer(l.Regn) && layer(l.Bpad) && layer(l.Npad) &&
              layer(l.Ownr) && layer(l.Trig) && layer(l.Marks) && layer(l.Heights) && layer(l.FlightHeights) &&
              layer(l.Occupancy);
  for (uint8_t*& side : l.SideAreas) made = made && layer(side);
  if (!made) {
    UnloadMap();
    return 0;
  }
  // No elevations; a flight elevation of 0 reads as 1.
  BuildHeightMap(std::vector<uint8_t>(n, 0).data(), std::vector<uint8_t>(n, 1).data());
  return 1;
}

// Also clears what unloading leaves behind: both elevation factors return to 1, and the path and
// view modules are reset.
void MapReset() {
  UnloadMap();
  ElevationFactor = 1;
  FlightHeightFactor = 1;
  PathReset();
  MapViewReset();
}
