#pragma once
// A game state ready to load the demo mission: the demo tree written once
// by the real generator, the test backend with a window and the display,
// the text table, the start-up reset, and mission 1 chosen as the main
// menu's mission-1 button chooses it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "missions/missionlist.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "testkit/harness.h"

class LevelEnv : public ::testing::Test {
 protected:
  static const std::string& DemoRoot() {
    static const std::string root = [] {
      std::string r = testkit::MakeTempDir("level");
      EXPECT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + r).c_str()), 0);
      return r;
    }();
    return root;
  }

  void SetUp() override {
    testkit::ResetGame();
    plat::SetCurrentDir(DemoRoot());
    InitBasePath();
    InitTrigTables();
    ResetAnimFrames();
    ASSERT_TRUE(plat::CreateGameWindow("level test", 800, 600));
    ScreenWidth = 800;
    ScreenHeight = 600;
    ScreenRect = Rect{0, 0, 800, 600};
    ASSERT_EQ(InitDirectDraw(), 0);
    ASSERT_TRUE(InitDirectInput());
    ASSERT_TRUE(ExtnTextLoad());
    GameInit();
    ChooseMission(1);
  }

  void TearDown() override {
    testkit::ResetGame();
    plat::Shutdown();
  }

  static void ChooseMission(int number) {
    ReadCampaignFile();
    SetCurrentMission(FindMission(number));
    GameInfo.MissionNumber = number;
    GameInfo.MissionPart = 1;
    GameInfo.GameMode = kModeGame;
    GameInfo.ModeFirstFrame = 1;
  }

  static uint8_t PixelOf(plat::Surface* s, int x, int y) {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
    uint8_t v = bits ? bits[y * pitch + x] : 0;
    plat::Unlock(s);
    return v;
  }
};
