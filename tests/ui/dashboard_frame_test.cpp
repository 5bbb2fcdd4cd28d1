// The dashboard drawn over a fixed scene with the demo's own pictures and
// texts, compared with its golden picture. The golden is kept as the
// checksum of the 800 x 600 back buffer and its palette in
// tests/ui/golden/dashboard_scene.txt; to look at it or renew it after a
// deliberate change, run this test with SKYVANE_GOLDEN_DIR=<folder>: the
// picture is written there as dashboard_scene.png with the new checksum in
// dashboard_scene.txt (copy that file over the golden one).
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/ExtnText.h"
#include "shell/directdraw.h"
#include "shell/text.h"
#include "testkit/bitmaps.h"
#include "testkit/harness.h"
#include "tests/units/copter_fixture.h"
#include "ui/dashboard.h"
#include "ui/options.h"

namespace {

class DashboardFrame : public CopterTest {
 protected:
  void SetUp() override {
    CopterTest::SetUp();
    demo = testkit::MakeTempDir("dashframe");
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + demo).c_str()), 0);
    ASSERT_TRUE(plat::CreateGameWindow("dashboard frame", 800, 600));
    ScreenWidth = 800;
    ScreenHeight = 600;
    ScreenRect = Rect{0, 0, 800, 600};
    ASSERT_EQ(InitDirectDraw(), 0);
    const std::vector<testkit::Rgb> colours = testkit::StandardPalette();
    for (int i = 0; i < 256; ++i) {
      CurrentPalette->entries[i] = PaletteEntry{colours[i].r, colours[i].g, colours[i].b, 0};
      CurrentPalette->colorRefs[i] = colours[i].r | colours[i].g << 8 | colours[i].b << 16;
    }
    SetGamePalette(CurrentPalette);
    std::ifstream file(demo + "/shared.dat", std::ios::binary);
    const std::vector<uint8_t> shared((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(shared.empty());
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileShared, shared.data(), shared.size()), 1);
    plat::SetCurrentDir(demo);
    InitBasePath();
    ASSERT_TRUE(ExtnTextLoad());
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    DashboardStateReset();
    FreeExtnText();
    FreeAllSprites();
    TextReset();
    DirectDrawReset();
    CopterTest::TearDown();
  }
  std::string demo;
};

uint32_t Fnv(uint32_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

TEST_F(DashboardFrame, TheFixedSceneMatchesItsGolden) {
  GameInfo.GameClockMs = 20000;
  Copter* c = Create("captain", 512, 512, 100);
  ASSERT_NE(c, nullptr);
  Item* self = CopterItem(c);
  self->Health = self->FullHealth * 6 / 10;  // a yellow gauge
  // Slots: the gun (selected), rockets, a bomb.
  c->unit.SlotUids[1] = Weapon(72, 3)->Uid;
  c->unit.SlotUids[2] = Weapon(82, 1)->Uid;
  c->unit.SelectedSlot = 1;
  // A blip of every army round the copter, one flying, one marked.
  for (int army = 0; army < 4; ++army) {
    Item* t = Make(kItemTypeTrooper, 512 + 200 * (army - 2), 512 + 150 * (army % 2 ? 1 : -1), {-8, -8, 8, 8},
                   kItemMap, army);
    t->Health = t->FullHealth = 100;
    AsUnit(t)->DisguiseColor = 5;
  }
  Item* marked = Weapon(72, 1, 700, 380);
  RadarAddMarker(300, 640, nullptr);
  DashCreate();
  // Whisper blades half gone, chaff a quarter gone.
  c->bladesUntil = 25000;
  BladesTimerStart = 15000, BladesTimerEnd = 25000;
  c->ecmUntil = 27500;
  ChaffTimerStart = 17500, ChaffTimerEnd = 27500;
  RadarAddMarker(0, 0, marked);
  RadarAddMarker(300, 640, nullptr);
  CopterSetBeaconPoint(PackPoint(560, 600));
  Item* buoy = Weapon(93, 1, 420, 420);
  RadarAddSonarBuoy(buoy);
  SonarBuoys.entries[0].pulse = 14;
  MapState.ViewRect = Rect{112, 212, 912, 812};
  DashMessage("The tan radars have picked us up.", 0);
  DashMessage("Reinforcements are landing on the road.", ColorYellow);
  MouseState.pointerX = 10 + 48 * 2 + 5;  // over the third slot: its name shows
  MouseState.pointerY = 600 - 48 + 5;
  DashDraw();  // the slots learn their places
  UnlockSurface();
  DashInput();
  Console->fold = kConsoleUnfolded;
  Console->shown = 2;
  Console->Layout();
  TalkingHeadPanel* head = Dashboard->talkingHead;
  ASSERT_NE(head, nullptr);
  head->visible = 1;
  head->state = 3;
  head->speaker = 4;

  SetDrawSurface(BackBuffer);
  FillSurface(BackBuffer, testkit::StandardCube(1, 2, 1));
  DashDraw();
  UnlockSurface();

  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
  uint32_t h = 2166136261u;
  plat::RgbFrame frame;
  frame.width = 800;
  frame.height = 600;
  for (int y = 0; y < 600; ++y) {
    h = Fnv(h, bits + static_cast<size_t>(y) * pitch, 800);
    for (int x = 0; x < 800; ++x) {
      const PaletteEntry& e = CurrentPalette->entries[bits[static_cast<size_t>(y) * pitch + x]];
      frame.pixels.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    }
  }
  plat::Unlock(BackBuffer);
  h = Fnv(h, reinterpret_cast<const uint8_t*>(CurrentPalette->entries), sizeof CurrentPalette->entries);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", h);
  if (const char* dir = std::getenv("SKYVANE_GOLDEN_DIR")) {
    plat::WritePng(std::string(dir) + "/dashboard_scene.png", frame);
    std::ofstream(std::string(dir) + "/dashboard_scene.txt") << text << "\n";
  }
  std::ifstream golden(std::string(SKYVANE_SOURCE_DIR) + "/tests/ui/golden/dashboard_scene.txt");
  std::string want;
  golden >> want;
  EXPECT_EQ(want, text) << "the dashboard over the fixed scene changed; see the file's head to renew it";
}

}  // namespace
