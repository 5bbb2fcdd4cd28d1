#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/smacker.h"
#include "platform/trace.h"
#include <cstdio>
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

// Every blast and puff the game makes has its own frames in the demo's
// explosions: a missing one would borrow the first command's and print a
// warning at each first use.
TEST_F(DemoSprites, DemoExplosionsHaveEachEffectTheGameMakes) {
  root = testkit::MakeTempDir("demo-blasts");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  FileioReset();
  plat::SetCurrentDir(root);
  InitBasePath();
  ASSERT_EQ(ChangeToDataDir("data\\ani"), 1);
  Anim blasts{};
  ASSERT_EQ(AnimLoad("explosions.ani", &blasts, nullptr, 0, 0), 1) << AnimLoadError();
  const struct {
    int id;
    const char* what;
  } kEffects[] = {{132, "a damaged helicopter's light smoke"}, {146, "its dark smoke"},
                  {137, "a stone in the pass bowl"},          {129, "a black stone taken"},
                  {149, "a white stone taken"},                {131, "stones taken, or a barrel"},
                  {138, "stones taken, or a big barrel"},      {139, "many stones taken, or a charge"},
                  {144, "a flea's splash"},                    {147, "debris falling in water"}};
  for (const auto& e : kEffects) {
    bool found = false;
    for (int i = 0; i < blasts.commandCount; ++i) found = found || blasts.commands[i].id == e.id;
    EXPECT_TRUE(found) << e.id << ": " << e.what;
  }
  AnimFree(&blasts);
}

// A movie starts on the demo's grey palette, named from the data root,
// whatever folder the game was in when the movie was asked for.
TEST_F(DemoSprites, AMovieStartsOnTheGreyPaletteFromAnyFolder) {
  root = testkit::MakeTempDir("demo-movie");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  FileioReset();
  plat::SetCurrentDir(root);
  InitBasePath();
  for (const char* folder : {"bitmaps", "avi", "data\\island"}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(ChangeToDataDir(folder), 1);
    plat::TraceReset();
    CurrentPalette->entries[200] = PaletteEntry{1, 2, 3, 0};
    GameInfo.GameMode = kModeMovie;
    GameInfo.ModeFirstFrame = 1;
    std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "grave");
    MovieFrame();
    EXPECT_EQ(CurrentPalette->entries[200].red, 200);
    EXPECT_EQ(CurrentPalette->entries[200].blue, 200);
    for (const std::string& line : plat::TraceLines()) EXPECT_EQ(line.find("unable to open"), std::string::npos) << line;
    StopCurrentMovie();
  }
}

}  // namespace
