#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/sprite.h"
#include "tests/shell/display_env.h"
#include "testkit/harness.h"

namespace {

class DemoSprites : public DisplayEnv {
 protected:
  void TearDown() override {
    FreeAllSprites();
    FreeAnimFrames();
    FileioReset();
    if (!root.empty()) std::filesystem::remove_all(root);
    DisplayEnv::TearDown();
  }
  std::string root;
};

// The demo tree that the game runs on holds animation sets (one borrowing
// from the other) and the beacon's frames in shared.dat, and they load.
TEST_F(DemoSprites, DemoTreeSpritesLoad) {
  root = testkit::MakeTempDir("demo-sprites");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  FileioReset();
  plat::SetCurrentDir(root);
  InitBasePath();
  GamePalette palette{};
  ASSERT_EQ(LoadPaletteFile("bitmaps/01_000_00_screen.bmp", &palette), 1);
  *CurrentPalette = palette;
  SetGamePalette(CurrentPalette);

  Anim figure{}, burst{};
  ASSERT_EQ(AnimLoad("figure.ani", &figure, nullptr, 10, 0x10), 1) << AnimLoadError();
  ASSERT_EQ(AnimLoad("burst.ani", &burst, &figure, 10, 0x10), 1) << AnimLoadError();
  EXPECT_GE(figure.commandCount, 4);
  EXPECT_EQ(burst.commands[1].sequence, figure.commands[0].sequence);
  EXPECT_EQ(burst.commands[1].shared, 1);

  ASSERT_EQ(OpenDataFile("shared"), 1);
  for (int frame = 0; frame < 8; ++frame) {
    Sprite* s = GetSprite(19, 1, frame, 0, 1);
    ASSERT_NE(s, nullptr) << frame;
    EXPECT_EQ(s->format, kSpriteRleArmy);
    EXPECT_NE(s->shadow, nullptr);
  }
  EXPECT_NE(GetSprite(0, 0, 0, 0, 1), nullptr);  // what was there before stays
  AnimFree(&burst);
  AnimFree(&figure);
}

}  // namespace
