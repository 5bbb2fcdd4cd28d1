#include "world/itemseams.h"

#include "shell/seamcalls.h"
#include "world/item.h"

#include <cstdlib>
#include <vector>

#include "units/creature.h"
#include "units/winchable.h"

void ItemsUpdateAll() {}
void RemoveGoneItems() {}

void FreeAllItems() {
  SeamCalled("FreeAllItems");
  // The kinds already built free their own records; the rest stay with
  // their makers.
  std::vector<Item*> owned;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (item && (KindFlyerPart(item) || item->Type == kItemTypeWinchable)) owned.push_back(item);
  }
  for (Item* item : owned) {
    if (item->Type == kItemTypeWinchable) {
      WinchableFree(reinterpret_cast<Winchable*>(item));
      ItemIndexRemove(item);
      std::free(item);
    } else {
      CreatureFree(item, 1);
    }
  }
  ItemIndexReset();
}

int SaveItems(SaveStream*) { return 1; }
int LoadItems(SaveStream*) { return 1; }

void EffectsInit() { SeamCalled("EffectsInit"); }
void EffectsLoadSprites() { SeamCalled("EffectsLoadSprites"); }
void EffectsUpdate() {}
void EffectsFreeSprites() { SeamCalled("EffectsFreeSprites"); }
void EffectsShutdown() { SeamCalled("EffectsShutdown"); }
