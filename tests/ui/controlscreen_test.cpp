/*
 * Opens the key-binding screen, menu state 22, and checks its fields against the global
 * KeyBindings. The screen edits a working copy: a captured key or the defaults show in the fields
 * at once, but the live bindings change only on OK, which also saves them, and Escape drops the
 * edits. The bindings outlast a test, so each one first copies the defaults in, and does so before
 * Open because the fields take their text from them.
 */
#include <cstring>

#include "tests/ui/screens_fixture.h"

namespace {

using ControlScreenTest = ScreensTest;

TEST_F(ControlScreenTest, FieldsFollowTheRowTableAndTheLiveBindings) {
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
  KeyBindings[kActionBeacon].scanCode = 99;  // not in the key-name table
  KeyBindings[kActionFire].scanCode = 0;
  Open(22);
  auto* screen = Screen<ControlsScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->fields[0]->rect.left, 155);
  EXPECT_EQ(screen->fields[0]->rect.top, 85);
  EXPECT_EQ(screen->fields[5]->rect.top, 236);
  EXPECT_EQ(screen->fields[11]->rect.left, 400);
  EXPECT_EQ(screen->fields[22]->rect.top, 376);
  EXPECT_STREQ(screen->fields[0]->text, "up");
  EXPECT_STREQ(screen->fields[4]->text, "???");
  EXPECT_EQ(screen->fields[10]->text, nullptr) << "a code outside the table has no text";
  EXPECT_EQ(Focused(), screen->okButton);
  EXPECT_EQ(ControlBindingFields[3], screen->fields[3]);
}

// A key held by another row moves on OK; the file keeps it after a restart.
TEST_F(ControlScreenTest, BindingAHeldKeyThenOkTakesItFromTheOtherAction) {
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
  Open(22);
  auto* screen = Screen<ControlsScreen>();
  screen->fields[0]->SetFocus(0);  // Forward
  // Enter on a field arms the capture, so the next key tapped becomes the binding instead of
  // working the screen.
  Tap(plat::kScanEnter);
  ASSERT_EQ(KeyCaptureArmed, 1);
  Tap(plat::kScanSpace);  // Fire's key
  EXPECT_STREQ(screen->fields[0]->text, "space");
  EXPECT_EQ(KeyBindings[kActionForward].scanCode, 200) << "live bindings wait for OK";
  screen->okButton->SetFocus(0);
  Tap(plat::kScanEnter);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(KeyBindings[kActionForward].scanCode, 57);
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 0);
  // Memory goes back to the defaults, so the 57 and the 0 checked next can only come from the
  // saved file.
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
  LoadOptions();
  EXPECT_EQ(KeyBindings[kActionForward].scanCode, 57);
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 0);
  EXPECT_EQ(ControlBindingFields[0], nullptr) << "the fields went with the screen";
}

TEST_F(ControlScreenTest, DefaultsThenBackLeavesTheLiveBindings) {
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
  KeyBindings[kActionFire].scanCode = 30;
  KeyBindings[kActionRaiseWinch].scanCode = 31;  // an action without a row
  Open(22);
  auto* screen = Screen<ControlsScreen>();
  EXPECT_STREQ(screen->fields[4]->text, "a");
  // The focus starts on OK, so one step down reaches Defaults and, further below, one step up
  // returns to OK.
  Tap(plat::kScanDown);  // Defaults
  Tap(plat::kScanEnter);
  EXPECT_STREQ(screen->fields[4]->text, "space");
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 30);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 30);

  // Defaults then OK: the rows take the defaults, the others stay.
  Open(22);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  Tap(plat::kScanUp);
  Tap(plat::kScanEnter);
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 57);
  // The defaults are applied by row, so an action without a row keeps its 31.
  EXPECT_EQ(KeyBindings[kActionRaiseWinch].scanCode, 31);
}

}  // namespace
