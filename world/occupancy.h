#pragma once
// Tile occupancy and item footprints. Items standing on the map add their
// movement cost to the MOVE layer under their footprint; a tile whose cost
// reaches 15 is blocked and raises the occupancy count of itself and its
// 20-tile ring, which gives the path finder its clearance from obstacles.
#include <cstdint>

#include "shell/maths.h"

struct Item;

// Item flag bit: excluded from footprints and off the ground.
constexpr uint32_t kItemOffGroundFootprint = 0x8000000;

// Count a blocked tile into or out of the occupancy layer (tiles within 2
// of the map edge count nothing).
void OccupyTile(uint16_t tile);
void VacateTile(uint16_t tile);
// Sets TRIG bits 2 and 3 of an inner tile from its ring.
void FlagTileOpenness(uint16_t tile);

// Adds an item's footprint; with the damage flag, what stands on the stamped
// tiles takes the damage (the object's default when 0).
void StampItemFootprint(Item* item, int damageFlag = 0, int damage = 0);
void RemoveItemFootprint(Item* item);

typedef void (*TileCallback)(Item* item, uint16_t tile, int damage, int cost);
// Walk the tiles under an item by its box, its pixel shape or its mask.
// templateIndex -1 means the item's own box or mask.
void ForEachTileUnderBox(Item* item, uint32_t position, int templateIndex, int damage, int cost, TileCallback callback);
void ForEachTileUnderShape(Item* item, uint32_t position, int templateIndex, int damage, int cost,
                           TileCallback callback);
void ForEachTileUnderMask(Item* item, uint32_t position, int templateIndex, int damage, int cost,
                          TileCallback callback);
void GetItemBox(Item* item, int templateIndex, Rect* rect, uint32_t position);
void AddTileMovement(Item* item, uint16_t tile, int damage, int cost);
void SubTileMovement(Item* item, uint16_t tile, int ignored, int cost);
