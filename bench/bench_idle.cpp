// Screens that wait for the player: a second (60 passes of the main loop at
// its 16 ms period) of the main menu, the loading screen's start prompt
// and the in-game menu with no input, counting the pictures presented and
// the rows converted for them (both should be 0 for a picture that does not
// change), and the processor time of a pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "missions/missionlist.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/present.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "ui/uiscreen_vorn.h"

namespace {

namespace fs = std::filesystem;

const std::string& DemoRoot() {
  static const std::string root = [] {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string r =
        (fs::temp_directory_path() / ("skyvane-bench-idle-" + std::to_string(::getpid()))).string();
    const std::string mkdemo = (self.parent_path().parent_path() / "mkdemo").string();
    if (std::system((mkdemo + " " + r).c_str()) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("skyvane-bench-idle-" + std::to_string(::getpid())), ec);
    });
    return r;
  }();
  return root;
}

enum Screen { kMainMenu, kLoadingPrompt, kInGameMenu };

// Whether the screen waited on is up and settled.
bool Waiting(Screen screen) {
  const bool settled = !GameInfo.MenuTransition && !GameInfo.ScreenRebuild && !GameInfo.ModeChangeRequested;
  switch (screen) {
    case kMainMenu:
      return GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 1 && CurrentScreen && settled;
    case kLoadingPrompt:
      return GameInfo.GameMode == kModeGame && (GameInfo.PauseFlags & kPauseStartWait);
    case kInGameMenu:
      return GameInfo.GameMode == kModeGame && GameInfo.MenuState == 31 && CurrentScreen && settled;
  }
  return false;
}

void BM_IdleScreen(benchmark::State& state) {
  const auto screen = static_cast<Screen>(state.range(0));
  constexpr int kSettlePasses = 30, kCountedPasses = 60;
  for (auto _ : state) {
    testkit::ResetGame();
    plat::SetCurrentDir(DemoRoot());
    int pass = 0, waited = 0;
    plat::PresentStats start{};
    double cpuSeconds = 0;
    std::chrono::steady_clock::time_point passStart;
    bool startGame = true, escapeDown = false, spaceDown = false;
    uint64_t presents = 0, rows = 0;
    SetIdlePassHook([&] {
      plat::TestClockAdvance(16);
      if (++pass > 5000) {
        plat::PostAppMessage(WM_CLOSE);
        return;
      }
      if (waited > 0) cpuSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count();
      if (Waiting(screen)) {
        if (++waited == kSettlePasses) start = plat::GetPresentStats();
        if (waited == kSettlePasses + kCountedPasses) {
          const plat::PresentStats end = plat::GetPresentStats();
          presents = end.presents - start.presents;
          rows = end.rowsConverted - start.rowsConverted;
          plat::PostAppMessage(WM_CLOSE);
        }
        if (waited < kSettlePasses) cpuSeconds = 0;
        passStart = std::chrono::steady_clock::now();
        return;
      }
      waited = 0;
      if (screen == kMainMenu) return;
      if (GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 1 && CurrentScreen && startGame) {
        startGame = false;
        ReadCampaignFile();
        SetCurrentMission(FindMission(1));
        GameInfo.StandaloneMission = 1;
        GameInfo.MissionNumber = 1;
        GameInfo.MissionPart = 1;
        RequestMode(kModeGame);
      } else if (GameInfo.GameMode == kModeGame && (GameInfo.PauseFlags & kPauseStartWait)) {
        // The loading prompt, taken with a key pressed and let go.
        if (spaceDown) plat::TestKeyUp(plat::kScanSpace);
        else plat::TestKeyDown(plat::kScanSpace);
        spaceDown = !spaceDown;
      } else if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && !CurrentScreen) {
        // Escape opens the in-game menu once the mission runs.
        if (escapeDown) plat::TestKeyUp(plat::kScanEscape);
        else plat::TestKeyDown(plat::kScanEscape);
        escapeDown = !escapeDown;
      }
    });
    // A lock of its own: a game running beside the bench is no other instance.
    const std::string runtime = testkit::MakeTempDir("idle-run");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    WinMain("-nointro");
    unsetenv("XDG_RUNTIME_DIR");
    SetIdlePassHook(nullptr);
    state.counters["presents_per_s"] = static_cast<double>(presents);
    state.counters["rows_converted_per_s"] = static_cast<double>(rows);
    state.counters["us_per_idle_pass"] = cpuSeconds * 1e6 / kCountedPasses;
    if (waited < kSettlePasses + kCountedPasses) state.SkipWithError("the screen was not reached");
  }
  testkit::ResetGame();
}

}  // namespace

BENCHMARK(BM_IdleScreen)
    ->Arg(kMainMenu)
    ->Arg(kLoadingPrompt)
    ->Arg(kInGameMenu)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
