#pragma once
// What the level load, the running frame and saved games call of the item
// kind dispatch and the world effects. (Seam: the item-dispatch and
// world-effects work replaces these.)
struct SaveStream;

// Every item's step, once per running frame.
void ItemsUpdateAll();
// Frees the items flagged gone, after the update pass.
void RemoveGoneItems();
// Frees every item and sets the uid counters back (level load).
void FreeAllItems();
// The items section of saved games; 1 on success.
int SaveItems(SaveStream* stream);
int LoadItems(SaveStream* stream);

// World effects: debris, smoke, flames and marks on the ground.
void EffectsInit();
void EffectsLoadSprites();
void EffectsUpdate();
void EffectsFreeSprites();
void EffectsShutdown();
