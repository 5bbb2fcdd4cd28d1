/*
 * Tests the basic controls on a real UIScreen: word wrap in a text box, typing into an edit field,
 * and buttons and arrows worked with the mouse. The mouse tests step a test clock and poll input
 * frame by frame, while typed characters go straight to TextEntryKeyHandler, which passes them to
 * the field that has the focus. The callbacks do nothing but count, and the tests compare the
 * counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "shell/input.h"
#include "shell/text.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/UICompound.h"
#include "ui/UIControls.h"

namespace {

// File-level counters because the controls take plain function pointers; SetUp sets them back to
// 0, or one test's clicks would count in the next.
int gClicks = 0, gChanges = 0, gLeaves = 0;
void Click(UIWidget*) { ++gClicks; }
void Changed(UIEditField*) { ++gChanges; }
void Left(UIEditField*) { ++gLeaves; }
int gOtherTyped = 0;
void OtherHandler(int, int, int) { ++gOtherTyped; }

class ControlsTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    DisplayEnv::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    ASSERT_TRUE(LoadFont(2));
    gClicks = gChanges = gLeaves = gOtherTyped = 0;
    screen = new UIScreen();
  }
  // The screen is destroyed while input and display still exist, and CharHandler is cleared so
  // that no field's handler stays installed for the next test.
  void TearDown() override {
    screen->Destroy(1);
    CharHandler = nullptr;
    ShutdownDirectInput();
    InputStateReset();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
  // Time moves before input is read, and input is read before the screen updates, so a press is
  // handled at the time of its own frame.
  void Frame(int ms = 33) {
    plat::TestClockAdvance(ms);
    InputPoll();
    screen->Update();
  }
  void MoveTo(int px, int py) {
    plat::TestMouseMove(px - MouseState.pointerX, py - MouseState.pointerY);
    Frame();
  }
  UIScreen* screen = nullptr;
};

// Splits at '|', dropping the marks. The last piece is added without one, so n breaks give n + 1
// lines and an empty text gives one empty line.
std::vector<std::string> Lines(const char* wrapped) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* c = wrapped; *c; ++c) {
    if (*c == '|') {
      lines.push_back(line);
      line.clear();
    } else {
      line += *c;
    }
  }
  lines.push_back(line);
  return lines;
}

// Every wrapped line fits the box (a single character may not), the breaks
// are counted, and nothing of the text is lost or reordered.
TEST_F(ControlsTest, WordWrapFitsEveryLineAndAlwaysEnds) {
  const std::string wideWord(60, 'W');
  std::string longText;
  while (longText.size() < 12000) longText += "many words in a long text ";
  const std::string texts[] = {"short", "one\ntwo three", "a few words that need more than one line of the box",
                               wideWord, "before " + wideWord + " after", longText};
  auto* box = new UITextBox(nullptr, 10, 10, 100, 60, 7);
  screen->AddChild(box);
  for (const std::string& text : texts) {
    box->SetText(text.c_str());
    const std::vector<std::string> lines = Lines(box->wrapped);
    EXPECT_EQ(box->breaks + 1, static_cast<int>(lines.size())) << text.substr(0, 20);
    std::string joined;
    for (const std::string& line : lines) {
      // A line of one character is let off: it cannot be broken further, and refusing it would
      // leave the wrapping with no way forward.
      if (line.size() > 1) {
        // 88 is the box's width of 100 less 12.
        EXPECT_LE(GetTextExtent(line.c_str(), 2, nullptr), 88) << line;
      }
      joined += line;
    }
    EXPECT_LT(std::strlen(box->wrapped), static_cast<size_t>(kTextBoxBytes));
    // The 12000-character text is cut to the box's buffer, so only as much as came through is
    // compared.
    EXPECT_EQ(joined, text.substr(0, joined.size())) << "a prefix of the text, in order";
    // The other texts are short enough to fit, so they must come back whole.
    if (text.size() < 2000) {
      EXPECT_EQ(joined, text);
    }
  }
  box->SetText("one\ntwo three");
  EXPECT_EQ(Lines(box->wrapped)[0], "one\n") << "the newline ends its own line";
}

TEST_F(ControlsTest, AnEditFieldTakesWhatFitsAndGivesTheKeyboardBack) {
  char buffer[5] = "";
  auto* field = new UIEditField(buffer, sizeof buffer, 10, 10, 300, 20, 2, 1, 2, 3, nullptr, Changed, Left, nullptr);
  auto* button = new UITextButton("OK", 10, 50, 80, 20, Click, nullptr);
  screen->AddChild(field);
  screen->AddChild(button);
  // Installed before the field gets the focus, because the field saves the handler it replaces and
  // puts it back on leaving.
  CharHandler = OtherHandler;
  field->SetFocus(0);
  EXPECT_EQ(CharHandler, TextEntryKeyHandler);
  auto* lamp = new UIBlinkLamp("", "", 1, 320, 10, 17, 16);
  screen->AddChild(lamp);
  field->lamp = lamp;
  for (char c : std::string("abcde")) TextEntryKeyHandler(c, 0, 0);
  EXPECT_EQ(lamp->lit, 1) << "each typed character flashes the lamp";
  EXPECT_STREQ(buffer, "abcd") << "a buffer of 5 holds 4 characters";
  // The refused fifth character does not count as a change.
  EXPECT_EQ(gChanges, 4);
  // Backspace takes "abcd" to "abc". The '^' is then refused twice, the second time although the
  // allowed list names it.
  TextEntryKeyHandler('\b', 0, 0);
  TextEntryKeyHandler('^', 0, 0);
  field->allowed = "^xyz";
  TextEntryKeyHandler('^', 0, 0);
  EXPECT_STREQ(buffer, "abc") << "^ is never taken";
  // By now CharHandler is the field's own; saving it again would lose OtherHandler, and the
  // keyboard would never be given back.
  field->SetFocus(1);  // focused again: the handler saved first is kept
  button->SetFocus(0);
  EXPECT_EQ(CharHandler, OtherHandler);
  EXPECT_EQ(FocusedEditField, nullptr);
  EXPECT_EQ(gLeaves, 1);
  // Called directly with FocusedEditField null, the handler has to drop the character.
  TextEntryKeyHandler('z', 0, 0);
  EXPECT_STREQ(buffer, "abc") << "no field owns the keyboard";
}

// A click acts on release over the button; pressed and dragged off it does
// nothing.
TEST_F(ControlsTest, ButtonsActOnReleaseOverThem) {
  auto* button = new UITextButton("Go", 100, 100, 80, 20, Click, nullptr);
  screen->AddChild(button);
  MoveTo(120, 110);
  plat::TestMouseButton(0, true);
  Frame();
  EXPECT_EQ(gClicks, 0);
  plat::TestMouseButton(0, false);
  Frame();
  EXPECT_EQ(gClicks, 1);
  plat::TestMouseButton(0, true);
  Frame();
  // The press began on the button, but the release lands elsewhere and must not count as a click.
  MoveTo(400, 400);
  plat::TestMouseButton(0, false);
  Frame();
  EXPECT_EQ(gClicks, 1);
}

// A held arrow steps after 250 ms, then every 150 ms, and once more on
// release; a quick click steps once.
TEST_F(ControlsTest, AutoRepeatingArrowsStepWhileHeld) {
  auto* arrow = new UIScrollArrow(nullptr, nullptr, nullptr, 0, 100, 100, 20, 20, Click, nullptr);
  arrow->autoRepeat = 1;
  screen->AddChild(arrow);
  MoveTo(110, 110);
  plat::TestMouseButton(0, true);
  Frame(10);
  std::vector<int> stepsAt;
  for (int t = 10; t <= 700; t += 10) {
    const int before = gClicks;
    Frame(10);
    // Frame(10) has already run, so t + 10 is the time since the button went down, including the
    // first frame in which the press was seen.
    if (gClicks > before) stepsAt.push_back(t + 10);
  }
  plat::TestMouseButton(0, false);
  // Taken before the release is polled, so the one extra step can only come from the release.
  const int held = gClicks;
  Frame(10);
  EXPECT_EQ(gClicks, held + 1) << "the release steps once more";
  ASSERT_GE(stepsAt.size(), 3u);
  // The press is seen at 10 and the first repeat is due 250 ms later, at 260. The tolerance of 20
  // is two frames.
  EXPECT_NEAR(stepsAt[0], 260, 20);
  EXPECT_NEAR(stepsAt[1] - stepsAt[0], 150, 20);
  EXPECT_NEAR(stepsAt[2] - stepsAt[1], 150, 20);
  gClicks = 0;
  // Held for only 10 ms, far short of 250, so the release alone steps.
  plat::TestMouseButton(0, true);
  Frame(10);
  plat::TestMouseButton(0, false);
  Frame(10);
  EXPECT_EQ(gClicks, 1);
}

}  // namespace
