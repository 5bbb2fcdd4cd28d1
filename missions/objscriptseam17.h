#pragma once
// The per-frame step of an object's script. (Seam: the script work replaces
// this; objects stand still until then.)
struct Item;

void UpdateObjectScript(Item* object);
