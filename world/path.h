#pragma once
// Path finding for ground units: an A* search over the region graph for
// long moves (its results kept in the route matrices until the regions
// change) and an A* search over the 8-connected tile grid near the goal,
// with the blocked-tile tests of the movement classes.
#include <cstddef>
#include <cstdint>

struct Item;

// The heuristic weighs 1.5 times the octagonal distance in both searches.
constexpr int kTileSearchLimit = 10000;  // the budget counter grows by 8 per expanded tile
constexpr int kMaxRegionPath = 254;
constexpr int kMaxWaypoints = 256;       // 255 waypoints and the closing 0
constexpr uint32_t kReplanAfterFailMs = 500;
constexpr uint32_t kReplanAfterPathMs = 3000;

// The route fields of a unit record, laid out as they lie there.
struct UnitRoute {
  uint32_t RouteReplanTime;
  uint32_t Waypoints[kMaxWaypoints];  // packed points, ended by one whose x is 0
  uint16_t WaypointIndex;
  uint16_t WaypointCount;
};
static_assert(offsetof(UnitRoute, Waypoints) == 4 && offsetof(UnitRoute, WaypointIndex) == 1028);
static_assert(sizeof(UnitRoute) == 1032);

// The blocked-tile test of the current planning call (non-zero for a
// blocked tile) and the side it plans for (4: none).
extern int (*CurrentTileBlocked)(uint16_t tile);
extern int PathSide;
int TileBlockedGround(uint16_t tile);
int TileBlockedSpecial(uint16_t tile);
int TileBlockedTerrain(uint16_t tile);
// Picks the test and the side for an item (null: terrain, no side).
void ChooseTileTest(Item* item);

// Neighbour tables for the map width: the 8 neighbours (north-west, north,
// north-east, west, east, south-east, south, south-west) twice over, the
// 20-tile ring and the 4 neighbours (north, east, south, west).
void InitNeighbourOffsets(int width);
extern int32_t NeighbourOffsets[16];
extern int32_t RingOffsets[20];
extern int32_t Neighbour4Offsets[4];
// Column and row steps of the 8 neighbours and of the ring, in table order.
extern const int8_t kNeighbourDx[8], kNeighbourDy[8];
extern const int8_t kRingDx[20], kRingDy[20];
// The tile a step away, or -1 when the step leaves the map.
int StepTile(uint16_t tile, int dx, int dy);

// Region search: path holds at least kMaxRegionPath entries.
int FindRegionPath(int start, int goal, int16_t* path, int* count);
void ComputeRegionRoute(int from, int to);
// The region to enter next on the way from one region to another (0: no
// route), recomputing the stored route when it is stale.
int RegionRouteNext(int from, int to);

// Tile search over the current blocked-tile test. The search stops after
// min(budget, kTileSearchLimit) budget units (budget <= 0: the limit), and
// returns a partial path when its last tile is no farther from the goal
// than the start.
int FindTilePath(uint16_t start, uint16_t goal, uint16_t* path, int capacity, int* count, int budget);
// Plans a tile path for a unit and writes it, straightened, as its route.
int PlanUnitPath(Item* unit, UnitRoute* route, uint32_t* goal, int budget);
// A two-point route when the straight tile line is clear.
int PlanStraightPath(Item* unit, UnitRoute* route, uint32_t* goal);
// The nearest open tile around a tile (the point set to its centre), 0 for
// none.
uint16_t FindNearestOpenTile(uint16_t tile, uint32_t* point, Item* item);
uint16_t AdjustGoalTile(Item* item, uint16_t tile, uint32_t* goal);
int RegionOfTile(uint16_t tile);
void MarkSideArea(int side, uint32_t point);
void UnmarkSideArea(int side, uint32_t point);

// Tiles expanded by the last tile search (for measurements).
int LastTileSearchExpanded();
// The search nodes, stamps and settings back to their start (level teardown).
void PathReset();
