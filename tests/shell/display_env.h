#pragma once
// Test backend with the display set up, for the display and army suites.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/directdraw.h"
#include "shell/maths.h"

class DisplayEnv : public ::testing::Test {
 protected:
  void SetUp() override { StartDisplay(800, 600); }
  void TearDown() override {
    DirectDrawReset();
    plat::Shutdown();
  }

  void StartDisplay(int width, int height) {
    DirectDrawReset();
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    ASSERT_TRUE(plat::CreateGameWindow("display test", width, height));
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenRect = Rect{0, 0, width, height};
    ASSERT_EQ(InitDirectDraw(), 0);
  }

  // Every entry from 9 up is a colour far from anything the tests look
  // for, unless set; entries 0..8 are grey.
  static GamePalette FarPalette() {
    GamePalette p{};
    for (int i = 0; i < 256; ++i)
      p.entries[i] = i < 9 ? PaletteEntry{uint8_t(i * 20), uint8_t(i * 20), uint8_t(i * 20), 0}
                           : PaletteEntry{255, 0, 255, 0};
    return p;
  }
  static void Set(GamePalette* p, int index, int r, int g, int b) {
    p->entries[index] = PaletteEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
    p->colorRefs[index] = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
  }

  // Reads pixel (x, y) of a surface (no lock may be held on it).
  static uint8_t PixelOf(plat::Surface* s, int x, int y) {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
    uint8_t v = bits ? bits[y * pitch + x] : 0;
    plat::Unlock(s);
    return v;
  }
};
