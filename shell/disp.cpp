#include "shell/disp.h"

#include "world/map.h"
#include "world/mapview.h"

int MapRedrawAll = 0;

void DispRedrawAll() {}

void MapRedrawRect(const Rect& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  BlitBackgroundRect(rect.left, rect.top, rect.right, rect.bottom);
}

void MapScrollBuffer() { MapRedrawRect(MapState.ViewRect); }

void DispClearDirty() {}
