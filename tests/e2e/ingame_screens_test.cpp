// The in-game screens as a player meets them across missions: a mission
// left through the quit confirmation, and the next mission's in-game menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "ui/UIControls.h"
#include "ui/UIText.h"
#include "ui/uiscreen_vorn.h"

namespace {

std::vector<uint8_t> VisibleIndices() {
  std::vector<uint8_t> out;
  const plat::Surface* s = plat::VisiblePrimary();
  if (!s) return out;
  const uint8_t* bits = plat::SurfacePixels(s);
  const int w = plat::SurfaceWidth(s), h = plat::SurfaceHeight(s), pitch = plat::SurfacePitch(s);
  for (int y = 0; y < h; ++y) out.insert(out.end(), bits + y * pitch, bits + y * pitch + w);
  return out;
}

UITextButton* ButtonOf(int textId) {
  if (!CurrentScreen) return nullptr;
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (auto* b = dynamic_cast<UITextButton*>(w); b && b->caption == UITextGet(textId)) return b;
  return nullptr;
}

bool Settled(int mode, int state) {
  return GameInfo.GameMode == mode && GameInfo.MenuState == state && CurrentScreen && !GameInfo.MenuTransition &&
         !GameInfo.ScreenRebuild && !GameInfo.ModeChangeRequested;
}

// Steps run one a pass of the real main loop; the loading screen's prompt
// is taken on the way whenever it shows.
class Session {
 public:
  using Step = std::function<bool()>;
  void Then(Step s) { steps_.push_back(std::move(s)); }
  void Do(std::function<void()> f) {
    Then([f] {
      f();
      return true;
    });
  }
  void Tap(int scan) {
    Do([scan] {
      // Pressed and let go between two passes.
      plat::TestKeyDown(scan);
      plat::TestKeyUp(scan);
    });
  }
  void StartMission(int number) {
    Then([] { return Settled(kModeMenus, 1); });
    Do([number] {
      ReadCampaignFile();
      const MissionRecord* mission = FindMission(number);
      ASSERT_NE(mission, nullptr);
      SetCurrentMission(mission);
      GameInfo.StandaloneMission = 1;
      GameInfo.MissionNumber = mission->number;
      GameInfo.MissionPart = 1;
      RequestMode(kModeGame);
    });
  }
  // Plays the mission a while, then Escape; `last` gets the game picture
  // the in-game menu opens over.
  void PlayThenEscape(std::vector<uint8_t>* last) {
    auto passes = std::make_shared<int>(0);
    Then([passes] {
      return GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && !CurrentScreen && !GameInfo.PauseFlags &&
             ++*passes > 30;
    });
    Tap(plat::kScanEscape);
    Then([last] {
      if (GameInfo.MenuState != 31) return false;
      // The pass that saw Escape drew the last game frame.
      *last = VisibleIndices();
      return true;
    });
    Then([] { return Settled(kModeGame, 31); });
  }
  void Click(int textId) {
    Then([textId] {
      UITextButton* b = ButtonOf(textId);
      EXPECT_NE(b, nullptr) << "button " << textId << " in state " << GameInfo.MenuState;
      if (b) plat::TestMousePointAt((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2);
      return true;
    });
    Do([] { plat::TestMouseButton(0, true); });
    Do([] { plat::TestMouseButton(0, false); });
  }

  void Run(const std::string& root) {
    plat::SetCurrentDir(root);
    const std::string runtime = testkit::MakeTempDir("run");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int passes = 0;
    bool spaceDown = false, enterDown = false;
    SetIdlePassHook([&] {
      plat::TestClockAdvance(33);
      if (++passes > 4000 || steps_.empty()) {
        plat::PostAppMessage(WM_CLOSE);
        return;
      }
      if (GameInfo.GameMode == kModeGame && (GameInfo.PauseFlags & kPauseStartWait)) {
        if (spaceDown) plat::TestKeyUp(plat::kScanSpace);
        else plat::TestKeyDown(plat::kScanSpace);
        spaceDown = !spaceDown;
        return;
      }
      // A mission's opening message box is read and closed with Enter.
      if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 32 && CurrentScreen) {
        if (enterDown) plat::TestKeyUp(plat::kScanEnter);
        else plat::TestKeyDown(plat::kScanEnter);
        enterDown = !enterDown;
        return;
      }
      if (steps_.front()()) steps_.pop_front();
    });
    EXPECT_EQ(WinMain("-nointro"), 0);
    unsetenv("XDG_RUNTIME_DIR");
    SetIdlePassHook(nullptr);
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps left in mode " << GameInfo.GameMode << " state "
                                << GameInfo.MenuState;
  }

 private:
  std::deque<Step> steps_;
};

// Leaving the grove through the quit confirmation, then opening the
// island's in-game menu: the menu lies over the island's picture, not the
// grove's.
TEST(InGameScreens, TheNextMissionsMenuDrawsOverItsOwnGame) {
  testkit::ResetGame();
  const std::string root = testkit::MakeTempDir("ingame");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  std::vector<uint8_t> grove, island, menu;
  Session s;
  s.StartMission(2);
  s.PlayThenEscape(&grove);
  s.Click(81);  // quit
  s.Then([] { return Settled(kModeGame, 41); });
  s.Tap(plat::kScanEnter);  // the focused OK: leave the mission
  s.StartMission(1);
  s.PlayThenEscape(&island);
  s.Then([] { return true; });
  s.Do([&] { menu = VisibleIndices(); });
  s.Run(root);

  ASSERT_FALSE(grove.empty());
  ASSERT_EQ(grove.size(), island.size());
  ASSERT_EQ(menu.size(), island.size());
  // Where the two missions' pictures differ, the menu's picture shows the
  // island wherever the menu lets the game through, and the grove nowhere.
  size_t differ = 0, asIsland = 0, asGrove = 0;
  for (size_t i = 0; i < menu.size(); ++i) {
    if (grove[i] == island[i]) continue;
    ++differ;
    asIsland += menu[i] == island[i];
    asGrove += menu[i] == grove[i];
  }
  ASSERT_GT(differ, menu.size() / 4) << "two different missions";
  EXPECT_GT(asIsland, differ / 10);
  EXPECT_LT(asGrove, differ / 100);
  testkit::ResetGame();
}

}  // namespace
