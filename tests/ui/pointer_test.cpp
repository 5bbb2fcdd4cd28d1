#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "testkit/archives.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/pointer.h"
#include "ui/uiscreen_vorn.h"

namespace {

// Frame f of type t is a solid 8 x 8 square of colour 10 * t + f + 10, its
// hotspot in the middle.
constexpr int kFrames[kPointerTypeCount] = {1, 0, 4, 10, 2};
int FrameColour(int type, int frame) { return 10 * type + frame + 10; }

class PointerTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    DisplayEnv::SetUp();
    plat::TestClockSet(1000);
    // A palette of distinct colours, so the archive keeps its indices.
    std::vector<testkit::Rgb> colours;
    for (int i = 0; i < 256; ++i) {
      colours.push_back(testkit::Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
      Set(CurrentPalette, i, i, 255 - i, (i * 7) & 255);
    }
    SetGamePalette(CurrentPalette);
    testkit::Archive shared;
    shared.colours = testkit::ArchiveColours(colours);
    for (int t = 0; t < kPointerTypeCount; ++t)
      for (int f = 0; f < kFrames[t]; ++f) {
        testkit::ArchiveRecord r =
            testkit::RleRecord(testkit::PackImageId(0, t, f), std::vector<uint8_t>(64, FrameColour(t, f)), 8, 8,
                               testkit::kRleSmall);
        r.hotX = r.hotY = 4;
        shared.records.push_back(r);
      }
    const std::vector<uint8_t> bytes = testkit::WriteArchive(shared);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileShared, bytes.data(), bytes.size()), 1);
    GameInfo.GameMode = kModeGame;
    GameInfo.GameClockMs = 5000;
    ClipRect = Rect{0, 0, 800, 600};
    LoadPointers();
    ASSERT_NE(Pointer.sprites[3][9], nullptr);
    ShowPointer(1);
    MouseState.pointerX = 100;
    MouseState.pointerY = 100;
  }
  void TearDown() override {
    DestroyCurrentScreen();
    PointerReset();
    FreeAllSprites();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
  // The colour drawn under the pointer's position on the back buffer.
  uint8_t Drawn() {
    SetDrawSurface(BackBuffer);
    FillSurface(BackBuffer, 1);
    DrawPointer();
    UnlockSurface();
    return PixelOf(BackBuffer, MouseState.pointerX, MouseState.pointerY);
  }
};

TEST_F(PointerTest, TypeChangesOncePerClockUnlessForcedAndOnlyToKnownTypes) {
  SetPointerType(kPointerTarget, 0);
  SetPointerType(kPointerOutOfRange, 0);  // same game-clock value: ignored
  EXPECT_EQ(Pointer.type, kPointerTarget);
  EXPECT_EQ(GameInfo.PlayerPointerState, kPointerTarget);
  SetPointerType(kPointerOutOfRange, 1);
  EXPECT_EQ(Pointer.type, kPointerOutOfRange);
  SetPointerType(5, 1);
  SetPointerType(-1, 1);
  EXPECT_EQ(Pointer.type, kPointerOutOfRange);
  GameInfo.GameClockMs += 33;
  SetPointerType(kPointerNotTarget, 0);
  EXPECT_EQ(Pointer.type, kPointerNotTarget);
  EXPECT_EQ(Drawn(), FrameColour(kPointerNotTarget, 0));
}

// Each type's frames follow at 200 ms and start again after the last; a
// single frame stays; a type without frames draws nothing.
TEST_F(PointerTest, FramesAnimateAtTheirPace) {
  struct Case {
    int type;
    std::vector<int> frames;  // shown at 0, 200, 400, ... ms after the change
  };
  const Case cases[] = {
      {kPointerTarget, {0, 1, 2, 3, 0, 1}},
      {kPointerOutOfRange, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      {kPointerNormal, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SetPointerType(c.type, 1);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(Drawn(), FrameColour(c.type, c.frames[i])) << c.type << " step " << i;
      plat::TestClockAdvance(kPointerFrameMs);
    }
    SetPointerType(kPointerDashboard, 1);  // the next case's change starts afresh
  }
  EXPECT_EQ(Drawn(), 1) << "no frames, nothing drawn";
  ShowPointer(0);
  SetPointerType(kPointerTarget, 1);
  EXPECT_EQ(Drawn(), 1) << "hidden";
}

// A screen that paints itself in one colour and counts its drawing.
class PlainScreen : public UIScreen {
 public:
  explicit PlainScreen(int colour = 3) : colour(colour) {}
  void Draw(const Rect*) override {
    ++draws;
    FillSurface(DrawSurface, static_cast<uint8_t>(colour));
  }
  int colour;
  int draws = 0;
};

// Over a menu screen the pointer keeps what lay under it and repairs on the
// target the place it left, without the caller redrawing the screen.
TEST_F(PointerTest, OverAMenuScreenThePlaceLeftIsRepaired) {
  FreePointers();
  GameInfo.GameMode = kModeMenus;
  LoadPointers();
  auto* screen = new PlainScreen;
  screen->rect = Rect{0, 0, 800, 600};
  CurrentScreen = screen;
  SetDrawSurface(PrimarySurface);
  DrawPointer();
  UnlockSurface();
  EXPECT_EQ(PixelOf(BackBuffer, 100, 100), FrameColour(0, 0));
  EXPECT_EQ(screen->draws, 1);

  FillSurface(PrimarySurface, 7);  // what the front showed before
  MouseState.pointerX = MouseState.pointerY = 300;
  SetDrawSurface(PrimarySurface);
  DrawPointer();
  UnlockSurface();
  EXPECT_EQ(PixelOf(BackBuffer, 300, 300), FrameColour(0, 0));
  EXPECT_EQ(PixelOf(BackBuffer, 100, 100), 3) << "the save-under went back";
  EXPECT_EQ(PixelOf(PrimarySurface, 100, 100), 3) << "the old place repaired on the front";
  EXPECT_EQ(PixelOf(PrimarySurface, 200, 200), 7) << "nothing else copied";

  PointerScreenRedrawOff = 1;
  DrawPointer();
  EXPECT_EQ(screen->draws, 2);
}

// The menu frame draws each screen itself; a new screen takes nothing of
// the old one from what the pointer saved under it.
TEST_F(PointerTest, ANewScreenShowsNothingOfTheOldUnderThePointer) {
  FreePointers();
  GameInfo.GameMode = kModeMenus;
  LoadPointers();
  PointerScreenRedrawOff = 1;
  auto frame = [](int x, int y) {
    MouseState.pointerX = x;
    MouseState.pointerY = y;
    SetDrawSurface(BackBuffer);
    CurrentScreen->Draw(&CurrentScreen->rect);
    DrawPointer();
    UnlockSurface();
  };
  CurrentScreen = new PlainScreen(3);
  frame(100, 100);
  DestroyCurrentScreen();
  CurrentScreen = new PlainScreen(5);
  frame(100, 100);
  frame(300, 300);
  EXPECT_EQ(PixelOf(BackBuffer, 100, 100), 5);
  EXPECT_EQ(PixelOf(BackBuffer, 300, 300), FrameColour(0, 0));
}

}  // namespace
