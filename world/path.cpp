#include "world/path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "units/unitseams.h"
#include "world/map.h"
#include "world/region.h"
#include "world/worldseams.h"

int (*CurrentTileBlocked)(uint16_t tile) = nullptr;
int PathSide = 4;
int32_t NeighbourOffsets[16];
int32_t RingOffsets[20];
int32_t Neighbour4Offsets[4];
const int8_t kNeighbourDx[8] = {-1, 0, 1, -1, 1, 1, 0, -1};
const int8_t kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
const int8_t kRingDx[20] = {-1, 0, 1, -2, -1, 0, 1, 2, -2, -1, 1, 2, -2, -1, 0, 1, 2, -1, 0, 1};
const int8_t kRingDy[20] = {-2, -2, -2, -1, -1, -1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};

namespace {

MapLayers& L() { return MapState.Layers; }

// One node per possible tile, kept for the whole run; a node whose stamp is
// not the current search's counts as unvisited.
struct TileNode {
  uint16_t g;
  uint16_t h;
  uint16_t steps;
  uint16_t stamp;
  uint16_t parent;
  uint8_t flags;  // 1 open, 2 closed
  uint32_t seq;   // insertion number of its live open-list entry
};
TileNode gNodes[kMaxMapTiles];
uint16_t gTileStamp = 0;
uint16_t gRegionStamp = 0;
int gLastExpanded = 0;

// The open list of the tile search. The search takes the node of least
// g + h, and among equal values the one inserted last; a binary heap on
// (g + h, insertion number) takes them in exactly that order. A node whose
// g improves is inserted again and its older entry skipped when it comes up.
struct OpenEntry {
  int32_t f;
  uint32_t seq;
  uint16_t tile;
};
struct OpenOrder {
  bool operator()(const OpenEntry& a, const OpenEntry& b) const {
    return a.f != b.f ? a.f > b.f : a.seq < b.seq;
  }
};
std::vector<OpenEntry> gOpen;

uint16_t gPathBuffer[kMaxMapTiles];

// A fresh stamp; when the 16-bit counter wraps every node is cleared, so a
// node visited 65536 searches ago is never taken as visited now.
uint16_t NextTileStamp() {
  if (++gTileStamp == 0) {
    for (TileNode& n : gNodes) n.stamp = 0;
    gTileStamp = 1;
  }
  return gTileStamp;
}

uint16_t NextRegionStamp() {
  if (++gRegionStamp == 0) {
    MapLayers& l = L();
    for (int i = 0; i < l.RegionCount; ++i) l.Regions[i].Stamp = 0;
    gRegionStamp = 1;
  }
  return gRegionStamp;
}

int Heuristic(int dcol, int drow) { return 3 * OctDistance(dcol, drow) / 2; }

int TileHeuristic(uint16_t a, uint16_t b) {
  return Heuristic(TileColumn(a) - TileColumn(b), TileRow(a) - TileRow(b));
}

bool SideAvoids(uint16_t tile) {
  return PathSide >= 0 && PathSide < 4 && L().SideAreas[PathSide] && L().SideAreas[PathSide][tile] > 0;
}

uint32_t RouteIndex(int a, int b) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(L().RegionCount) + b; }

bool RegionActive(int r) {
  const RegionEntry* e = RegionAt(r);
  return e && e->Active;
}

int RegionDistance(int a, int b) {
  const MapLayers& l = L();
  const uint16_t ta = l.Regions[a].RepresentativeTile, tb = l.Regions[b].RepresentativeTile;
  return OctDistance(TileColumn(ta) - TileColumn(tb), TileRow(ta) - TileRow(tb));
}

// The square spiral around a tile shared by the open-tile searches.
uint16_t SpiralToOpenTile(uint16_t tile) {
  MapLayers& l = L();
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const int region = l.Regn[tile];
  int col = TileColumn(tile), row = TileRow(tile);
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};  // up, right, down, left
  const int widest = 2 * std::max(w, h) + 2;
  for (int run = 1; run <= widest; run += 2) {
    bool met = false;
    for (int leg = 0; leg < 4; ++leg) {
      const int length = leg < 2 ? run : run + 1;
      for (int s = 0; s < length; ++s) {
        col += kDx[leg];
        row += kDy[leg];
        if (col <= 0 || col >= w || row <= 0 || row >= h) continue;
        const uint16_t c = static_cast<uint16_t>(row * w + col);
        if (region != 0 && l.Regn[c] != 0 && l.Regn[c] != region) continue;
        met = true;
        if (!CurrentTileBlocked(c)) return c;
      }
    }
    if (!met && region != 0) return 0;
  }
  // The spiral has covered the whole map.
  return 0;
}

void AddSideArea(int side, uint32_t point, int delta) {
  MapLayers& l = L();
  if (side < 0 || side > 3 || !MapLoaded()) return;
  const uint16_t tile = PosToTileIndex(point);
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const int col = TileColumn(tile), row = TileRow(tile);
  for (int i = 0; i < 4; ++i) {
    if (!SidesNotHostile(i, side) || !l.SideAreas[i]) continue;
    for (int r = std::max(row - 2, 0); r <= std::min(row + 2, h - 1); ++r)
      for (int c = std::max(col - 2, 0); c <= std::min(col + 2, w - 1); ++c)
        l.SideAreas[i][r * w + c] = static_cast<uint8_t>(l.SideAreas[i][r * w + c] + delta);
  }
}

}  // namespace

int StepTile(uint16_t tile, int dx, int dy) {
  const int col = TileColumn(tile) + dx, row = TileRow(tile) + dy;
  if (!TileInMap(col, row)) return -1;
  return row * MapState.Header.Width + col;
}

void InitNeighbourOffsets(int w) {
  for (int i = 0; i < 8; ++i) NeighbourOffsets[i] = NeighbourOffsets[i + 8] = kNeighbourDy[i] * w + kNeighbourDx[i];
  for (int i = 0; i < 20; ++i) RingOffsets[i] = kRingDy[i] * w + kRingDx[i];
  const int32_t four[4] = {-w, 1, w, -1};
  std::memcpy(Neighbour4Offsets, four, sizeof four);
}

int TileBlockedGround(uint16_t tile) {
  const MapLayers& l = L();
  if (tile >= l.TileCount || !l.Move) return 1;
  return l.Occupancy[tile] >= 1 || l.Move[tile] >= kMoveBlocked || SideAvoids(tile);
}

int TileBlockedSpecial(uint16_t tile) {
  const MapLayers& l = L();
  if (tile >= l.TileCount || !l.Move) return 1;
  const bool openWater = (l.Trig[tile] & kTrigWater) && l.Occupancy[tile] > 20;
  return !(openWater && !SideAvoids(tile));
}

int TileBlockedTerrain(uint16_t tile) {
  const MapLayers& l = L();
  if (tile >= l.TileCount || !l.Move) return 1;
  return SideAvoids(tile) || l.Move[tile] > 14;
}

void ChooseTileTest(Item* item) {
  if (!item) {
    CurrentTileBlocked = TileBlockedTerrain;
    PathSide = 4;
    return;
  }
  PathSide = item->Army;
  if (item->Type == 3) CurrentTileBlocked = VehicleIsWatercraft(item) ? TileBlockedSpecial : TileBlockedGround;
  else if (item->Type == 9) CurrentTileBlocked = TileBlockedGround;
  else CurrentTileBlocked = TileBlockedTerrain;
}

int FindRegionPath(int s, int g, int16_t* path, int* count) {
  *count = 0;
  if (!RegionActive(g) || !RegionActive(s)) return 0;
  RegionEntry* r = L().Regions;
  const uint16_t stamp = NextRegionStamp();
  RegionEntry& start = r[s];
  start.G = 0;
  start.H = 3 * RegionDistance(s, g) / 2;
  start.Steps = 0;
  start.Stamp = stamp;
  start.SearchFlags = 1;
  start.Parent = -1;
  start.Prev = start.Next = -1;
  int head = s;
  for (;;) {
    if (head < 0) return 0;
    const int cur = head;
    RegionEntry& node = r[cur];
    head = node.Next;
    if (head >= 0) r[head].Prev = -1;
    node.SearchFlags = 2;
    if (cur == g) break;
    for (uint32_t i = 0; i < node.LinkCount; ++i) {
      const int n = node.Links[i].ToRegion;
      if (!RegionActive(n)) continue;
      RegionEntry& e = r[n];
      const int cost = node.G + 2 * RegionDistance(cur, n);
      const int h = 3 * RegionDistance(n, g) / 2;
      if (e.Stamp == stamp) {
        if (e.SearchFlags & 2) continue;
        if (cost >= e.G) continue;
        e.Parent = static_cast<int16_t>(cur);
        e.G = cost;
        e.Steps = node.Steps + 1;
        // Out of the open list, to be inserted again.
        if (e.Prev >= 0) r[e.Prev].Next = e.Next;
        else head = e.Next;
        if (e.Next >= 0) r[e.Next].Prev = e.Prev;
      } else {
        e.Stamp = stamp;
        e.G = cost;
        e.H = h;
        e.Parent = static_cast<int16_t>(cur);
        e.Steps = node.Steps + 1;
        e.SearchFlags = 1;
      }
      // Before the first node whose g + h is not smaller.
      int prev = -1, at = head;
      while (at >= 0 && r[at].G + r[at].H < e.G + e.H) {
        prev = at;
        at = r[at].Next;
      }
      e.Prev = static_cast<int16_t>(prev);
      e.Next = static_cast<int16_t>(at);
      if (prev >= 0) r[prev].Next = static_cast<int16_t>(n);
      else head = n;
      if (at >= 0) r[at].Prev = static_cast<int16_t>(n);
    }
  }
  const int steps = r[g].Steps;
  if (steps >= kMaxRegionPath) return 0;
  int at = g;
  for (int i = steps; i >= 0; --i) {
    path[i] = static_cast<int16_t>(at);
    at = r[at].Parent;
  }
  *count = steps + 1;
  return 1;
}

void ComputeRegionRoute(int a, int b) {
  MapLayers& l = L();
  if (!RegionActive(b) || !RegionAt(a) || !l.RouteNext) return;
  int16_t path[kMaxRegionPath];
  int n = 0;
  const uint8_t gen = l.RouteGeneration;
  if (!FindRegionPath(a, b, path, &n)) {
    l.RouteNext[RouteIndex(a, b)] = l.RouteNext[RouteIndex(b, a)] = 0;
    l.RouteGen[RouteIndex(a, b)] = l.RouteGen[RouteIndex(b, a)] = gen;
    return;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      l.RouteNext[RouteIndex(path[i], path[j])] = static_cast<uint8_t>(path[i + 1]);
      l.RouteNext[RouteIndex(path[j], path[i])] = static_cast<uint8_t>(path[j - 1]);
      l.RouteGen[RouteIndex(path[i], path[j])] = gen;
      l.RouteGen[RouteIndex(path[j], path[i])] = gen;
    }
  }
}

int RegionRouteNext(int a, int b) {
  MapLayers& l = L();
  if (!RegionAt(a) || !RegionAt(b) || !l.RouteNext) return 0;
  if (l.RouteGen[RouteIndex(a, b)] != l.RouteGeneration) ComputeRegionRoute(a, b);
  return l.RouteGen[RouteIndex(a, b)] == l.RouteGeneration ? l.RouteNext[RouteIndex(a, b)] : 0;
}

int FindTilePath(uint16_t s, uint16_t g, uint16_t* path, int capacity, int* count, int budget) {
  *count = 0;
  gLastExpanded = 0;
  MapLayers& l = L();
  if (s == 0 || g == 0 || s >= l.TileCount || g >= l.TileCount || !l.Regn || !CurrentTileBlocked) return 0;
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const uint16_t stamp = NextTileStamp();
  const int limit = budget > 0 && budget < kTileSearchLimit ? budget : kTileSearchLimit;
  const int gCol = TileColumn(g), gRow = TileRow(g);
  const int baseH = TileHeuristic(s, g);
  uint32_t seq = 0;
  gOpen.clear();
  TileNode& start = gNodes[s];
  start = TileNode{0, static_cast<uint16_t>(baseH), 0, stamp, 0, 1, seq};
  gOpen.push_back(OpenEntry{baseH, seq++, s});
  const int startRegion = l.Regn[s], goalRegion = l.Regn[g];
  int spent = 0;
  uint16_t end = 0;
  for (;;) {
    if (gOpen.empty()) return 0;
    std::pop_heap(gOpen.begin(), gOpen.end(), OpenOrder());
    const OpenEntry top = gOpen.back();
    gOpen.pop_back();
    TileNode& node = gNodes[top.tile];
    if (node.flags != 1 || node.seq != top.seq) continue;  // an outdated entry
    const uint16_t t = top.tile;
    node.flags = 2;
    if (spent > limit) {
      if (TileHeuristic(t, g) > baseH) return 0;
      end = t;
      break;
    }
    if (t == g || (goalRegion != 0 && goalRegion != startRegion && l.Regn[t] == goalRegion)) {
      end = t;
      break;
    }
    spent += 8;
    ++gLastExpanded;
    const int col = t % w, row = t / w;
    for (int i = 0; i < 8; ++i) {
      const int nc = col + kNeighbourDx[i], nr = row + kNeighbourDy[i];
      if (nc < 0 || nr < 0 || nc >= w || nr >= h) continue;
      const int ni = nr * w + nc;
      if (ni == 0) continue;
      const uint16_t n = static_cast<uint16_t>(ni);
      if (CurrentTileBlocked(n)) continue;
      const int nRegion = l.Regn[n];
      if (nRegion != 0 && nRegion != startRegion && nRegion != goalRegion) continue;
      int cost = node.g + (kNeighbourDx[i] != 0 && kNeighbourDy[i] != 0 ? 4 : 2);
      if (!(l.Trig[n] & kTrigNoBlockInRing)) cost += 3;
      if (!(l.Trig[n] & kTrigFewOccupied)) cost += 1;
      if (cost > 0xFFFF) continue;
      TileNode& e = gNodes[n];
      if (e.stamp == stamp) {
        if (e.flags & 2) continue;
        if (cost >= e.g) continue;
        e.g = static_cast<uint16_t>(cost);
        e.parent = t;
        e.steps = static_cast<uint16_t>(node.steps + 1);
      } else {
        e.stamp = stamp;
        e.g = static_cast<uint16_t>(cost);
        e.h = static_cast<uint16_t>(Heuristic(nc - gCol, nr - gRow));
        e.parent = t;
        e.steps = static_cast<uint16_t>(node.steps + 1);
        e.flags = 1;
      }
      e.seq = seq;
      gOpen.push_back(OpenEntry{e.g + e.h, seq++, n});
      std::push_heap(gOpen.begin(), gOpen.end(), OpenOrder());
    }
  }
  const int steps = gNodes[end].steps;
  if (steps + 1 > capacity) return 0;
  uint16_t at = end;
  for (int i = steps; i >= 0; --i) {
    path[i] = at;
    at = gNodes[at].parent;
  }
  *count = steps + 1;
  return 1;
}

int PlanUnitPath(Item* unit, UnitRoute* route, uint32_t* goal, int budget) {
  ChooseTileTest(unit);
  AdjustGoalTile(unit, PosToTileIndex(*goal), goal);
  route->Waypoints[0] = 0;
  route->WaypointIndex = 0;
  route->WaypointCount = 0;
  int count = 0;
  if (!FindTilePath(unit->Tile, PosToTileIndex(*goal), gPathBuffer, kMaxMapTiles, &count, budget)) {
    route->RouteReplanTime = GameInfo.GameClockMs + kReplanAfterFailMs;
    return 0;
  }
  // Straighten: keep the start, every turning point and the end. A path
  // with more turns than the route holds keeps its first 255 points; the
  // unit plans again from there.
  int kept = 0;
  route->Waypoints[kept++] = TileToPos(gPathBuffer[0]);
  int at = 0;
  while (at < count - 1 && kept < kMaxWaypoints - 1) {
    const int step = gPathBuffer[at + 1] - gPathBuffer[at];
    int next = at + 1;
    while (next < count - 1 && gPathBuffer[next + 1] - gPathBuffer[next] == step) ++next;
    route->Waypoints[kept++] = TileToPos(gPathBuffer[next]);
    at = next;
  }
  route->Waypoints[kept] = 0;
  route->WaypointIndex = 0;
  route->WaypointCount = static_cast<uint16_t>(kept);
  route->RouteReplanTime = GameInfo.GameClockMs + kReplanAfterPathMs;
  return 1;
}

int PlanStraightPath(Item* unit, UnitRoute* route, uint32_t* goal) {
  ChooseTileTest(unit);
  AdjustGoalTile(unit, PosToTileIndex(*goal), goal);
  const uint32_t from = PackPoint(unit->X, unit->Y);
  if (!TileLineClear(from, *goal)) return 0;
  route->Waypoints[0] = from;
  route->Waypoints[1] = *goal;
  route->Waypoints[2] = 0;
  route->WaypointIndex = 1;
  route->WaypointCount = 2;
  return 1;
}

uint16_t FindNearestOpenTile(uint16_t tile, uint32_t* point, Item* item) {
  ChooseTileTest(item);
  if (tile >= L().TileCount || !L().Regn) return 0;
  if (!CurrentTileBlocked(tile)) return tile;
  const uint16_t found = SpiralToOpenTile(tile);
  if (found) *point = TileToPos(found);
  return found;
}

uint16_t AdjustGoalTile(Item* item, uint16_t tile, uint32_t* goal) {
  ChooseTileTest(item);
  if (tile >= L().TileCount || !L().Regn) return 0;
  if (!CurrentTileBlocked(tile)) {
    if (PointX(*goal) == 0) *goal = TileToPos(tile);
    return tile;
  }
  const uint16_t found = SpiralToOpenTile(tile);
  if (found) *goal = TileToPos(found);
  return found;
}

int RegionOfTile(uint16_t tile) {
  MapLayers& l = L();
  if (tile >= l.TileCount || !l.Regn) return 0;
  if (l.Regn[tile]) return l.Regn[tile];
  const int first = (GameRand() & 3) * 2;  // north-west, north-east, east or south
  for (int i = 0; i < 8; ++i) {
    const int k = (first + i) & 7;
    const int n = StepTile(tile, kNeighbourDx[k], kNeighbourDy[k]);
    if (n < 0 || l.Regn[n] == 0 || l.Move[n] >= kMoveBlocked) continue;
    l.Regn[tile] = l.Regn[n];
    return l.Regn[tile];
  }
  return 0;
}

void MarkSideArea(int side, uint32_t point) { AddSideArea(side, point, 1); }
void UnmarkSideArea(int side, uint32_t point) { AddSideArea(side, point, -1); }

int LastTileSearchExpanded() { return gLastExpanded; }
void SetTileSearchStamp(uint16_t stamp) { gTileStamp = stamp; }
void SetRegionSearchStamp(uint16_t stamp) { gRegionStamp = stamp; }

void PathReset() {
  std::memset(gNodes, 0, sizeof gNodes);
  gTileStamp = 0;
  gRegionStamp = 0;
  gLastExpanded = 0;
  CurrentTileBlocked = nullptr;
  PathSide = 4;
  gOpen.clear();
}
