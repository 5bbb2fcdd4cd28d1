#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <vector>

#include "shell/anim.h"
#include "testkit/ani.h"
#include "tests/world/world_fixture.h"
#include "units/actions.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/position.h"

namespace {

class ActionTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    UnitDefsReset();
    testkit::AniFile file;
    for (int i = 0; i < 3; ++i) file.frames.push_back(testkit::AniBlock(8, 8, 20));
    // Every command the tables use, three frames of 100 ms each.
    for (int id = 1; id <= 70; ++id) file.commands.push_back(testkit::AniSequence(id, 0, 3, 1, 100, 0, false));
    const std::vector<uint8_t> bytes = testkit::WriteAni(file);
    ASSERT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), "figure.ani", &anim_, nullptr, 10, 0), 1) << AnimLoadError();
    trooper_ = AsUnit(Make(kItemTypeTrooper, 160, 160, {-8, -8, 8, 8}));
    GiveImage(&trooper_->item, Image(8, 8, 4, 7));
    ItemElement(&trooper_->item)->anim = &anim_;
    trooper_->StatsType = 2;
    trooper_->StatsDifficulty = 1;
    trooper_->StatsGrade = 1;
    Stats().animSpeed = 100;
  }
  void TearDown() override {
    WorldTest::TearDown();
    AnimFree(&anim_);
    FreeAnimFrames();
    UnitDefsReset();
  }
  TroopStatsRow& Stats() { return TroopStats[TroopStatsRowIndex(2, 1, 1)]; }
  Item* T() { return &trooper_->item; }
  DisplayElement* E() { return ItemElement(T()); }
  void FinishCommand() { E()->frameIndex = static_cast<uint8_t>(E()->sequence->framesPerDir - 1); }

  Anim anim_{};
  Unit* trooper_ = nullptr;
};

TEST_F(ActionTest, TablesOfCommandsClassesHeightsAndHeadings) {
  for (int a = 10; a <= 17; ++a) EXPECT_EQ(ActionCommand(a, 1), 15) << a;
  EXPECT_EQ(ActionCommand(11, 0), 59);
  EXPECT_EQ(ActionCommand(39, 1), 46);
  EXPECT_EQ(ActionCommand(43, 0), 26);
  EXPECT_EQ(ActionCommand(44, 0), 0);
  EXPECT_EQ(ActionCommand(-1, 1), 0);
  struct Case {
    int command, stance, height, heading;
  } cases[] = {{19, 1, 16, 192}, {53, 2, 8, 192}, {50, 1, 16, 64},  {52, 2, 8, 64},
               {64, 0, 24, 128}, {54, 2, 24, 0},  {7, 1, 24, 0},    {1, 0, 24, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CommandStanceClass(c.command), c.stance) << c.command;
    EXPECT_EQ(CommandHeight(c.command), c.height) << c.command;
    EXPECT_EQ(CommandHeadingOffset(c.command), c.heading) << c.command;
  }
}

TEST_F(ActionTest, RequestsWaitForTheRunningCommandUnlessTheyMayCutIt) {
  ASSERT_EQ(SetAction(T(), 3), 1);
  EXPECT_EQ(TrooperCurrentAction(T()), 3);
  EXPECT_EQ(E()->command, 2);
  EXPECT_EQ(T()->Height, 24);

  // Action 8 waits behind the playing command and is remembered.
  EXPECT_EQ(SetAction(T(), 8), 0);
  EXPECT_EQ(TrooperCurrentAction(T()), 3);
  EXPECT_EQ(TrooperPendingAction(T()), 8);
  EXPECT_EQ(NextAction(T(), 4), 3);
  FinishCommand();
  EXPECT_EQ(NextAction(T(), 4), 8);  // would take the remembered one ...
  EXPECT_EQ(TrooperPendingAction(T()), 8);  // ... without changing anything
  ASSERT_EQ(SetAction(T(), 4), 1);
  EXPECT_EQ(TrooperCurrentAction(T()), 8);
  EXPECT_EQ(TrooperPendingAction(T()), 0);
  EXPECT_EQ(E()->command, 16);
  EXPECT_EQ(GetActionState(T()), 0);

  // 0 and 32..36 cut any command short ...
  for (int cut : {33, 0, 36}) {
    TrooperCurrentAction(T()) = 3;
    AnimSetCommand(E(), 2, 1, 100);
    ASSERT_EQ(SetAction(T(), cut), 1) << cut;
    EXPECT_EQ(TrooperCurrentAction(T()), cut);
  }
  // ... but a remembered action goes first.
  SetAction(T(), 3);
  SetAction(T(), 12);
  ASSERT_EQ(SetAction(T(), 34), 1);
  EXPECT_EQ(TrooperCurrentAction(T()), 12);
  // Actions 1 and 2 may always be interrupted.
  SetAction(T(), 1);
  ASSERT_EQ(SetAction(T(), 12), 1);
  EXPECT_EQ(E()->command, 19);
  EXPECT_EQ(T()->Height, 16);
  EXPECT_EQ(GetActionState(T()), 1);
  EXPECT_EQ(IsActionInRange(T()), 1);
}

TEST_F(ActionTest, CommandsPlayAtTheTroopersSpeed) {
  Stats().animSpeed = 150;
  SetAction(T(), 3);
  EXPECT_EQ(E()->commandDuration, 450);  // three 100 ms frames at 150 percent
  SetAction(T(), 0);
  FinishCommand();
  SetTrooperFields(T(), 2, 0, 1);
  SetAction(T(), 3);
  EXPECT_EQ(E()->commandDuration, 675);  // and half again with the speed boost
  // A row that no definition filled plays at the normal speed, not frozen.
  Stats().animSpeed = 0;
  SetTrooperFields(T(), 2, 0, 0);
  EXPECT_EQ(TrooperAnimSpeed(T()), 100);
}

TEST_F(ActionTest, MoveStepsFollowTheCommandHeadingAndSpeed) {
  SetFrame(100);
  uint32_t out = 0;
  // Crawling sideways (command 19) steps 192 round from the heading: east.
  ASSERT_EQ(StartActionMove(T(), 0, 12, &out, 1), 1);
  EXPECT_EQ(out, static_cast<uint32_t>(PackPoint(168, 160)));
  Stats().animSpeed = 150;
  SetTrooperFields(T(), 2, 0, 1);
  ASSERT_EQ(StartActionMove(T(), 0, 12, &out, 1), 1);
  EXPECT_EQ(out, static_cast<uint32_t>(PackPoint(178, 160)));
  // Gum holds it in place.
  MapState.Layers.Marks[T()->Tile] = 2;
  StartActionMove(T(), 0, 12, &out, 1);
  EXPECT_EQ(out, static_cast<uint32_t>(PackPoint(160, 160)));
  // No command, or no animation set.
  EXPECT_EQ(StartActionMove(T(), 0, 50, &out, 1), 1);
  E()->anim = nullptr;
  EXPECT_EQ(StartActionMove(T(), 0, 12, &out, 1), 0);
  EXPECT_EQ(ActionAvailable(T(), 12), 0);
}

// Without the fixed pace a step covers one 8-pixel step per picture of the
// requested command's sequence: three pictures in 300 ms walk 80 a second.
// An item whose speed follows its pictures takes the same pace from the
// command it plays, and none from a held or missing one.
TEST_F(ActionTest, StepsAtThePicturesPaceWalkEightPixelsAPicture) {
  SetFrame(100);
  uint32_t out = 0;
  ASSERT_EQ(StartActionMove(T(), 192, 2, &out, 0), 1);
  EXPECT_EQ(out, static_cast<uint32_t>(PackPoint(168, 160)));
  Stats().animSpeed = 150;
  ASSERT_EQ(StartActionMove(T(), 192, 2, &out, 0), 1);
  EXPECT_EQ(out, static_cast<uint32_t>(PackPoint(172, 160)));

  // The walk's ground speed keeps to the pictures' pace: 80 at 100 percent,
  // 120 at the 150 set above.
  Item* item = T();
  SetAction(item, 2);
  ItemSetElementFacings(item);
  EXPECT_EQ(item->Speed, 120);
  E()->command = -2;
  ItemSetElementFacings(item);
  EXPECT_EQ(item->Speed, 0);
  item->SpeedSet = 1;
  item->Speed = 33;
  E()->command = 4;
  ItemSetElementFacings(item);
  EXPECT_EQ(item->Speed, 33);
}

}  // namespace
