// Carry-over files (.cof) as read at a mission's fresh start. A file that
// is refused leaves nothing of it in the world; one read through leaves only
// live items behind.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "missions/nametable.h"
#include "shell/maths.h"
#include "testkit/harness.h"
#include "units/carryover.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    testkit::ResetGame();
    InitTrigTables();
    MapCreateBlank(32, 32);
    WorldGridInit(&MapWorldGrid, 512, 512);
  }
  InitNameTable();
  const int32_t before = WorldItemIndex.count;
  const int read = CarryoverLoadBytes(data, size);
  if (!read && WorldItemIndex.count != before) std::abort();
  FreeAllItems();
  ClearNameTable();
  return 0;
}
