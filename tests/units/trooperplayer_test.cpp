/*
 * Checks how keyboard and mouse input becomes a trooper's command: its facing, action, target and
 * fire flags. The tests feed simulated keys and buttons through InputPoll, then call a control
 * routine and read the TrooperCommand, the unit's move goal and GameInfo.PlayerControlState. Some
 * drive single steps directly (turning, firing, using the weapon), while others run the whole
 * control step through the fixture's Control. Much of the outcome depends on timing, so a test
 * must move the clock, poll and then call control, in that order, for each frame it imitates.
 */
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/gameframe.h"
#include "shell/input.h"
#include "tests/units/trooper_fixture.h"
#include "ui/pointer.h"
#include "units/aiming.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/trooperplayer.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/object.h"
#include "world/weaponslots.h"

namespace {

class TrooperPlayerTest : public TrooperTest {
 protected:
  // Two clocks are in play: the platform's, started at 1000, and the game's, started at 10000. The
  // bindings are blanked first so that only the three scan codes set here can act.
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
  // All of this is global state that would otherwise reach the next test. The selection and the
  // controlled unit are let go before the base teardown because both refer to a trooper made by
  // the test.
  void TearDown() override {
    SelectionClear();
    SetControlledUnit(nullptr);
    AimingReset();
    ShutdownDirectInput();
    InputStateReset();
    TrooperControlReset();
    TrooperTest::TearDown();
  }
  // Polls once per change, so a press counts as new only until the next InputPoll; after that the
  // key is merely held.
  static void Hold(int scan, bool down) {
    if (down) plat::TestKeyDown(scan);
    else plat::TestKeyUp(scan);
    InputPoll();
  }
  // A mouse button (0 left, 1 right) after some milliseconds, with the
  // pointer over a map point.
  void Button(int button, bool down, uint32_t afterMs, int x, int y) {
    plat::TestClockAdvance(afterMs);
    GameInfo.GameClockMs += afterMs;
    plat::TestMouseButton(button, down);
    Poll(x, y);
  }
  // The map point is written after the poll, so the control call that follows sees exactly x and
  // y.
  void Poll(int x, int y) {
    InputPoll();
    MouseState.pointerWorldX = static_cast<int16_t>(x);
    MouseState.pointerWorldY = static_cast<int16_t>(y);
  }
  // The controlled trooper, alone in the selection.
  Item* Controlled(int type = kTrooperRifleman) {
    Item* t = Create(type, 0, 320, 320);
    AsUnit(t)->AiControlled = 0;
    SetControlledUnit(t);
    SelectionAdd(t, 0);
    return t;
  }
  void Control(Item* t) { TrooperPlayerControl(t, &AsTrooper(t)->Command, UnitCurrentWeapon(AsUnit(t))); }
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
  // 280 / 16 is 17.5 steps, so the bounds allow about one step either way.
  EXPECT_GE(c.DesiredFacing, 16);
  EXPECT_LE(c.DesiredFacing, 18);
  const int fine = c.DesiredFacing;
  for (int i = 0; i < 10; ++i) {  // 320 ms more: 8 a 32 ms
    GameInfo.GameClockMs += 32;
    TrooperPlayerTurn(t, &c, 1, nullptr);
  }
  // 320 ms at 8 per 32 ms is 80; the bounds allow two steps fewer or one more.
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

  WeaponInfo[1].flag9 = 1;  // the rifle's shot leaves at once
  Item* gun = Give(t, 0, 1);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 0);
  Hold(57, true);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 1);
  EXPECT_EQ(c.FireRequest, 1);
  EXPECT_EQ(c.FireNow, 1);
  InputPoll();  // still held, no longer a press
  // Cleared by hand so that a request left from the press cannot be taken for a new one. The last
  // argument decides whether a key that is only held still fires: 0 refuses it, 1 accepts it.
  c.FireRequest = 0;
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 0), 0);
  EXPECT_EQ(TrooperPlayerFire(&c, gun, 0, 1), 1);
  EXPECT_EQ(TrooperPlayerFire(&c, nullptr, 0, 1), 0);

  // A mortar asks to fire but waits for its moment; an empty one cannot.
  Item* mortar = Give(t, 1, 5);
  c = TrooperCommand{};
  EXPECT_EQ(TrooperPlayerFire(&c, mortar, 0, 1), 1);
  EXPECT_EQ(c.FireRequest, 1);
  EXPECT_EQ(c.FireNow, 0);
  WeaponSetTypeAndCount(mortar, 5, 0);
  c = TrooperCommand{};
  EXPECT_EQ(TrooperPlayerFire(&c, mortar, 0, 1), 0);
  EXPECT_EQ(c.FireRequest, 0);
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
  // With no target item the packed point is used, and the enemy's uid from the first call must not
  // linger in the command.
  PlayerTrooperFireAt(nullptr, PackPoint(400, 410));
  EXPECT_EQ(c.TargetUid, 0u);
  EXPECT_EQ(c.TargetX, 400);
  EXPECT_EQ(c.Action, 31);
}

TEST_F(TrooperPlayerTest, RightClicksTurnWalkOrOrderTheSelection) {
  Item* t = Controlled();
  Unit& u = AsTrooper(t)->unit;
  // The aim point lies the trooper's height below the pointer.
  const int h = t->Height;
  // The pointer's y is h too small on purpose: 320 - h + 8 plus the height h gives 328. That is
  // about 21 px from the trooper, close enough that the press only turns it.
  Button(1, true, 0, 340, 320 - h + 8);  // aim (340, 328): near
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 1);
  EXPECT_EQ(u.MoveGoal, 0u);
  EXPECT_EQ(AsTrooper(t)->AskedFacing, DirectionBetween(PackPoint(320, 320), PackPoint(340, 328)));
  EXPECT_EQ(u.PlayerControlled, 1);
  // Let go within 500 ms: the selection is ordered there.
  Button(1, false, 100, 340, 320 - h + 8);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
  EXPECT_EQ(u.PlayerMovePending, 1);
  EXPECT_NE(u.Destination, 0u);
  EXPECT_EQ(u.MoveGoal, u.Destination);

  // A press far away walks there at once.
  Button(1, true, 400, 600, 300);
  Control(t);
  EXPECT_EQ(u.MoveGoal, PackPoint(600, 300 + h));
  EXPECT_EQ(AsTrooper(t)->Command.Action, 2);
  // Held past 500 ms it steers the walk and puts the trooper under control.
  Button(1, true, 600, 600, 500);
  Control(t);
  EXPECT_EQ(u.MoveGoal, PackPoint(600, 500 + h));
  EXPECT_EQ(u.PlayerMovePending, 0);
  Button(1, false, 10, 600, 500);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
}

TEST_F(TrooperPlayerTest, ARightPressSoonAfterALeftUseIsNotTaken) {
  Item* t = Controlled();
  GiveReal(t, 0, 1);
  GameInfo.PlayerPointerState = 2;
  // The later times count from this press: 50 + 100 puts the first right press at 150 ms, and 10 +
  // 250 more puts the second at 410 ms.
  Button(0, true, 0, 400, 300);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 3);
  EXPECT_EQ(AsTrooper(t)->Command.FireRequest, 1);
  Button(0, false, 50, 400, 300);
  Control(t);
  // A further frame without a button change is run before the control state is expected back at 0.
  Poll(400, 300);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
  // 150 ms after the use: the right press is ignored.
  Button(1, true, 100, 600, 300);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
  EXPECT_EQ(AsUnit(t)->MoveGoal, 0u);
  // The ignored press has to be released, or the next one would not register as new.
  Button(1, false, 10, 600, 300);
  Control(t);
  // 400 ms after: taken.
  Button(1, true, 250, 600, 300);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 1);
}

TEST_F(TrooperPlayerTest, ANewGameForgetsTheLastGamesGuardOnTheRightButton) {
  Item* t = Controlled();
  GiveReal(t, 0, 1);
  GameInfo.PlayerPointerState = 2;
  GameInfo.GameClockMs = 50000;
  Button(0, true, 0, 400, 300);
  Control(t);
  Button(0, false, 50, 400, 300);
  Control(t);
  Poll(400, 300);
  Control(t);
  // The next mission's clock starts again far below the old guard.
  GameInfo.GameClockMs = 1000;
  // The guard is a game-clock time near 50000. Kept across the restart, it would still refuse the
  // press below, which comes at 1500.
  GameStartReset();
  Button(1, true, 500, 600, 300);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 1);
}

TEST_F(TrooperPlayerTest, WithNoTargetInRangeAMouseShotFiresNothing) {
  Item* t = Controlled();
  Item* gun = GiveReal(t, 0, 1);
  TrooperCommand& c = AsTrooper(t)->Command;
  GameInfo.PlayerPointerState = 3;
  Button(0, true, 0, 400, 300);
  // Calls the use step directly with a ready aim point. It returns 0 when nothing is done, 1 while
  // the press is aiming at a target and 2 when the release shoots.
  EXPECT_EQ(TrooperPlayerUse(t, &c, gun, PackPoint(400, 328), 1, 1), 0);
  Button(0, false, 50, 400, 300);
  EXPECT_EQ(TrooperPlayerUse(t, &c, gun, PackPoint(400, 328), 1, 1), 0);
  EXPECT_EQ(c.FireRequest, 0);
  EXPECT_EQ(c.FireNow, 0);
  // In the ordinary mode the release shoots at the pointer's target.
  Item* enemy = Create(kTrooperRifleman, 2, 400, 328);
  PointerItemUid = enemy->Uid;
  GameInfo.PlayerPointerState = 2;
  Button(0, true, 50, 400, 300);
  EXPECT_EQ(TrooperPlayerUse(t, &c, gun, PackPoint(400, 328), 1, 1), 1);
  EXPECT_EQ(c.TargetUid, enemy->Uid);
  Button(0, false, 50, 400, 300);
  // Emptied so that the target and FireNow checked below can only come from the release.
  c = TrooperCommand{};
  EXPECT_EQ(TrooperPlayerUse(t, &c, gun, PackPoint(400, 328), 1, 1), 2);
  EXPECT_EQ(c.FireNow, 1);
  EXPECT_EQ(c.TargetUid, enemy->Uid);
}

TEST_F(TrooperPlayerTest, HoldingTheFireKeyWithAMortarFiresAtTheMarker) {
  WeaponInfo[5].minRange = 96;
  Item* t = Controlled(kTrooperMortarman);
  ASSERT_NE(GiveReal(t, 0, 5, 4), nullptr);
  t->Facing = AsUnit(t)->AimFacing = 128;  // south
  TrooperCommand& c = AsTrooper(t)->Command;
  // The pointer rests close to the trooper, so a target y beyond 380 must come from the marker:
  // 320 + 96 puts the minimum range at 416.
  Poll(320, 300);
  Hold(57, true);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 4);
  EXPECT_EQ(AimingMarker.lobbedActive, 1);
  GameInfo.GameClockMs += 200;
  InputPoll();
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 4);
  // Holding the key only keeps the marker up in state 4; letting go is what fires.
  Hold(57, false);
  Control(t);
  EXPECT_EQ(GameInfo.PlayerControlState, 0);
  EXPECT_EQ(c.FireNow, 1);
  EXPECT_EQ(c.TargetX, 320);
  EXPECT_GT(c.TargetY, 380);  // the marker, south at its minimum range
}

}  // namespace
