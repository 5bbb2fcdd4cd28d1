#include "testkit/harness.h"

#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "shell/ExtnText.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "shell/winmain.h"
#include "ui/UIText.h"

namespace testkit {

void ResetGame() {
  plat::Init(plat::Backend::Test);
  GameProcReset();
  TimerReset();
  WinMainReset();
  MemoryReset();
  FreeExtnText();
  UITextFree();
  InputStateReset();
}

std::string MakeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("skyvane-" + tag + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

}  // namespace testkit
