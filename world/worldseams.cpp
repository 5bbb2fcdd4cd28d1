#include "world/worldseams.h"

#include <cstdlib>

void SetConcealment(int) {}

Rect MapViewRect = {0, 0, 800, 600};
void WorldToScreen(uint32_t*) {}

plat::Surface* TileSetCacheSurface() { return nullptr; }
plat::Surface* TileSetImageSurface() { return nullptr; }
int RestoreTileSet() { return 0; }

void UidListInit(UidList* list) { *list = UidList{0, 0, nullptr}; }
void UidListFree(UidList* list) {
  std::free(list->array);
  *list = UidList{0, 0, nullptr};
}
