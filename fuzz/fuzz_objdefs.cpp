// Object definition files from untrusted text through the definition
// parser; whatever the tables hold then, the registries are built and an
// object of every defined id is made, damaged and changed in look.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/comm.h"
#include "shell/defparse.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "testkit/objects.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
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
  // The pictures of the world; the definitions come from the input.
  testkit::OpenObjectWorld();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  GameInfo = GameInfoRecord{};
  GameInfo.FrameStepMs = 100;
  LocalArmy = 0;
  FreeObjectDefs();
  std::vector<uint8_t> copy(data, data + size);
  if (FILE* stream = fmemopen(copy.data(), copy.size(), "r")) DefParseStream(stream);
  SortObjectDefs();
  CountObjectLinks();
  InitObjectRegistries();
  for (int i = 0; i < ObjectDefCount() && i < 64; ++i) {
    const ObjectDef* d = ObjectDefAt(i);
    Item* object =
        MakeObject("piece", 0, MakeObjId(d->category, d->subtype, d->variant), PackPoint(300, 300), kItemMap, 1, 0);
    if (!object) continue;
    ChangeObjectFrame(object, (i + 1) % 3, i & 1);
    ItemDamage(object, 10 + i, i % 7, 0, 0, 0);
    UpdateObject(object);
  }
  RemoveGoneItems();
  FreeAllItems();
  return 0;
}
