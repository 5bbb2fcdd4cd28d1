#include "testkit/harness.h"

#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "shell/ExtnText.h"
#include "net/comm.h"
#include "shell/fileio.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/text.h"
#include "shell/memory.h"
#include "shell/smacker.h"
#include "shell/timer.h"
#include "shell/winmain.h"
#include "ui/UIText.h"
#include "world/item.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"
#include "world/worldseams.h"

namespace testkit {

void ResetGame() {
  // The movie holds display surfaces, and the display platform surfaces:
  // both go before the platform layer forgets its surfaces.
  SmackerReset();
  DirectDrawReset();
  plat::Init(plat::Backend::Test);
  GameProcReset();
  TimerReset();
  WinMainReset();
  MemoryReset();
  FreeExtnText();
  UITextFree();
  FileioReset();
  MusicReset();
  AudioReset();
  ItemIndexReset();
  FreeObjectRegistries();
  FreeObjectDefs();
  PathMoversReset();
  ObjectsReset();
  MapState = MapStateRecord{};
  LocalArmy = 0;
  InputStateReset();
  TextReset();
}

std::string MakeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("skyvane-" + tag + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

}  // namespace testkit
