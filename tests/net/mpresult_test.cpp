// The result screen's line and where its OK leads.
#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/mpresult.h"
#include "shell/gameinfo.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "shell/gameframe.h"
#include "ui/menuscreens.h"

namespace {

// Results 0, 1 and 2 have separate lines for a lone player and for a team, while 3 has one line
// for both. The -5 row shows that an unknown result gets the same line as 2.
TEST(MpResult, LineByResultAndTeamSize) {
  const struct {
    int result;
    bool alone;
    int text;
  } cases[] = {{0, true, 27}, {0, false, 26}, {1, true, 29}, {1, false, 28}, {3, true, 30},
               {3, false, 30}, {2, true, 32}, {2, false, 31}, {-5, false, 31}};
  for (const auto& c : cases) EXPECT_EQ(MpResultTextId(c.result, c.alone), c.text) << c.result << c.alone;
}

TEST(MpResult, OkLeadsBackToTheSetUpRoomOrAfterTheHostLeftToTheMenu) {
  testkit::ResetGame();
  CommReset();
  gpComm->numPlayers = 3;
  gpComm->players[0].dpId = 5;
  gpComm->players[1].dpId = -1;  // dropped during the game
  gpComm->players[2].dpId = 7;
  // Leaving also tidies the player list: slot 1 holds -1 and is removed, so the player with id 7
  // moves from slot 2 to slot 1.
  MpResultLeave(1);
  EXPECT_EQ(GameInfo.NextMenuState, 11);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
  EXPECT_EQ(gpComm->numPlayers, 2) << "the dropped player is purged";
  EXPECT_EQ(gpComm->players[1].dpId, 7);
  // Result 3 means the host has left, so there is no room to return to and the next state is 6,
  // not 11.
  MpResultLeave(3);
  EXPECT_EQ(GameInfo.NextMenuState, 6);
  CommReset();
  testkit::ResetGame();
}

class MpResultScreenTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    CommReset();
    StartDisplay(800, 600);
  }
  void TearDown() override {
    // The screen goes first, while the display it was built on still exists.
    DestroyCurrentScreen();
    CommReset();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
};

// The game ends on state 13: the screen is built once, and Escape (as OK)
// leaves it on the next update.
TEST_F(MpResultScreenTest, EscapeLeavesOnTheNextUpdate) {
  MpResult = 3;
  // Asks for a build; opening the screen uses the request up, so it is built once and not on every
  // call.
  GameInfo.ScreenRebuild = 1;
  OpenMpResultScreen();
  ASSERT_NE(CurrentScreen, nullptr);
  EXPECT_EQ(GameInfo.ScreenRebuild, 0);
  ASSERT_NE(CurrentScreen->onBack, nullptr);
  // The handler only notes the wish to leave. The mode change follows in Update, so the screen is
  // not torn down from inside its own handler.
  CurrentScreen->onBack(CurrentScreen);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 0) << "not before the update";
  CurrentScreen->Update();
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
  EXPECT_EQ(GameInfo.NextMenuState, 6) << "the host left";
}

}  // namespace
