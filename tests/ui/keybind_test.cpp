/*
 * Drives key-binding fields with simulated keyboard and joystick input, then checks the binding
 * rows, the KeyBindings table and the pixels the fields draw. The fixture puts fields for rows 0
 * and 4 on a bare screen, and each frame advances the clock, polls input and updates that screen,
 * in that order. A capture shows first in ControlBindingRows; KeyBindings is checked after
 * ApplyControlRows. The drawing test builds fields of its own and reads their pixels from
 * BackBuffer.
 */
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "shell/input.h"
#include "shell/text.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/UIText.h"
#include "ui/keybind.h"

namespace {

class KeyBindTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    DisplayEnv::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    // Each field takes its first text from its row's scan code when it is built, so the defaults
    // and the reset must come before the loop below. The capture test counts on row 4 reading
    // "space".
    std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
    InputPoll();
    KeyBindReset();
    screen = new UIScreen();
    for (int row : {0, 4}) {
      ControlBindingFields[row] =
          new UIKeyBindField(KeyName(ControlBindingRows[row].binding.scanCode), 300, 100 + 20 * row, 100, 18, 2, 7, 255,
                             8, 9, row, ControlBindingRows[row].name);
      screen->AddChild(ControlBindingFields[row]);
    }
  }
  void TearDown() override {
    screen->Destroy(1);
    KeyBindReset();
    ShutdownDirectInput();
    InputStateReset();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
  void Frame() {
    plat::TestClockAdvance(33);
    InputPoll();
    screen->Update();
  }
  // Press and release each get a frame of their own. The second one matters for Enter, because a
  // field is armed by the release, not the press.
  void Tap(int scan) {
    plat::TestKeyDown(scan);
    Frame();
    plat::TestKeyUp(scan);
    Frame();
  }
  UIScreen* screen = nullptr;
};

// Armed by releasing Enter, the field takes the next bindable key; keys
// without a name cannot be bound; a key taken from another row leaves that
// row without one.
TEST_F(KeyBindTest, CaptureTakesABindableKeyFromItsOldRow) {
  UIKeyBindField* forward = ControlBindingFields[0];
  UIKeyBindField* fire = ControlBindingFields[4];
  ASSERT_STREQ(fire->actionName, "Fire");
  EXPECT_STREQ(fire->text, "space");
  forward->SetFocus(0);
  Tap(plat::kScanEnter);
  ASSERT_EQ(KeyCaptureArmed, 1);
  // A refused key leaves the field armed, so the one Enter above serves all four tries and the
  // space after them.
  for (int scan : {int(plat::kScanF1), int(plat::kScanEscape), int(plat::kScanLeftShift), int(plat::kScanLeftAlt)}) {
    Tap(scan);
    EXPECT_EQ(KeyCaptureArmed, 1) << scan;
    EXPECT_STREQ(forward->text, "up");
  }
  Tap(plat::kScanSpace);
  EXPECT_EQ(KeyCaptureArmed, 0);
  EXPECT_STREQ(forward->text, "space");
  EXPECT_STREQ(fire->text, "???");
  EXPECT_EQ(ControlBindingRows[4].binding.scanCode, 0);
  ApplyControlRows();
  EXPECT_EQ(KeyBindings[kActionForward].scanCode, 57);
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 0);
  EXPECT_EQ(KeyBindings[kActionFire].joyButton, 1) << "the joystick column is its own";

  // Armed again, a joystick button moves from Fire's row to this one.
  Tap(plat::kScanEnter);
  ASSERT_EQ(KeyCaptureArmed, 1);
  // Update is called directly because Frame would run InputPoll between this write and the field's
  // look at it. Button index 0 is stored as joyButton 1, which leaves 0 to mean no button.
  JoystickState.buttonDown[0] = 0x80;
  forward->Update();
  EXPECT_EQ(ControlBindingRows[0].binding.joyButton, 1);
  EXPECT_EQ(ControlBindingRows[4].binding.joyButton, 0);
  EXPECT_EQ(KeyCaptureArmed, 0);
  fire->SetFocus(0);
  EXPECT_EQ(forward->focused, 0);
}

// Every action's name starts at the names' column (60 pixels left of the
// field) and ends short of its key's field, however wide the font draws it.
TEST_F(KeyBindTest, ActionNamesStayOutOfTheKeyColumn) {
  ASSERT_TRUE(LoadFont(2));
  const Rect all{0, 0, 800, 600};
  const uint8_t ground = 77, fill = 9, ink = 7;
  int widest = 0;
  for (int row = 0; row < kActionBindingRows; ++row) {
    UIKeyBindField field(nullptr, 400, 100, 30, 15, 2, ink, fill, 8, 9, row, ControlBindingRows[row].name);
    FillSurface(BackBuffer, ground);
    SetDrawSurface(BackBuffer);
    field.Draw(&all);
    UnlockSurface();
    // Both bounds start outside the scanned area, so a row without ink leaves right at -1 and
    // stops at the assert before left is used. The scan runs from x 300 to 429, past the field's
    // start at 400, to catch a name that overruns.
    int left = 800, right = -1;
    for (int y = 100; y < 116; ++y)
      for (int x = 300; x < 430; ++x)
        if (PixelOf(BackBuffer, x, y) == ink) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << ControlBindingRows[row].name;
    EXPECT_LT(right, 400 - 1) << ControlBindingRows[row].name << " runs into the key's field";
    EXPECT_GE(left, 400 - 60) << ControlBindingRows[row].name << " starts left of the other names";
    // With the check above, the first inked column must lie between 340 and 342.
    EXPECT_LE(left, 400 - 58) << ControlBindingRows[row].name;
    EXPECT_NE(PixelOf(BackBuffer, left - 1, 108), ground) << "the fill lies behind the whole name";
    widest = std::max(widest, right - left + 1);
  }
  EXPECT_GE(widest, 55) << "the widest names fill the column";

  // A key's name is drawn whole in the narrow field, as in a wide one, and
  // stops short of the joystick column.
  auto keyColumns = [&](int width) {
    UIKeyBindField field("space", 400, 100, width, 15, 2, ink, fill, 8, 9, 4, nullptr);
    field.actionName = "";
    FillSurface(BackBuffer, ground);
    SetDrawSurface(BackBuffer);
    field.Draw(&all);
    UnlockSurface();
    std::vector<int> columns;
    for (int x = 400; x < 440; ++x)
      for (int y = 100; y < 116; ++y)
        if (PixelOf(BackBuffer, x, y) == ink) {
          columns.push_back(x);
          break;
        }
    return columns;
  };
  const std::vector<int> narrow = keyColumns(30);
  EXPECT_EQ(narrow, keyColumns(60));
  ASSERT_FALSE(narrow.empty());
  EXPECT_LT(narrow.back(), 400 + 30 + 10);
}

TEST(JoystickLabels, NamedUpToFourThenTheUiString) {
  EXPECT_STREQ(JoystickButtonLabel(0), " ");
  EXPECT_STREQ(JoystickButtonLabel(4), "JoyBtn04");
  // EXPECT_EQ on C strings compares pointers: button 7 must give the very string UITextGet
  // returns, not a copy.
  EXPECT_EQ(JoystickButtonLabel(7), UITextGet(69));
}

}  // namespace
