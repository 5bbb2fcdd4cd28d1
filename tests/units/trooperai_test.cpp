#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/units/trooper_fixture.h"
#include "units/actions.h"
#include "shell/gameframe.h"
#include "shell/timer.h"
#include "shell/savestream.h"
#include "units/trooperai.h"
#include "units/copter.h"
#include "testkit/items.h"
#include "testkit/objects.h"
#include "world/itemkind.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/vehicle.h"
#include "world/path.h"
#include "world/wobject.h"
#include "world/region.h"
#include "testkit/damage.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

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
  // A new mission part forgets the blocked stretch's times.
  tr->BlockedUntil = GameInfo.GameClockMs + 5000;
  tr->LastHealTime = GameInfo.GameClockMs;
  TrooperClearTransient(t);
  EXPECT_EQ(tr->BlockedUntil, 0u);
  EXPECT_EQ(tr->LastHealTime, 0u);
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

TEST_F(TrooperAiTest, APictureThatRanBackToStandingLeavesTheTrooperStanding) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Trooper* tr = AsTrooper(t);
  TrooperCommand& cmd = tr->Command;
  cmd.Action = 28;
  cmd.DesiredFacing = t->Facing;
  TrooperPathMove(t, nullptr, &cmd);
  ASSERT_EQ(tr->CurrentAction, 28);
  DisplayElement* e = ItemElement(t);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->command, 1);
  e->command = 1;  // its picture ended and fell back to standing
  TrooperPathMove(t, nullptr, &cmd);
  EXPECT_EQ(tr->CurrentAction, 1);
}

// A trooper walks at its pictures' pace (80 px a second here), however many
// frames the second is cut into.
TEST_F(TrooperAiTest, AWalkCoversTheSameGroundAtAnyFrameRate) {
  int covered[2] = {0, 0};
  const int frameMs[2] = {100, 20};
  for (int k = 0; k < 2; ++k) {
    SetFrame(static_cast<uint32_t>(frameMs[k]));
    Item* t = Create(kTrooperRifleman, 0, 200, 200 + 100 * k);
    AsUnit(t)->AiMode = kAiAttack;
    AsUnit(t)->Destination = PackPoint(900, 200 + 100 * k);
    for (int f = 0; f < 3000 / frameMs[k]; ++f) {
      GameInfo.GameClockMs += static_cast<uint32_t>(frameMs[k]);
      TrooperUpdate(t);
    }
    covered[k] = t->X - 200;
  }
  EXPECT_NEAR(covered[0], 240, 40);
  EXPECT_NEAR(covered[1], covered[0], 24);
}

// The walk keeps up with the pictures: a trooper whose statistics play them
// at 150 percent covers half again the ground, and adrenaline adds half again.
TEST_F(TrooperAiTest, AWalkKeepsToTheTroopersOwnPace) {
  struct Case {
    int animSpeed;
    bool adrenaline;
    int percent;  // of the ground a trooper at 100 percent covers
  } cases[] = {{100, false, 100}, {150, false, 150}, {100, true, 150}, {150, true, 225}};
  SetFrame(50);
  int base = 0;
  for (const Case& c : cases) {
    for (TroopStatsRow& row : TroopStats) row.animSpeed = c.animSpeed;
    const int y = 200 + 60 * static_cast<int>(&c - cases);
    Item* t = Create(kTrooperRifleman, 0, 100, y);
    AsUnit(t)->AiMode = kAiAttack;
    AsUnit(t)->Destination = PackPoint(1200, y);
    if (c.adrenaline) AsTrooper(t)->AdrenalineEnd = GameInfo.GameClockMs + 60000;
    for (int f = 0; f < 40; ++f) {
      GameInfo.GameClockMs += 50;
      TrooperUpdate(t);
    }
    const int covered = t->X - 100;
    if (!base) base = covered;
    EXPECT_NEAR(covered, base * c.percent / 100, base / 10) << c.animSpeed << (c.adrenaline ? " on adrenaline" : "");
  }
  EXPECT_GT(base, 80);
}

// The action firing chooses is the one the trooper shows in that same frame.
TEST_F(TrooperAiTest, AStandingTrooperAskedToFireRaisesHisGunAtOnce) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Trooper* tr = AsTrooper(t);
  Item* gun = GiveReal(t, 0, 1);
  ASSERT_NE(gun, nullptr);
  TrooperCommand& cmd = tr->Command;
  cmd.Action = 1;
  cmd.DesiredFacing = t->Facing;
  TrooperPathMove(t, gun, &cmd);
  ASSERT_EQ(tr->CurrentAction, 1);
  cmd.FireRequest = 1;
  TrooperPathMove(t, gun, &cmd);
  EXPECT_EQ(cmd.Action, 22);
  EXPECT_EQ(tr->CurrentAction, 22);
}

// On the demo's own pictures a trooper told to fire raises his gun, holds
// the aim and fires. Its raising picture used to lead nowhere, so he stood
// aiming for ever.
TEST_F(TrooperAiTest, OnTheDemoPicturesATrooperRaisesHisGunAimsAndFires) {
  const std::string demo = testkit::MakeTempDir("demoani");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + demo).c_str()), 0);
  root.Put("data/ani/rifleman.ani", testkit::ReadFileBytes(demo + "/data/ani/rifleman.ani"));
  std::filesystem::remove_all(demo);
  Item* enemy = Create(kTrooperRifleman, 2, 520, 320);
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  ASSERT_TRUE(enemy && t);
  ASSERT_NE(GiveReal(t, 0, 1), nullptr);
  t->Facing = 192;
  Unit& u = AsTrooper(t)->unit;
  u.AiMode = kAiStandfire;
  u.NextSearchTime = 0;
  SetFrame(50);
  std::set<int> shown;
  for (int f = 0; f < 60 && !u.LastFireTime; ++f) {
    GameInfo.GameClockMs += 50;
    TrooperUpdate(t);
    shown.insert(AsTrooper(t)->CurrentAction);
  }
  EXPECT_EQ(shown.count(22), 1u) << "raises his gun";
  EXPECT_EQ(shown.count(25), 1u) << "holds the aim";
  EXPECT_NE(u.LastFireTime, 0u) << "and fires within three seconds, last seen in action "
                                << AsTrooper(t)->CurrentAction;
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

TEST_F(TrooperAiTest, TheDeadFallThenLeaveTheMapAndTheirWreck) {
  EffectsInit();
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
  EXPECT_EQ(Wrecks.count, 0) << "not before the death animation ends";
  // The update plays the death animation itself.
  for (int i = 0; i < 20 && !(t->Flags & kItemUndeployed); ++i) {
    GameInfo.GameClockMs += 100;
    TrooperUpdate(t);
  }
  EXPECT_NE(t->Flags & kItemUndeployed, 0u);
  ASSERT_EQ(Wrecks.count, 1);
  EXPECT_EQ(Wrecks.elements[Wrecks.newest].position, static_cast<uint32_t>(PackPoint(320, 320)));

  // Killed outside a death action (the death's debris took its place):
  // off the map at once, leaving nothing.
  Item* gone = Create(kTrooperRifleman, 0, 400, 320);
  gone->Health = 0;
  AsTrooper(gone)->CurrentAction = 1;
  TrooperUpdate(gone);
  EXPECT_NE(gone->Flags & kItemUndeployed, 0u);
  EXPECT_EQ(Wrecks.count, 1);
  EffectsShutdown();
}

TEST_F(TrooperAiTest, AdrenalineFlickersGreyThroughItsLastSecondThenEnds) {
  Item* t = Create(kTrooperRifleman, 1, 320, 320);
  Trooper* tr = AsTrooper(t);
  const uint32_t end = GameInfo.GameClockMs + 2000;
  tr->AdrenalineEnd = end;
  tr->Command.Held = 1;
  const uint8_t* own = UnitRemapTable(tr->unit.BaseRemap);
  const uint8_t* grey = UnitRemapTable(kRemapGreyRamp);
  struct Case {
    uint32_t left;
    const uint8_t* table;
  } cases[] = {
      {1000, own},  // not yet in the last 900 ms
      {900, grey},  // 9 tenths: a multiple of 3
      {850, own},   {650, grey}, {420, own}, {330, grey}, {50, grey},
  };
  for (const Case& c : cases) {
    GameInfo.GameClockMs = end - c.left;
    TrooperUpdate(t);
    EXPECT_EQ(t->Parts.parts[0].remap, c.table) << c.left << " ms left";
    EXPECT_EQ(tr->AdrenalineEnd, end);
  }
  // A disguise shows through the flicker in its own colours.
  tr->unit.DisguiseColor = 3;
  GameInfo.GameClockMs = end - 450;
  TrooperUpdate(t);
  EXPECT_EQ(t->Parts.parts[0].remap, UnitRemapTable(3));
  tr->unit.DisguiseColor = kNoDisguise;

  GameInfo.GameClockMs = end;
  tr->unit.Remap = kRemapGreyRamp;
  TrooperUpdate(t);
  EXPECT_EQ(tr->AdrenalineEnd, 0u);
  EXPECT_EQ(tr->unit.Remap, tr->unit.BaseRemap);
  EXPECT_EQ(t->Parts.parts[0].remap, own);
}

TEST_F(TrooperAiTest, DefendersWanderBeaconsArriveAndHitsAreLookedInto) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Trooper* tr = AsTrooper(t);
  Unit& u = tr->unit;
  TrooperCommand& cmd = tr->Command;
  // A beacon reached turns into defending where it stands.
  u.AiMode = kAiBeacon;
  u.Destination = PackPoint(330, 320);
  cmd.Action = 1;
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.AiMode, kAiDefend);

  // Defending at its post with nothing to do: it wanders 16 around it for
  // 4 to 8 seconds, walking at a run.
  u.Destination = PackPoint(320, 320);
  u.ApproachPoint = 0;
  t->Timer = 0;
  cmd.Action = 1;
  TrooperThink(t, &cmd);
  ASSERT_NE(u.ApproachPoint, 0u);
  EXPECT_LE(PointDistance(u.ApproachPoint, u.Destination), 17);
  EXPECT_GE(t->Timer, GameInfo.GameClockMs + 4000);
  EXPECT_LT(t->Timer, GameInfo.GameClockMs + 8000);
  // Once there it holds until the time is up.
  ItemSetPosition(t, u.ApproachPoint);
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.ApproachPoint, 0u);
  cmd.Action = 1;
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.ApproachPoint, 0u);
  EXPECT_EQ(cmd.Action, 1);

  // A hit sends it 120 toward where the shot came from.
  u.HitDirection = 128;  // south
  u.HitTime = GameInfo.GameClockMs;
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.ApproachPoint, PackPoint(t->X, t->Y + 120));
  EXPECT_EQ(cmd.Action, 3);

  // Far from its post it goes back.
  u.ApproachPoint = 0;
  u.HitDirection = 0;
  u.Destination = PackPoint(320, 800);
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.MoveGoal, u.Destination);
}

TEST_F(TrooperAiTest, AFollowerStopsBesideALeaderThatStandsStill) {
  Item* leader = Create(kTrooperRifleman, 0, 320, 320);
  Item* t = Create(kTrooperRifleman, 0, 320, 600);
  Unit& u = AsTrooper(t)->unit;
  TrooperCommand& cmd = AsTrooper(t)->Command;
  UnitSetTarget(t, leader);
  ASSERT_EQ(u.OrderTargetUid, leader->Uid);
  // Far away it goes to its place beside the leader.
  cmd.Action = 1;
  TrooperThink(t, &cmd);
  const uint32_t place = u.MoveGoal;
  ASSERT_NE(place, 0u);
  EXPECT_LE(PointDistance(place, PackPoint(320, 320)), 128);
  EXPECT_EQ(u.Destination, 0u);
  // Arrived, with the leader standing: the place becomes its post.
  ItemSetPosition(t, place);
  AsTrooper(leader)->CurrentAction = 1;
  cmd.Action = 1;
  TrooperThink(t, &cmd);
  EXPECT_EQ(u.OrderTargetUid, 0u);
  EXPECT_EQ(u.Destination, place);
  EXPECT_EQ(cmd.Action, 1);
}

TEST_F(TrooperAiTest, AFirecrackerBlowsUpAtItsPostOrAfterAMinute) {
  struct Case {
    const char* what;
    uint32_t destination;  // 0: where it stands
    uint32_t burning;      // ms since the light
    bool blows;
  } cases[] = {
      {"at its post, 7 s", 0, 7000, false},
      {"at its post, 8.1 s", 0, 8100, true},
      {"running, 30 s", PackPoint(320, 900), 30000, false},
      {"running, 60.1 s", PackPoint(320, 900), 60100, true},
  };
  for (const Case& c : cases) {
    Item* friendOf = Create(kTrooperRifleman, 0, 700, 320);
    Item* t = Create(kTrooperRifleman, 0, 320, 320);
    Trooper* tr = AsTrooper(t);
    TrooperSetM80(t, 2);
    tr->unit.Destination = c.destination;
    tr->M80Start = GameInfo.GameClockMs - c.burning;
    TrooperThinkM80(t, &tr->Command);
    EXPECT_EQ(t->Health == 0, c.blows) << c.what;
    if (!c.blows) {
      EXPECT_EQ(tr->Command.Action, c.burning < 10000 ? 41 : 39) << c.what;
      if (!c.destination) {
        EXPECT_EQ(tr->unit.OrderTargetUid, friendOf->Uid) << c.what;
      }
    }
  }
}

TEST_F(TrooperAiTest, TheArmedHeroTakesItsBestWeaponAndGoesForWeaponsLyingAbout) {
  for (int w : {1, 2, 5, 6, 7, 30}) WeaponInfo[w].type = w;
  Item* hero = Create(kTrooperRifleman, 2, 320, 320);
  Trooper* tr = AsTrooper(hero);
  Give(hero, 0, 1);
  Give(hero, 1, 2);   // rank 2
  Give(hero, 2, 30);  // rank 7
  Give(hero, 3, 7);   // rank 3
  TrooperPickBestWeapon(hero);
  EXPECT_EQ(tr->unit.SelectedSlot, 2);
  EXPECT_EQ(TrooperWeaponRank(6), 9);
  EXPECT_EQ(TrooperWeaponRank(11), 0);

  // A medpack is used at once while someone of the army is hurt.
  tr->Hero = 1;
  WeaponInfo[23].damage = 50;
  Item* hurt = Create(kTrooperRifleman, 2, 360, 320);
  hurt->Health = 1;
  Give(hero, 4, 23, 2);
  TrooperPickBestWeapon(hero);
  EXPECT_GT(hurt->Health, 1);
}

// The other armies' hero goes for a weapon it means to pick up when nothing
// hostile is in sight, to the open tile by it, and lets it wait while an
// enemy is about.
TEST_F(TrooperAiTest, TheArmedHeroSearchesOutTheWeaponItMeansToPickUp) {
  Item* hero = Create(kTrooperRifleman, 2, 320, 320);
  Trooper* tr = AsTrooper(hero);
  Unit& u = tr->unit;
  tr->Hero = 1;
  u.AiMode = kAiAttack;
  Give(hero, 0, 1);
  Item* lying = MakeTestWeapon(2, 3, 4, 440, 320, kItemMap);
  lying->Health = 1;
  u.PickupItemUid = lying->Uid;
  u.NextSearchTime = 0;

  TrooperThinkArmed(hero, &tr->Command);
  EXPECT_EQ(u.PickupItemUid, lying->Uid);
  ASSERT_NE(u.PickupPoint, 0u);
  EXPECT_LE(PointDistance(u.PickupPoint, PackPoint(lying->X, lying->Y)), 16);
  EXPECT_EQ(u.MoveGoal, u.PickupPoint);
  EXPECT_EQ(tr->Command.Action, 2);
  EXPECT_EQ(tr->Command.DesiredFacing, 192) << "east, toward the weapon";
  EXPECT_EQ(u.AttackTargetUid, 0u);

  // An enemy in sight is the better find: it becomes the target and the
  // walk to the weapon is not set up again.
  Item* enemy = Create(kTrooperRifleman, 0, 320, 560);
  u.PickupPoint = u.MoveGoal = 0;
  u.NextSearchTime = 0;
  TrooperThinkArmed(hero, &tr->Command);
  EXPECT_EQ(u.AttackTargetUid, enemy->Uid);
  EXPECT_EQ(u.PickupPoint, 0u);

  // With the weapon picked up by someone else (off the map) there is
  // nothing to search out.
  enemy->Flags |= kItemUndeployed;
  GridItemChanged(enemy);
  u.AttackTargetUid = 0;
  lying->Flags |= kItemUndeployed;
  GridItemChanged(lying);
  u.NextSearchTime = 0;
  TrooperThinkArmed(hero, &tr->Command);
  EXPECT_EQ(u.PickupPoint, 0u);
}

TEST_F(TrooperAiTest, RoutesCrossFromRegionToRegionByTheirLinks) {
  // Two regions, west and east of column 20, joined by a gap in a wall at
  // row 30; the goal lies east behind the wall.
  uint8_t* regions = MapState.Layers.Regn;
  ASSERT_NE(regions, nullptr);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int i = y * 64 + x;
      regions[i] = x < 20 ? 1 : 2;
      if (x == 20 && y != 30) {
        MapState.Layers.Move[i] = 15;
        regions[i] = 0;
      }
    }
  BuildRegionLinks();
  Item* t = Create(kTrooperRifleman, 0, 200, 200);
  Unit& u = AsTrooper(t)->unit;
  TrooperCommand& cmd = AsTrooper(t)->Command;
  AiContext c{};
  u.MoveGoal = PackPoint(600, 200);
  AiMoveToGoal(&u, &cmd, &c);
  // The route leads to the gap first.
  ASSERT_GT(u.Route.WaypointCount, 0);
  const uint32_t first = u.RouteGoal;
  EXPECT_NE(first, u.MoveGoal);
  EXPECT_NEAR(PointY(first), 30 * 16 + 8, 24);
  EXPECT_NEAR(PointX(first), 20 * 16 + 8, 24);
  EXPECT_EQ(u.RouteRegion, 1);
  EXPECT_EQ(u.GoalRegion, 2);
}

TEST_F(TrooperAiTest, AVehicleDrivingAtATrooperMakesItStepAside) {
  struct Case {
    const char* what;
    uint8_t vehicleFacing;
    int speed;
    bool dodges;
  } cases[] = {
      {"driving at it", 128, 200, true},  // from the north, heading south
      {"driving away", 0, 200, false},
      {"standing", 128, 0, false},
      {"backing into it", 0, -200, true},
  };
  for (const Case& c : cases) {
    Item* t = Create(kTrooperRifleman, 0, 320, 420);
    Item* jeep = Make(kItemTypeVehicle, 320, 320, {-200, -200, 200, 200}, kItemMap, 1);
    jeep->Facing = c.vehicleFacing;
    jeep->Speed = c.speed;
    Trooper* tr = AsTrooper(t);
    tr->Command.Action = 1;
    tr->Command.DesiredFacing = t->Facing = 0;
    tr->unit.LastTurnTime = 0;
    TrooperPathMove(t, nullptr, &tr->Command);
    if (c.dodges) {
      EXPECT_EQ(tr->Command.Action, 2) << c.what;
      EXPECT_TRUE(t->Facing == 64 || t->Facing == 192) << c.what << " facing " << int(t->Facing);
      EXPECT_EQ(tr->CurrentAction == 2 || tr->CurrentAction == 1, true) << c.what;
    } else {
      EXPECT_EQ(t->Facing, 0) << c.what;
    }
    jeep->Flags |= kItemUndeployed;
    GridItemChanged(jeep);
    ItemSetPosition(t, PackPoint(100, 900));
  }
}

TEST_F(TrooperAiTest, ATrooperSentToTheLandedCopterBoardsItWhenBlockedNearIt) {
  Item* copter = Make(kItemTypeCopter, 320, 340, {-16, -16, 16, 16}, kItemMap, 0);
  Copter* c = AsCopter(copter);
  c->flightState = kLanded;
  c->slotCount = 8;
  const int32_t body[4] = {-16, -16, 16, 16};
  std::copy(body, body + 4, copter->Parts.collisionBox);
  GameInfo.NetSlotUnits[0][0] = copter->Uid;
  Item* t = Create(kTrooperRifleman, 0, 320, 318);
  Trooper* tr = AsTrooper(t);
  tr->unit.Destination = PackPoint(copter->X, copter->Y);
  tr->Command.Action = 2;
  tr->Command.DesiredFacing = t->Facing = 128;
  tr->unit.LastTurnTime = 0;
  TrooperPathMove(t, nullptr, &tr->Command);
  EXPECT_NE(t->Flags & kItemUndeployed, 0u);
  EXPECT_NE(std::find(c->unit.SlotUids + 1, c->unit.SlotUids + 8, t->Uid), c->unit.SlotUids + 8);
  GameInfo.NetSlotUnits[0][0] = 0;
}

TEST_F(TrooperAiTest, FrozenTroopersFlickerThenThawIntoTheirOwnColours) {
  Item* t = Create(kTrooperRifleman, 1, 320, 320);
  Unit& u = AsTrooper(t)->unit;
  u.Frozen = 1;
  u.FrozenUntil = GameInfo.GameClockMs + 1500;
  AsTrooper(t)->Command.Held = 1;
  TrooperUpdate(t);
  EXPECT_EQ(t->Parts.parts[0].remap, ArmyShadeRemap[TrooperColourIndex(t)][5]);  // (1500 / 100) mod 10
  const uint32_t at = PackPoint(t->X, t->Y);
  EXPECT_EQ(static_cast<uint32_t>(PackPoint(t->X, t->Y)), at);
  GameInfo.GameClockMs = u.FrozenUntil;
  TrooperUpdate(t);
  EXPECT_EQ(u.Frozen, 0);
  EXPECT_EQ(t->Parts.parts[0].remap, UnitRemapTable(TrooperColourIndex(t)));
}

TEST_F(TrooperAiTest, TimedAutonomyEndsInTheArmysOwnMode) {
  for (int army : {0, 2}) {
    Item* t = Create(kTrooperRifleman, army, 320, 320);
    Unit& u = AsTrooper(t)->unit;
    u.TimedAutonomy = u.AiControlled = 1;
    u.TimedAutonomyEnd = GameInfo.GameClockMs + 100;
    t->Flags |= kItemInvincible;
    TrooperUpdateEffects(t);
    EXPECT_EQ(u.TimedAutonomy, 1);
    GameInfo.GameClockMs += 100;
    TrooperUpdateEffects(t);
    EXPECT_EQ(u.TimedAutonomy, 0);
    EXPECT_EQ(u.AiControlled, 0);
    EXPECT_EQ(t->Flags & kItemInvincible, 0u);
    EXPECT_EQ(u.AiMode, army == LocalArmy ? kAiStandfire : kAiAttack);
  }
}

TEST_F(TrooperAiTest, TheSelectionFollowsTheControlledTrooperAndTakesItsTarget) {
  Item* hero = Create(kTrooperRifleman, 0, 320, 320);
  Item* a = Create(kTrooperRifleman, 0, 360, 320);
  Item* b = Create(kTrooperRifleman, 0, 400, 320);
  Item* enemy = Create(kTrooperRifleman, 2, 600, 320);
  SetControlledUnit(hero);
  for (Item* m : {hero, a, b}) {
    AsUnit(m)->AiControlled = 0;
    SelectionAdd(m, 0);
  }
  ASSERT_EQ(UnitSelection.count, 3);
  AsUnit(b)->AiControlled = 1;  // on a timed order of its own
  AsTrooper(hero)->Command.Action = 2;
  AsTrooper(hero)->Command.TargetUid = enemy->Uid;
  TrooperSelectionOrders(hero);
  EXPECT_EQ(AsUnit(a)->OrderTargetUid, hero->Uid);
  EXPECT_EQ(AsUnit(a)->AttackTargetUid, enemy->Uid);
  EXPECT_EQ(AsUnit(b)->OrderTargetUid, 0u);
  // With a board order the others are sent to the vehicle with it.
  Item* jeep = Make(kItemTypeVehicle, 500, 500, {-16, -16, 16, 16}, kItemMap, 0);
  AsTrooper(hero)->BoardUid = jeep->Uid;
  AsTrooper(hero)->Command.TargetUid = 0;
  TrooperSelectionOrders(hero);
  EXPECT_EQ(AsTrooper(a)->BoardUid, jeep->Uid);
  EXPECT_EQ(AsUnit(a)->Destination, PackPoint(500, 500));
  SelectionClear();
  SetControlledUnit(nullptr);
}

TEST_F(TrooperAiTest, InANetworkGameNoTrooperStepsOntoTheBorder) {
  GameInfo.NetworkMode = 1;
  // Column 5 is inner, column 4 the border.
  Item* t = Create(kTrooperRifleman, 0, 5 * 16 + 2, 320);
  Trooper* tr = AsTrooper(t);
  EXPECT_GE(TrooperCellBlockage(t, PackPoint(4 * 16 + 8, 320), nullptr, nullptr), 15);
  EXPECT_LT(TrooperCellBlockage(t, PackPoint(6 * 16 + 8, 320), nullptr, nullptr), 15);
  // Already on the border it may move along it.
  ItemSetPosition(t, PackPoint(4 * 16 + 8, 320));
  EXPECT_LT(TrooperCellBlockage(t, PackPoint(4 * 16 + 8, 340), nullptr, nullptr), 15);
  // A step onto the waypoint's tile reports it reached.
  tr->unit.MoveGoal = PackPoint(4 * 16 + 8, 344);
  int reached = 0;
  TrooperCellBlockage(t, PackPoint(4 * 16 + 4, 340), nullptr, &reached);
  EXPECT_EQ(reached, 1);
}

TEST_F(TrooperAiTest, SweepersFindMinesAndOthersSetThemOff) {
  WeaponInfo[20].range = 40;
  testkit::AddObjectTemplate(MakeObjId(29, 11, 0), 1, 4);
  std::vector<Item*> mines;
  // A placed mine of an army, hidden, on a point.
  auto mine = [&](int army, int x, int y, uint32_t laid) {
    Item* m = MakeObject("", army, MakeObjId(29, 11, 0), PackPoint(x, y), kItemMap, 0, 0);
    EXPECT_TRUE(IsLandmine(m));
    m->Flags |= kItemInvisible;
    const int32_t box[4] = {-4, -4, 4, 4};
    std::copy(box, box + 4, m->Parts.collisionBox);
    m->Timer = laid;
    mines.push_back(m);
    return m;
  };
  auto walkEast = [&](Item* t) {
    Trooper* tr = AsTrooper(t);
    t->Facing = tr->Command.DesiredFacing = 192;
    tr->Command.Action = 2;
    tr->unit.LastTurnTime = 0;
    TrooperPathMove(t, UnitCurrentWeapon(&tr->unit), &tr->Command);
  };
  testkit::RecordDamage(true);

  // A sweeper shows the mine ahead and the one 30 away, not the one 60 away,
  // and sets none of them off.
  Item* sweeper = Create(kTrooperSweeperman, 0, 200, 200);
  Give(sweeper, 0, 20);
  Item* ahead = mine(2, 208, 200, 0);
  Item* near = mine(2, 200, 230, 0);
  Item* far = mine(2, 200, 260, 0);
  walkEast(sweeper);
  EXPECT_EQ(ahead->Flags & kItemInvisible, 0u);
  EXPECT_EQ(near->Flags & kItemInvisible, 0u);
  EXPECT_NE(far->Flags & kItemInvisible, 0u);
  EXPECT_TRUE(testkit::DamageDealt().empty());

  // A rifleman sets off an enemy mine, not one its own army laid 2 s ago;
  // its own old mine goes off too.
  struct Case {
    const char* what;
    int army;
    uint32_t age;
    bool blows;
  } cases[] = {
      {"enemy mine", 2, 60000, true},
      {"own mine, fresh", 0, 2000, false},
      {"own mine, old", 0, 6000, true},
  };
  int y = 400;
  for (const Case& c : cases) {
    Item* t = Create(kTrooperRifleman, 0, 400, y);
    Item* m = mine(c.army, 408, y, GameInfo.GameClockMs - c.age);
    testkit::DamageDealt().clear();
    walkEast(t);
    ASSERT_EQ(testkit::DamageDealt().size(), c.blows ? 1u : 0u) << c.what;
    if (c.blows) {
      EXPECT_EQ(testkit::DamageDealt()[0].item, m) << c.what;
      EXPECT_EQ(testkit::DamageDealt()[0].kind, 4) << c.what;
      EXPECT_EQ(testkit::DamageDealt()[0].attackerUid, m->Uid) << c.what;
    }
    y += 100;
  }
  testkit::RecordDamage(false);
  for (Item* m : mines) FreeItem(m, 1);
}

TEST_F(TrooperAiTest, TheHeroFiresHisOwnWeaponFromInsideAVehicle) {
  Item* hero = Create(kTrooperRifleman, 0, 320, 320, "Brask");
  Trooper* tr = AsTrooper(hero);
  Item* gun = GiveReal(hero, 0, 1);
  ASSERT_NE(gun, nullptr);
  Item* jeep = Make(kItemTypeVehicle, 320, 320, {-16, -16, 16, 16}, kItemMap, 0);
  tr->Hero = 1;
  tr->RideUid = jeep->Uid;
  ItemRemoveFromDisplay(hero);
  hero->Flags |= kItemUndeployed;
  GridItemChanged(hero);
  TrooperCommand& c = tr->Command;
  c.Held = c.FireRequest = c.FireNow = 1;
  c.TargetX = 500;
  c.TargetY = 320;
  TrooperUpdate(hero);
  EXPECT_EQ(AsWeapon(gun)->lastFireTime, GameInfo.GameClockMs);
  EXPECT_EQ(c.FireRequest, 0);
}

TEST_F(TrooperAiTest, AForcefieldFollowsItsTrooperThenLapses) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Trooper* tr = AsTrooper(t);
  Item* field = Make(kItemTypeObject, 100, 100, {-8, -8, 8, 8}, kItemMap, 0);
  GiveImage(field, Image(16, 16, 8, 8));
  tr->ForcefieldUid = field->Uid;
  tr->ForcefieldEnd = GameInfo.GameClockMs + 3000;
  t->Flags |= kItemInvincible;
  tr->Command.Held = 1;
  tr->Command.Action = 1;
  TrooperUpdate(t);
  EXPECT_EQ(field->X, t->X);
  EXPECT_EQ(field->Y, t->Y - 1);
  EXPECT_NE(t->Flags & kItemInvincible, 0u);
  GameInfo.GameClockMs += 3000;
  TrooperUpdate(t);
  EXPECT_EQ(tr->ForcefieldUid, 0u);
  EXPECT_EQ(tr->ForcefieldEnd, 0u);
  EXPECT_EQ(t->Flags & kItemInvincible, 0u);
  EXPECT_GT(t->Health, 0);
}

TEST_F(TrooperAiTest, ARobotShowsTheEnemiesAroundIt) {
  Item* robot = Create(kTrooperRobot, 0, 320, 320);
  Item* enemy = Create(kTrooperRifleman, 2, 900, 900);
  enemy->Flags |= kItemInvisible;
  AsTrooper(robot)->Command.Held = 1;
  AsTrooper(robot)->Command.Action = 1;
  GameInfo.GameClockMs = 20001;  // not a multiple of 10: nothing
  TrooperUpdate(robot);
  EXPECT_NE(enemy->Flags & kItemInvisible, 0u);
  GameInfo.GameClockMs = 20010;
  TrooperUpdate(robot);
  EXPECT_EQ(enemy->Flags & kItemInvisible, 0u);
  EXPECT_EQ(enemy->RevealEnd, 22010u);
}

TEST_F(TrooperAiTest, TheArmedHeroFetchesWeaponsClosesInAndBacksOff) {
  Item* hero = Create(kTrooperRifleman, 2, 320, 320);
  Item* enemy = Create(kTrooperRifleman, 0, 320, 600);
  Unit& u = AsTrooper(hero)->unit;
  TrooperCommand& cmd = AsTrooper(hero)->Command;
  struct Case {
    const char* what;
    int pickupDistance, attackDistance;
    uint32_t expectGoal;  // 0: the point away from the enemy
  } cases[] = {
      {"a weapon lying about", 40, 0, PackPoint(360, 320)},
      {"the enemy beyond the band", 0, 280, PackPoint(320, 600)},
      {"the enemy too close", 0, 20, 0},
  };
  for (const Case& c : cases) {
    AiContext ctx{};
    ctx.BandLow = 200;
    ctx.BandHigh = 250;
    ctx.MinRange = 40;
    ctx.PickupDistance = c.pickupDistance;
    u.PickupPoint = PackPoint(360, 320);
    u.MoveGoal = 0;
    if (c.attackDistance) {
      ctx.AttackTarget = enemy;
      ctx.AttackDistance = c.attackDistance;
      ctx.AttackDirection = 128;
    }
    TrooperActArmedAttackMode(hero, &cmd, &ctx);
    if (c.expectGoal) {
      EXPECT_EQ(u.MoveGoal, c.expectGoal) << c.what;
    } else {
      // Backed off to the far end of the band, on its own side.
      EXPECT_NEAR(PointDistance(u.MoveGoal, PackPoint(320, 600)), 250, 16) << c.what;
      EXPECT_LT(PointY(u.MoveGoal), 600) << c.what;
    }
  }
}

}  // namespace

namespace {

// In a game of its own the hero that walked to a weapon takes it when it
// gets there; no host is asked.
TEST_F(TrooperAiTest, TheArmedHeroPicksUpTheWeaponItWalkedToInASinglePlayerGame) {
  GameInfo.GameClockMs = 5000;
  Item* hero = Create(kTrooperRifleman, 2, 320, 320);
  Trooper* tr = AsTrooper(hero);
  tr->Hero = 1;
  tr->unit.AiMode = kAiAttack;
  GiveReal(hero, 0, 1);
  Item* lying = testkit::MakeWeapon(2, 3, 4, 400, 320, kItemMap);
  ASSERT_NE(lying, nullptr);
  tr->unit.PickupItemUid = lying->Uid;
  for (int i = 0; i < 300 && !(lying->Flags & kItemUndeployed); ++i) {
    GameInfo.GameClockMs += 33;
    TrooperUpdate(hero);
  }
  EXPECT_TRUE(lying->Flags & kItemUndeployed);
  bool held = false;
  for (uint32_t uid : tr->unit.SlotUids) held = held || uid == lying->Uid;
  EXPECT_TRUE(held);
  EXPECT_EQ(lying->Army, hero->Army);
  EXPECT_EQ(tr->unit.PickupPoint, 0u);
}

// A fight saved at any frame and loaded goes on as it would have without
// the break, frame by frame: the hero in his own pictures, a rifleman aiming
// at him, and one dying off to the side.
TEST_F(TrooperAiTest, AFightSavedAndLoadedAtAnyFrameGoesOnAsWithoutTheBreak) {
  SetFrame(33);
  {
    // The hero's set plays five pictures of 60 ms where the others play
    // three of 100.
    testkit::AniFile file;
    for (int i = 0; i < 5; ++i) file.frames.push_back(testkit::AniBlock(8, 8, 20));
    for (int id = 1; id <= 70; ++id) file.commands.push_back(testkit::AniSequence(id, 0, 5, 1, 60, 0, false));
    root.Put(std::string("data/ani/") + TrooperAnimFile(kTrooperHeroType), testkit::WriteAni(file));
  }
  auto build = [&] {
    Item* hero = Create(kTrooperRifleman, 0, 320, 320, "brask");
    ASSERT_NE(GiveReal(hero, 0, 1), nullptr);
    AsUnit(hero)->AiMode = kAiAttack;
    Item* enemy = Create(kTrooperRifleman, 2, 470, 330);
    ASSERT_NE(GiveReal(enemy, 0, 1), nullptr);
    AsUnit(enemy)->AiMode = kAiStandfire;
    Item* dying = Create(kTrooperRifleman, 2, 400, 500);
    SetAction(dying, 33);
    dying->Health = 0;
    made_.clear();  // the runs below free every item
  };
  auto freeAll = [] {
    while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
  };

  struct Snap {
    uint32_t uid;
    int x, y, altitude, facing, health, height, action, command, frame, shown;
    uint32_t flags;
    bool operator==(const Snap&) const = default;
  };
  auto snap = [] {
    std::vector<Snap> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* it = WorldItemIndex.entries[i].item;
      const DisplayElement* e = it->Parts.count ? ItemElement(const_cast<Item*>(it)) : nullptr;
      const Trooper* t = IsTrooper(it) ? AsTrooper(const_cast<Item*>(it)) : nullptr;
      out.push_back({it->Uid, it->X, it->Y, it->Altitude, it->Facing, it->Health, it->Height,
                     t ? t->CurrentAction : 0, e ? e->command : 0, e ? e->frameIndex : 0,
                     e ? e->facing : 0, it->Flags});
    }
    out.push_back({GameRandState(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return out;
  };
  int32_t serials[5];
  std::memcpy(serials, GameInfo.NextUidSerial, sizeof serials);
  constexpr int kFrames = 40;
  auto fight = [&](int savedAfter) {
    freeAll();
    std::memcpy(GameInfo.NextUidSerial, serials, sizeof serials);
    GameRandSeed(7);
    GameInfo.GameClockMs = 10000;
    build();
    std::vector<std::vector<Snap>> track;
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame == savedAfter) {
        SaveStream out;
        EXPECT_EQ(SaveItems(&out), 1);
        SaveStream in;
        SaveStreamOpenRead(&in, out.data.data(), out.data.size());
        // The game's random state is saved with the game, apart from items.
        const uint32_t rand = GameRandState();
        EXPECT_EQ(LoadItems(&in), 1);
        GameRandSeed(rand);
      }
      GameInfo.GameClockMs += 33;
      ItemsUpdateAll();
      track.push_back(snap());
    }
    return track;
  };
  const auto uninterrupted = fight(-1);
  for (int savedAfter = 1; savedAfter < 12; ++savedAfter) {
    const auto resumed = fight(savedAfter);
    for (int frame = savedAfter; frame < kFrames; ++frame)
      if (!(resumed[frame] == uninterrupted[frame])) {
        ADD_FAILURE() << "saved after " << savedAfter << ", differs at frame " << frame;
        break;
      }
  }
  freeAll();
}

}  // namespace

// A trooper forgets the weapon he dropped once he stands where the whole
// point gather finds anything at all (himself included), whether or not an
// object is among it.
TEST_F(TrooperAiTest, TheDroppedWeaponIsForgottenWhereTheWholeGatherFindsSomething) {
  struct Case {
    const char* what;
    bool shrink;  // his hit box moved off the point
    bool object;  // an object where he stands
  } cases[] = {{"himself", false, false}, {"nothing", true, false}, {"an object", true, true}};
  int cleared = 0, x = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x += 200;
    Item* t = Create(kTrooperRifleman, 0, x, 320);
    Trooper* tr = AsTrooper(t);
    if (c.shrink) {
      t->HitBox[0] = t->HitBox[1] = 100;
      t->HitBox[2] = t->HitBox[3] = 101;
      GridItemChanged(t);
    }
    if (c.object) {
      Item* object = Make(kItemTypeObject, x, 320, {-8, -8, 8, 8});
      const int32_t box[4] = {-8, -8, 8, 8};
      std::memcpy(object->Parts.collisionBox, box, sizeof box);
      GridItemChanged(object);
    }
    tr->DroppedUid = 12345;
    const bool found = GridItemsAtPoint(PackPoint(t->X, t->Y), &MapWorldGrid) != nullptr;
    tr->Command.Action = 1;
    TrooperPathMove(t, nullptr, &tr->Command);
    EXPECT_EQ(tr->DroppedUid, found ? 0u : 12345u);
    cleared += found;
  }
  EXPECT_EQ(cleared, 2);
}
