#include "platform/clock.h"
#include "platform/input.h"
#include "shell/input.h"
#include "tests/units/trooper_fixture.h"
#include "units/trooperplayer.h"

namespace {

class TrooperPlayerTest : public TrooperTest {
 protected:
  void SetUp() override {
    TrooperTest::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    for (KeyBinding& b : KeyBindings) b = KeyBinding{};
    KeyBindings[0].scanCode = 17;  // forward
    KeyBindings[2].scanCode = 30;  // turn left
    KeyBindings[8].scanCode = 57;  // fire
    TrooperControlReset();
    GameInfo.GameClockMs = 10000;
  }
  void TearDown() override {
    ShutdownDirectInput();
    InputStateReset();
    TrooperControlReset();
    TrooperTest::TearDown();
  }
  static void Hold(int scan, bool down) {
    if (down) plat::TestKeyDown(scan);
    else plat::TestKeyUp(scan);
    InputPoll();
  }
};

TEST_F(TrooperPlayerTest, TurnKeysTurnFinelyThenFast) {
  Item* t = Create(kTrooperRifleman);
  TrooperCommand& c = AsTrooper(t)->Command;
  c.DesiredFacing = 0;
  Hold(30, true);
  int acted = 0;
  EXPECT_EQ(TrooperPlayerTurn(t, &c, 1, &acted), 1);
  EXPECT_EQ(acted, 1);
  for (int i = 0; i < 14; ++i) {  // 280 ms in 20 ms frames: one step a 16 ms
    GameInfo.GameClockMs += 20;
    TrooperPlayerTurn(t, &c, 1, nullptr);
  }
  EXPECT_GE(c.DesiredFacing, 16);
  EXPECT_LE(c.DesiredFacing, 18);
  const int fine = c.DesiredFacing;
  for (int i = 0; i < 10; ++i) {  // 320 ms more: 8 a 32 ms
    GameInfo.GameClockMs += 32;
    TrooperPlayerTurn(t, &c, 1, nullptr);
  }
  EXPECT_GE(c.DesiredFacing - fine, 64);
  EXPECT_LE(c.DesiredFacing - fine, 88);
  EXPECT_EQ(AsTrooper(t)->AskedFacing, c.DesiredFacing);
  Hold(30, false);
  EXPECT_EQ(TrooperPlayerTurn(t, &c, 1, nullptr), 0);
}

TEST_F(TrooperPlayerTest, ForwardWalksAndSweepsAndTheFireKeyShoots) {
  Item* t = Create(kTrooperSweeperman);
  TrooperCommand& c = AsTrooper(t)->Command;
  Hold(17, true);
  TrooperPlayerTurn(t, &c, 1, nullptr);
  EXPECT_EQ(c.Action, 2);
  TrooperPlayerTurn(t, &c, 20, nullptr);
  EXPECT_EQ(c.Action, 38);
  Hold(17, false);

  Item* gun = Give(t, 0, 1);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 0);
  Hold(57, true);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 1);
  EXPECT_EQ(c.FireRequest, 1);
  EXPECT_EQ(c.FireNow, 1);
  InputPoll();  // still held, no longer a press
  c.FireRequest = 0;
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 0);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 1), 1);
  EXPECT_EQ(TrooperPlayerFire(&c, nullptr, 0, 1), 0);
}

TEST_F(TrooperPlayerTest, TheLeaderFiresAtATargetOrAPoint) {
  Item* hero = Create(kTrooperRifleman, 0, 320, 320, "Brask");
  GameInfo.HeroUid = hero->Uid;
  Item* enemy = Create(kTrooperRifleman, 2, 500, 320);
  ASSERT_NE(GiveReal(hero, 0, 1), nullptr);
  TrooperCommand& c = AsTrooper(hero)->Command;
  PlayerTrooperFireAt(enemy, 0);
  EXPECT_EQ(c.TargetUid, enemy->Uid);
  EXPECT_EQ(c.FireNow, 1);
  EXPECT_EQ(c.Held, 1);
  PlayerTrooperFireAt(nullptr, PackPoint(400, 410));
  EXPECT_EQ(c.TargetUid, 0u);
  EXPECT_EQ(c.TargetX, 400);
  EXPECT_EQ(c.Action, 31);
}

}  // namespace
