// The map section of a saved game from untrusted bytes, over a loaded map
// (a hostile file, not only what the game wrote): a section that loads
// saves to bytes that load to themselves.
#include "testkit/maps.h"
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    return MapCreateBlank(32, 32) != 0;
  }();
  if (!once) std::abort();
  const MapStateRecord before = MapState;
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadMapSection(&in)) {
    SaveStream first;
    if (!SaveMapSection(&first)) std::abort();
    SaveStream again;
    SaveStreamOpenRead(&again, first.data.data(), first.data.size());
    if (!LoadMapSection(&again)) std::abort();
    SaveStream second;
    SaveMapSection(&second);
    if (second.data != first.data) std::abort();
  }
  MapState = before;
  return 0;
}
