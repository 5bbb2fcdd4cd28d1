// The items section of a saved game, read from untrusted bytes into a small
// world; a section that loads is saved, loaded and saved again to the same
// bytes, and the loaded items then live through a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "missions/event.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "units/kindseams.h"
#include "units/unitseams.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"

namespace {

void World() {
  static bool made = false;
  if (made) return;
  made = true;
  InitTrigTables();
  MapCreateBlank(64, 64);
  MapState.PlayArea = Rect{0, 0, 1024, 1024};
  WorldGridInit(&MapWorldGrid, 1024, 1024);
  DisplayGridInit(&MapDisplayGrid, 1024, 1024);
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  if (!SaveItems(&out)) std::abort();
  return out.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  GameInfo = GameInfoRecord{};
  GameInfo.FrameStepMs = 100;
  LocalArmy = 0;
  ItemKindReset();

  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadItems(&in)) {
    const std::vector<uint8_t> first = Saved();
    SaveStream again;
    SaveStreamOpenRead(&again, first.data(), first.size());
    if (!LoadItems(&again) || Saved() != first) std::abort();
    ItemsUpdateAll();
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      Item* item = WorldItemIndex.entries[i].item;
      ItemDamage(item, 30, i % 7, 0, 0, 0);
      ItemHeal(item, 50, nullptr);
      if (i % 3 == 0) item->State |= kStateGone;
    }
    RemoveGoneItems();
  } else if (WorldItemIndex.count != 0) {
    std::abort();  // a refused section leaves nothing behind
  }
  FreeAllItems();
  KindSeamsReset();
  UnitSeamReset();
  ClearNameTable();
  return 0;
}
