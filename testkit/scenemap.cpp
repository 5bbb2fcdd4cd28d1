/*
 * Makes a blank map, patterns its tile layer and installs a generated tileset, which is written to
 * bytes and parsed back on the way.
 */
#include "testkit/maps.h"
#include "testkit/scene.h"
#include "world/map.h"
#include "world/mapfile.h"
#include "world/mapview.h"

namespace testkit {

bool MakeSceneMap(int widthTiles, int heightTiles) {
  if (!MapCreateBlank(widthTiles, heightTiles)) return false;
  const int tiles = 64;
  // On a map 16 wide, t = 17 is column 1, row 1 and gets tile 10.
  for (int t = 0; t < widthTiles * heightTiles; ++t)
    MapState.Layers.Tiles[t] = static_cast<uint16_t>(((t % widthTiles) * 7 + (t / widthTiles) * 3) % tiles);
  FinishMapLayers();
  std::vector<uint8_t> file = WriteTileSetFile(MakeTileSetPicture(tiles));
  TileSetPicture picture;
  return ParseTileSetFile(file.data(), file.size(), &picture, nullptr) && InstallTileSet(picture);
}

}  // namespace testkit
