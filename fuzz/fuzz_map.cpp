// Map and tileset files from memory: every input is refused whole or loaded
// within its bounds, and what loads can be searched, saved and unloaded.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "world/map.h"
#include "world/mapfile.h"
#include "world/mapview.h"
#include "world/path.h"
#include "world/region.h"

namespace {

// Uses the first byte to send the rest either to the map loader or to the tileset parser. A map
// that loads has its region links built before the searches run, with tile pairs drawn from the
// same bytes, and its section is then saved and read back.
void Exercise(const uint8_t* data, size_t size) {
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  BuildRegionLinks();
  ChooseTileTest(nullptr);
  static uint16_t path[kMaxMapTiles];
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    // Two bytes, low first, wrap to a tile of the map: 0x10 0x27 is 10000, which on 64 by 64 tiles
    // becomes 1808.
    const uint16_t s = static_cast<uint16_t>((data[i] | data[i + 1] << 8) % (w * h));
    const uint16_t g = static_cast<uint16_t>((data[i + 2] | data[i + 3] << 8) % (w * h));
    int count = 0;
    FindTilePath(s, g, path, kMaxMapTiles, &count, 400);
    uint32_t point = 0;
    FindNearestOpenTile(s, &point, nullptr);
    RegionOfTile(g);
    RegionRouteNext(MapState.Layers.Regn[s], MapState.Layers.Regn[g]);
  }
  SaveStream out;
  SaveMapSection(&out);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  LoadMapSection(&in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    started = true;
  }
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 2;
  ++data;
  --size;
  if (mode == 0) {
    GameInfo.ResumeFromSave = 0;
    if (LoadMapBytes(data, size)) Exercise(data, size);
    // Runs after a refused load too, so each input starts without a map.
    UnloadMap();
  } else {
    TileSetPicture picture;
    if (ParseTileSetFile(data, size, &picture, nullptr) && InstallTileSet(picture)) ReleaseTileSet();
  }
  return 0;
}
