// Saved games from memory: the header, the saved part of GameInfo and every
// section are refused at the first mismatch or read within their bounds,
// and what was read can be saved again.
#include <cstddef>
#include <cstdint>

#include "testkit/maps.h"
#include "missions/nametable.h"
#include "missions/timers.h"
#include "platform/platform.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savegame.h"
#include "shell/savestream.h"
#include "testkit/savegames.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    started = true;
  }
  MapCreateBlank(testkit::kSeedMapWidth, testkit::kSeedMapHeight);
  FinishMapLayers();
  auto* stream = new SaveStream;
  SaveStreamOpenRead(stream, data, size);
  if (LoadGameSections(stream)) {
    SaveStream again;
    BuildSaveImage(&again);
  }
  TimersClear();
  ClearNameTable();
  MapReset();
  return 0;
}
