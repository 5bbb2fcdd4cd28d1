/*
 * Flies one balloon by calling BalloonUpdate directly while stepping the game clock, then checks
 * where it drifted, which order it took and how its load follows. No other item is updated, so the
 * foes are fixed marks. The fixture changes a row of the global TroopStats table before the
 * balloon is made and restores it afterwards.
 */
#include <gtest/gtest.h>

#include "itemkind_fixture.h"
#include "shell/sprite.h"
#include "units/orders.h"
#include "units/unitdefs.h"
#include "world/itemparts.h"

namespace {

// Balloons in flight: army 1's balloon at (400, 400) with sight 400 (its
// stats row), run frame by frame through its own update.
class BalloonFlightTest : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    row_ = &TroopStats[TroopStatsRowIndex(0, 2, 1)];
    saved_ = *row_;
    row_->range = 400;
    row_->outsideRange = 400;
    row_->facingTolerance = 128;
    GameInfo.GameClockMs = 1000;
    GameInfo.FrameStepMs = 33;
    GameInfo.FrameSeconds = 0.033f;
    balloon_ = Balloon(1, 400, 400);
    ASSERT_NE(balloon_, nullptr);
    ItemSetAltitude(balloon_, 150);
  }
  void TearDown() override {
    *row_ = saved_;
    ItemKindTest::TearDown();
  }
  // The clock moves on before each update; 90 frames make 2970 ms.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      GameInfo.GameClockMs += 33;
      BalloonUpdate(balloon_);
    }
  }
  TroopStatsRow* row_ = nullptr;
  TroopStatsRow saved_{};
  Item* balloon_ = nullptr;
};

TEST_F(BalloonFlightTest, AnAttackingBalloonTakesItsAttackTargetAsItsOrderAndDriftsThere) {
  Item* foe = Trooper(0, 650, 400);
  ASSERT_NE(foe, nullptr);
  AsUnit(balloon_)->AiMode = kAiAttack;
  // A balloon has no gun, so its search keeps nothing: the script names its prey.
  AsUnit(balloon_)->AttackTargetUid = foe->Uid;
  Frames(90);
  EXPECT_EQ(AsUnit(balloon_)->OrderTargetUid, foe->Uid);
  // The foe is 250 to the east, within the sight of 400; only the direction of drift is checked,
  // not arrival.
  EXPECT_GT(balloon_->X, 420);
  EXPECT_LT(std::abs(balloon_->Y - 400), 40);
}

TEST_F(BalloonFlightTest, AFarDestinationComesBeforeTheTarget) {
  Item* foe = Trooper(0, 650, 400);
  ASSERT_NE(foe, nullptr);
  AsUnit(balloon_)->AiMode = kAiAttack;
  UnitSetTarget(balloon_, foe);
  // The destination lies north and the target east, so the axis that changes tells which one the
  // balloon follows.
  AsUnit(balloon_)->Destination = PackPoint(400, 100);
  Frames(90);
  EXPECT_LT(balloon_->Y, 380);
  EXPECT_LT(std::abs(balloon_->X - 400), 40);
}

TEST_F(BalloonFlightTest, TheLoadHangsAtTheAttachPointAndTakesTheBurstFromItsSide) {
  Item* load = Trooper(1, 400, 400);
  ASSERT_NE(load, nullptr);
  BalloonAttachCargo(balloon_, load);
  Sprite* image = ItemElement(balloon_)->image;
  ASSERT_NE(image, nullptr);
  // The test overwrites the attach point in the image itself, so the old values are kept and put
  // back below.
  const int16_t ax = image->attachX, ay = image->attachY;
  image->attachX = 6;
  image->attachY = 30;
  Frames(1);
  EXPECT_EQ(load->X, balloon_->X + 6);
  EXPECT_EQ(load->Y, balloon_->Y + 30);
  EXPECT_EQ(load->Altitude, balloon_->Altitude - load->Height);
  // Drawn against the envelope, not by its own lower altitude.
  EXPECT_EQ(ItemElement(load)->depth, ItemElement(balloon_)->depth + 2);
  image->attachX = ax;
  image->attachY = ay;

  // Damage equal to all its health bursts the balloon; the direction 96 must reach the load.
  ItemDamage(balloon_, balloon_->Health, 3, 0, 96, 0);
  EXPECT_EQ(load->Health, 0);
  EXPECT_EQ(AsUnit(load)->HitDirection, 96);
}

}  // namespace
