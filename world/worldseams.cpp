#include "world/worldseams.h"

#include <algorithm>
#include <cstring>

#include "missions/event.h"
#include "net/comm.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "world/item.h"

MapStateRecord MapState;

Rect MapViewRect = {0, 0, 800, 600};
void WorldToScreen(uint32_t*) {}

void BlitBackgroundRect(int left, int top, int right, int bottom) {
  plat::Surface* buffer = MapBufferSurface;
  if (!buffer || left >= right || top >= bottom) return;
  const int ox = MapState.ScreenRect.left, oy = MapState.ScreenRect.top;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(buffer, &bits, &pitch) != plat::kDisplayOk) return;
  const int w = plat::SurfaceWidth(buffer), h = plat::SurfaceHeight(buffer);
  const int x0 = std::max(left, ox), x1 = std::min(right, ox + w);
  for (int y = std::max(top, oy); y < bottom && y - oy < h; ++y) {
    uint8_t* row = bits + (y - oy) * pitch - ox;
    for (int x = x0; x < x1;) {
      const int end = std::min(x1, (x & ~15) + 16);
      std::memset(row + x, 16 + (((x >> 4) * 7 + (y >> 4) * 3) & 63), static_cast<size_t>(end - x));
      x = end;
    }
  }
  plat::Unlock(buffer);
}

int32_t AnimMoveSpeed(const DisplayElement*) { return 0; }

plat::Surface* TileSetCacheSurface() { return nullptr; }
plat::Surface* TileSetImageSurface() { return nullptr; }
int RestoreTileSet() { return 0; }

void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask,
                         int32_t removeFlag) {
  if (GameInfo.NetworkMode == 0) return;
  uint8_t message[kEventNetMessageSize];
  EventNetMessageWrite(message, type, subject, objectUid, subjectMask, secondId, secondUid,
                       secondMask, removeFlag);
  ArmyMessageSend(message);
}

void itemUnDeployMessageSend(Item*) {}

int FlyerCanEnter(Item* unit, uint32_t) { return unit ? (unit->Altitude > 0 ? unit->Altitude : 1) : 0; }

void ForceClearAccum(Item* item) {
  if (!item || !item->Force) return;
  item->Force->stepX = item->Force->stepY = item->Force->stepZ = 0;
  item->Force->xRemainder = item->Force->yRemainder = item->Force->zRemainder = 0;
}
