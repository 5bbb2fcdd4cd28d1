/*
 * Opens menu screens by their state number, feeds them key taps and frames, and reads the outcome
 * from GameInfo and from the widgets. The movie list and the sweeping bar are checked from the
 * main menus; the mission info panel is checked as an overlay, with the game mode and menu state
 * 44 set first. That panel takes its picture name from the loading picture and its texts from
 * files named after MissionInfoName, so these must be in place before Open.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "missions/presentation.h"
#include "tests/ui/screens_fixture.h"

namespace {

using InfoScreensTest = ScreensTest;

// Cinematic N can be replayed once the highest seen reaches N; cine1 always.
TEST_F(InfoScreensTest, MoviesOffersTheCinematicsSeen) {
  for (int seen : {0, 1, 3, 6}) {
    GameInfo.CinematicsSeen = seen;
    Open(19);
    auto* screen = Screen<MoviesScreen>();
    ASSERT_TRUE(screen);
    for (int n = 0; n < 6; ++n) {
      // Slot n stands for cine(n + 1). With 3 seen, slots 0 to 2 can be activated and are 260
      // wide; slots 3 to 5 have no onActivate and are 210 wide.
      const bool open = n == 0 || seen >= n + 1;
      EXPECT_EQ(screen->slots[n]->onActivate != nullptr, open) << seen << " " << n;
      EXPECT_EQ(screen->slots[n]->width, open ? 260 : 210);
    }
    EXPECT_EQ(Focused(), screen->slots[0]);
  }
  // Down from cine1 to cine3, Enter plays it and comes back to this screen.
  GameInfo.CinematicsSeen = 3;
  Open(19);
  // The focus starts on slot 0, so two steps down reach slot 2, the last one open with 3 seen.
  Taps(plat::kScanDown, 2);
  Tap(plat::kScanEnter);
  EXPECT_STREQ(GameInfo.MovieName, "cine3");
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMovie);
  EXPECT_EQ(GameInfo.ModeAfterMovie, kModeMenus);
  EXPECT_EQ(GameInfo.MenuState, 19);
  EXPECT_EQ(GameInfo.NextMenuState, 19);
  // The request is taken back by hand so that it does not carry over into the next Open.
  GameInfo.ModeChangeRequested = 0;
  Open(19);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 21);
}

TEST_F(InfoScreensTest, TextColumnsBarSweepsBetweenItsEdges) {
  Open(20);
  auto* screen = Screen<TextColumnsScreen>();
  ASSERT_TRUE(screen);
  // lowest and highest start outside the bar's range, so the first frame replaces both. Two turns,
  // as asked for below, mean the bar has met both edges, whichever way it set out.
  int lowest = 1000, highest = 0, turns = 0, direction = screen->barDirection;
  for (int i = 0; i < 400; ++i) {
    Frame();
    lowest = std::min(lowest, screen->barPosition);
    highest = std::max(highest, screen->barPosition);
    if (screen->barDirection != direction) ++turns;
    direction = screen->barDirection;
  }
  EXPECT_EQ(lowest, 153);
  EXPECT_EQ(highest, 570);
  EXPECT_GE(turns, 2);
  Tap(plat::kScanEnter);  // Back has the focus
  EXPECT_EQ(GameInfo.MenuState, 21);
  Open(20);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 21);
}

TEST(InfoPicture, FirstFourCharactersBecomeInfo) {
  EXPECT_EQ(InfoPictureName("load3.bmp"), "info3.bmp");
  // "none" is long enough to be renamed but means no picture, so it gives an empty name. "abcd"
  // shows that four characters are enough and that nothing has to follow them.
  EXPECT_EQ(InfoPictureName("none"), "");
  EXPECT_EQ(InfoPictureName(""), "");
  EXPECT_EQ(InfoPictureName("abcd"), "info");
  for (const char* shortName : {"a", "ab", "abc"}) EXPECT_EQ(InfoPictureName(shortName), "") << shortName;
}

class DisplayInfoTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    GameInfo.GameMode = kModeGame;
    GameInfo.MenuState = 44;
  }
  void TearDown() override {
    // MissionInfoName is a global, so it is emptied to keep one test's mission texts out of the
    // next.
    MissionInfoName[0] = '\0';
    ScreensTest::TearDown();
  }
};

// A loading picture too short to rename opens the screen over the bare view.
TEST_F(DisplayInfoTest, ShortOrMissingPictureNamesOpenWithoutAnImage) {
  // "load9.bmp" can be renamed, to "info9.bmp", but this test puts no such picture in place, so it
  // too ends without an image. The frame afterwards checks that the screen also runs without one.
  for (const char* name : {"ab", "none", "", "load9.bmp"}) {
    std::snprintf(GameInfo.LoadingPicture, sizeof GameInfo.LoadingPicture, "%s", name);
    Open(40);
    EXPECT_EQ(CurrentScreen->image, nullptr) << name;
    Frame();
  }
}

TEST_F(DisplayInfoTest, ShowsTheMissionTextsAndClosesOnF1OrEscape) {
  root.PutText("strings/obj_isle.txt", "Hold the bridge");
  root.PutText("strings/int_isle.txt", "Two boats upriver");
  // "isle" is the part the two file names share after "obj_" and "int_".
  std::snprintf(MissionInfoName, sizeof MissionInfoName, "isle");
  Open(40);
  EXPECT_EQ(DisplayInfoOpen, 1);
  int boxes = 0;
  // The boxes are told apart only by their order among the children: objectives first, then the
  // second text. The third is counted but its text is not checked.
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (auto* box = dynamic_cast<UIFramedTextBox*>(w)) {
      if (boxes == 0) {
        EXPECT_STREQ(box->wrapped, "Hold the bridge");
      } else if (boxes == 1) {
        EXPECT_STREQ(box->wrapped, "Two boats upriver");
      }
      ++boxes;
    }
  EXPECT_EQ(boxes, 3);

  // The check box hides the panel; the next opening shows it again.
  auto* screen = Screen<DisplayInfoScreen>();
  screen->shownBox->onActivate(screen->shownBox);
  EXPECT_EQ(DisplayInfoShown, 0);
  EXPECT_TRUE(WidgetsHidden());
  Frame();
  // F1 must close the screen even while its widgets are hidden. Closing also sets DisplayInfoShown
  // back to 1.
  Tap(plat::kScanF1);
  EXPECT_EQ(CurrentScreen, nullptr);
  EXPECT_EQ(GameInfo.MenuState, 44);
  EXPECT_EQ(DisplayInfoOpen, 0);
  EXPECT_EQ(DisplayInfoShown, 1);

  // Opened on an F1 release, that same release does not close it.
  plat::TestKeyDown(plat::kScanF1);
  Frame();
  plat::TestKeyUp(plat::kScanF1);
  plat::TestClockAdvance(33);
  // Polling without a Frame leaves the F1 release as the current input at the moment of Open, just
  // as when that release had opened the screen.
  InputPoll();
  Open(40);
  Frame();
  EXPECT_NE(CurrentScreen, nullptr);
  Tap(plat::kScanEscape);
  EXPECT_EQ(CurrentScreen, nullptr);
}

}  // namespace
