/*
 * Turns the map's per-tile region bytes into a graph that path finding can search. The bytes enter
 * the REGN layer first, from a file or from memory. A scan of the inner tiles then grows the
 * region table, records a link where a tile touches a passable tile of another region, and
 * condenses the links into neighbour lists. The two route matrices are allocated last, zeroed,
 * which fixes the table's size. Later activation changes only advance a generation byte, so that
 * stored routes count as outdated.
 */
#include "world/region.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "world/map.h"
#include "world/occupancy.h"

namespace {

MapLayers& L() { return MapState.Layers; }

// Grows the table to hold the id, new entries zeroed.
bool GrowTable(int region) {
  // With a count of 3 and id 5 the table grows to 6 and entries 3 to 5 are cleared. The table may
  // move, so a RegionEntry reference taken before the call is stale after it. On failure pointer
  // and count stay as they were.
  MapLayers& l = L();
  if (region < l.RegionCount) return true;
  const size_t count = static_cast<size_t>(region) + 1;
  void* grown = TrackedRealloc(l.Regions, count * sizeof(RegionEntry));
  if (!grown) return false;
  l.Regions = static_cast<RegionEntry*>(grown);
  std::memset(l.Regions + l.RegionCount, 0, (count - static_cast<size_t>(l.RegionCount)) * sizeof(RegionEntry));
  l.RegionCount = static_cast<int16_t>(count);
  return true;
}

// The route generation counts changes of the regions. When the byte wraps,
// every stored generation is forgotten, so a route stored 256 changes ago
// never looks current.
void BumpRouteGeneration() {
  MapLayers& l = L();
  if (++l.RouteGeneration == 0) {
    if (l.RouteGen) std::memset(l.RouteGen, 0, static_cast<size_t>(l.RegionCount) * l.RegionCount);
    // Zero stays reserved for cleared entries: the counter goes from 255 to 1, so a wiped entry
    // does not match it.
    l.RouteGeneration = 1;
  }
}

int CountLinksTo(const RegionEntry& e, int toRegion) {
  int n = 0;
  for (uint32_t i = 0; i < e.LinkCount; ++i)
    if (e.Links[i].ToRegion == toRegion) ++n;
  return n;
}

// Index of the k-th (from 1) link to toRegion.
int NthLinkTo(const RegionEntry& e, int toRegion, int k) {
  // k drops only on a match, because ToRegion is tested first. With links to 4, 7, 4, asking for
  // the second link to 4 gives index 2.
  for (uint32_t i = 0; i < e.LinkCount; ++i)
    if (e.Links[i].ToRegion == toRegion && --k == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

RegionEntry* RegionAt(int region) {
  MapLayers& l = L();
  if (region < 0 || region >= l.RegionCount || !l.Regions) return nullptr;
  return &l.Regions[region];
}

void ApplyRegionBytes(const uint8_t* data, size_t size) {
  MapLayers& l = L();
  if (!l.Regn) return;
  const size_t n = size < static_cast<size_t>(l.TileCount) ? size : static_cast<size_t>(l.TileCount);
  // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (n) std::memcpy(l.Regn, data, n);
}

int ReadRegionFile(const char* mapName) {
  // Without the mission folder a region file of that name elsewhere must
  // not be taken.
  if (!ChangeToDataDir(MapState.Folder)) {
    DebugPrint("No mission folder %s\n", MapState.Folder);
    return 0;
  }
  const std::string name = std::string(mapName ? mapName : "") + ".rgn";
  FILE* f = plat::OpenFile(name, "rb");
  if (!f) {
    DebugPrint("No region file %s\n", name.c_str());
    return 0;
  }
  // Only as many bytes as the map has tiles are used.
  std::vector<uint8_t> bytes(static_cast<size_t>(L().TileCount));
  // The count fread returns cuts the vector to what the file held, so the tiles beyond a short
  // file stay untouched.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  ApplyRegionBytes(bytes.data(), bytes.size());
  return 1;
}

void AddRegionLink(uint16_t fromTile, uint16_t toTile) {
  MapLayers& l = L();
  if (!l.Regn || fromTile >= l.TileCount || toTile >= l.TileCount) return;
  // The link runs one way, from a to b; the way back is a link of its own, added from a tile of b.
  const int a = l.Regn[fromTile], b = l.Regn[toTile];
  if (a == 0 || b == 0) return;
  // Once the route matrices exist the table keeps its size.
  if (l.RouteNext && (a >= l.RegionCount || b >= l.RegionCount)) return;
  if (!GrowTable(a > b ? a : b)) return;
  // Bound only after GrowTable, which may have moved the table.
  RegionEntry& e = l.Regions[a];
  // Links are added tile by tile in row order, so a link from the same tile
  // can only sit at the end of the list.
  for (uint32_t i = e.LinkCount; i-- > 0 && e.Links[i].FromTile == fromTile;)
    if (e.Links[i].ToRegion == b) return;
  if (e.LinkCount == e.LinkCapacity) {
    const uint32_t capacity = e.LinkCapacity ? e.LinkCapacity * 2 : 8;
    void* grown = TrackedRealloc(e.Links, capacity * sizeof(RegionLink));
    if (!grown) return;
    e.Links = static_cast<RegionLink*>(grown);
    e.LinkCapacity = capacity;
  }
  e.Links[e.LinkCount++] = RegionLink{static_cast<int16_t>(b), fromTile, toTile};
  DebugPrint("Added Region link from %d to %d\n", a, b);
}

void BuildRegionLinks() {
  MapLayers& l = L();
  if (!l.Regn || !l.Move) return;
  // Besides the old table this clears RouteNext; while that is set, AddRegionLink refuses ids
  // beyond the table.
  FreeRegions();
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  // Two tiles are left out at each edge, so the four neighbours read below lie inside the map. A
  // height of 10 gives rows 2 to 7.
  for (int row = 2; row <= h - 3; ++row) {
    for (int col = 2; col <= w - 3; ++col) {
      const uint16_t t = static_cast<uint16_t>(row * w + col);
      FlagTileOpenness(t);
      const int r = l.Regn[t];
      if (r == 0) continue;
      if (!GrowTable(r)) return;
      RegionEntry& e = l.Regions[r];
      if (!e.Active) {
        e.Active = 1;
        e.Id = static_cast<int16_t>(r);
        e.RepresentativeTile = t;
        e.RepColumn = static_cast<int16_t>(col);
        e.RepRow = static_cast<int16_t>(row);
        DebugPrint("Activating Region %d\n", r);
      }
      // Only the far tile has to be passable. Neighbours of region 0 get through the test here and
      // are turned away by AddRegionLink.
      const int neighbours[4] = {t - w, t - 1, t + 1, t + w};
      for (int n : neighbours)
        if (l.Regn[n] != r && l.Move[n] < kMoveBlocked) AddRegionLink(t, static_cast<uint16_t>(n));
    }
  }
  for (int r = 0; r < l.RegionCount; ++r) {
    RegionEntry& e = l.Regions[r];
    // Links to 3, 5, 3 become the list 3, 5. Ids come from a byte layer, so 256 places are enough.
    bool seen[256] = {};
    uint8_t list[256];
    uint32_t n = 0;
    for (uint32_t i = 0; i < e.LinkCount; ++i) {
      const int to = e.Links[i].ToRegion;
      if (to < 0 || to > 255 || seen[to]) continue;
      seen[to] = true;
      list[n++] = static_cast<uint8_t>(to);
    }
    if (n == 0) continue;
    e.Neighbours = static_cast<uint8_t*>(TrackedAlloc(n));
    if (!e.Neighbours) continue;
    std::memcpy(e.Neighbours, list, n);
    e.NeighbourCount = n;
  }
  const size_t count = static_cast<size_t>(l.RegionCount);
  // The extra byte keeps the request above zero when there are no regions.
  l.RouteNext = static_cast<uint8_t*>(TrackedCalloc(count * count + 1, 1));
  l.RouteGen = static_cast<uint8_t*>(TrackedCalloc(count * count + 1, 1));
  l.RouteGeneration = 1;
}

int RegionLinkSlot(int region, int toRegion) {
  const RegionEntry* e = RegionAt(region);
  if (!e) return -1;
  const int n = CountLinksTo(*e, toRegion);
  if (n == 0) return -1;
  // The middle is rounded down: of 5 links the third, of 2 the first.
  return NthLinkTo(*e, toRegion, (n + 1) / 2);
}

int RegionLinkNearest(int region, int toRegion, uint32_t point) {
  const RegionEntry* e = RegionAt(region);
  if (!e || e->LinkCount == 0) return -1;
  const int n = CountLinksTo(*e, toRegion);
  if (n >= 1 && n <= 6) return NthLinkTo(*e, toRegion, (n + 1) / 2);
  // On borders of more than six links the first two and last three are passed over: with 10, the
  // third to seventh compete. Equal distances go to the later link, and if none is within 8000 the
  // result is -1.
  int best = -1;
  int bestDistance = 8000;
  int k = 0;
  for (uint32_t i = 0; i < e->LinkCount; ++i) {
    if (e->Links[i].ToRegion != toRegion) continue;
    ++k;
    if (k < 3 || k > n - 3) continue;
    const int d = PointDistance(TileToPos(e->Links[i].ToTile), point);
    if (d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void ActivateRegion(int region) {
  RegionEntry* e = RegionAt(region);
  // A region already active must not advance the generation, or valid routes would be thrown away
  // for nothing.
  if (!e || e->Active) return;
  e->Active = 1;
  BumpRouteGeneration();
}

void DeactivateRegion(int region) {
  RegionEntry* e = RegionAt(region);
  if (!e || !e->Active) return;
  e->Active = 0;
  BumpRouteGeneration();
}

void FreeRegions() {
  MapLayers& l = L();
  // The arrays go before the table, since their pointers are stored in it.
  for (int i = 0; i < l.RegionCount && l.Regions; ++i) {
    TrackedFree(l.Regions[i].Links);
    TrackedFree(l.Regions[i].Neighbours);
  }
  TrackedFree(l.Regions);
  l.Regions = nullptr;
  l.RegionCount = 0;
  TrackedFree(l.RouteNext);
  TrackedFree(l.RouteGen);
  l.RouteNext = nullptr;
  l.RouteGen = nullptr;
  l.RouteGeneration = 0;
}
