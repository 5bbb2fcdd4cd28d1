/*
 * Works the larger controls, from spin box to weapon viewer, on a real UIScreen with a test clock
 * and a test mouse. Input goes through InputPoll and the screen's Update, one Frame at a time,
 * while arrows are mostly fired by calling their onActivate directly. Widgets given to AddChild
 * are left to the screen, which TearDown destroys; a test that does not add its widget destroys it
 * itself. Files the controls look for come from a scratch folder, so a picture is missing unless
 * the test puts it there.
 */
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "shell/anim.h"
#include "platform/files.h"
#include "shell/gameinfo.h"
#include "platform/input.h"
#include "shell/fileio.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "testkit/ani.h"
#include "testkit/bitmaps.h"
#include "testkit/combat.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/UICompound.h"
#include "units/goodies.h"

namespace {

// The controls take plain function pointers, so what the callbacks saw is kept here; -1 means that
// no row has been reported.
int gSelected = -1, gActivated = 0;
void Selected(UIListBox*, UIStringList*, int row) { gSelected = row; }
void Activated(UIListBox*) { ++gActivated; }

class CompoundTest : public DisplayEnv {
 protected:
  // The clock is set before the first InputPoll so that polling starts from a known time, and font
  // 2 is loaded before a test makes widgets that measure their text with it.
  void SetUp() override {
    testkit::ResetGame();
    DisplayEnv::SetUp();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    ASSERT_TRUE(LoadFont(2));
    CompoundReset();
    gSelected = -1;
    gActivated = 0;
    screen = new UIScreen();
  }
  // The screen goes first, while input and display are still up. CharHandler is cleared because a
  // field that had the focus may have left its own handler there.
  void TearDown() override {
    screen->Destroy(1);
    CharHandler = nullptr;
    ShutdownDirectInput();
    InputStateReset();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
  // The order matters: the clock moves first, then input is read, then the screen updates, so the
  // widgets see the new time and the new input in the same frame.
  void Frame(int ms = 33) {
    plat::TestClockAdvance(ms);
    InputPoll();
    screen->Update();
  }
  // The test mouse takes relative movement, so the distance from the present pointer is sent.
  void MoveTo(int px, int py) {
    plat::TestMouseMove(px - MouseState.pointerX, py - MouseState.pointerY);
    Frame();
  }
  // The time passes before the change is seen, so ms sets the gap between this press or release
  // and the one before.
  void Left(bool down, int ms = 33) {
    plat::TestMouseButton(0, down);
    Frame(ms);
  }
  testkit::ScratchDataDir root;
  UIScreen* screen = nullptr;
};

TEST_F(CompoundTest, SpinBoxStaysWithinItsRangeAndItsFourCharacters) {
  auto* spin = new UISpinBox(10, 10, 40, 20, 9, 1, 10, 3, screen, nullptr, 1, 2, 3);
  screen->AddChild(spin);
  // 9 plus the step of 3 would be 12; the maximum of 10 holds it.
  spin->upArrow->onActivate(spin->upArrow);
  EXPECT_STREQ(spin->text, "10");
  // Empties the buffer behind the control's back, then types letters and ends with Enter, which
  // makes the box read its text as a number again.
  std::strcpy(spin->text, "");
  spin->field->SetFocus(0);
  for (char c : std::string("abc")) TextEntryKeyHandler(c, 0, 0);
  TextEntryKeyHandler('\r', 0, 0);
  EXPECT_STREQ(spin->text, "1") << "not a number: 0, raised to the minimum";
  const Rect all{0, 0, 800, 600};
  // The surface is filled with 77 first, so black at x = 58, 8 pixels past the box's width of 40,
  // can only come from the field's Draw.
  FillSurface(BackBuffer, 77);
  SetDrawSurface(BackBuffer);
  spin->field->Draw(&all);
  UnlockSurface();
  EXPECT_EQ(PixelOf(BackBuffer, 10 + 40 + 8, 20), UiColour(0, 0, 0)) << "the field's ground covers the arrows' column";

  // These values need six digits but the text holds four, so 999999 shows as 9999. Two steps of
  // 500000 down pass zero even from 999999, and the minimum stops them there.
  auto* wide = new UISpinBox(10, 40, 40, 20, 999999, 0, 999999, 500000, screen, nullptr, 1, 2, 3);
  screen->AddChild(wide);
  EXPECT_STREQ(wide->text, "9999");
  wide->upArrow->onActivate(wide->upArrow);
  EXPECT_STREQ(wide->text, "9999");
  wide->downArrow->onActivate(wide->downArrow);
  wide->downArrow->onActivate(wide->downArrow);
  EXPECT_STREQ(wide->text, "0");
}

// Text longer than the buffer is cut, a word wider than the line is broken,
// and a full stop after the second character pauses the typing.
TEST_F(CompoundTest, TypewriterTextTypesWithinItsBuffer) {
  std::string longText;
  while (longText.size() < 5000) longText += "word ";
  // The 300 letters have no space to break at, and the 5000 characters after them overrun the
  // buffer, so one text tests both the forced break and the cut.
  auto* big = new UITypewriterText(0, 0, 200, 100, (std::string(300, 'M') + " " + longText).c_str());
  EXPECT_LT(std::strlen(big->wrapped), static_cast<size_t>(kTypewriterBytes));
  EXPECT_EQ(std::strncmp(big->wrapped, "MMM", 3), 0);
  // Measures the part before the first '|', the line break mark; 188 is the box's width of 200
  // less 12.
  EXPECT_LE(GetTextExtent(std::string(big->wrapped, std::strchr(big->wrapped, '|')).c_str(), 2, nullptr), 188);
  // It was never added to the screen, so nothing else would destroy it.
  big->Destroy(1);

  auto* text = new UITypewriterText(0, 200, 400, 40, "Go. Now");
  screen->AddChild(text);
  std::vector<int> shownAt;
  int last = 0;
  // Notes the time at which each further character appears, in steps of 10 ms. The limit of 2000
  // ends the loop if the typing stalls.
  for (int t = 0; t < 2000 && text->shown < 7; t += 10) {
    Frame(10);
    if (text->shown != last) shownAt.push_back(t), last = text->shown;
  }
  ASSERT_EQ(text->shown, 7);
  // With one character a step, entry 2 is the full stop and entry 3 the space after it, so the
  // pause lies between them.
  EXPECT_GE(shownAt[3] - shownAt[2], 700) << "the pause after the full stop";
  EXPECT_LT(shownAt[1] - shownAt[0], 100);
}

// Every box the demo's missions open shows its whole text: the message
// box's typewriter field is 52 pixels high, four lines of font 2, and a
// longer text is cut off unread.
TEST_F(CompoundTest, EveryDemoBoxTextFitsItsBox) {
  const std::string demo = testkit::MakeTempDir("demo-boxes");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + demo).c_str()), 0);
  // Group 2 is the text between the quotes; it ends at the next quote, so a message cannot contain
  // one.
  const std::regex box("(showpda|showfailure) \"([^\"]*)\"");
  int boxes = 0;
  for (const char* name : {"island1.txt", "grove1.txt", "outpost1.txt", "board1.txt"}) {
    std::ifstream in(demo + "/data/island/" + name);
    ASSERT_TRUE(in) << name;
    std::stringstream all;
    all << in.rdbuf();
    const std::string script = all.str();
    for (std::sregex_iterator m(script.begin(), script.end(), box), end; m != end; ++m) {
      const std::string message = (*m)[2];
      auto* text = new UITypewriterText(0, 0, 240, 52, message.c_str());
      // Breaks stand between lines, so the count starts at 1 for the line without one.
      int lines = 1;
      for (const char* c = text->wrapped; *c; ++c) lines += *c == '|';
      EXPECT_LE(lines, 52 / 12) << name << ": " << message;
      text->Destroy(1);
      ++boxes;
    }
  }
  // Without this the test would pass with nothing checked if the scripts' format changed and the
  // pattern found no box.
  EXPECT_GT(boxes, 4);
}

// A second press on the selected row within 500 ms activates it, without
// holding up the game; a "^" row cannot be picked with the mouse.
TEST_F(CompoundTest, ListBoxSelectsAndActivatesByDoubleClick) {
  auto* list = new UIStringList(0);
  for (const char* row : {"alpha", "^header", "gamma", "delta", "epsilon"}) list->Append(row, nullptr, 0);
  auto* box = new UIListBox(100, 100, 200, 84, list, Selected, nullptr, Activated, 1, 0);
  screen->AddChild(box);
  // Rows are 16 pixels high below a margin of 4: (84 - 4) / 16 = 5.
  EXPECT_EQ(box->visibleRows, 5);
  const uint32_t clock = GameInfo.GameClockMs;

  MoveTo(150, 100 + 4 + 16 * 2 + 5);  // row 2
  Left(true);
  Left(false);
  EXPECT_EQ(gSelected, 2);
  // The release took 33 ms and this press comes 100 ms later, so the two presses are 133 ms apart.
  Left(true, 100);
  EXPECT_EQ(gActivated, 1);
  EXPECT_EQ(GameInfo.GameClockMs, clock) << "the game clock is not run on";
  Left(false);

  // A second passes so that the next press cannot pair with the earlier ones.
  Frame(1000);
  Left(true, 10);
  Left(false, 10);
  // This press comes 500 ms after the release and 510 ms after the first press, just outside the
  // limit.
  Left(true, 500);
  EXPECT_EQ(gActivated, 1) << "500 ms apart is no double click";
  Left(false);

  MoveTo(150, 100 + 4 + 16 + 5);  // the "^" row
  Left(true);
  Left(false);
  EXPECT_EQ(gSelected, 2);
  // Scan code 0x39 is the space bar. It picks row 1 without an arrow key, so the list's current
  // row had followed the mouse there although no selection was reported.
  plat::TestKeyDown(0x39);
  Frame();
  plat::TestKeyUp(0x39);
  Frame();
  EXPECT_EQ(gSelected, 1) << "the keyboard may pick it";
}

// Without its thumb pictures the bars draw and step without one.
TEST_F(CompoundTest, BarsWithoutThumbs) {
  auto* list = new UIStringList(0);
  for (int i = 0; i < 20; ++i) list->Append(("row " + std::to_string(i)).c_str(), nullptr, i);
  auto* box = new UIListBox(100, 100, 200, 84, list, Selected, nullptr, nullptr, 1, 1);
  auto* bar = new UIVScrollBar(310, 100, 24, 84, screen, "missing0.bmp", "missing1.bmp", 60, 1);
  auto* slider = new UIHScrollBar(100, 300, 150, 24, screen, 100);
  screen->AddChild(box);
  screen->AddChild(bar);
  screen->AddChild(slider);
  // The link is needed both ways: the bar moves the list, and the list knows its bar.
  box->scrollBar = bar;
  bar->listBox = box;
  bar->downArrow->onActivate(bar->downArrow);
  EXPECT_EQ(box->firstVisible, 1);
  // 20 rows with 5 in view leave 15 steps over a travel of 60, so one step moves the thumb by 4.
  EXPECT_EQ(bar->thumbOffset, 60 / 15);
  slider->rightArrow->onActivate(slider->rightArrow);
  EXPECT_EQ(slider->value, 1);
  MoveTo(100 + 25 + 50, 310);
  Left(true);
  Left(false);
  const Rect all{0, 0, 800, 600};
  SetDrawSurface(BackBuffer);
  // Nothing is compared here; the point is that drawing gets through without the thumb pictures.
  screen->Draw(&all);
  UnlockSurface();
}

// The slider's thumb: with travel 100 and a thumb 20 wide the pointer 39
// pixels into the travel gives 9 and the thumb sits at 36.
TEST_F(CompoundTest, SliderFollowsThePointer) {
  testkit::BmpImage thumb;
  thumb.width = 20;
  thumb.height = 10;
  thumb.pixels.assign(200, 5);
  for (int i = 0; i < 256; ++i) thumb.colours.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  // Written before the slider is made, so that the picture is there when the slider looks for it.
  root.Put("screens/hScroll_thumb.bmp", testkit::WriteBmp(thumb));
  auto* slider = new UIHScrollBar(100, 300, 150, 24, screen, 100);
  screen->AddChild(slider);
  ASSERT_EQ(slider->ThumbWidth(), 20);
  MoveTo(100 + 25 + 39, 310);
  Left(true);
  EXPECT_EQ(slider->value, 9);
  // The thumb rests on whole steps: 36 / 9 is 4 pixels a step, and 39 has not reached the next one
  // at 40.
  EXPECT_EQ(slider->thumbOffset, 36);
  Left(false);
}

// The viewer steps through the pick-up types in play that have a picture
// of their own, with their texts and pictures, passing over a type whose
// picture is missing; the frozen game's clock stays where it was.
TEST_F(CompoundTest, WeaponViewerCyclesTheTypesInPlayAndLeavesTheGameClock) {
  FreeGoodieAnims();  // pictures another test loaded would stand in for missing ones
  testkit::AniFile picture;
  picture.frames.push_back(testkit::AniBlock(12, 10, 40));
  picture.commands.push_back(testkit::AniSequence(600, 600, 1, 1, 100, 0, false));
  for (const char* name : {"medKit", "forwardgun"}) root.Put(std::string("data/ani/") + name + ".ani", testkit::WriteAni(picture));
  testkit::CombatWorldSetUp(32);
  ASSERT_NE(testkit::MakeWeapon(22, 1, 0, 100, 100, 0), nullptr);
  ASSERT_NE(testkit::MakeWeapon(72, 1, 0, 150, 100, 0), nullptr);
  ASSERT_NE(testkit::MakeWeapon(84, 1, 0, 200, 100, 0), nullptr);  // "ecm": no picture
  root.PutText("strings/medKit.txt", "Heals the crew.");
  auto* text = new UITextBox(nullptr, 10, 300, 200, 60, 7);
  screen->AddChild(text);
  // Set before the viewer exists, so that making it, stepping it, updating it and destroying it
  // are all covered by the checks below.
  GameInfo.GameClockMs = 12345;
  auto* viewer = new UIWeaponViewer(10, 100, 200, 150, screen);
  viewer->textBox = text;
  screen->AddChild(viewer);
  EXPECT_EQ(viewer->type, 22);
  ASSERT_NE(viewer->element, nullptr);
  EXPECT_NE(viewer->element->image, nullptr) << "the type's picture is shown";
  viewer->rightArrow->onActivate(viewer->rightArrow);
  EXPECT_EQ(viewer->type, 72);
  // Type 72 has a picture but no text file, and the box then shows this word.
  EXPECT_STREQ(text->wrapped, "secret");
  viewer->rightArrow->onActivate(viewer->rightArrow);
  // Going right from 72 passes over 84, which has no picture, and comes round to 22; going left
  // from 22 passes over it again on the way back to 72.
  EXPECT_EQ(viewer->type, 22) << "wraps to the first type in play";
  EXPECT_STREQ(text->wrapped, "Heals the crew.");
  viewer->leftArrow->onActivate(viewer->leftArrow);
  EXPECT_EQ(viewer->type, 72);
  for (int i = 0; i < 5; ++i) {
    Frame(100);
    EXPECT_EQ(GameInfo.GameClockMs, 12345u);
  }
  // The viewer has to go before the combat world whose types it shows. A new screen takes its
  // place because TearDown destroys whatever screen points to.
  screen->Destroy(1);
  screen = new UIScreen();
  EXPECT_EQ(GameInfo.GameClockMs, 12345u);
  testkit::CombatWorldTearDown();
  FreeGoodieAnims();
}

}  // namespace
