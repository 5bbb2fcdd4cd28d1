// The main loop shows its picture: every idle pass ends by presenting the
// primary through the installed palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "shell/directdraw.h"
#include "shell/gameproc.h"
#include "shell/memory.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/resets.h"

namespace {

class MainLoopPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testkit::MakeTempDir("present_loop");
    std::string strings, ui;
    for (int i = 0; i < 398; ++i) strings += "text\n";
    for (int i = 0; i < 154; ++i) ui += "ui\n";
    ASSERT_TRUE(testkit::WriteFileText((dir_ / "strings" / "strings.txt").string(), strings));
    ASSERT_TRUE(testkit::WriteFileText((dir_ / "strings" / "uiStrngs.txt").string(), ui));
    DirectDrawReset();
    GameProcReset();
    WinMainReset();
    plat::Init(plat::Backend::Test);
    plat::SetCurrentDir(dir_.string());
  }
  void TearDown() override {
    DirectDrawReset();
    GameProcReset();
    WinMainReset();
    plat::Init(plat::Backend::Test);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(MainLoopPresent, MenuFramesReachTheScreen) {
  int passes = 0;
  plat::RgbFrame seen;
  SetIdlePassHook([&] {
    ++passes;
    if (passes == 2) {
      // Red in the start-up 3-3-2 palette; the next menu frame flips it in.
      ASSERT_EQ(FillSurface(BackBuffer, 0xE0), 1);
    } else if (passes == 3) {
      seen = plat::PresentedFrame();
      plat::PostAppMessage(WM_CLOSE);
    }
  });
  EXPECT_EQ(WinMain("-nointro"), 0);
  ASSERT_GE(passes, 3);
  ASSERT_EQ(seen.width, 800);
  ASSERT_EQ(seen.height, 600);
  EXPECT_EQ(seen.pixels[0], 0x00FF0000u);
  EXPECT_EQ(seen.pixels[799 + 599 * 800], 0x00FF0000u);
  EXPECT_FALSE(DirectDrawExists());  // the window's end released the display
}

}  // namespace
