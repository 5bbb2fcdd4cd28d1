#include "world/path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "units/unit.h"
#include "world/map.h"
#include "world/region.h"
#include "world/item.h"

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
// g + h, and among equal values the one inserted last. One LIFO list per
// value of g + h gives exactly that order: the lowest non-empty list, its
// newest entry. A node whose g improves is inserted again and its older
// entry is skipped when it comes up.
class OpenList {
 public:
  void Clear() {
    for (int32_t f : touched_) heads_[f] = -1;
    touched_.clear();
    pool_.clear();
    lowest_ = kValues;
    waiting_ = 0;
  }
  void Push(int32_t f, uint16_t tile, uint32_t seq) {
    if (heads_[f] < 0) touched_.push_back(f);
    pool_.push_back(Entry{tile, seq, heads_[f]});
    heads_[f] = static_cast<int32_t>(pool_.size() - 1);
    if (f < lowest_) lowest_ = f;
    ++waiting_;
  }
  // False when empty.
  bool Pop(uint16_t* tile, uint32_t* seq) {
    if (waiting_ == 0) return false;
    while (heads_[lowest_] < 0) ++lowest_;
    --waiting_;
    const Entry& e = pool_[static_cast<size_t>(heads_[lowest_])];
    heads_[lowest_] = e.next;
    *tile = e.tile;
    *seq = e.seq;
    return true;
  }
  // g stays below 65536 and h below 1.5 x 4096.
  static constexpr int32_t kValues = 65536 + 8192;

 private:
  struct Entry {
    uint16_t tile;
    uint32_t seq;
    int32_t next;
  };
  std::vector<int32_t> heads_ = std::vector<int32_t>(kValues, -1);
  std::vector<int32_t> touched_;
  std::vector<Entry> pool_;
  int32_t lowest_ = kValues;
  int32_t waiting_ = 0;  // entries pushed and not yet taken
};
OpenList gOpen;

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



bool SideAvoids(uint16_t tile) {
  return PathSide >= 0 && PathSide < 4 && L().SideAreas[PathSide] && L().SideAreas[PathSide][tile] > 0;
}

uint32_t RouteIndex(int a, int b) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(L().RegionCount) + b; }

bool RegionActive(int r) {
  const RegionEntry* e = RegionAt(r);
  return e && e->Active;
}

int RegionDistance(int a, int b) {
  const RegionEntry* r = L().Regions;
  return OctDistance(r[a].RepColumn - r[b].RepColumn, r[a].RepRow - r[b].RepRow);
}

// Whether any tile that the spiral from a tile of region could return
// passes the current tile test. The tests the game uses are read straight
// from the layers, a row at a time without branches, so that a map where
// none is open costs one pass over its layers rather than a spiral over it.
bool AnyOpenCandidate(int region) {
  const MapLayers& l = L();
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if (!l.Move) return false;  // every test blocks every tile
  // Layers that do not match the header: only the spiral itself can tell.
  if (!l.Regn || !l.Occupancy || w * h > l.TileCount) return true;
  const uint8_t* side = PathSide >= 0 && PathSide < 4 ? l.SideAreas[PathSide] : nullptr;
  const int8_t* occ = l.Occupancy;
  const int8_t* move = l.Move;
  const uint8_t* regn = l.Regn;
  const uint8_t* trig = l.Trig;
  const uint8_t own = static_cast<uint8_t>(region);
  auto scan = [&](auto open) {
    for (int row = 1; row < h; ++row) {
      unsigned any = 0;
      for (int c = row * w + 1; c < row * w + w; ++c)
        any |= static_cast<unsigned>((own == 0) | (regn[c] == 0) | (regn[c] == own)) &
               static_cast<unsigned>(open(c)) & static_cast<unsigned>(!side || side[c] == 0);
      if (any) return true;
    }
    return false;
  };
  if (CurrentTileBlocked == TileBlockedGround)
    return scan([&](int c) { return (occ[c] < 1) & (move[c] < kMoveBlocked); });
  if (CurrentTileBlocked == TileBlockedTerrain) return scan([&](int c) { return move[c] <= 14; });
  if (CurrentTileBlocked == TileBlockedSpecial && trig)
    return scan([&](int c) { return ((trig[c] & kTrigWater) != 0) & (occ[c] > 20); });
  for (int row = 1; row < h; ++row)
    for (int c = row * w + 1; c < row * w + w; ++c)
      if ((own == 0 || regn[c] == 0 || regn[c] == own) && !CurrentTileBlocked(static_cast<uint16_t>(c))) return true;
  return false;
}

// The square spiral around a tile shared by the open-tile searches, with
// the tile test known to the compiler.
template <typename Blocked>
uint16_t SpiralWith(uint16_t tile, Blocked blocked) {
  MapLayers& l = L();
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  const int region = l.Regn[tile];
  int col = TileColumn(tile), row = TileRow(tile);
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};  // up, right, down, left
  const int widest = 2 * std::max(w, h) + 2;
  // A spiral that has found nothing after walking a sixteenth of the
  // map's tiles (the pass over the layers costs about that much) checks
  // once that something open is left to find at all: when nothing is, the
  // spiral would end without a tile.
  const int walkBeforeCheck = std::max(w * h / 16, 20);
  int walked = 0;
  bool checked = false;
  for (int run = 1; run <= widest; run += 2) {
    if (!checked && walked >= walkBeforeCheck) {
      checked = true;
      if (!AnyOpenCandidate(region)) return 0;
    }
    walked += 4 * run + 2;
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
        if (!blocked(c)) return c;
      }
    }
    if (!met && region != 0) return 0;
  }
  // The spiral has covered the whole map.
  return 0;
}

uint16_t SpiralToOpenTile(uint16_t tile) {
  // The tests the game chooses, called directly rather than through the
  // pointer on every tile of a spiral.
  if (CurrentTileBlocked == TileBlockedGround) return SpiralWith(tile, [](uint16_t c) { return TileBlockedGround(c); });
  if (CurrentTileBlocked == TileBlockedTerrain) return SpiralWith(tile, [](uint16_t c) { return TileBlockedTerrain(c); });
  if (CurrentTileBlocked == TileBlockedSpecial) return SpiralWith(tile, [](uint16_t c) { return TileBlockedSpecial(c); });
  return SpiralWith(tile, [](uint16_t c) { return CurrentTileBlocked(c); });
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
  if (item->Type == kItemTypeVehicle) CurrentTileBlocked = VehicleIsWatercraft(item) ? TileBlockedSpecial : TileBlockedGround;
  else if (item->Type == kItemTypeCreature) CurrentTileBlocked = TileBlockedGround;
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
    // Each neighbour once, in the order of its first link: a further link to
    // the same region would offer the same cost and change nothing.
    for (uint32_t i = 0; i < node.NeighbourCount; ++i) {
      const int n = node.Neighbours[i];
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

namespace {

// Octagonal distance of small tile differences, as OctDistance.
inline int TileOct(int dx, int dy) {
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  return dx + dy - (dx < dy ? dx : dy) / 2;
}

// The blocked-tile tests with the map's layers held in registers, so the
// search can call them inline; Other calls whatever test is current.
struct GroundTest {
  const int8_t* occ;
  const int8_t* move;
  const uint8_t* side;
  bool operator()(uint16_t t) const { return occ[t] >= 1 || move[t] >= kMoveBlocked || (side && side[t] > 0); }
};
struct SpecialTest {
  const int8_t* occ;
  const uint8_t* trig;
  const uint8_t* side;
  bool operator()(uint16_t t) const { return !((trig[t] & kTrigWater) && occ[t] > 20 && !(side && side[t] > 0)); }
};
struct TerrainTest {
  const int8_t* move;
  const uint8_t* side;
  bool operator()(uint16_t t) const { return (side && side[t] > 0) || move[t] > 14; }
};
struct OtherTest {
  int (*test)(uint16_t);
  bool operator()(uint16_t t) const { return test(t) != 0; }
};

template <typename Blocked>
int TileSearch(uint16_t s, uint16_t g, uint16_t* path, int capacity, int* count, int budget, Blocked blocked) {
  MapLayers& l = L();
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  // row = t / w by a multiply: exact for every tile index below 65536 and
  // every width up to 2048.
  const uint64_t reciprocal = ((uint64_t{1} << 32) + static_cast<uint64_t>(w) - 1) / static_cast<uint64_t>(w);
  auto rowOf = [reciprocal](uint32_t t) { return static_cast<int>((t * reciprocal) >> 32); };
  const uint16_t stamp = NextTileStamp();
  const int limit = budget > 0 && budget < kTileSearchLimit ? budget : kTileSearchLimit;
  const int gRow = rowOf(g), gCol = g - gRow * w;
  const int sRow = rowOf(s), sCol = s - sRow * w;
  const int baseH = 3 * TileOct(sCol - gCol, sRow - gRow) / 2;
  const uint8_t* regn = l.Regn;
  const uint8_t* trig = l.Trig;
  uint32_t seq = 0;
  gOpen.Clear();
  gNodes[s] = TileNode{0, static_cast<uint16_t>(baseH), 0, stamp, 0, 1, seq};
  gOpen.Push(baseH, s, seq++);
  const int startRegion = regn[s], goalRegion = regn[g];
  const bool regionGoal = goalRegion != 0 && goalRegion != startRegion;
  int spent = 0;
  uint16_t end = 0;
  for (;;) {
    uint16_t t;
    uint32_t entrySeq;
    if (!gOpen.Pop(&t, &entrySeq)) return 0;
    TileNode& node = gNodes[t];
    if (node.flags != 1 || node.seq != entrySeq) continue;  // an outdated entry
    node.flags = 2;
    const int row = rowOf(t), col = t - row * w;
    if (spent > limit) {
      if (3 * TileOct(col - gCol, row - gRow) / 2 > baseH) return 0;
      end = t;
      break;
    }
    if (t == g || (regionGoal && regn[t] == goalRegion)) {
      end = t;
      break;
    }
    spent += 8;
    ++gLastExpanded;
    for (int i = 0; i < 8; ++i) {
      const int nc = col + kNeighbourDx[i], nr = row + kNeighbourDy[i];
      if (nc < 0 || nr < 0 || nc >= w || nr >= h) continue;
      const int ni = nr * w + nc;
      if (ni == 0) continue;
      const uint16_t n = static_cast<uint16_t>(ni);
      if (blocked(n)) continue;
      const int nRegion = regn[n];
      if (nRegion != 0 && nRegion != startRegion && nRegion != goalRegion) continue;
      int cost = node.g + (kNeighbourDx[i] != 0 && kNeighbourDy[i] != 0 ? 4 : 2);
      const uint8_t bits = trig[n];
      if (!(bits & kTrigNoBlockInRing)) cost += 3;
      if (!(bits & kTrigFewOccupied)) cost += 1;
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
        e.h = static_cast<uint16_t>(3 * TileOct(nc - gCol, nr - gRow) / 2);
        e.parent = t;
        e.steps = static_cast<uint16_t>(node.steps + 1);
        e.flags = 1;
      }
      e.seq = seq;
      gOpen.Push(e.g + e.h, n, seq++);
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

}  // namespace

int FindTilePath(uint16_t s, uint16_t g, uint16_t* path, int capacity, int* count, int budget) {
  *count = 0;
  gLastExpanded = 0;
  MapLayers& l = L();
  if (s == 0 || g == 0 || s >= l.TileCount || g >= l.TileCount || !l.Regn || !CurrentTileBlocked) return 0;
  const uint8_t* side = PathSide >= 0 && PathSide < 4 ? l.SideAreas[PathSide] : nullptr;
  if (CurrentTileBlocked == TileBlockedGround)
    return TileSearch(s, g, path, capacity, count, budget, GroundTest{l.Occupancy, l.Move, side});
  if (CurrentTileBlocked == TileBlockedSpecial)
    return TileSearch(s, g, path, capacity, count, budget, SpecialTest{l.Occupancy, l.Trig, side});
  if (CurrentTileBlocked == TileBlockedTerrain)
    return TileSearch(s, g, path, capacity, count, budget, TerrainTest{l.Move, side});
  return TileSearch(s, g, path, capacity, count, budget, OtherTest{CurrentTileBlocked});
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

void PathReset() {
  std::memset(gNodes, 0, sizeof gNodes);
  gTileStamp = 0;
  gRegionStamp = 0;
  gLastExpanded = 0;
  CurrentTileBlocked = nullptr;
  PathSide = 4;
  gOpen.Clear();
}
