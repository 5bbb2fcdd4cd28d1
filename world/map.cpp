/*
 * Builds a mission's map from its tileset and map files, answers tile lookups on it, and saves and
 * restores its state, all in the global MapState. loadmap releases the old map, installs the
 * tileset and hands the map bytes to LoadMapBytes, which parses them, sets the header and play
 * area, fills the layers and places the objects. Steps read what earlier ones stored, so their
 * order matters: the header takes the cache size from the tileset, and the heights need the TRIG
 * layer. Saved games hold the leading bytes of MapState, and loading them needs the same map
 * loaded.
 */
#include "world/map.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "missions/scenario.h"
#include "net/comm.h"
#include "platform/files.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/mapfile.h"
#include "world/object.h"
#include "world/pathmover.h"
#include "world/mapview.h"
#include "world/occupancy.h"
#include "world/path.h"
#include "world/position.h"
#include "world/region.h"

// Starts zeroed, which MapLoaded reads as no map. Its pointers own the layers, so release them
// before overwriting the record.
MapStateRecord MapState;
// A negative factor divides instead: with -4, a raw elevation of 100 becomes 25.
int32_t ElevationFactor = 1;
int32_t FlightHeightFactor = 1;

namespace {

// Shows one of the map's error texts with the file name put in place of
// its "%s". The text comes from a data file, so it is never used as a
// format of its own.
void ShowFileError(int textNumber, const char* name) {
  std::string text = GetExtnText(textNumber);
  std::string shown;
  bool used = false;
  // Only the first "%s" takes the name; a later one is copied as it stands, and "%%" becomes one
  // "%". An empty text shows the bare name.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == 's' && !used) {
        shown += name;
        used = true;
        ++i;
        continue;
      }
      if (text[i + 1] == '%') ++i;
    }
    shown += text[i];
  }
  if (!used && text.empty()) shown = name;
  ErrorMessageBox("%s", shown.c_str());
}

template <typename T>
T* AllocLayer(size_t count) {
  return static_cast<T*>(TrackedCalloc(count, sizeof(T)));
}

template <typename T>
void FreeLayer(T*& layer) {
  TrackedFree(layer);
  layer = nullptr;
}

// Takes 64 bits so a scaled height reaches the test without overflow: 255 * 200 = 51000 becomes
// 32767.
int16_t ClampToS16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

void FreeLayers() {
  MapLayers& l = MapState.Layers;
  FreeRegions();
  FreeLayer(l.Tiles);
  FreeLayer(l.Heights);
  FreeLayer(l.FlightHeights);
  FreeLayer(l.Move);
  FreeLayer(l.Bpad);
  FreeLayer(l.Npad);
  FreeLayer(l.Ownr);
  FreeLayer(l.Regn);
  FreeLayer(l.Hidn);
  FreeLayer(l.Trig);
  FreeLayer(l.Marks);
  for (uint8_t*& side : l.SideAreas) FreeLayer(side);
  FreeLayer(l.Occupancy);
}

void FreeGrids() {
  WorldGridFree(&MapWorldGrid);
  DisplayGridFree(&MapDisplayGrid);
}

void SetHeader(uint32_t width, uint32_t height) {
  MapHeader& h = MapState.Header;
  h.Width = static_cast<int32_t>(width);
  h.Height = static_cast<int32_t>(height);
  h.PixelWidth = h.Width * kTileSize;
  h.PixelHeight = h.Height * kTileSize;
  h.PixelWidthLog2 = Log2OfPower(h.PixelWidth);
  h.WidthLog2 = Log2OfPower(h.Width);
  MapState.MapRect = Rect{0, 0, h.PixelWidth, h.PixelHeight};
  MapState.CameraCentre = MapPoint{16, 16};
  MapState.PrevCameraCentre = MapPoint{16, 16};
  TileSetCache& ts = MapState.TileSet;
  // loadtileset must have run by now, as the cache size comes from the tileset.
  ts.CacheRect = Rect{1, 1, ts.CacheWidth + 1, ts.CacheHeight + 1};
  MapState.Layers.TileCount = h.Width * h.Height;
  WorldGridInit(&MapWorldGrid, h.PixelWidth, h.PixelHeight);
  DisplayGridInit(&MapDisplayGrid, h.PixelWidth, h.PixelHeight);
  InitNeighbourOffsets(h.Width);
}

// Copies a layer the file gave into a new tracked array, or allocates it
// zeroed; false when memory ran out.
template <typename T>
bool TakeLayer(T*& layer, const std::vector<uint8_t>& bytes, size_t count) {
  // The copy below moves count bytes, so T must be a one-byte type. ParseMapFile has checked that
  // a layer it read holds one byte per tile.
  layer = AllocLayer<T>(count);
  if (!layer) return false;
  if (!bytes.empty()) std::memcpy(layer, bytes.data(), count);
  return true;
}

// Writes over the layer pointers without freeing them, so the previous map must be released first.
// On false, the layers allocated so far stay for the caller to free, as LoadMapBytes does.
bool BuildLayers(const MapFileContents& m) {
  MapLayers& l = MapState.Layers;
  const size_t n = static_cast<size_t>(l.TileCount);
  l.Tiles = AllocLayer<uint16_t>(n);
  if (!l.Tiles) return false;
  if (!m.Tiles.empty()) std::memcpy(l.Tiles, m.Tiles.data(), n * sizeof(uint16_t));
  if (!TakeLayer(l.Move, m.Move, n) || !TakeLayer(l.Regn, m.Regn, n) || !TakeLayer(l.Bpad, m.Bpad, n) ||
      !TakeLayer(l.Npad, m.Npad, n) || !TakeLayer(l.Ownr, m.Ownr, n) || !TakeLayer(l.Trig, m.Trig, n))
    return false;
  // Unlike the other layers, this one stays null when the file has none, so readers must test the
  // pointer.
  if (!m.Hidn.empty() && !TakeLayer(l.Hidn, m.Hidn, n)) return false;
  l.Marks = AllocLayer<uint8_t>(n);
  l.Heights = AllocLayer<int16_t>(n);
  l.FlightHeights = AllocLayer<int16_t>(n);
  if (!l.Marks || !l.Heights || !l.FlightHeights) return false;
  // Raw elevations: absent layers read as 0, and a flight elevation of 0 as 1.
  std::vector<uint8_t> elev = m.Elev.empty() ? std::vector<uint8_t>(n, 0) : m.Elev;
  std::vector<uint8_t> flig = m.Flig.empty() ? std::vector<uint8_t>(n, 0) : m.Flig;
  for (uint8_t& f : flig)
    if (f == 0) f = 1;
  BuildHeightMap(elev.data(), flig.data());
  for (uint8_t*& side : l.SideAreas) {
    side = AllocLayer<uint8_t>(n);
    if (!side) return false;
  }
  l.Occupancy = AllocLayer<int8_t>(n);
  return l.Occupancy != nullptr;
}

void SetPlayArea(const MapFileContents& m) {
  const MapHeader& h = MapState.Header;
  const uint32_t* b = m.Border;
  if (!m.HaveBorder || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)) {
    MapState.PlayArea = Rect{32, 32, h.PixelWidth - 32, h.PixelHeight - 32};
    return;
  }
  // The border is in tiles; values beyond the map are kept to its edge.
  auto tiles = [](uint32_t v, int32_t limit) { return static_cast<int32_t>(v > uint32_t(limit) ? limit : v) * 16; };
  // The top edge stays at least two tiles down. On a map 100 tiles high, a top of 0 gives 32
  // pixels and a bottom of 120 gives 1600.
  const uint32_t top = b[1] < 2 ? 2 : b[1];
  MapState.PlayArea = Rect{tiles(b[0], h.Width), tiles(top, h.Height), tiles(b[2], h.Width), tiles(b[3], h.Height)};
}

// The objects of the map's "OLAY" records, in record order.
void CreateMapObjects(const std::vector<MapObjectRecord>& records) {
  for (const MapObjectRecord& r : records) {
    uint32_t flags = 0;
    if (r.Flags & 0x20) flags |= 4;
    if (r.Flags & 0x08) flags |= 0x810;
    // An owner beyond the four armies has none.
    const int army = r.Owner >= 1 && r.Owner <= 4 ? r.Owner - 1 : 4;
    const char* name = r.ScriptName.empty() ? nullptr : r.ScriptName.c_str();
    const int category = r.Kind + 20;
    // This keeps the category within 0 to 127 and the number within 0 to 1023; a record outside is
    // skipped and the rest still load.
    if (r.Kind < -20 || r.Kind > 107 || r.Number < 0 || r.Number > 1023) {
      DebugPrint("Map object of kind %d number %d has no object id\n", r.Kind, r.Number);
      continue;
    }
    const uint32_t id = MakeObjId(category, r.Number, 0);
    int dx = 0, dy = 0;
    ObjectImageHotspot(id, &dx, &dy);
    uint32_t pos = PackPoint(r.X + dx, r.Y + dy);
    if (r.Kind == 25) {
      if (!WeaponTypeAvailable(r.Number)) continue;
      const int templ = GetObjectTemplate(45, r.Number, 0);
      if (templ < 0) continue;
      FindNearestOpenTile(PosToTileIndex(pos), &pos, nullptr);
      Item* item = WeaponCreate(name, 4, templ, pos, flags, r.Count, 1);
      if (item) SetObjectElevation(item, GroundHeight(PosToTileIndex(pos)) + r.Elevation);
      continue;
    }
    Item* object = MakeObject(name, army, id, pos, flags, 0, 0);
    if (!object) continue;
    if (object->Height == 0) ComputeObjectClearance(object);
    if (IsLandmine(object) && object->Army != LocalArmy) ItemConceal(object, 1);
    // On ground of height 40, an elevation of 5 puts the object at 45. An altitude that creation
    // already set is kept.
    if (object->Altitude == 0)
      SetObjectElevation(object, GroundHeight(PosToTileIndex(PackPoint(object->X, object->Y))) + r.Elevation);
    else
      UpdateObjectDepth(object);
  }
}

// Works through the pointers in MapState, so it must run before the record is reset.
void ReleaseMap() {
  ReleaseTileSet();
  FreeLayers();
  FreeGrids();
}

std::string MapFolder(const char* missionFolder) { return std::string(missionFolder ? missionFolder : "") + "/map"; }

}  // namespace

// Both are tested because a LoadMapBytes that fails to build the layers frees Move but leaves
// TileCount set.
int MapLoaded() { return MapState.Layers.TileCount > 0 && MapState.Layers.Move != nullptr; }

// On a map 128 tiles wide, point (40, 20) is column 2, row 1, so tile 130. With no map the pixel
// sizes are 0 and every point gives 0.
uint16_t PosToTileIndex(uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  const MapHeader& h = MapState.Header;
  if (x < 0 || y < 0 || x >= h.PixelWidth || y >= h.PixelHeight) return 0;
  return static_cast<uint16_t>((y / kTileSize) * h.Width + x / kTileSize);
}

void TileCentre(uint16_t tile, int* x, int* y) {
  const int w = MapState.Header.Width;
  if (w <= 0) {
    *x = *y = 8;
    return;
  }
  *x = (tile % w) * kTileSize + 8;
  *y = (tile / w) * kTileSize + 8;
}

uint32_t TileToPos(uint16_t tile) {
  int x, y;
  TileCentre(tile, &x, &y);
  return PackPoint(x, y);
}

int GroundHeight(uint16_t tile) {
  const MapLayers& l = MapState.Layers;
  if (!l.Heights || tile >= l.TileCount) return 0;
  return l.Heights[tile];
}

int32_t MapPixelWidth() { return MapState.Header.PixelWidth; }
int32_t MapPixelHeight() { return MapState.Header.PixelHeight; }
int16_t MapTileGroundHeight(uint16_t tile) { return static_cast<int16_t>(GroundHeight(tile)); }

int16_t MapTileFlightHeight(uint16_t tile) {
  const MapLayers& l = MapState.Layers;
  return l.FlightHeights && tile < l.TileCount ? l.FlightHeights[tile] : 0;
}

uint8_t MapTileTrig(uint16_t tile) {
  const MapLayers& l = MapState.Layers;
  return l.Trig && tile < l.TileCount ? l.Trig[tile] : 0;
}

int32_t MapFlightHeightFactor() { return FlightHeightFactor; }
const Rect& MapPlayArea() { return MapState.PlayArea; }

// Both inputs hold one byte per tile, and Trig must be filled already. Elevations are scaled first
// because the vertical runs take their end heights from the scaled values.
void BuildHeightMap(const uint8_t* elev, const uint8_t* flig) {
  MapLayers& l = MapState.Layers;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const int n = l.TileCount;
  if (!l.Heights || !l.FlightHeights || !l.Trig) return;
  for (int t = 0; t < n; ++t) {
    const int64_t e = elev[t];
    l.Heights[t] = ClampToS16(ElevationFactor >= 0 ? e * ElevationFactor : e / -int64_t{ElevationFactor});
  }
  // Vertical runs climb evenly from the tile below them to the tile above.
  for (int col = 0; col < w; ++col) {
    int row = 0;
    while (row < h) {
      if (!(l.Trig[row * w + col] & kTrigVerticalRun)) {
        ++row;
        continue;
      }
      // The tiles just above and below the run are not part of any run, so their heights are
      // already final.
      const int first = row;
      while (row < h && (l.Trig[row * w + col] & kTrigVerticalRun)) ++row;
      const int length = row - first;
      const int firstTile = first * w + col;
      int top, bottom;
      if (first == 0) {
        DebugPrint("Tile %d is vertical trigger at top of map??\n", firstTile);
        top = l.Heights[firstTile];
      } else {
        top = l.Heights[firstTile - w];
      }
      if (row >= h) {
        DebugPrint("Tile %d is vertical trigger at bottom of map??\n", firstTile);
        bottom = l.Heights[firstTile];
      } else {
        bottom = l.Heights[row * w + col];
      }
      if (top == bottom)
        DebugPrint("Warning- vertical run does not change height at %d.%d\n", col * kTileSize, first * kTileSize);
      // Top 31, bottom 0 and three tiles give step 10 and heights 21, 11 and 1; the remainder of
      // the division is dropped.
      int step = (top - bottom) / length;
      if (step == 0) step = -1;
      for (int k = 1; k <= length; ++k) l.Heights[(first + k - 1) * w + col] = ClampToS16(int64_t{top} - int64_t{step} * k);
    }
  }
  for (int t = 0; t < n; ++t) {
    const int64_t f = flig[t];
    int64_t v;
    // Factor 3 stores a raw 20 as 60; factor -2 stores 10 as 5 but keeps 255, so a closed tile
    // still reads 255 once the factor has become 1.
    if (FlightHeightFactor >= 0) v = f * FlightHeightFactor;
    else v = f == 255 ? 255 : f / -int64_t{FlightHeightFactor};
    l.FlightHeights[t] = ClampToS16(v);
  }
  // Flight heights are divided by the factor wherever they are read, and a
  // quotient of 255 closes a tile; a factor that cannot divide becomes 1.
  if (FlightHeightFactor <= 0) FlightHeightFactor = 1;
}

// Replaces the file's MOVE values on the outer ring and on water, whatever they were. Without a
// TRIG layer only the ring is blocked.
void MarkMapEdgesBlocked() {
  MapLayers& l = MapState.Layers;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if (!l.Move) return;
  for (int t = 0; t < l.TileCount; ++t) {
    const int col = t % w, row = t / w;
    if (row == 0 || row == h - 1 || col == 0 || col == w - 1 || (l.Trig && (l.Trig[t] & kTrigWater)))
      l.Move[t] = kMoveBlocked;
  }
}

// Move and Occupancy must be allocated. Occupancy restarts from zero, so LoadMapBytes calls this
// before it places objects.
void FinishMapLayers() {
  MapLayers& l = MapState.Layers;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  MarkMapEdgesBlocked();
  std::memset(l.Occupancy, 0, static_cast<size_t>(l.TileCount));
  for (int t = 0; t < l.TileCount; ++t) {
    const int col = t % w, row = t / w;
    if (row == 0 || row == h - 1 || col == 0 || col == w - 1) continue;
    if (l.Move[t] >= kMoveBlocked) OccupyTile(static_cast<uint16_t>(t));
  }
}

// Reads from the current folder, so the caller changes to the map folder first. Text 295 stands
// for an unreadable file, 296 for contents that fail to parse or install.
int loadtileset(const char* fileName) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(fileName, &bytes, 64u * 1024u * 1024u)) {
    ShowFileError(295, fileName);
    return 0;
  }
  TileSetPicture picture;
  std::string error;
  if (!ParseTileSetFile(bytes.data(), bytes.size(), &picture, &error)) {
    ShowFileError(296, fileName);
    DebugPrint("Error in loadtileset()\n");
    return 0;
  }
  if (!InstallTileSet(picture)) {
    ShowFileError(296, fileName);
    return 0;
  }
  return 1;
}

int loadmap(const char* mapName, const char* tilesetName, const char* missionFolder) {
  const std::string folder = MapFolder(missionFolder);
  const bool entered = ChangeToDataDir(folder.c_str());
  // Must come before the reset below, which overwrites the pointers to the old layers.
  ReleaseMap();
  MapState = MapStateRecord{};
  std::snprintf(MapState.Folder, sizeof MapState.Folder, "%s", missionFolder ? missionFolder : "");
  // A copy, because refuse clears MapState before it uses the name.
  const std::string home = MapState.Folder;
  // A map that fails is refused whole: nothing of it stays in place.
  auto refuse = [&home]() {
    ReleaseMap();
    MapState = MapStateRecord{};
    ChangeToDataDir(home.c_str());
    return 0;
  };
  const std::string tileset = std::string(tilesetName ? tilesetName : "") + ".atl";
  // Without the map folder a tileset of that name elsewhere must not be taken.
  if (!entered) {
    ShowFileError(295, tileset.c_str());
    return refuse();
  }
  if (!loadtileset(tileset.c_str())) return refuse();

  const std::string file = std::string(mapName ? mapName : "") + ".amm";
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(file, &bytes, 64u * 1024u * 1024u)) {
    ShowFileError(297, mapName ? mapName : "");
    return refuse();
  }
  if (!LoadMapBytes(bytes.data(), bytes.size())) return refuse();
  ChangeToDataDir(home.c_str());
  // The path movers' tables are mission data beside the map folder.
  LoadPathMoverTables();
  return 1;
}

// Parses into a local first, so bytes that fail to parse change nothing. Once SetHeader has run, a
// failure frees the layers and grids but leaves the header values, which loadmap then clears.
int LoadMapBytes(const uint8_t* data, size_t size) {
  MapFileContents contents;
  std::string error;
  if (!ParseMapFile(data, size, &contents, &error)) {
    DebugPrint("Error in loadmap()\n");
    return 0;
  }
  SetHeader(contents.Width, contents.Height);
  SetPlayArea(contents);
  if (!BuildLayers(contents)) {
    DebugPrint("Error in loadmap()\n");
    FreeLayers();
    FreeGrids();
    return 0;
  }
  for (const std::vector<uint8_t>& scen : contents.Scenarios) ReadScenarioChunk(scen.data(), scen.size());
  FinishMapLayers();

  InitObjectRegistries();
  // A resumed game makes neither the camera nor the placed objects here.
  if (!GameInfo.ResumeFromSave) {
    Item* camera = MakeObject("camera", 4, MakeObjId(19, 0, 0), 0, 0, 0, 0);
    GameInfo.CameraObjectUid = camera ? camera->Uid : 0;
  }
  BuildPowerupTable(GameInfo.GameSeed);
  for (int side = 0; side < 5; ++side) {
    GameInfo.NetSlotUnits[side][0] = 0;
    GameInfo.NextNetSlot[side] = 0;
  }
  if (!GameInfo.ResumeFromSave) CreateMapObjects(contents.Objects);
  return 1;
}

// Refills the pixels of an installed tileset and leaves the map alone. Once the map folder is
// entered, success and failure both go back to the mission folder.
int RestoreTileSet() {
  if (!MapState.TileSet.Image) return 0;
  if (!ChangeToDataDir(MapFolder(GameInfo.MissionFolder).c_str())) return 0;
  const std::string name = std::string(GameInfo.TilesetName) + ".atl";
  std::vector<uint8_t> bytes;
  TileSetPicture picture;
  int done = 0;
  if (plat::ReadWholeFile(name, &bytes, 64u * 1024u * 1024u) &&
      ParseTileSetFile(bytes.data(), bytes.size(), &picture, nullptr))
    done = ReloadTileSetPixels(picture);
  ChangeToDataDir(GameInfo.MissionFolder);
  return done;
}

// MapState is cleared last, since ReleaseMap needs its pointers. While the items are freed the
// layers are already null, so GroundHeight and the like answer 0.
void UnloadMap() {
  ReleaseMap();
  FreeAllItemsKeepIds();
  FreeObjectRegistries();
  PathMoversReset();
  FreeAllSprites();
  FreePowerupTable();
  MapState = MapStateRecord{};
}

// Up to three bytes left at the end are ignored: 01 00 00 00 02 00 00 00 FF gives 1 ^ 2 = 3.
uint32_t ChecksumBytes(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4)
    sum ^= static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
           static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
  return sum;
}

uint32_t FileChecksum(const char* path) {
  DebugPrint("Checksum of %s ", path);
  FILE* f = plat::OpenFile(path ? path : "", "rb");
  if (!f) return 0;
  uint32_t sum = 0;
  uint8_t buffer[65536];
  size_t carry = 0;
  for (;;) {
    // A read may stop at any byte, so the one to three bytes past the last whole word move to the
    // front and are completed by the next read. After 10 bytes, 8 are summed and 2 carried.
    const size_t got = std::fread(buffer + carry, 1, sizeof buffer - carry, f);
    const size_t have = carry + got;
    const size_t whole = have & ~size_t{3};
    sum ^= ChecksumBytes(buffer, whole);
    carry = have - whole;
    if (carry) std::memmove(buffer, buffer + whole, carry);
    if (got == 0) break;
  }
  std::fclose(f);
  DebugPrint("is %x \n", sum);
  return sum;
}

uint32_t ReadMapChecksum(const char* mapName) {
  // The map folder stays current afterwards: the multiplayer checksum of
  // the tileset reads from it next.
  if (!ChangeToDataDir(MapFolder(GameInfo.MissionFolder).c_str())) return 0;
  // Only the head of the file is needed.
  uint32_t sum = 0;
  const std::string name = std::string(mapName ? mapName : "") + ".amm";
  if (FILE* f = plat::OpenFile(name, "rb")) {
    // Twelve bytes of FORM header, then the id, size and value of the first chunk at four bytes
    // each. A shorter file gives 0.
    uint8_t head[24];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    sum = ParseMapChecksum(head, got);
  }
  return sum;
}

// The cut at kMapSavedBytes falls before TileSet and Layers, so no pointer reaches the file.
int SaveMapSection(SaveStream* stream) {
  WriteU32(stream, kMapSectionTag);
  WriteBytes(stream, &MapState, kMapSavedBytes);
  return 1;
}

namespace {

// Rectangles from a save steer drawing and the camera; keep them ordered
// and near the map so nothing walks over a wild range.
bool SavedRectSane(const Rect& r, const Rect& map, int32_t slack) {
  // An empty rectangle passes. With slack 4096 a left edge of -4096 passes and -5000 fails.
  return r.left <= r.right && r.top <= r.bottom && r.left >= map.left - slack && r.top >= map.top - slack &&
         r.right <= map.right + slack && r.bottom <= map.bottom + slack;
}

// A saved shake is only kept when every value lies within what the shake
// table can give, so the shake step never overflows.
bool ShakeSane(const ScreenShake& s) {
  // Each limit is the largest value in its column, so a shake that mixes two rows still passes.
  int32_t time = 0, xSpeed = 0, ySpeed = 0, amplitude = 0;
  for (const ShakeRow& row : kShakeTable) {
    time = std::max(time, row.duration);
    xSpeed = std::max(xSpeed, row.xSpeed);
    ySpeed = std::max(ySpeed, row.ySpeed);
    amplitude = std::max(amplitude, row.amplitude);
  }
  auto within = [](int32_t v, int32_t limit) { return v >= -limit && v <= limit; };
  // Speeds may have either sign. The offsets are held to the saved amplitude, not the table's:
  // with amplitude 4 an offset of 5 fails.
  return s.TimeLeft >= 0 && s.TimeLeft <= time && within(s.XSpeed, xSpeed) && within(s.YSpeed, ySpeed) &&
         s.Amplitude >= 0 && s.Amplitude <= amplitude && std::isfinite(s.XOffset) && std::isfinite(s.YOffset) &&
         std::fabs(s.XOffset) <= static_cast<float>(s.Amplitude) && std::fabs(s.YOffset) <= static_cast<float>(s.Amplitude);
}

}  // namespace

// Works on a copy and writes back at the end, so a failure leaves MapState as it was. The final
// copy stops at kMapSavedBytes, which keeps the live tileset and layers.
int LoadMapSection(SaveStream* stream) {
  if (!ReadCheckU32(stream, kMapSectionTag, __FILE__, __LINE__)) return 0;
  uint8_t saved[kMapSavedBytes];
  if (!ReadBytes(stream, saved, sizeof saved)) return 0;
  MapStateRecord loaded = MapState;
  std::memcpy(&loaded, saved, kMapSavedBytes);
  // Every tile lookup trusts the header, so it must describe the map that
  // the game reloaded before this section.
  if (std::memcmp(&loaded.Header, &MapState.Header, sizeof(MapHeader)) != 0) {
    DebugPrint("Saved map size differs from the loaded map\n");
    return 0;
  }
  loaded.Folder[sizeof loaded.Folder - 1] = '\0';
  // The map's own rectangle follows from the header just compared.
  loaded.MapRect = MapState.MapRect;
  if (!SavedRectSane(loaded.PlayArea, loaded.MapRect, 0)) loaded.PlayArea = MapState.PlayArea;
  // View rectangles may lie up to 4096 pixels off the map. One that fails is replaced by the
  // current one, and loading goes on.
  constexpr int32_t kSlack = 4096;
  for (auto [saved, current] : {std::pair{&loaded.ScreenRect, &MapState.ScreenRect},
                                std::pair{&loaded.PrevScreenRect, &MapState.PrevScreenRect},
                                std::pair{&loaded.ViewRect, &MapState.ViewRect},
                                std::pair{&loaded.PrevViewRect, &MapState.PrevViewRect},
                                std::pair{&loaded.VisibleRect, &MapState.VisibleRect}}) {
    if (!SavedRectSane(*saved, loaded.MapRect, kSlack)) *saved = *current;
  }
  if (!ShakeSane(loaded.Shake)) loaded.Shake = ScreenShake{};
  std::memcpy(&MapState, &loaded, kMapSavedBytes);
  return 1;
}
