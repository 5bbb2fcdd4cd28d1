// The helicopter's stones: fired only in turn, and aimed at the board square
// under the pointer.
#include <gtest/gtest.h>

#include "boardgame/go.h"
#include "tests/units/copter_fixture.h"

namespace {

class GoCopterTest : public CopterTest {
 protected:
  void TearDown() override {
    WeaponInfo[108].minRange = 0;
    GoReset();
    CopterTest::TearDown();
  }
};

TEST_F(GoCopterTest, StonesFireOnlyInTurnAndAimAtTheSquareUnderThePointer) {
  GoReset();
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Item* black = testkit::MakeWeapon(108, 5, 0, 0, 0, kItemUndeployed);
  ASSERT_NE(black, nullptr);
  c->unit.SlotUids[1] = black->Uid;
  c->unit.SelectedSlot = 1;
  Hold(kActionFire, true);
  FlightControl& k = c->flyer.control;
  struct Case {
    int inFlight, lastType;
    bool fires;
  } cases[] = {{0, 109, true}, {1, 109, false}, {0, 108, false}};
  for (const Case& t : cases) {
    GoStoneInFlight = t.inFlight;
    GoLastStoneType = t.lastType;
    CopterPlayerFire(c, &k);
    EXPECT_EQ(k.fireRequest != 0, t.fires) << t.inFlight << " " << t.lastType;
  }

  // A board: the pointer within reach of a square aims the stone at it
  // (stones, like the special items they are aimed at, have the range -2).
  WeaponInfo[108].minRange = -2;
  for (int i = 0; i < 82; ++i) testkit::MakeWeapon(108, -2, 4, 200 + i % 9 * 30, 200 + i / 9 * 30, 0);
  ASSERT_NE(GoBoard, nullptr);
  GoStoneInFlight = 0;
  GoLastStoneType = 109;
  MouseState.pointerWorldX = static_cast<int16_t>(GoSquares[5]->X + 3);
  MouseState.pointerWorldY = static_cast<int16_t>(GoSquares[5]->Y - 2);
  CopterPlayerFire(c, &k);
  EXPECT_NE(k.fireRequest, 0);
  EXPECT_EQ(k.aimTargetUid, GoSquares[5]->Uid);
  Hold(kActionFire, false);
}

}  // namespace
