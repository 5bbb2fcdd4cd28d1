// The items section of a saved game, read from untrusted bytes into a small
// world of every kind; a section that loads is saved and loaded again until
// its save loads to the same bytes, and the loaded items then live through a
// frame.
#include "testkit/maps.h"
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
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/objdefs.h"
#include "testkit/combat.h"
#include "testkit/itemworld.h"
#include "testkit/objects.h"

namespace {

// Every kind's definitions and animations, and a template for every
// weapon type, so that the items are made by their kinds.
void World() {
  static bool made = false;
  if (made) return;
  made = true;
  InitTrigTables();
  MapCreateBlank(64, 64);
  MapState.PlayArea = Rect{0, 0, 1024, 1024};
  WorldGridInit(&MapWorldGrid, 1024, 1024);
  DisplayGridInit(&MapDisplayGrid, 1024, 1024);
  static testkit::ItemKinds kinds;
  testkit::OpenObjectWorld();
  testkit::AddWeaponTemplates();
  std::atexit([] {
    FreeObjectRegistries();
    testkit::ResetObjects();
  });
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  if (!SaveItems(&out)) std::abort();
  return out.data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo = GameInfoRecord{};
  GameInfo.FrameStepMs = 100;
  LocalArmy = 0;
  ItemKindReset();

  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadItems(&in)) {
    // A saved game is loaded into a fresh map: the footprints of the items
    // it replaces go first.
    auto reload = [](const std::vector<uint8_t>& bytes) {
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) RemoveItemFootprint(WorldItemIndex.entries[i].item);
      SaveStream again;
      SaveStreamOpenRead(&again, bytes.data(), bytes.size());
      if (!LoadItems(&again)) std::abort();
      return Saved();
    };
    // Bytes the game did not write (an altitude off the ground the footprint
    // was stamped by) may save differently once; a save then loads to itself.
    const std::vector<uint8_t> second = reload(Saved());
    if (reload(second) != second) std::abort();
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
  ClearNameTable();
  return 0;
}
