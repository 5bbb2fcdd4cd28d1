#include "testkit/resets.h"
#include "testkit/maps.h"
#include "testkit/harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shell/ExtnText.h"
#include "net/comm.h"
#include "net/lobby.h"
#include "net/mpoptions.h"
#include "net/scorebox.h"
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
#include "ui/pointer.h"
#include "ui/UIText.h"
#include "testkit/messages.h"
#include "ui/dashboard.h"
#include "ui/uiscreen_vorn.h"
#include "world/item.h"
#include "units/flyerkind.h"
#include "world/map.h"
#include "world/region.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"
#include "world/mapview.h"
#include "missions/objscript.h"
#include "missions/compound.h"
#include "missions/missionlist.h"
#include "shell/armyeffects.h"
#include "shell/gameframe.h"
#include "shell/level.h"
#include "shell/savegame.h"

namespace testkit {

void ResetGame() {
  // A screen left open holds sprites on the display about to be reset.
  DestroyCurrentScreen();
  DashboardStateReset();
  DashMessagesShown().clear();
  PointerReset();
  // Its script: a delayed trigger's listener left behind would answer the
  // next level's timer of the same id.
  ShutDownEventSystem();
  // Object scripts own their action texts.
  FreeObjScripts();
  // The movie holds display surfaces, and the display platform surfaces:
  // both go before the platform layer forgets its surfaces.
  SmackerReset();
  // The score box holds sprites the map's reset frees.
  FreeScoreBox();
  // A level left loaded holds display surfaces.
  MapReset();
  // Records of the built kinds made outside the item index.
  FreeKindRecords();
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
  GameFrameReset();
  FramesPerSecond = 1;
  LevelReset();
  SaveGameReset();
  ArmyEffectsReset();
  FreeMissionLists();
  ClearChecksumCache();
  LobbyReset();
}

namespace {

// Folders made by MakeTempDir, each removed when the process that made it
// ends normally: a forked child leaving through exit() keeps its parent's.
// Without this every run of the suite left its demo trees behind.
struct TempDirs {
  std::vector<std::pair<pid_t, std::string>> made;
  ~TempDirs() {
    for (const auto& [maker, path] : made) {
      if (maker != ::getpid()) continue;
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

TempDirs& MadeTempDirs() {
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string MakeTempDir(const std::string& tag) {
  TempDirs& dirs = MadeTempDirs();
  std::string pattern = (std::filesystem::temp_directory_path() / ("skyvane-" + tag + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) return std::string();
  dirs.made.emplace_back(::getpid(), made);
  return dirs.made.back().second;
}

int RunInChild(const std::function<int()>& body, int timeoutMs) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -2;
  if (pid == 0) ::_exit(body());
  for (int waited = 0;; waited += 5) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (waited >= timeoutMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace testkit
