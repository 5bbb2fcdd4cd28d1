#pragma once
// The one way the end-to-end tests run the game: a demo tree made by
// mkdemo, the game's own loop on the test backend with the fake clock
// advanced a frame step a pass, the player's way through the menus, the
// start wait and the message boxes, and the calendar a player's clock
// gives, which seeds the game's random numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "missions/missionlist.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/sound.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "ui/ingamescreens.h"
#include "ui/uiscreen_vorn.h"

namespace e2e {

// A fresh demo tree as mkdemo writes it.
inline std::string MakeDemoTree(const std::string& tag) {
  std::string root = testkit::MakeTempDir(tag);
  EXPECT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  return root;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------------------
// Seeds

// The game seeds its random numbers from the calendar clock at every level
// start. These are times a player's clock gives (afternoons and evenings of
// 2026 and 2027), not round numbers a test would pick.
inline const std::vector<uint32_t>& SeedTable() {
  static const std::vector<uint32_t> seeds = {
      1781098217u, 1790437755u, 1799602391u, 1768561930u, 1773953266u, 1777289644u, 1785177403u,
      1787835921u, 1792766088u, 1795356459u, 1802455126u, 1804940813u, 1807518372u, 1810230094u,
      1812912647u, 1767802365u, 1770514779u, 1775606138u, 1782714550u, 1797010902u,
  };
  return seeds;
}

// The seeds a mission test plays on: SKYVANE_TEST_SEEDS (a comma-separated
// list) when set, else the first `count` of the table.
inline std::vector<uint32_t> MissionSeeds(size_t count) {
  std::vector<uint32_t> out;
  if (const char* env = std::getenv("SKYVANE_TEST_SEEDS"); env && *env) {
    std::stringstream list(env);
    std::string item;
    while (std::getline(list, item, ','))
      if (!item.empty()) out.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
    if (!out.empty()) return out;
  }
  const std::vector<uint32_t>& table = SeedTable();
  out.assign(table.begin(), table.begin() + static_cast<long>(std::min(count, table.size())));
  return out;
}

// Sets the calendar the next level start reads its seed from (after
// testkit::ResetGame, which puts the clock back to 0).
inline void SetSeed(uint32_t seed) { plat::TestClockSetCalendar(seed); }

// The one line every mission run prints, read by scripts/mission-seeds.
// A run that reached its pass limit before the mission ended is neither won
// nor lost: "unfinished", so a play to lose that never lost is not counted
// as a loss.
inline void ReportMission(const char* name, uint32_t seed, bool won, int passes, bool ended = true) {
  std::printf("mission %s seed %u: %s in %d passes\n", name, seed, won ? "won" : ended ? "lost" : "unfinished",
              passes);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// The menus

// The player's way to the first mission: on the main menu, Up from the
// focused pilots button to the first one, then Enter; a key a pass.
inline std::function<void()> PressesQuickPlay() {
  auto step = std::make_shared<int>(0);
  return [=] {
    if (GameInfo.MenuState != 1 || !CurrentScreen) return;
    switch ((*step)++) {
      case 0: plat::TestKeyDown(plat::kScanUp); break;
      case 1: plat::TestKeyUp(plat::kScanUp); break;
      case 2: plat::TestKeyDown(plat::kScanEnter); break;
      case 3: plat::TestKeyUp(plat::kScanEnter); break;
      default: break;
    }
  };
}

// The main menu's start of a campaign mission, taken once: standalone plays
// that mission alone, otherwise the campaign goes on after it.
inline std::function<void()> StartsMission(int number, int standalone) {
  auto asked = std::make_shared<bool>(false);
  return [=] {
    if (*asked || GameInfo.MenuState != 1) return;
    *asked = true;
    ReadCampaignFile();
    const MissionRecord* mission = FindMission(number);
    ASSERT_NE(mission, nullptr);
    SetCurrentMission(mission);
    GameInfo.StandaloneMission = standalone;
    GameInfo.MissionNumber = mission->number;
    GameInfo.MissionPart = 1;
    RequestMode(kModeGame);
  };
}

// Presses the widget at (x, y) of the current screen with Enter: focus,
// key down, key up, one step a pass.
class Presser {
 public:
  // True once the press is complete.
  bool Press(int x, int y) {
    switch (step_) {
      case 0: {
        UIWidget* w = nullptr;
        for (UIWidget* c = CurrentScreen ? CurrentScreen->firstChild : nullptr; c; c = c->nextSibling)
          if (c->x == x && c->y == y) w = c;
        if (!w) return false;
        w->SetFocus(0);
        ++step_;
        return false;
      }
      case 1: plat::TestKeyDown(plat::kScanEnter); ++step_; return false;
      case 2: plat::TestKeyUp(plat::kScanEnter); step_ = 0; return true;
      default: return false;
    }
  }

 private:
  int step_ = 0;
};

// A widget of the screen clicked with the left button: pointer, press,
// release over passes. True once released.
class Clicker {
 public:
  bool ClickOn(const UIWidget* w) {
    if (!w) return false;
    plat::TestMousePointAt(w->x + w->width / 2, w->y + w->height / 2);
    switch (step_++) {
      case 0: return false;
      case 1: plat::TestMouseButton(0, true); return false;
      default: plat::TestMouseButton(0, false); step_ = 0; return true;
    }
  }
  bool ClickOk() {
    auto* box = dynamic_cast<MessageBoxScreen*>(CurrentScreen);
    return box && ClickOn(box->okButton);
  }

 private:
  int step_ = 0;
};

// ---------------------------------------------------------------------------
// A run of the game

constexpr int kPassMs = 66;  // the fake clock's step a pass

struct RunHooks {
  std::function<void()> inMenus;  // each pass in the menus; null: quick play
  // Each pass of the running mission with its count; false ends the run.
  std::function<bool(int)> onRunning;
  std::function<void()> everyPass;  // each pass, before anything else
  // The loaded mission at its start wait, before any frame of it ran;
  // false ends the run there.
  std::function<bool()> atWait;
  // A message box on the screen of a running mission: false keeps it open
  // this pass (it is being read).
  std::function<bool()> readBox;
  int runningLimit = 4000;
};

struct GameRun {
  int loadedPasses = 0;  // passes of the running mission
  int passes = 0;        // every pass of the game's loop
  bool sawWait = false;
  int messageBoxes = 0;  // OK clicks given to message boxes
  // The message boxes seen on the screen of a running mission: their text
  // and the pass they came at.
  struct Box {
    std::string text;
    int pass;
  };
  std::vector<Box> boxes;
  int leftMissionAt = 0;  // the first pass after a mission ran that is not in it
  // The first box with the text in it; null when none came.
  const Box* BoxSaying(const char* text) const {
    for (const Box& b : boxes)
      if (b.text.find(text) != std::string::npos) return &b;
    return nullptr;
  }
};

// Runs the game from the main menu on the test backend until a hook ends
// it or a limit is reached.
inline GameRun RunGame(const std::string& root, RunHooks hooks) {
  if (!hooks.inMenus) hooks.inMenus = PressesQuickPlay();
  plat::SetCurrentDir(root);
  GameRun run;
  int running = 0;
  bool keyDown = false;
  Clicker hands;
  const MessageBoxScreen* lastBox = nullptr;
  SetIdlePassHook([&] {
    // The sound plays on with the clock: a voice ends when its time is up.
    plat::SoundTestAdvance(kPassMs);
    // A game stuck outside the running frame ends the run as well.
    if (++run.passes > 2 * hooks.runningLimit + 4000) plat::PostAppMessage(WM_CLOSE);
    if (hooks.everyPass) hooks.everyPass();
    if (GameInfo.GameMode == kModeMenus) hooks.inMenus();
    if (GameInfo.GameMode != kModeGame) {
      if (running > 0 && !run.leftMissionAt) run.leftMissionAt = run.passes;
      return;
    }
    // A scripted message box is read and closed with a click on its OK.
    if (GameInfo.MenuState != 32) lastBox = nullptr;
    if (GameInfo.MenuState == 32 && CurrentScreen) {
      if (auto* box = dynamic_cast<MessageBoxScreen*>(CurrentScreen); box && box != lastBox && (lastBox = box))
        run.boxes.push_back({std::string(GameInfo.MessageBoxText, strnlen(GameInfo.MessageBoxText,
                                                                        sizeof GameInfo.MessageBoxText)),
                             run.passes});
      if (hooks.readBox && !hooks.readBox()) return;
      if (hands.ClickOk()) ++run.messageBoxes;
      return;
    }
    if (GameInfo.PauseFlags & kPauseStartWait) {
      if (!run.sawWait && hooks.atWait && !hooks.atWait()) {
        run.sawWait = true;
        plat::PostAppMessage(WM_CLOSE);
        return;
      }
      run.sawWait = true;
      // A press, then its release on the next pass.
      if (!keyDown) plat::TestKeyDown(plat::kScanSpace);
      else plat::TestKeyUp(plat::kScanSpace);
      keyDown = !keyDown;
      return;
    }
    if (GameInfo.MenuState == 44 && GameInfo.PauseFlags == 0 && !GameInfo.ScreenRebuild) {
      if (!hooks.onRunning(++running)) plat::PostAppMessage(WM_CLOSE);
    }
    if (running > hooks.runningLimit) plat::PostAppMessage(WM_CLOSE);
  });
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(WinMain("-nointro"), 0);
  unsetenv("XDG_RUNTIME_DIR");
  SetIdlePassHook(nullptr);
  run.loadedPasses = running;
  return run;
}

// The short form: menus, then each running pass.
inline GameRun RunGame(const std::string& root, std::function<void()> inMenus,
                       std::function<bool(int)> onRunning, std::function<void()> everyPass = nullptr,
                       std::function<bool()> atWait = nullptr) {
  RunHooks hooks;
  hooks.inMenus = std::move(inMenus);
  hooks.onRunning = std::move(onRunning);
  hooks.everyPass = std::move(everyPass);
  hooks.atWait = std::move(atWait);
  return RunGame(root, std::move(hooks));
}

}  // namespace e2e
