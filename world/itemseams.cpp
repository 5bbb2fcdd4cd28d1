#include "world/itemseams.h"

#include "shell/seamcalls.h"
#include "world/item.h"

void ItemsUpdateAll() {}
void RemoveGoneItems() {}

void FreeAllItems() {
  SeamCalled("FreeAllItems");
  ItemIndexReset();
}

int SaveItems(SaveStream*) { return 1; }
int LoadItems(SaveStream*) { return 1; }

void EffectsInit() { SeamCalled("EffectsInit"); }
void EffectsLoadSprites() { SeamCalled("EffectsLoadSprites"); }
void EffectsUpdate() {}
void EffectsFreeSprites() { SeamCalled("EffectsFreeSprites"); }
void EffectsShutdown() { SeamCalled("EffectsShutdown"); }
