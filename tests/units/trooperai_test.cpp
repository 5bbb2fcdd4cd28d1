#include "tests/units/trooper_fixture.h"
#include "units/actions.h"
#include "shell/gameframe.h"
#include "shell/timer.h"
#include "units/trooperai.h"

namespace {

class TrooperAiTest : public TrooperTest {
 protected:
  void SetUp() override {
    TrooperTest::SetUp();
    GameRandSeed(7);
    GameInfo.GameClockMs = 10000;
    FramesPerSecond = 30;
    for (TroopStatsRow& row : TroopStats) {
      row.range = 400;
      row.facingTolerance = 128;  // sees all round
      row.outsideRange = 100;
    }
    WeaponInfoRow& rifle = WeaponInfo[1];
    rifle.type = 1;
    rifle.reload = 1000;
    rifle.range = 300;
    rifle.damage = 10;
    rifle.trooperFactor = rifle.vehicleFactor = rifle.behindFactor = rifle.airFactor = 1.0f;
  }
};

TEST_F(TrooperAiTest, ModesChooseTheirStepOnAFixedSeed) {
  // An enemy in view 200 away to the east (direction 192), inside the band.
  struct Case {
    const char* what;
    int mode;
    uint32_t destination;
    bool expectTarget, expectFire;
    int expectAction;
  } cases[] = {
      {"standfire at its post fires", kAiStandfire, 0, true, true, 22},
      {"attack engages and fires", kAiAttack, 0, true, true, 22},
      {"ignore never fires", kAiIgnore, 0, false, false, 1},
      {"standfire away from its post walks back", kAiStandfire, PackPoint(320, 900), false, false, 2},
  };
  for (const Case& c : cases) {
    Item* enemy = Create(kTrooperRifleman, 2, 520, 320);
    Item* t = Create(kTrooperRifleman, 0, 320, 320);
    ASSERT_NE(GiveReal(t, 0, 1), nullptr);
    t->Facing = 192;
    Unit& u = AsTrooper(t)->unit;
    u.AiMode = c.mode;
    u.Destination = c.destination;
    u.NextSearchTime = 0;
    u.LastTurnTime = 0;
    TrooperCommand& cmd = AsTrooper(t)->Command;
    cmd.Action = 1;
    TrooperThink(t, &cmd);
    EXPECT_EQ(u.AttackTargetUid == enemy->Uid, c.expectTarget) << c.what;
    EXPECT_EQ(cmd.FireRequest != 0, c.expectFire) << c.what;
    if (c.expectFire) {
      EXPECT_EQ(cmd.TargetUid, enemy->Uid) << c.what;
      TrooperChooseFireAction(t, UnitCurrentWeapon(&u), &cmd, 1);
    }
    EXPECT_EQ(cmd.Action, c.expectAction) << c.what;
    for (Item* gone : {enemy, t}) {
      DestroyTrooper(gone, 1);
      Forget(gone);
    }
  }
}

TEST_F(TrooperAiTest, StandfireTurnsToAFoundTargetOnlyAfterAPlayerTurnSettles) {
  Create(kTrooperRifleman, 2, 320, 700);
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Give(t, 0, 1);
  Unit& u = AsTrooper(t)->unit;
  TrooperCommand& cmd = AsTrooper(t)->Command;
  u.NextSearchTime = 0;
  u.LastTurnTime = GameInfo.GameClockMs - 100;
  cmd.DesiredFacing = 0;
  TrooperThink(t, &cmd);
  EXPECT_EQ(cmd.DesiredFacing, 0);
  u.LastTurnTime = GameInfo.GameClockMs - 130;
  u.NextSearchTime = 0;
  TrooperThink(t, &cmd);
  EXPECT_EQ(cmd.DesiredFacing, 128);
  EXPECT_EQ(u.AttackTargetUid, 0u);
}

TEST_F(TrooperAiTest, FewFramesSkipThreeSearchesInFour) {
  Create(kTrooperRifleman, 2, 520, 320);
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Unit& u = AsTrooper(t)->unit;
  Give(t, 0, 1);
  t->Facing = 192;
  FramesPerSecond = 10;
  int found = 0;
  for (int i = 0; i < 400; ++i) {
    AiContext c;
    u.NextSearchTime = 0;
    AiAssess(&u, &c, 0);
    found += c.Found != nullptr;
  }
  FramesPerSecond = 30;
  EXPECT_GT(found, 60);
  EXPECT_LT(found, 140);
}

TEST_F(TrooperAiTest, TheRouteFollowerHeadsForTheGoal) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Unit& u = AsTrooper(t)->unit;
  TrooperCommand& cmd = AsTrooper(t)->Command;
  AiContext c{};
  u.MoveGoal = PackPoint(320, 600);
  AiMoveToGoal(&u, &cmd, &c);
  EXPECT_EQ(cmd.DesiredFacing, 128);  // south
  EXPECT_EQ(cmd.Action, 2);
  u.MovePace = 1;
  AiMoveToGoal(&u, &cmd, &c);
  EXPECT_EQ(cmd.Action, 3);
  // A trooper in a lowered pose stays put.
  AsTrooper(t)->TrooperPose = 3;
  cmd.Action = 1;
  AiMoveToGoal(&u, &cmd, &c);
  EXPECT_EQ(cmd.Action, 1);
}

TEST_F(TrooperAiTest, AWallMakesTheStepTurnAsideOrStop) {
  Item* t = Create(kTrooperRifleman, 0, 330, 320);  // one step short of tile 21
  Trooper* tr = AsTrooper(t);
  TrooperCommand& cmd = tr->Command;
  // A wall to the east only: the step turns to the first open direction.
  for (int y = 0; y < 64; ++y) MapState.Layers.Move[y * 64 + (336 >> 4)] = 15;
  t->Facing = 192;
  cmd.DesiredFacing = 192;
  cmd.Action = 2;
  tr->unit.LastTurnTime = 0;
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_NE(t->Facing, 192);
  EXPECT_NE(tr->BlockedUntil, 0u);
  // Walled in on every side, its own tile too: it stands.
  for (int i = 0; i < 64 * 64; ++i) MapState.Layers.Move[i] = 15;
  GameInfo.GameClockMs += 1000;
  cmd.Action = 2;
  const uint32_t at = PackPoint(t->X, t->Y);
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(static_cast<uint32_t>(PackPoint(t->X, t->Y)), at);
  EXPECT_EQ(tr->CurrentAction, 1);
  // Ten seconds blocked: it gives up its orders and defends.
  tr->unit.Destination = PackPoint(5, 5);
  GameInfo.GameClockMs += 10000;
  cmd.Action = 2;
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(tr->unit.Destination, 0u);
  EXPECT_EQ(tr->unit.AiMode, kAiDefend);
}

TEST_F(TrooperAiTest, ATrooperCannotTurnTwiceWithin150Ms) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Trooper* tr = AsTrooper(t);
  TrooperCommand& cmd = tr->Command;
  cmd.Action = 1;
  cmd.DesiredFacing = 64;
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(t->Facing, 64);
  GameInfo.GameClockMs += 100;
  cmd.DesiredFacing = 128;
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(t->Facing, 64);
  GameInfo.GameClockMs += 100;
  cmd.DesiredFacing = 128;
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(t->Facing, 128);
}

TEST_F(TrooperAiTest, UpdateAppliesReceivedStateAndFiresItsShot) {
  GameInfo.NetworkMode = 1;
  GameInfo.GameClockMs = 5000;
  Item* r = CreateTrooper("", 320, 320, 1, 1, 0, 1, 0, 0, 0, kTrooperRifleman, 0, 0, kGroundAltitude);
  made_.push_back(r);
  Trooper* tr = AsTrooper(r);
  Item* gun = GiveReal(r, 0, 1);
  ASSERT_NE(gun, nullptr);
  tr->ReceivedFlags = 0xE0000000u;
  tr->ReceivedPosition = PackPoint(400, 410);
  tr->SyncFacing = 64;
  tr->SyncAction = 1;
  TrooperUpdate(r);
  EXPECT_EQ(r->X, 400);
  EXPECT_EQ(r->Y, 410);
  EXPECT_EQ(tr->ReceivedFlags, 0u);
  EXPECT_EQ(tr->Command.Held, 1);
  EXPECT_EQ(r->Facing, 64);

  tr->Command.FireRequest = tr->Command.FireNow = 1;
  tr->Command.WeaponUid = gun->Uid;
  tr->Command.TargetX = 500;
  tr->Command.TargetY = 410;
  TrooperUpdate(r);
  EXPECT_EQ(AsWeapon(gun)->lastFireTime, GameInfo.GameClockMs);
  EXPECT_EQ(tr->Command.FireRequest, 0);
}

TEST_F(TrooperAiTest, TheDeadFallThenLeaveTheMap) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  ItemSetAltitude(t, 100);
  t->Health = 0;
  AsTrooper(t)->CurrentAction = 33;
  SetFrame(100);
  TrooperUpdate(t);
  EXPECT_EQ(t->Altitude, 75);  // 250 a second
  EXPECT_EQ(t->Flags & kItemUndeployed, 0u);
  for (int i = 0; i < 10; ++i) TrooperUpdate(t);
  EXPECT_EQ(t->Altitude, 0);
  for (int i = 0; i < 20 && !(t->Flags & kItemUndeployed); ++i) {
    GameInfo.GameClockMs += 100;
    AnimStep(ItemElement(t), 100);
    TrooperUpdate(t);
  }
  EXPECT_NE(t->Flags & kItemUndeployed, 0u);
}

}  // namespace
