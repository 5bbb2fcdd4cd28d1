/*
 * Saves and loads an item's force as a flag byte and the raw memory of its record, so the bytes
 * follow the machine's own byte order.
 */
#include "world/forceseam16.h"

#include <cstring>

#include "shell/memory.h"
#include "shell/savestream.h"
#include "world/item.h"
#include "world/worldseams.h"

int SaveItemForce(SaveStream* stream, Item* item) {
  const uint8_t flag = item->Force ? 1 : 0;
  if (!WriteBytes(stream, &flag, 1)) return 0;
  return flag ? WriteBytes(stream, item->Force, sizeof(ForceRecord)) : 1;
}

int LoadItemForce(SaveStream* stream, Item* item) {
  uint8_t flag = 0;
  // A bad flag keeps the old record; later failures leave the item with none.
  if (!ReadBytes(stream, &flag, 1) || flag > 1) return 0;
  TrackedFree(item->Force);
  item->Force = nullptr;
  if (flag == 0) return 1;
  ForceRecord record;
  if (!ReadBytes(stream, &record, sizeof record)) return 0;
  auto* force = static_cast<ForceRecord*>(TrackedAlloc(sizeof(ForceRecord)));
  if (!force) return 0;
  std::memcpy(force, &record, sizeof record);
  item->Force = force;
  return 1;
}
