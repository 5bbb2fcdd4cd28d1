/*
 * Tests the widget tree, its keyboard focus and the string list. WidgetTest builds an empty screen
 * on a live display and input layer; a test hangs Probe widgets on it, sends scan codes through
 * Tap or Frame, and checks focus, draw and update counts, or the callback globals. Time moves only
 * as Frame advances the test clock, so key repeat timing is exact. The string list test needs none
 * of this and runs without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "testkit/archives.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/UIWidget.h"

namespace {

constexpr int kScanTab = 0x0F;

// A widget that counts what the tree asks of it.
class Probe : public UIWidget {
 public:
  Probe(int px, int py, int pw, int ph) { SetRect(px, py, pw, ph); }
  void Draw(const Rect* clip) override {
    // Counted before the base call, so a widget whose children are clipped away still shows that
    // it was asked.
    ++draws;
    UIWidget::Draw(clip);
  }
  void Update() override {
    ++updates;
    UIWidget::Update();
  }
  int draws = 0, updates = 0;
};

// The callbacks are plain functions, so they report through globals, which SetUp clears for each
// test.
int gActivations = 0;
UIWidget* gActivated = nullptr;
void Activate(UIWidget* w) {
  ++gActivations;
  gActivated = w;
}
int gBacks = 0;
void Back(UIScreen*) { ++gBacks; }

class WidgetTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    DisplayEnv::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    gActivations = gBacks = 0;
    gActivated = nullptr;
    screen = new UIScreen();
  }
  void TearDown() override {
    if (screen) screen->Destroy(1);
    ShutdownDirectInput();
    InputStateReset();
    FreeAllSprites();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
  // One frame: the clock moves on, the input is read, the screen updates.
  void Frame(int ms = 33) {
    plat::TestClockAdvance(ms);
    InputPoll();
    screen->Update();
  }
  void Tap(int scan) {
    plat::TestKeyDown(scan);
    Frame();
    plat::TestKeyUp(scan);
    Frame();
  }
  // Focus moves in the order of these calls; the focus tests leave every child at 0, 0.
  Probe* Child(int px = 0, int py = 0) {
    auto* p = new Probe(px, py, 50, 20);
    screen->AddChild(p);
    return p;
  }
  UIScreen* screen = nullptr;
};

TEST_F(WidgetTest, AnImageClipsItsSubtreeToItsRectangle) {
  testkit::Archive shared;
  shared.records.push_back(
      testkit::RleRecord(testkit::PackImageId(0, 7, 0), std::vector<uint8_t>(16, 9), 4, 4, testkit::kRleSmall));
  const std::vector<uint8_t> bytes = testkit::WriteArchive(shared);
  ASSERT_EQ(OpenDataFileFromBytes(kDataFileShared, bytes.data(), bytes.size()), 1);
  auto* panel = new Probe(100, 100, 200, 100);
  screen->AddChild(panel);
  panel->image = GetSprite(0, 7, 0, 0, 0);
  ASSERT_NE(panel->image, nullptr);
  auto* inside = new Probe(10, 10, 20, 20);
  panel->AddChild(inside);

  SetDrawSurface(BackBuffer);
  // The panel spans 100 to 300 across and 100 to 200 down, so this area misses it.
  const Rect away{500, 400, 600, 500};
  screen->Draw(&away);
  EXPECT_EQ(panel->draws, 1);
  EXPECT_EQ(inside->draws, 0) << "a dirty area outside the panel skips its children";
  const Rect over{0, 0, 800, 600};
  screen->Draw(&over);
  UnlockSurface();
  EXPECT_EQ(inside->draws, 1);
  screen->Update();
  EXPECT_EQ(inside->rect.left, 110) << "placed from its parent's screen origin";
  // The 4 by 4 image in the 200 by 100 panel starts at 100 + 98 = 198 and 100 + 48 = 148, so this
  // is its top left pixel.
  EXPECT_EQ(PixelOf(BackBuffer, 198, 148), 9) << "the image centred in the rectangle";

  panel->image = nullptr;  // without an image the children draw whatever the area
  screen->Draw(&away);
  EXPECT_EQ(inside->draws, 2);
}

// Up walks back over anything focusable, disabled or not; Down and Tab skip
// disabled widgets; Space and Enter act on release.
TEST_F(WidgetTest, FocusMovesAmongSiblings) {
  Probe* a = Child();
  Probe* b = Child();
  Probe* c = Child();
  Probe* label = Child();
  // Last in the row, so both Tab from c and Up from a have to pass over it.
  label->focusable = 0;
  b->disabled = 1;
  a->SetFocus(0);
  EXPECT_EQ(screen->focusedChild, a);

  Tap(plat::kScanDown);
  EXPECT_EQ(screen->focusedChild, c) << "down skips the disabled one";
  Tap(kScanTab);
  EXPECT_EQ(screen->focusedChild, a) << "tab skips the label and wraps";
  EXPECT_EQ(c->focused, 0);
  EXPECT_EQ(a->focused, 1);
  Tap(plat::kScanUp);
  EXPECT_EQ(screen->focusedChild, c) << "up wraps past the label";
  Tap(plat::kScanUp);
  EXPECT_EQ(screen->focusedChild, b) << "up lands on the disabled one";

  a->onActivate = Activate;
  a->SetFocus(0);
  plat::TestKeyDown(plat::kScanSpace);
  // Ten frames make 330 ms, longer than the 250 ms after which a held Down repeats.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(gActivations, 0) << "held, not yet released";
  plat::TestKeyUp(plat::kScanSpace);
  Frame();
  // A second frame shows that one release is not acted on twice.
  Frame();
  EXPECT_EQ(gActivations, 1);
  EXPECT_EQ(gActivated, a);
  Tap(plat::kScanEnter);
  EXPECT_EQ(gActivations, 2);
}

TEST_F(WidgetTest, ASingleFocusableChildKeepsTheFocus) {
  Probe* only = Child();
  // With nowhere else to go, each key comes back round to the same widget, whose focused flag must
  // survive too.
  Child()->focusable = 0;
  only->SetFocus(0);
  for (int scan : {int(plat::kScanUp), int(plat::kScanDown), kScanTab}) {
    Tap(scan);
    EXPECT_EQ(screen->focusedChild, only);
    EXPECT_EQ(only->focused, 1);
  }
}

// A held Down moves at once, then after 250 ms and every 150 ms.
TEST_F(WidgetTest, HeldDownRepeats) {
  std::vector<Probe*> row;
  for (int i = 0; i < 8; ++i) row.push_back(Child());
  row[0]->SetFocus(0);
  // Gives -1 when the focus is outside the row.
  auto index = [&] {
    for (size_t i = 0; i < row.size(); ++i)
      if (screen->focusedChild == row[i]) return static_cast<int>(i);
    return -1;
  };
  plat::TestKeyDown(plat::kScanDown);
  Frame(10);
  EXPECT_EQ(index(), 1);
  Frame(200);
  EXPECT_EQ(index(), 1);
  Frame(60);  // 260 ms held
  EXPECT_EQ(index(), 2);
  // 360 ms held, but only 100 since the last step.
  Frame(100);
  EXPECT_EQ(index(), 2);
  Frame(60);  // 150 ms after the last step
  EXPECT_EQ(index(), 3);
  plat::TestKeyUp(plat::kScanDown);
  Frame();
}

// Escape goes back on its release, and that frame nothing else updates.
TEST_F(WidgetTest, EscapeRunsTheBackCallbackOnRelease) {
  Probe* child = Child();
  screen->onBack = Back;
  plat::TestKeyDown(plat::kScanEscape);
  Frame();
  EXPECT_EQ(gBacks, 0);
  // Taken after the press, so the comparison covers the release frame alone.
  const int before = child->updates;
  plat::TestKeyUp(plat::kScanEscape);
  Frame();
  EXPECT_EQ(gBacks, 1);
  EXPECT_EQ(child->updates, before);
  Frame();
  EXPECT_EQ(gBacks, 1);
  EXPECT_EQ(child->updates, before + 1);
}

TEST(UIStringListTest, RowsKeepTheirTextWithinTheRowAndFreeOwnedData) {
  UIStringList list(1);
  // Longer than a row holds: the first 255 characters are kept and the last 45 dropped.
  const std::string longText(300, 'w');
  list.Append("first", std::malloc(8), 1);
  list.Append(longText.c_str(), nullptr, 2);
  list.Append("^header", std::malloc(8), 3);
  ASSERT_EQ(list.count, 3);
  EXPECT_STREQ(list.rows[0].text, "first");
  EXPECT_EQ(std::string(list.rows[1].text), longText.substr(0, 255));
  EXPECT_EQ(list.rows[2].value, 3);
  list.Clear();  // the sanitizer's leak check sees the data go
  EXPECT_EQ(list.count, 0);
  list.Append("again", nullptr, 0);
  EXPECT_EQ(list.count, 1);
}

}  // namespace
