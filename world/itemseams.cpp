#include "world/itemseams.h"

#include "shell/seamcalls.h"
#include "units/trooper.h"
#include "world/item.h"

#include "units/flyerkind.h"

void ItemsUpdateAll() {}
void RemoveGoneItems() {}

void FreeAllItems() {
  SeamCalled("FreeAllItems");
  // The records of the kinds already built go; the rest stay with their
  // makers.
  FreeKindRecords();
  DestroyAllTroopers();
  ItemIndexReset();
}

int SaveItems(SaveStream*) { return 1; }
int LoadItems(SaveStream*) { return 1; }

void EffectsInit() { SeamCalled("EffectsInit"); }
void EffectsLoadSprites() { SeamCalled("EffectsLoadSprites"); }
void EffectsUpdate() {}
void EffectsFreeSprites() { SeamCalled("EffectsFreeSprites"); }
void EffectsShutdown() { SeamCalled("EffectsShutdown"); }
