#pragma once
// (Seam.) Item healing of the kind dispatch, until it is built.
struct Item;

// Heals a living item by percent of its full health, capped at full health.
void ItemHeal(Item* item, int percent, Item* healer);
