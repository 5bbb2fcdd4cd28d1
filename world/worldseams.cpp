#include "world/worldseams.h"

#include "missions/event.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "world/item.h"

int32_t AnimMoveSpeed(const DisplayElement*) { return 0; }


int FlyerCanEnter(Item* unit, uint32_t) { return unit ? (unit->Altitude > 0 ? unit->Altitude : 1) : 0; }

void ForceClearAccum(Item* item) {
  if (!item || !item->Force) return;
  item->Force->stepX = item->Force->stepY = item->Force->stepZ = 0;
  item->Force->xRemainder = item->Force->yRemainder = item->Force->zRemainder = 0;
}
