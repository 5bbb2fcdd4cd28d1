#pragma once
// Movement regions: areas of a map in which a unit moves in straight lines,
// joined to their neighbours at the tiles where they touch. The REGN layer
// gives each tile's region (0 none); the region table, the links and the
// route matrices are built from it at level load.
#include <cstddef>
#include <cstdint>

struct RegionLink {
  int16_t ToRegion;
  uint16_t FromTile;  // in this region
  uint16_t ToTile;    // the neighbouring tile in the other region
};

struct RegionEntry {
  int16_t Id;
  uint16_t RepresentativeTile;  // first tile of the region in row order
  uint32_t Active;
  // Wider than a byte: a long border gives a region more than 255 links.
  uint32_t LinkCount;
  uint32_t LinkCapacity;
  RegionLink* Links;
  // The regions the links lead to, each once in the order of its first link,
  // and the representative tile's column and row (for the region search).
  uint8_t* Neighbours;
  uint32_t NeighbourCount;
  int16_t RepColumn;
  int16_t RepRow;
  // Region search state (path finding).
  int32_t G;
  int32_t H;
  int32_t Steps;
  uint16_t Stamp;
  uint8_t SearchFlags;  // 1 open, 2 closed
  int16_t Parent;
  int16_t Prev;
  int16_t Next;
};

// Reads "<map>.rgn" of the mission folder into the REGN layer: a missing
// file leaves the layer as the map gave it, a short one fills its length.
int ReadRegionFile(const char* mapName);
// The same from bytes in memory; extra bytes beyond the tile count are
// ignored.
void ApplyRegionBytes(const uint8_t* data, size_t size);
// Builds the region table, the links between neighbouring regions and the
// route matrices from the REGN and MOVE layers.
void BuildRegionLinks();
void AddRegionLink(uint16_t fromTile, uint16_t toTile);
// The middle one of a region's links to another region; -1 for none.
int RegionLinkSlot(int region, int toRegion);
// The link to another region whose far tile lies nearest a point; -1 none.
int RegionLinkNearest(int region, int toRegion, uint32_t point);
void ActivateRegion(int region);
void DeactivateRegion(int region);
// The entry of a region id, or null for an id outside the table.
RegionEntry* RegionAt(int region);
// Frees the region table, every link array and the route matrices.
void FreeRegions();
