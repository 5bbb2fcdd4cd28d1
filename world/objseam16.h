#pragma once
// World objects and notice items as the item dispatch calls them. (Seam:
// the object work replaces these.) Stand-in objects come from MakeObject or
// from the loaders below.
#include <cstdint>

struct Item;
struct SaveStream;

void UpdateObject(Item* object);
void DestroyObject(Item* object, int unlink);
void DamageObject(Item* object, int amount, int direction, int kind, uint32_t attackerUid, int child);
int SaveObject(SaveStream* stream, Item* object);
Item* LoadObject(SaveStream* stream, const Item* header);
// 1 when the object changed its look.
int ChangeObjectFrame(Item* object, int variant, int keepHealth);
// The template index of an object id, -1 when there is none.
int FindObjectTemplate(int category, int subtype, int variant);

void UpdateNoticeItem(Item* notice);
void DestroyNoticeItem(Item* notice, int unlink);
int SaveNoticeItem(SaveStream* stream, Item* notice);
Item* LoadNoticeItem(SaveStream* stream, const Item* header);
