#pragma once
// The trooper's side of touch weapons. (Seam: no trooper carries a reach
// point of its own yet; the trooper work replaces this.)
#include <cstdint>

struct Item;

// The point a trooper's touch lands on, when it has one: 1 and the point,
// else 0 and the weapon reaches half its range ahead.
int TrooperProbePoint(const Item* trooper, uint32_t* point);
