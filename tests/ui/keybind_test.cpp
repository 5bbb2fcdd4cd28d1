#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/input.h"
#include "shell/input.h"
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
  JoystickState.buttonDown[0] = 0x80;
  forward->Update();
  EXPECT_EQ(ControlBindingRows[0].binding.joyButton, 1);
  EXPECT_EQ(ControlBindingRows[4].binding.joyButton, 0);
  EXPECT_EQ(KeyCaptureArmed, 0);
  fire->SetFocus(0);
  EXPECT_EQ(forward->focused, 0);
}

TEST(JoystickLabels, NamedUpToFourThenTheUiString) {
  EXPECT_STREQ(JoystickButtonLabel(0), " ");
  EXPECT_STREQ(JoystickButtonLabel(4), "JoyBtn04");
  EXPECT_EQ(JoystickButtonLabel(7), UITextGet(69));
}

}  // namespace
