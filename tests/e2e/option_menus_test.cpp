// The front end and the in-game menus played by keys through the real main
// loop: settings changed on the option screens outlive a restart; Escape
// and F1 open screens over a frozen mission, and the quit confirmation
// leads back to the main menu.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "ui/controlscreen.h"
#include "ui/ingamescreens.h"
#include "ui/options.h"
#include "ui/UIText.h"
#include "ui/uiscreen_vorn.h"

namespace {

using e2e::MakeDemoTree;

// One key of the player's script (a negative scan: a click on the button
// captioned by that UI text): pressed once `ready` holds (and the
// screen of the moment has had a pass to settle), released on the next pass.
struct Key {
  std::function<bool()> ready;
  int scan;
  std::function<void()> check = nullptr;  // run just before the press
};

bool InMenu(int state) {
  return GameInfo.GameMode == kModeMenus && GameInfo.MenuState == state && CurrentScreen && !GameInfo.MenuTransition;
}
bool InOverlay(int state) {
  return GameInfo.GameMode == kModeGame && GameInfo.MenuState == state && CurrentScreen && !GameInfo.ScreenRebuild;
}
std::function<bool()> Menu(int state) {
  return [state] { return InMenu(state); };
}
std::function<bool()> Overlay(int state) {
  return [state] { return InOverlay(state); };
}
std::function<bool()> Running() {
  return [] {
    return GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && !CurrentScreen && !GameInfo.PauseFlags;
  };
}
std::function<bool()> StartWait() {
  return [] { return GameInfo.GameMode == kModeGame && (GameInfo.PauseFlags & kPauseStartWait); };
}

// Runs the program until the script is played and `done` holds (or a pass
// limit is reached); every pass advances the fake clock by a frame step.
// Gives the number of keys played.
size_t Play(const std::string& root, const std::vector<Key>& keys, const std::function<bool()>& done,
            const std::function<void()>& eachPass = nullptr) {
  plat::SetCurrentDir(root);
  size_t next = 0;
  int settle = 0, passes = 0, clickPhase = 0;
  bool down = false;
  SetIdlePassHook([&] {
    plat::TestClockAdvance(66);
    if (eachPass) eachPass();
    if (++passes > 6000 || (next == keys.size() && done())) {
      plat::PostAppMessage(WM_CLOSE);
      return;
    }
    if (down) {
      if (keys[next].scan < 0 && clickPhase == 1) {
        plat::TestMouseButton(0, true);
        clickPhase = 2;
        return;
      }
      if (keys[next].scan < 0) plat::TestMouseButton(0, false);
      else plat::TestKeyUp(keys[next].scan);
      down = false;
      ++next;
      settle = 0;
      return;
    }
    if (next >= keys.size()) return;
    if (!keys[next].ready()) {
      settle = 0;
      return;
    }
    if (++settle < 3) return;
    if (keys[next].check) keys[next].check();
    if (keys[next].scan < 0) {
      // A click on the button captioned by that UI text: the pointer moves
      // there, then the left button goes down and up on the next passes.
      const char* caption = UITextGet(-keys[next].scan);
      for (UIWidget* w = CurrentScreen ? CurrentScreen->firstChild : nullptr; w; w = w->nextSibling)
        if (auto* b = dynamic_cast<UITextButton*>(w); b && b->caption == caption)
          plat::TestMouseMove((b->rect.left + b->rect.right) / 2 - MouseState.pointerX,
                              (b->rect.top + b->rect.bottom) / 2 - MouseState.pointerY);
      clickPhase = 1;
    } else {
      plat::TestKeyDown(keys[next].scan);
    }
    down = true;
  });
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(WinMain("-nointro"), 0);
  unsetenv("XDG_RUNTIME_DIR");
  SetIdlePassHook(nullptr);
  return next;
}

std::vector<Key> Repeat(const std::function<bool()>& ready, int scan, int times) {
  return std::vector<Key>(static_cast<size_t>(times), Key{ready, scan});
}
void Append(std::vector<Key>* keys, const std::vector<Key>& more) { keys->insert(keys->end(), more.begin(), more.end()); }

constexpr int kUp = plat::kScanUp, kDown = plat::kScanDown, kEnter = plat::kScanEnter, kEscape = plat::kScanEscape;

TEST(FrontEnd, OptionsChangedOnTheScreensAreKeptAfterARestart) {
  const std::string root = MakeDemoTree("menus");
  testkit::ResetGame();
  std::vector<Key> keys;
  // Main menu: Down from the pilots button to Options.
  Append(&keys, Repeat(Menu(1), kDown, 2));
  keys.push_back({Menu(1), kEnter});
  // Difficulty: the hardest level, then OK.
  Append(&keys, Repeat(Menu(21), kDown, 2));
  keys.push_back({Menu(21), kEnter});
  Append(&keys, Repeat(Menu(23), kUp, 2));
  keys.push_back({Menu(23), kEnter});
  keys.push_back({Menu(23), kDown});
  keys.push_back({Menu(23), kEnter});
  // Gameplay: the damage toggle on, then OK.
  Append(&keys, Repeat(Menu(21), kDown, 3));
  keys.push_back({Menu(21), kEnter});
  Append(&keys, Repeat(Menu(24), kUp, 2));
  keys.push_back({Menu(24), kEnter});
  keys.push_back({Menu(24), kDown});
  keys.push_back({Menu(24), kEnter});
  // Sound: the voice slider's left arrow five times, then OK.
  keys.push_back({Menu(21), kDown});
  keys.push_back({Menu(21), kEnter});
  Append(&keys, Repeat(Menu(27), kUp, 2));
  Append(&keys, Repeat(Menu(27), kEnter, 5));
  Append(&keys, Repeat(Menu(27), kDown, 2));
  keys.push_back({Menu(27), kEnter});
  // Controls: Next Slot rebound to "n", then OK.
  keys.push_back({Menu(21), kEnter});
  keys.push_back({Menu(22), kUp});
  keys.push_back({Menu(22), kEnter});
  keys.push_back({[] { return InMenu(22) && KeyCaptureArmed; }, 0x31});
  keys.push_back({Menu(22), kDown});
  keys.push_back({Menu(22), kEnter});
  // Back to the main menu, and its Quit button.
  keys.push_back({Menu(21), kEscape});
  Append(&keys, Repeat(Menu(1), kDown, 3));
  keys.push_back({Menu(1), kEnter});
  const size_t played = Play(root, keys, [] { return false; });
  EXPECT_EQ(played, keys.size()) << "the program quit through its main menu";
  EXPECT_EQ(GameInfo.Difficulty, 2);
  EXPECT_EQ(InfiniteLifeOption, 1);
  EXPECT_EQ(GameInfo.VoiceVolume, -500);
  EXPECT_EQ(KeyBindings[kActionNextSlot].scanCode, 0x31);

  // A new run: the values come back from Options.cfg.
  testkit::ResetGame();
  OptionsReset();
  GameInfo.Difficulty = 0;
  bool seen = false;
  Play(root, {}, [&] {
    if (!InMenu(1)) return false;
    seen = true;
    EXPECT_EQ(GameInfo.Difficulty, 2);
    EXPECT_EQ(InfiniteLifeOption, 1);
    EXPECT_EQ(GameInfo.VoiceVolume, -500);
    EXPECT_EQ(KeyBindings[kActionNextSlot].scanCode, 0x31);
    return true;
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// The movies (one played, then back on the movies screen), the text
// columns and their way back, by keys.
TEST(FrontEnd, MoviesAndTextColumnsAreReachedAndLeft) {
  const std::string root = MakeDemoTree("movies");
  testkit::ResetGame();
  std::vector<Key> keys;
  Append(&keys, Repeat(Menu(1), kDown, 2));
  keys.push_back({Menu(1), kEnter});
  Append(&keys, Repeat(Menu(21), kDown, 5));
  keys.push_back({Menu(21), kEnter});
  // The footer line, black in the third font, reads on what lies under it.
  keys.push_back({Menu(20), kEscape, [] {
                    plat::RgbFrame frame;
                    ASSERT_TRUE(plat::CaptureFrame(&frame));
                    ASSERT_EQ(frame.width, 800);
                    auto luminance = [](uint32_t rgb) {
                      auto linear = [](uint32_t v) {
                        const double c = v / 255.0;
                        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
                      };
                      return 0.2126 * linear(rgb >> 16 & 255) + 0.7152 * linear(rgb >> 8 & 255) +
                             0.0722 * linear(rgb & 255);
                    };
                    int ground = 0, dark = 0;
                    double groundLight = 0;
                    for (int y = 578; y < 591; ++y)
                      for (int x = 60; x < 704; ++x) {
                        const double l = luminance(frame.pixels[static_cast<size_t>(y) * 800 + x]);
                        if (l < 0.01) {
                          ++dark;
                        } else {
                          ++ground;
                          groundLight += l;
                        }
                      }
                    ASSERT_GT(dark, 100) << "the line is drawn";
                    ASSERT_GT(ground, dark);
                    EXPECT_GE((groundLight / ground + 0.05) / 0.05, 7.0) << "contrast with the black text";
                  }});
  Append(&keys, Repeat(Menu(21), kDown, 4));
  keys.push_back({Menu(21), kEnter});
  // cine1 has the focus: it plays, and the movie's end comes back here.
  bool sawMovie = false;
  keys.push_back({Menu(19), kEnter});
  keys.push_back({[&] { return sawMovie && InMenu(19); }, kEscape});
  keys.push_back({Menu(21), kEscape});
  const size_t played = Play(root, keys, [] { return InMenu(1); }, [&] {
    if (GameInfo.GameMode == kModeMovie) sawMovie = true;
  });
  EXPECT_EQ(played, keys.size());
  EXPECT_TRUE(sawMovie);
  EXPECT_STREQ(GameInfo.MovieName, "cine1");
  testkit::ResetGame();
}

// The in-game menu and the display-info panel freeze the mission; the quit
// confirmation returns to the main menu.
TEST(InGame, MenuAndInfoFreezeTheMissionAndQuitLeadsToTheMainMenu) {
  const std::string root = MakeDemoTree("ingame");
  testkit::ResetGame();
  uint32_t clockAtOpen = 0;
  bool frozen = true, sawMenu = false;
  std::vector<Key> keys;
  keys.push_back({Menu(1), kUp});
  keys.push_back({Menu(1), kEnter});
  keys.push_back({StartWait(), plat::kScanSpace});
  keys.push_back({Running(), plat::kScanF1});
  keys.push_back({Overlay(40), plat::kScanF1, [] {
                    EXPECT_NE(CurrentScreen->image, nullptr) << "the island's info picture";
                  }});
  keys.push_back({Running(), kEscape});
  // Resume, Controls, Sound, Quit: a standalone mission offers no saves.
  Append(&keys, Repeat(Overlay(31), kDown, 2));
  keys.push_back({Overlay(31), kEnter});
  keys.push_back({Overlay(35), kEscape});
  keys.push_back({Overlay(31), kDown});
  keys.push_back({Overlay(31), kEnter});
  keys.push_back({Overlay(36), kEscape});
  Append(&keys, Repeat(Overlay(31), kDown, 3));
  keys.push_back({Overlay(31), kEnter});
  keys.push_back({Overlay(41), kEnter});
  const size_t played = Play(
      root, keys, [] { return InMenu(1); },
      [&] {
        if (GameInfo.GameMode == kModeGame && GameInfo.MenuState >= 31 && GameInfo.MenuState <= 41) {
          sawMenu = true;
          if (clockAtOpen == 0) clockAtOpen = GameInfo.GameClockMs;
          if (GameInfo.GameClockMs != clockAtOpen) frozen = false;
        } else {
          clockAtOpen = 0;
        }
      });
  EXPECT_EQ(played, keys.size());
  EXPECT_TRUE(sawMenu);
  EXPECT_TRUE(frozen) << "the mission clock stood while a screen was open";
  EXPECT_TRUE(InMenu(1) || GameInfo.GameMode == kModeMenus);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// The campaign through the screens: a new pilot starts it, the game is
// saved from the in-game menu, left for the main menu, loaded from the
// pilot's list and resumed; a volume changed in game is kept after a
// restart, and so is the pilot.
TEST(Campaign, NewPilotSaveQuitLoadResumeAndOptionsKept) {
  const std::string root = MakeDemoTree("campaign");
  testkit::ResetGame();
  int running = 0;
  auto runningFor = [&running](int passes) { return [&running, passes] { return running >= passes; }; };
  std::vector<Key> keys;
  keys.push_back({Menu(1), kEnter});  // pilots
  keys.push_back({Menu(3), -45});     // new pilot
  for (int scan : {0x1E, 0x2E, 0x12}) keys.push_back({Menu(4), scan});  // "ace"
  keys.push_back({Menu(4), kEnter});
  keys.push_back({StartWait(), plat::kScanSpace});
  keys.push_back({Overlay(32), kEnter});  // the grove's briefing box
  keys.push_back({runningFor(30), kEscape});
  keys.push_back({Overlay(31), kDown});  // Save
  keys.push_back({Overlay(31), kEnter});
  // Under the name it offers: the mission's own save at its start, so the
  // overwrite confirmation follows.
  keys.push_back({Overlay(33), kEnter});
  keys.push_back({Overlay(39), kEnter});
  // Quit to the main menu.
  std::string saved;
  keys.push_back({Running(), kEscape, [&] {
                    saved = GameInfo.LastSaveName;
                    EXPECT_FALSE(saved.empty());
                    EXPECT_TRUE(plat::FileExists(root + "/save/ace/" + saved)) << saved;
                  }});
  Append(&keys, Repeat(Overlay(31), kDown, 5));
  keys.push_back({Overlay(31), kEnter});
  keys.push_back({Overlay(41), kEnter});
  // The pilot's list, its saved games, and the save loaded.
  keys.push_back({Menu(1), kEnter});
  keys.push_back({Menu(3), kEnter});  // the pilot, first in the list
  keys.push_back({Menu(2), kEnter});  // the save, chosen already
  keys.push_back({StartWait(), plat::kScanSpace});
  // Resumed: the sound screen from the in-game menu, the voice three steps
  // down, OK, then back to the mission.
  keys.push_back({Running(), kEscape, [&] {
                    EXPECT_EQ(GameInfo.MissionNumber, 2);
                    EXPECT_STREQ(GameInfo.PilotName, "ace");
                    EXPECT_EQ(GameInfo.StandaloneMission, 0);
                    EXPECT_EQ(GameInfo.LastSaveName, saved);
                  }});
  Append(&keys, Repeat(Overlay(31), kDown, 4));
  keys.push_back({Overlay(31), kEnter});
  Append(&keys, Repeat(Overlay(35), kUp, 2));
  Append(&keys, Repeat(Overlay(35), kEnter, 3));
  Append(&keys, Repeat(Overlay(35), kDown, 2));
  keys.push_back({Overlay(35), kEnter});
  keys.push_back({Overlay(31), kEscape});
  // Quit the mission, then the program.
  keys.push_back({Running(), kEscape});
  Append(&keys, Repeat(Overlay(31), kDown, 5));
  keys.push_back({Overlay(31), kEnter});
  keys.push_back({Overlay(41), kEnter});
  Append(&keys, Repeat(Menu(1), kDown, 3));
  keys.push_back({Menu(1), kEnter});
  const size_t played = Play(root, keys, [] { return false; }, [&] {
    const bool inPlay = GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && !CurrentScreen &&
                        !GameInfo.PauseFlags;
    running = inPlay ? running + 1 : 0;
  });
  EXPECT_EQ(played, keys.size()) << "stopped before key " << played << " in state " << GameInfo.MenuState << " mode "
                                 << GameInfo.GameMode << " screen " << (CurrentScreen != nullptr);
  EXPECT_EQ(GameInfo.VoiceVolume, -300);

  // A new run: the pilot and the volume are still there.
  testkit::ResetGame();
  OptionsReset();
  bool seen = false;
  std::vector<Key> again;
  again.push_back({Menu(1), kEnter});
  Play(root, again, [&] {
    if (!InMenu(3)) return false;
    seen = true;
    EXPECT_EQ(GameInfo.VoiceVolume, -300);
    EXPECT_STREQ(GameInfo.PilotName, "ace") << "the pilot list offers the pilot first";
    return true;
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

}  // namespace
