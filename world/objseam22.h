#pragma once
// Object templates as the weapon items read them. (Seam: the object
// definition work replaces these.)
#include <cstdint>

struct Item;

// The template's object id, hit points and height; 0 for an unknown index.
uint32_t TemplateObjectId(int templateIndex);
int TemplateHitPoints(int templateIndex);
int TemplateHeight(int templateIndex);
// The index of the template with that object id, or -1.
int TemplateIndexOfId(uint32_t objectId);

// Seam only: registers a template (its index is returned), and forgets them.
int ObjSeam22AddTemplate(uint32_t objectId, int hitPoints, int height);
void ObjSeam22Reset();

// The pass-through value of a world object or weapon item's template (the
// low byte of its definition's value 13); 0 none.
int ObjectPassThrough(Item* item);
void ObjSeam22SetPassThrough(const Item* item, int value);
