#include "shell/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/timer.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/maps.h"
#include "ui/options.h"
#include "world/map.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    MapReset();
    ClipRect = Rect{0, 0, 800, 600};
    ScreenWidth = 800;
    ScreenHeight = 600;
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    LoadOptions();
    InputPoll();  // acquires the devices, as the first idle pass does
  }
  void TearDown() override {
    ShutdownDirectInput();
    InputStateReset();
    MapReset();
  }
};

std::vector<int> gTyped;
void RecordChar(int c, int, int) { gTyped.push_back(c); }

// A handler that gives up the keyboard after the first character, as the
// console does when Return submits its line.
void RecordOnce(int c, int, int) {
  gTyped.push_back(c);
  CharHandler = nullptr;
}

TEST_F(InputTest, AutoRepeatAfter250ThenEvery150WhileAcknowledged) {
  plat::TestKeyDown(plat::kScanSpace);
  InputPoll();
  EXPECT_TRUE(KeyDown(plat::kScanSpace));
  EXPECT_TRUE(KeyChanged(plat::kScanSpace));
  EXPECT_EQ(KeyAutoRepeat(plat::kScanSpace), 1);
  KeyAck(plat::kScanSpace);
  EXPECT_FALSE(KeyChanged(plat::kScanSpace));
  EXPECT_EQ(KeyAutoRepeat(plat::kScanSpace), 0);

  struct Step {
    uint32_t at;
    int repeat;
  };
  // Due at 1250; "before now" is strict, so 1250 itself is not yet a repeat.
  for (Step s : {Step{1100, 0}, Step{1250, 0}, Step{1251, 1}, Step{1300, 0}, Step{1401, 0}, Step{1402, 1},
                 Step{1500, 0}, Step{1553, 1}}) {
    plat::TestClockSet(s.at);
    InputPoll();
    EXPECT_EQ(KeyAutoRepeat(plat::kScanSpace), s.repeat) << "at " << s.at;
    EXPECT_FALSE(KeyChanged(plat::kScanSpace));
    KeyAck(plat::kScanSpace);
  }

  // Without an acknowledgement the flag stays up.
  plat::TestClockSet(1800);
  InputPoll();
  plat::TestClockSet(1810);
  InputPoll();
  EXPECT_EQ(KeyAutoRepeat(plat::kScanSpace), 1);

  plat::TestKeyUp(plat::kScanSpace);
  InputPoll();
  EXPECT_EQ(KeyAutoRepeat(plat::kScanSpace), 0);
  EXPECT_TRUE(KeyChanged(plat::kScanSpace));
  EXPECT_FALSE(KeyDown(plat::kScanSpace));
}

TEST_F(InputTest, KeysAckAllTakesChangesButLeavesRepeats) {
  plat::TestKeyDown(30);
  plat::TestKeyDown(31);
  InputPoll();
  KeysAckAll();
  EXPECT_FALSE(KeyChanged(30));
  EXPECT_FALSE(KeyChanged(31));
  EXPECT_TRUE(KeyDown(30));
  EXPECT_EQ(KeyAutoRepeat(30), 1);
}

TEST_F(InputTest, ModifierPairsReadAsOne) {
  for (auto [pressed, partner] : {std::pair{54, 42}, std::pair{157, 29}, std::pair{184, 56}, std::pair{42, 54}}) {
    plat::TestKeyDown(pressed);
    InputPoll();
    EXPECT_TRUE(KeyDown(pressed));
    EXPECT_TRUE(KeyDown(partner)) << pressed;
    plat::TestKeyUp(pressed);
    InputPoll();
    EXPECT_FALSE(KeyDown(partner));
  }
}

TEST_F(InputTest, ScanCodeToCharFollowsShift) {
  struct Case {
    int scan;
    bool shift;
    int ch;
  };
  const Case cases[] = {
      {2, false, '1'},  {2, true, '!'},    {11, false, '0'}, {11, true, ')'},  {7, true, '^'},   {10, true, '('},
      {30, false, 'a'}, {30, true, 'A'},   {44, false, 'z'}, {16, true, 'Q'},  {40, false, '\''}, {40, true, '"'},
      {51, true, '<'},  {12, true, '_'},   {52, true, '>'},  {53, true, '?'},  {39, true, ':'},  {13, true, '+'},
      {26, true, '{'},  {43, true, '|'},   {27, true, '}'},  {41, false, '~'}, {41, true, '~'},  {14, false, 8},
      {28, false, 13},  {57, false, ' '},  {57, true, ' '},  {147, false, '_'}, {1, false, 0},   {59, true, 0},
      {200, false, 0},  {255, false, 0},   {-1, false, 0},   {256, true, 0},   {100000, false, 0},
  };
  for (const Case& c : cases) {
    if (c.shift) plat::TestKeyDown(plat::kScanLeftShift);
    InputPoll();
    EXPECT_EQ(ScanCodeToChar(c.scan), c.ch) << "scan " << c.scan << " shift " << c.shift;
    plat::TestKeyUp(plat::kScanLeftShift);
    InputPoll();
  }
  // The right Shift alone shifts too.
  plat::TestKeyDown(plat::kScanRightShift);
  InputPoll();
  EXPECT_EQ(ScanCodeToChar(2), '!');
}

TEST_F(InputTest, TypedCharactersReachTheHandler) {
  gTyped.clear();
  CharHandler = RecordChar;
  // Shift + h, i (one poll; ascending scan order), then Shift released.
  plat::TestKeyDown(plat::kScanLeftShift);
  plat::TestKeyDown(0x23);  // h
  plat::TestKeyDown(0x17);  // i
  plat::TestKeyDown(plat::kScanF1);  // types nothing
  plat::TestKeyDown(plat::kScanLeftCtrl);
  InputPoll();
  EXPECT_EQ(gTyped, (std::vector<int>{'I', 'H'}));
  gTyped.clear();
  // Held keys type nothing more; releases type nothing.
  plat::TestKeyUp(plat::kScanLeftShift);
  InputPoll();
  plat::TestKeyUp(0x23);
  plat::TestKeyUp(0x17);
  InputPoll();
  EXPECT_TRUE(gTyped.empty());
  // Enter is handed over when it comes up.
  plat::TestKeyDown(plat::kScanEnter);
  InputPoll();
  EXPECT_TRUE(gTyped.empty());
  plat::TestKeyUp(plat::kScanEnter);
  InputPoll();
  EXPECT_EQ(gTyped, (std::vector<int>{13}));
}

TEST_F(InputTest, HandlerThatRemovesItselfStopsTheCharacters) {
  gTyped.clear();
  CharHandler = RecordOnce;
  plat::TestKeyDown(0x1E);  // a
  plat::TestKeyDown(0x30);  // b
  InputPoll();
  EXPECT_EQ(gTyped, (std::vector<int>{'a'}));
}

TEST_F(InputTest, PointerNeverLeavesTheClipRectangle) {
  EXPECT_EQ(MouseState.pointerX, 400);
  EXPECT_EQ(MouseState.pointerY, 300);
  struct Move {
    int dx, dy, x, y;
  };
  for (Move m : {Move{100000, 5, 799, 305}, Move{-3000, 9000, 0, 599}, Move{10, -700, 10, 0},
                 Move{-2147483, -2147483, 0, 0}}) {
    plat::TestMouseMove(m.dx, m.dy);
    InputPoll();
    EXPECT_EQ(MouseState.pointerX, m.x);
    EXPECT_EQ(MouseState.pointerY, m.y);
    EXPECT_EQ(MouseState.pointerPacked, PackPoint(m.x, m.y));
    EXPECT_TRUE(MouseState.moved);
  }
  // A clamp after each event: going past the edge and back ends inside.
  plat::TestMouseMove(-50, 0);
  plat::TestMouseButton(0, true);
  plat::TestMouseMove(30, 0);
  InputPoll();
  EXPECT_EQ(MouseState.pointerX, 30);

  // Both coordinates are clamped after every event: the x event brings y
  // to the top edge before the y event adds its 1.
  ClipRect = Rect{100, 50, 200, 150};
  plat::TestMouseMove(1, 1);
  InputPoll();
  EXPECT_EQ(MouseState.pointerX, 100);
  EXPECT_EQ(MouseState.pointerY, 51);

  InputPoll();
  EXPECT_FALSE(MouseState.moved);
  MouseState.pendingShiftY = 500;
  InputPoll();
  EXPECT_EQ(MouseState.pointerY, 149);
  EXPECT_EQ(MouseState.pendingShiftY, 0);
  EXPECT_TRUE(MouseState.moved);
}

TEST_F(InputTest, PointerFollowsThePositionsOfTheSystemPointer) {
  // A position sets the pointer wherever it was, clamped as motion is; a
  // click lands where the system pointer was when it came.
  plat::TestMouseMove(-100, 0);
  plat::TestMousePointAt(700, 20);
  plat::TestMouseButton(0, true);
  plat::TestMousePointAt(10, 10);
  InputPoll();
  EXPECT_TRUE(MouseButtonPressed(1));
  EXPECT_EQ(MouseState.pointerX, 10);
  EXPECT_EQ(MouseState.pointerY, 10);
  EXPECT_TRUE(MouseState.moved);
  ClipRect = Rect{100, 50, 200, 150};
  plat::TestMousePointAt(5, 400);
  InputPoll();
  EXPECT_EQ(MouseState.pointerPacked, PackPoint(100, 149));
  // The same place again is no movement.
  plat::TestMousePointAt(100, 149);
  InputPoll();
  EXPECT_FALSE(MouseState.moved);
}

TEST_F(InputTest, KeyTapBetweenTwoPollsIsPressedThenReleased) {
  gTyped.clear();
  CharHandler = RecordChar;
  for (int scan : {int{plat::kScanEnter}, 0x03}) {
    plat::TestKeyDown(scan);
    plat::TestKeyUp(scan);
    InputPoll();
    EXPECT_TRUE(KeyDown(scan) && KeyChanged(scan)) << scan;
    InputPoll();
    EXPECT_TRUE(!KeyDown(scan) && KeyChanged(scan)) << scan;
    InputPoll();
    EXPECT_FALSE(KeyChanged(scan)) << scan;
  }
  CharHandler = nullptr;
  // Enter types when it comes up, the digit when it goes down.
  EXPECT_EQ(gTyped, (std::vector<int>{13, '2'}));
}

TEST_F(InputTest, ButtonsArriveBufferedWithPressRecords) {
  plat::TestMouseMove(-100, -50);
  plat::TestMouseButton(0, true);
  plat::TestMouseMove(40, 0);  // after the press
  plat::TestClockSet(5000);
  GameInfo.GameClockMs = 777;
  MouseState.dragWord = -1;
  InputPoll();
  EXPECT_TRUE(MouseButtonPressed(1));
  EXPECT_FALSE(MouseButtonReleased(1));
  EXPECT_EQ(MouseState.pointerX, 340);
  // The press record is taken after the poll's motion.
  EXPECT_EQ(MouseButtonPressPos(1), PackPoint(340, 250));
  EXPECT_EQ(MouseButtonPressTime(1), 5000u);
  EXPECT_EQ(MouseState.dragWord, 0);
  EXPECT_EQ(MouseState.lastActivity, 777u);

  MouseState.leftConsumed = 1;
  InputPoll();
  EXPECT_TRUE(MouseButtonDown(1));
  EXPECT_FALSE(MouseButtonChanged(1));
  EXPECT_FALSE(MouseButtonDownUnflagged(1));
  plat::TestMouseButton(0, false);
  InputPoll();
  EXPECT_TRUE(MouseButtonReleased(1));
  EXPECT_EQ(MouseState.leftConsumed, 0);

  // Pressed and released inside one poll: released and changed, not pressed.
  plat::TestMouseButton(1, true);
  plat::TestMouseButton(1, false);
  MouseState.dragWord = -1;
  InputPoll();
  EXPECT_FALSE(MouseButtonDown(0));
  EXPECT_TRUE(MouseButtonChanged(0));
  EXPECT_TRUE(MouseButtonReleased(0));
  EXPECT_FALSE(MouseButtonPressed(0));
  EXPECT_EQ(MouseState.dragWord, -1);
  EXPECT_TRUE(MouseState.moved);
}

TEST_F(InputTest, ButtonIndicesAliasTheThreeButtons) {
  plat::TestMouseButton(1, true);  // right
  InputPoll();
  const int rightSet[] = {0, 3, 6, 7}, leftSet[] = {1, 4, 5};
  for (int i : rightSet) EXPECT_TRUE(MouseButtonPressed(i)) << i;
  for (int i : leftSet) EXPECT_FALSE(MouseButtonDown(i)) << i;
  EXPECT_FALSE(MouseButtonDown(2));
  for (int i : {-1, 8, 1000}) {
    EXPECT_FALSE(MouseButtonDown(i));
    EXPECT_FALSE(MouseButtonReleased(i));
    EXPECT_EQ(MouseButtonPressPos(i), 0u);
  }
  // The middle button shares the right one's press record.
  plat::TestMouseMove(5, 0);
  plat::TestMouseButton(2, true);
  InputPoll();
  EXPECT_TRUE(MouseButtonPressed(2));
  EXPECT_EQ(MouseButtonPressPos(2), MouseButtonPressPos(0));
  EXPECT_TRUE(MouseButtonDownUnflagged(2));
}

TEST_F(InputTest, WheelLastsOnePoll) {
  plat::TestMouseWheel(2);
  InputPoll();
  EXPECT_EQ(MouseState.wheelDelta, 240);
  EXPECT_FALSE(MouseState.moved);
  plat::TestMouseWheel(-1);
  plat::TestMouseWheel(1);
  InputPoll();
  EXPECT_EQ(MouseState.wheelDelta, 120);
  InputPoll();
  EXPECT_EQ(MouseState.wheelDelta, 0);
}

TEST_F(InputTest, BindingsTestKeyMouseAndJoystick) {
  // Fire defaults to Space and joystick button 1; give it the left button.
  KeyBindings[kActionFire].mouseButton = 1;
  plat::TestMouseButton(0, true);
  InputPoll();
  EXPECT_TRUE(ActionHeld(kActionFire));
  EXPECT_TRUE(ActionPressed(kActionFire));
  EXPECT_FALSE(ActionHeld(kActionBeacon));
  InputPoll();
  EXPECT_TRUE(ActionHeld(kActionFire));
  EXPECT_FALSE(ActionPressed(kActionFire));
  plat::TestMouseButton(0, false);
  InputPoll();
  EXPECT_TRUE(ActionReleased(kActionFire));
  EXPECT_FALSE(ActionHeld(kActionFire));

  plat::TestKeyDown(plat::kScanUp);
  InputPoll();
  EXPECT_TRUE(ActionPressed(kActionForward));
  EXPECT_FALSE(ActionReleased(kActionForward));
  plat::TestKeyUp(plat::kScanUp);
  InputPoll();
  EXPECT_TRUE(ActionReleased(kActionForward));

  // Right button binding.
  KeyBindings[kActionBeacon] = {0, 2, 0};
  plat::TestMouseButton(1, true);
  InputPoll();
  EXPECT_TRUE(ActionPressed(kActionBeacon));

  // An action without a key is never held or released by the keyboard.
  KeyBindings[kActionDismiss] = {0, 0, 0};
  EXPECT_FALSE(ActionHeld(kActionDismiss));
  EXPECT_FALSE(ActionReleased(kActionDismiss));
  // Outside the table nothing is bound.
  for (int a : {-1, 30, 37, 1 << 20}) {
    EXPECT_FALSE(ActionHeld(a));
    EXPECT_FALSE(ActionPressed(a));
    EXPECT_FALSE(ActionReleased(a));
  }
  // Bytes out of range in a binding are ignored.
  KeyBindings[kActionDismiss] = {0, 7, 200};
  EXPECT_FALSE(ActionHeld(kActionDismiss));
}

class JoystickTest : public InputTest {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    plat::TestSetJoystickPresent(true);
    ASSERT_EQ(InitDirectInput(), 1);
    LoadOptions();
    InputPoll();
  }
};

TEST_F(JoystickTest, ButtonsAndAxes) {
  plat::TestSetJoystick(-1024, 512, 1u << 0 | 1u << 31);
  InputPoll();
  EXPECT_EQ(JoystickState.axisX, -1024);
  EXPECT_EQ(JoystickState.axisY, 512);
  EXPECT_TRUE(JoystickState.buttonDown[31]);
  EXPECT_TRUE(ActionPressed(kActionFire));  // joystick button 1
  EXPECT_TRUE(ActionHeld(kActionFire));
  InputPoll();
  EXPECT_FALSE(ActionPressed(kActionFire));
  EXPECT_TRUE(ActionHeld(kActionFire));
  plat::TestSetJoystick(0, 0, 0);
  InputPoll();
  EXPECT_TRUE(ActionReleased(kActionFire));
  EXPECT_TRUE(JoystickState.buttonChanged[31]);

  KeyBindings[kActionDismiss].joyButton = 32;
  plat::TestSetJoystick(0, 0, 1u << 31);
  InputPoll();
  EXPECT_TRUE(ActionPressed(kActionDismiss));
}

TEST_F(JoystickTest, FailedReadClearsAxesAndKeepsButtons) {
  plat::TestSetJoystick(300, -300, 1u << 3);
  InputPoll();
  plat::TestFailJoystickReads(true);
  InputPoll();
  EXPECT_EQ(JoystickState.axisX, 0);
  EXPECT_EQ(JoystickState.axisY, 0);
  EXPECT_TRUE(JoystickState.buttonDown[3]);
  EXPECT_FALSE(JoystickState.buttonChanged[3]);
  plat::TestFailJoystickReads(false);
  InputPoll();
  EXPECT_EQ(JoystickState.axisX, 300);
}

TEST_F(InputTest, NoJoystickLeavesJoystickBindingsInactive) {
  plat::TestSetJoystick(100, 100, 0xFFFFFFFFu);
  InputPoll();
  EXPECT_EQ(JoystickState.axisX, 0);
  EXPECT_FALSE(ActionHeld(kActionDropWinch));
}

TEST_F(InputTest, LostKeyboardKeepsThePreviousState) {
  plat::TestKeyDown(0x1E);
  InputPoll();
  KeyAck(0x1E);
  plat::TestSetInputFocus(false);
  InputPoll();
  InputPoll();
  EXPECT_TRUE(KeyDown(0x1E));
  EXPECT_FALSE(KeyChanged(0x1E));
  plat::TestSetInputFocus(true);
  InputPoll();  // the key was let go meanwhile
  EXPECT_FALSE(KeyDown(0x1E));
  EXPECT_TRUE(KeyChanged(0x1E));
  // The mouse is acquired again too.
  plat::TestMouseButton(0, true);
  InputPoll();
  EXPECT_TRUE(MouseButtonPressed(1));
}

TEST_F(InputTest, KeepPointerNearPointLimitsTheOffset) {
  MapCreateBlank(200, 100);  // 3200 x 1600 pixels
  // Unit in the middle, camera centred on it: the screen centre is the
  // unit; the pointer far right is pulled to a quarter screen.
  MapState.ScreenRect = Rect{1200, 500, 2000, 1100};
  MouseState.pointerX = 790;
  MouseState.pointerY = 320;
  KeepPointerNearPoint(PackPoint(1600, 800));
  EXPECT_EQ(MouseState.pointerX, 600);      // 400 + 200
  EXPECT_EQ(MouseState.pointerY, 300 + 20 * 200 / 390);
  EXPECT_EQ(MouseState.pointerPacked, PackPoint(MouseState.pointerX, MouseState.pointerY));

  // Inside the quarter nothing changes.
  MouseState.pointerX = 450;
  MouseState.pointerY = 250;
  KeepPointerNearPoint(PackPoint(1600, 800));
  EXPECT_EQ(MouseState.pointerX, 450);
  EXPECT_EQ(MouseState.pointerY, 250);

  // A unit at the map's left edge: the camera stops at 400, the unit sits
  // at screen x 10; the pointer stays within a quarter screen of it.
  MapState.ScreenRect = Rect{0, 500, 800, 1100};
  for (int startX : {0, 5, 300, 799}) {
    MouseState.pointerX = startX;
    MouseState.pointerY = 300;
    KeepPointerNearPoint(PackPoint(10, 800));
    const int offset = MouseState.pointerX + MapState.ScreenRect.left - 10;
    EXPECT_LE(std::abs(offset), 200) << startX;
    EXPECT_GE(MouseState.pointerX, 0);
  }
}

// When the game moves its pointer itself (the steering clamp, the view's
// shift, the centring at a level's start) the system pointer is put over it
// in a window that shows the picture scaled with bars at the sides, so that
// the next motion goes on from the game's pointer instead of taking it back.
TEST_F(InputTest, TheSystemPointerFollowsThePointersOwnMoves) {
  ASSERT_TRUE(plat::CreateGameWindow("pointer", 800, 600));
  ASSERT_EQ(InitDirectDraw(), 0);
  plat::TestSetWindowSize(1280, 800);  // the picture 1067 wide, bars of 107
  MapCreateBlank(200, 100);
  MapState.ScreenRect = Rect{1200, 500, 2000, 1100};
  plat::TestSystemPointerTo(1150, 427);
  InputPoll();
  ASSERT_EQ(MouseState.pointerX, 782);
  ASSERT_EQ(MouseState.pointerY, 320);
  KeepPointerNearPoint(PackPoint(1600, 800));
  ASSERT_EQ(MouseState.pointerX, 600);
  const int clampedY = MouseState.pointerY;
  plat::PointerWarp warp = plat::TestLastPointerWarp();
  EXPECT_EQ(warp.count, 1);
  // A clamp that moves nothing warps nothing.
  KeepPointerNearPoint(PackPoint(1600, 800));
  EXPECT_EQ(plat::TestLastPointerWarp().count, 1);
  // The system pointer stands where the game's does: its place reads back
  // as the game's pointer, and a nudge moves the pointer one step from it.
  plat::TestSystemPointerTo(warp.x, warp.y);
  InputPoll();
  EXPECT_EQ(MouseState.pointerX, 600);
  EXPECT_EQ(MouseState.pointerY, clampedY);
  plat::TestSystemPointerTo(warp.x - 1, warp.y);
  InputPoll();
  EXPECT_EQ(MouseState.pointerX, 599);
  // The view's shift and the centring at a level start move it too.
  MouseState.pendingShiftY = -40;
  InputPoll();
  warp = plat::TestLastPointerWarp();
  EXPECT_EQ(warp.count, 2);
  plat::TestSystemPointerTo(warp.x, warp.y);
  InputPoll();
  EXPECT_EQ(MouseState.pointerY, clampedY - 40);
  InputReset();
  warp = plat::TestLastPointerWarp();
  EXPECT_EQ(warp.count, 3);
  EXPECT_EQ(warp.x, 640);
  EXPECT_EQ(warp.y, 400);
  // A window in the background leaves the desktop's pointer alone.
  plat::TestSetInputFocus(false);
  MouseState.pendingShiftY = 10;
  InputPoll();
  EXPECT_EQ(plat::TestLastPointerWarp().count, 3);
}

TEST_F(InputTest, InputResetCentresAndReturnsTheTime) {
  plat::TestClockSetCalendar(123456);
  GameRand();
  GameRand();
  ASSERT_EQ(GameRandCallCount, 2u);
  plat::TestMouseMove(50, 50);
  InputPoll();
  InputPoll();  // KeysNow is now the second buffer
  ScreenWidth = 640;
  ScreenHeight = 480;
  EXPECT_EQ(InputReset(), 123456u);
  EXPECT_EQ(GameRandCallCount, 0u);
  EXPECT_EQ(MouseState.pointerX, 320);
  EXPECT_EQ(MouseState.pointerY, 240);
  EXPECT_EQ(MouseState.pointerPacked, PackPoint(320, 240));
  EXPECT_LT(KeysNow, KeysBefore);
}

class InputLogTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    root_ = testkit::MakeTempDir("inputlog");
    std::filesystem::create_directories(root_ + "/mission1");
    plat::SetCurrentDir(root_);
    InitBasePath();
    std::strcpy(GameInfo.MissionFolder, "mission1");
  }
  void TearDown() override {
    InputTest::TearDown();
    std::filesystem::remove_all(root_);
  }
  void WriteLog(const std::string& name, uint32_t claimed, size_t actual) {
    testkit::Bytes b;
    b.U32(0xDEADBEEF);
    b.U32(claimed);
    for (size_t i = 0; i < actual; ++i) b.U8(static_cast<uint8_t>(i * 7));
    ASSERT_TRUE(testkit::WriteFileBytes(root_ + "/mission1/" + name, b.data));
  }
  std::string root_;
};

TEST_F(InputLogTest, ReadsTheChunk) {
  WriteLog("demo.log", 300, 300);
  plat::TestKeyDown(0x1E);
  InputPoll();
  EXPECT_EQ(LoadInputLog("demo.log"), 300u);
  EXPECT_EQ(InputLogActive, 1);
  EXPECT_EQ(InputLogPosition, 0);
  ASSERT_NE(InputLogBuffer, nullptr);
  EXPECT_EQ(InputLogBuffer[299], static_cast<uint8_t>(299 * 7));
  // Both key buffers were cleared on first use.
  EXPECT_FALSE(KeyDown(0x1E));
}

TEST_F(InputLogTest, RefusesMissingEmptyAndShortLogs) {
  WriteLog("empty.log", 0, 0);
  WriteLog("short.log", 500, 499);
  WriteLog("huge.log", kInputLogBufferSize + 1, kInputLogBufferSize + 1);
  testkit::Bytes tiny;
  tiny.U32(1);
  tiny.U8(3);
  ASSERT_TRUE(testkit::WriteFileBytes(root_ + "/mission1/tiny.log", tiny.data));
  WriteLog("good.log", 10, 10);
  for (const char* name : {"missing.log", "empty.log", "short.log", "huge.log", "tiny.log", "../x.log"}) {
    ASSERT_EQ(LoadInputLog("good.log"), 10u);
    EXPECT_EQ(LoadInputLog(name), 0u) << name;
    EXPECT_EQ(InputLogActive, 0) << name;
    EXPECT_EQ(InputLogBuffer, nullptr) << name;
  }
  // Exactly the buffer's size is still accepted.
  WriteLog("full.log", kInputLogBufferSize, kInputLogBufferSize);
  EXPECT_EQ(LoadInputLog("full.log"), kInputLogBufferSize);
}

}  // namespace
