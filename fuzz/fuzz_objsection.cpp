// Saved object records (an items section) read from untrusted bytes into a
// world with object definitions and pictures; a section that loads is saved
// and loads again, and what the game saved saves again to the same bytes;
// its objects then live through frames, damage and changes of look.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "testkit/objects.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/object.h"

namespace {

void World() {
  static bool made = false;
  if (made) return;
  made = true;
  // The registries live across inputs; they go when the run ends.
  std::atexit(testkit::ResetObjects);
  InitTrigTables();
  MapCreateBlank(64, 64);
  MapState.PlayArea = Rect{0, 0, 1024, 1024};
  WorldGridInit(&MapWorldGrid, 1024, 1024);
  DisplayGridInit(&MapDisplayGrid, 1024, 1024);
  testkit::OpenObjectWorld();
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
    // What the game saved loads again; saved once more it is the same.
    std::vector<uint8_t> saved = Saved();
    for (int round = 0; round < 2; ++round) {
      SaveStream again;
      SaveStreamOpenRead(&again, saved.data(), saved.size());
      if (!LoadItems(&again)) std::abort();
      std::vector<uint8_t> next = Saved();
      if (round == 1 && next != saved) std::abort();
      saved = std::move(next);
    }
    for (int frame = 0; frame < 3; ++frame) {
      GameInfo.GameClockMs += 4000;
      ItemsUpdateAll();
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        Item* item = WorldItemIndex.entries[i].item;
        ItemDamage(item, 15, (i + frame) % 7, 0, 0, 0);
        ChangeObjectFrame(item, (i + frame) % 3, frame & 1);
        if (frame == 2) ItemHeal(item, 50, nullptr);
      }
      RemoveGoneItems();
    }
  } else if (WorldItemIndex.count != 0) {
    std::abort();  // a refused section leaves nothing behind
  }
  FreeAllItems();
  ClearNameTable();
  return 0;
}
