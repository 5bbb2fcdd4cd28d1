#include <cstring>

#include "tests/ui/screens_fixture.h"

namespace {

using OptionScreensTest = ScreensTest;

// Every button of the options screen by keys: Down to it, Enter.
TEST_F(OptionScreensTest, OptionsButtonsLeadToTheirScreens) {
  const int targets[7] = {22, 27, 23, 24, 19, 20, 1};
  for (int i = 0; i < 7; ++i) {
    GameInfo.MenuState = 21;
    Open(21);
    Taps(plat::kScanDown, i);
    Tap(plat::kScanEnter);
    EXPECT_EQ(GameInfo.MenuState, targets[i]) << i;
  }
  Open(21);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 1);
}

// Slider positions and volumes, both ways.
TEST(SliderVolumes, PositionsAndVolumes) {
  EXPECT_EQ(SliderToVolume(0), -10000);
  EXPECT_EQ(SliderToVolume(1), -1900);
  EXPECT_EQ(SliderToVolume(20), 0);
  const struct {
    int32_t volume;
    int position;
  } cases[] = {{-10000, 0}, {-2000, 0}, {-1950, 0}, {-1900, 1}, {-1050, 9}, {0, 20},
               {5000, 20},  {INT32_MAX, 20}, {INT32_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(SliderFromVolume(c.volume), c.position) << c.volume;
}

// The hard level chosen by keys and stored: it is in Options.cfg, and read
// back after the values were lost (as after a restart).
TEST_F(OptionScreensTest, DifficultyChosenByKeysIsSavedAndKept) {
  GameInfo.Difficulty = 1;
  Open(23);
  auto* screen = Screen<DifficultyScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->levels[1]->marked, 1);
  Taps(plat::kScanUp, 2);  // Back -> OK -> hard
  ASSERT_EQ(Focused(), screen->levels[2]);
  Tap(plat::kScanEnter);
  EXPECT_EQ(screen->levels[2]->marked, 1);
  EXPECT_EQ(screen->levels[1]->marked, 0) << "the three are one group";
  Tap(plat::kScanEnter);
  EXPECT_EQ(screen->levels[2]->marked, 1) << "the marked one stays marked";
  EXPECT_EQ(GameInfo.Difficulty, 1) << "nothing changes before OK";
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(GameInfo.Difficulty, 2);
  GameInfo.Difficulty = 0;
  LoadOptions();
  EXPECT_EQ(GameInfo.Difficulty, 2);

  // Back leaves it alone.
  Open(23);
  Taps(plat::kScanUp, 4);  // Back -> OK -> hard -> medium -> easy
  Tap(plat::kScanEnter);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(GameInfo.Difficulty, 2);
}

TEST_F(OptionScreensTest, GameplayTogglesAreIndependentAndSavedByOk) {
  AutoCombatOption = 0;
  WeaponReadyOption = 0;
  HudButtonsOption = 1;
  InfiniteLifeOption = 0;
  Open(24);
  auto* screen = Screen<GameplayOptionsScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->toggles[2]->marked, 1);
  Taps(plat::kScanUp, 2);  // Back -> OK -> damage
  Tap(plat::kScanEnter);
  Tap(plat::kScanUp);  // HUD buttons
  Tap(plat::kScanEnter);
  EXPECT_EQ(screen->toggles[3]->marked, 1);
  EXPECT_EQ(screen->toggles[2]->marked, 0);
  // Back first: nothing changes.
  Taps(plat::kScanDown, 3);
  ASSERT_EQ(Focused()->onActivate != nullptr, true);
  Tap(plat::kScanEscape);
  EXPECT_EQ(HudButtonsOption, 1);
  EXPECT_EQ(InfiniteLifeOption, 0);

  Open(24);
  screen = Screen<GameplayOptionsScreen>();
  screen->toggles[0]->marked = 1;
  screen->toggles[2]->marked = 0;
  Tap(plat::kScanUp);  // OK
  Tap(plat::kScanEnter);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(AutoCombatOption, 1);
  EXPECT_EQ(HudButtonsOption, 0);
  AutoCombatOption = 0;
  HudButtonsOption = 1;
  LoadOptions();
  EXPECT_EQ(AutoCombatOption, 1);
  EXPECT_EQ(HudButtonsOption, 0);
}

// -1950 shows position 0: Back keeps it, OK without a touch stores -10000;
// an arrow at the end still reports the change (the test sound plays).
TEST_F(OptionScreensTest, SoundScreenSlidersBackAndOk) {
  GameInfo.EffectsVolume = -1950;
  GameInfo.MusicVolume = -10000;
  GameInfo.VoiceVolume = 0;
  Open(27);
  auto* screen = Screen<SoundScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->sliders[0]->value, 0);
  EXPECT_EQ(screen->sliders[2]->value, 20);
  UIHScrollBar* music = screen->sliders[1];
  music->rightArrow->onActivate(music->rightArrow);
  EXPECT_EQ(GameInfo.MusicVolume, -1900);
  music->leftArrow->onActivate(music->leftArrow);
  EXPECT_EQ(GameInfo.MusicVolume, -10000);
  GameInfo.VoiceVolume = -500;
  screen->sliders[2]->rightArrow->onActivate(screen->sliders[2]->rightArrow);
  EXPECT_EQ(GameInfo.VoiceVolume, 0) << "the end arrow still reports";
  music->rightArrow->onActivate(music->rightArrow);
  Tap(plat::kScanEscape);  // Back
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(GameInfo.EffectsVolume, -1950);
  EXPECT_EQ(GameInfo.MusicVolume, -10000);

  Open(27);
  Screen<SoundScreen>()->sliders[1]->value = 10;
  Tap(plat::kScanEnter);  // OK has the focus
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(GameInfo.EffectsVolume, -10000);
  EXPECT_EQ(GameInfo.MusicVolume, -1000);
  GameInfo.MusicVolume = 0;
  LoadOptions();
  EXPECT_EQ(GameInfo.MusicVolume, -1000);
  EXPECT_EQ(GameInfo.EffectsVolume, -10000);
}

// Opened from the in-game menu, the shared screens lead back to it.
TEST_F(OptionScreensTest, SharedScreensInGameReturnToTheInGameMenu) {
  GameInfo.GameMode = kModeGame;
  for (int state : {35, 36})
    for (int key : {int(plat::kScanEnter), int(plat::kScanEscape)}) {
      Open(state);
      Tap(key);
      EXPECT_EQ(GameInfo.MenuState, 31) << state << " " << key;
      EXPECT_NE(Screen<InGameOptionsScreen>(), nullptr);
      GameInfo.ModeChangeRequested = 0;
    }
}

}  // namespace
