// Region files over small maps: the region table, its links and the region
// and tile searches stay within their tables whatever the region bytes are.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "testkit/maps.h"
#include "shell/maths.h"
#include "world/map.h"
#include "world/path.h"
#include "world/region.h"

// Sizes a blank map from two bytes, fills its regions from the next ones and its movement layer
// from what is left, then runs the searches on numbers taken from those same bytes. Both layers
// are written before the links are built.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    InitTrigTables();
    started = true;
  }
  if (size < 2) return 0;
  const int w = 4 + data[0] % 64, h = 4 + data[1] % 64;
  data += 2;
  size -= 2;
  if (!MapCreateBlank(w, h)) return 0;
  const size_t n = static_cast<size_t>(w) * h;
  ApplyRegionBytes(data, size);
  const size_t used = size < n ? size : n;
  MapLayers& l = MapState.Layers;
  // With 20 bytes on a 4 by 4 map, used is 16, so bytes 16 to 19 set tiles 0 to 3.
  for (size_t t = 0; t < n && used + t < size; ++t) l.Move[t] = (data[used + t] & 1) ? 15 : 0;
  FinishMapLayers();
  BuildRegionLinks();
  ChooseTileTest(nullptr);
  static uint16_t path[kMaxMapTiles];
  int16_t regions[kMaxRegionPath];
  for (size_t i = 0; i + 3 <= size && i < 96; i += 3) {
    const int a = data[i], b = data[i + 1];
    int count = 0;
    FindRegionPath(a, b, regions, &count);
    RegionRouteNext(a, b);
    RegionLinkSlot(a, b);
    RegionLinkNearest(a, b, PackPoint(data[i + 2] * 4, a * 4));
    // The change lasts into later rounds, so the same pair can be searched with different regions
    // active.
    if (data[i + 2] & 1) DeactivateRegion(a);
    else ActivateRegion(b);
    const uint16_t s = static_cast<uint16_t>((a * 131 + b) % n), g = static_cast<uint16_t>((b * 97 + data[i + 2]) % n);
    FindTilePath(s, g, path, kMaxMapTiles, &count, 800);
    uint32_t point = 0;
    AdjustGoalTile(nullptr, s, &point);
    RegionOfTile(g);
  }
  MapReset();
  return 0;
}
