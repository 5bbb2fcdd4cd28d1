/*
 * Checks how the keyboard and mouse drive the vehicle the player controls. Simulated keys and
 * buttons go through the platform test calls and become visible after InputPoll; the steering
 * functions then write their result into a VehicleControl. The mouse keeps a control state between
 * calls, 1 while the right button steers and 0 after release, so it is reset between cases. Turns
 * are worked out from the vehicle's present facing.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/input.h"
#include "shell/input.h"
#include "tests/units/real_vehicle_fixture.h"
#include "units/trooperplayer.h"
#include "world/occupancy.h"

namespace {

class VehiclePlayerTest : public RealVehicleTest {
 protected:
  // The clock is fixed before input starts, because the length of a click is measured with it. The
  // default bindings are wiped so that only the four keys set here can steer.
  void SetUp() override {
    RealVehicleTest::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    for (KeyBinding& b : KeyBindings) b = KeyBinding{};
    KeyBindings[0].scanCode = 17;  // forward
    KeyBindings[1].scanCode = 31;  // back
    KeyBindings[2].scanCode = 30;  // turn left
    KeyBindings[3].scanCode = 32;  // turn right
    TrooperControlReset();
    GameInfo.GameClockMs = 10000;
  }
  void TearDown() override {
    // The pointer is dropped before the base class tears the world down, so it does not outlast
    // the vehicle it names.
    GameInfo.ControlledUnit = nullptr;
    ShutdownDirectInput();
    InputStateReset();
    TrooperControlReset();
    RealVehicleTest::TearDown();
  }
  static void Hold(int scan, bool down) {
    if (down) plat::TestKeyDown(scan);
    else plat::TestKeyUp(scan);
    // A key change counts only once polled, so each press or release is followed by a poll.
    InputPoll();
  }
  Vehicle* Driven(int type, int x, int y, int facing) {
    if (!FindVehicleDef(type)) DefineType(type, Jeep(), 24, 24, true);
    Vehicle* v = Create(type, x, y, 0, facing);
    if (!v) return nullptr;
    // Without this the vehicle's own stamp would add to the costs under it.
    RemoveItemFootprint(&v->unit.item);
    GameInfo.ControlledUnit = &v->unit.item;
    return v;
  }
};

TEST_F(VehiclePlayerTest, TurnKeysTurnATankOnTheSpotAndDriveAJeep) {
  for (const int type : {0, 1}) {
    // The two vehicles stand 200 apart, at x 300 and 500, so the second is not created on top of
    // the first.
    Vehicle* v = Driven(type, 300 + type * 200, 400, 100);
    ASSERT_NE(v, nullptr);
    VehicleControl c{};
    c.Action = kVehicleStop;
    Hold(32, true);
    int acted = 0;
    EXPECT_EQ(VehicleSteerKeys(v, &c, &acted), 1);
    EXPECT_EQ(acted, 1);
    // One step of the key is 8: 100 - 8 = 92.
    EXPECT_EQ(c.DesiredFacing, 92);  // turning right lowers the facing
    EXPECT_EQ(c.Turning, 1);
    EXPECT_EQ(v->QuickTurn, 1);
    EXPECT_EQ(c.Action, type == 1 ? kVehicleStop : kVehicleDrive) << type;
    // Backing up mirrors the turn.
    Hold(31, true);
    VehicleSteerKeys(v, &c, nullptr);
    // The turn is taken from the hull's facing of 100, not from the 92 asked for before, so
    // backing gives 100 + 8 = 108.
    EXPECT_EQ(c.DesiredFacing, 108);
    EXPECT_EQ(c.Reverse, 1);
    Hold(31, false);
    Hold(32, false);
    EXPECT_EQ(VehicleSteerKeys(v, &c, nullptr), 0);
  }
}

TEST_F(VehiclePlayerTest, DrivingToAPointSlowsForSharpTurnsNearby) {
  Vehicle* v = Driven(0, 400, 400, 0);
  ASSERT_NE(v, nullptr);
  // Distance and angle count together. 20 steps off slows the vehicle at a distance of 50 but not
  // at 80, and at 100 it takes more than 40 steps.
  const struct {
    int distance, off;
    bool slows;
  } cases[] = {{50, 20, true}, {100, 40, false}, {100, 70, true}, {80, 20, false}};
  for (const auto& c : cases) {
    VehicleControl control{};
    // A point to the north, turned off the heading by the given steps.
    const uint8_t dir = static_cast<uint8_t>(c.off);
    v->unit.MoveGoal = PackPoint(400 + static_cast<int>(DirectionDX(dir) * c.distance),
                                 400 + static_cast<int>(DirectionDY(dir) * c.distance));
    VehicleSteerToPoint(v, &control);
    EXPECT_EQ(control.Turning, c.slows ? 1 : 0) << c.distance << " " << c.off;
    EXPECT_EQ(control.Slowing, c.slows ? 1 : 0) << c.distance << " " << c.off;
    EXPECT_EQ(control.Action, kVehicleDrive);
    EXPECT_EQ(control.DesiredGunFacing, control.DesiredFacing);
    // The goal is used up by each call, so it has to be set again for every case.
    EXPECT_EQ(v->unit.MoveGoal, 0u);
  }
  // A gun aimed by hand no longer follows the hull.
  v->GunAimedByHand = 1;
  VehicleControl control{};
  control.DesiredGunFacing = 200;
  v->unit.MoveGoal = PackPoint(300, 400);
  VehicleSteerToPoint(v, &control);
  EXPECT_EQ(control.DesiredGunFacing, 200);
}

TEST_F(VehiclePlayerTest, ARightClickBehindTheVehicleBacksItUp) {
  Vehicle* v = Driven(0, 400, 400, 0);
  ASSERT_NE(v, nullptr);
  // A point 80 behind is reached in reverse with the facing kept at 0. One 200 behind is too far
  // for that, so the vehicle turns to 128 and drives forward.
  const struct {
    int x, y;
    bool back;
  } cases[] = {{400, 480, true}, {400, 600, false}, {400, 300, false}};
  for (const auto& c : cases) {
    TrooperControlReset();
    VehicleControl control{};
    plat::TestMouseButton(1, true);
    InputPoll();
    // The pointer is placed after the poll so that the poll cannot overwrite it.
    MouseState.pointerWorldX = static_cast<int16_t>(c.x);
    MouseState.pointerWorldY = static_cast<int16_t>(c.y);
    MouseState.dragWord = -1;
    VehiclePlayerControl(v, &control);
    EXPECT_EQ(TrooperControlState(), 1);
    EXPECT_EQ(control.Action, kVehicleDrive);
    EXPECT_EQ(control.Reverse, c.back ? 1 : 0) << c.y;
    EXPECT_EQ(control.DesiredFacing, c.y > 400 && !c.back ? 128 : 0) << c.y;
    EXPECT_EQ(v->QuickTurn, 1);
    plat::TestMouseButton(1, false);
    InputPoll();
  }
}

TEST_F(VehiclePlayerTest, AShortRightClickOrdersTheSelection) {
  Vehicle* v = Driven(0, 400, 400, 0);
  ASSERT_NE(v, nullptr);
  plat::TestMouseButton(1, true);
  InputPoll();
  MouseState.pointerWorldX = 600;
  MouseState.pointerWorldY = 400;
  MouseState.dragWord = -1;
  VehicleControl control{};
  VehiclePlayerControl(v, &control);
  ASSERT_EQ(TrooperControlState(), 1);
  // The button is let go after 100 ms, which counts as a short click. The steering state ends and
  // the click becomes a move order instead, seen in PlayerMovePending.
  plat::TestClockAdvance(100);
  plat::TestMouseButton(1, false);
  InputPoll();
  MouseState.pointerWorldX = 600;
  MouseState.pointerWorldY = 400;
  VehiclePlayerControl(v, &control);
  EXPECT_EQ(TrooperControlState(), 0);
  EXPECT_EQ(v->unit.PlayerMovePending, 1);
}

}  // namespace
